#include "vemux/ImGui/ImGuiManager.h"

#include "common/Logger.h"
#include "common/PerfTimer.h"

#include <fmt/format.h>

#include <atomic>
#include <mutex>

namespace {

// No frame may be drawn for a long time (nothing draws before a device exists), so the posted
// queue keeps only as many messages as the screen list would.
constexpr size_t kMaxPostedMessages = 512;
constexpr LogColor kOsdLogColor = 13;

std::mutex g_posted_mutex;
std::deque<OsdMessageEntry> g_posted_messages;
std::atomic<size_t> g_posted_count{0};

void Post(std::string key, std::string text, float duration)
{
  const uint64_t now = PerfTimer::ReadTicks();
  std::lock_guard lock(g_posted_mutex);
  g_posted_messages.push_back(OsdMessageEntry{std::move(key), std::move(text), now, now, duration, -1.0f, -1.0f});
  if (g_posted_messages.size() > kMaxPostedMessages)
    g_posted_messages.pop_front();
  g_posted_count.store(g_posted_messages.size(), std::memory_order_release);
}

void LogPosting(std::string_view key, std::string_view text)
{
  if (key.empty())
    Logger::FormatAndWrite(3, kOsdLogColor, "OSD: {}", text);
  else
    Logger::FormatAndWrite(3, kOsdLogColor, "OSD [{}]: {}", key, text);
}

} // namespace

void ImGuiManager::QueueKeyedOSDMessage(std::string key, std::string text, float duration)
{
  LogPosting(key, text);
  Post(std::move(key), std::move(text), duration);
}

void ImGuiManager::QueueIconOSDMessage(std::string key, const char* icon, std::string_view text, float duration)
{
  LogPosting(key, text);
  Post(std::move(key), fmt::format("{}  {}", icon, text), duration);
}

void ImGuiManager::QueueOSDMessage(std::string text, float duration)
{
  QueueKeyedOSDMessage(std::string(), std::move(text), duration);
}

void ImGuiManager::TakePostedOSDMessages(std::deque<OsdMessageEntry>& out)
{
  if (g_posted_count.load(std::memory_order_acquire) == 0)
    return;
  std::lock_guard lock(g_posted_mutex);
  for (OsdMessageEntry& entry : g_posted_messages)
    out.push_back(std::move(entry));
  g_posted_messages.clear();
  g_posted_count.store(0, std::memory_order_release);
}
