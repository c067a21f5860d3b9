// On-screen messages: posted from any thread into one queue, drawn by the GS thread as rounded
// boxes stacked at one anchor of the screen, fading in and out and sliding into place.
#include "vemux/ImGui/ImGuiManagerState.h"
#include "vemux/ImGui/ImGuiOverlays.h"

#include "common/Logger.h"
#include "common/PerfTimer.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace ImGuiManager::Internal {
namespace {

std::mutex s_message_mutex;
std::deque<OsdMessageEntry> s_posted_messages;
// Lets the draw step skip the mutex when nothing was posted.
std::atomic<size_t> s_posted_count{0};
std::deque<OsdMessageEntry> s_active_messages;

constexpr double kFadeInSeconds = 0.1;
constexpr double kFadeOutSeconds = 0.4;
// A slide that has run this long snaps to its target.
constexpr double kSlideSeconds = 0.4999999851;

// Seconds from `from` to `to`, negative when `to` is earlier.
double SecondsBetween(uint64_t from, uint64_t to)
{
  return to >= from ? PerfTimer::TicksToSeconds(to - from) : -PerfTimer::TicksToSeconds(from - to);
}

void Post(OsdMessageEntry entry)
{
  const std::lock_guard lock(s_message_mutex);
  s_posted_messages.push_back(std::move(entry));
  if (s_posted_messages.size() > kMaxOSDMessages)
    s_posted_messages.pop_front();
  s_posted_count.store(s_posted_messages.size(), std::memory_order_release);
}

void PostMessage(std::string key, std::string text, std::string_view logged_text, float duration)
{
  if (key.empty())
    Logger::FormatAndWrite(3, 13, "OSD: {}", logged_text);
  else
    Logger::FormatAndWrite(3, 13, "OSD [{}]: {}", key, logged_text);
  const uint64_t now = CurrentTicks();
  OsdMessageEntry entry;
  entry.key = std::move(key);
  entry.text = std::move(text);
  entry.start_time = now;
  entry.move_time = now;
  entry.duration = duration;
  Post(std::move(entry));
}

void TakePostedMessages(uint64_t now, OsdOverlayPos position)
{
  if (s_posted_count.load(std::memory_order_acquire) == 0)
    return;
  const std::lock_guard lock(s_message_mutex);
  const uint64_t max_fade_in = PerfTimer::SecondsToTicks(kFadeInSeconds);
  for (OsdMessageEntry& posted : s_posted_messages)
  {
    if (position == OsdOverlayPos::None)
      continue;
    auto match = s_active_messages.end();
    if (!posted.key.empty())
      match = std::find_if(s_active_messages.begin(), s_active_messages.end(),
                           [&](const OsdMessageEntry& active) { return active.key == posted.key; });
    if (match != s_active_messages.end())
    {
      // A message that was fully shown stays so and starts its time again; one still fading in
      // goes on fading in.
      const uint64_t age = now >= match->start_time ? now - match->start_time : 0;
      match->text = std::move(posted.text);
      match->duration = posted.duration;
      match->start_time = now - std::min(age, max_fade_in);
    }
    else
    {
      s_active_messages.push_back(std::move(posted));
    }
    if (s_active_messages.size() > kMaxOSDMessages)
      s_active_messages.pop_front();
  }
  s_posted_messages.clear();
  s_posted_count.store(0, std::memory_order_release);
}

uint8_t Opacity(double t, float duration)
{
  if (t < kFadeInSeconds)
    return static_cast<uint8_t>(std::max(0.0, t / kFadeInSeconds * 255.0));
  if (t > duration - kFadeOutSeconds)
    return static_cast<uint8_t>(std::min(1.0, (duration - t) / kFadeOutSeconds) * 255.0);
  return 255;
}

// The y the box is drawn at: where its slide towards the running y has reached.
float PlaceEntry(OsdMessageEntry& entry, float running_y, uint64_t now)
{
  auto slide = [&](double seconds) {
    return std::floor(entry.last_y - (entry.last_y - entry.target_y) * (1.0 - std::exp2(-16.0 * seconds)));
  };
  if (entry.target_y != running_y)
  {
    const float y = entry.last_y < 0.0f ? running_y : static_cast<float>(slide(SecondsBetween(entry.move_time, now)));
    entry.last_y = y;
    entry.move_time = now;
    entry.target_y = running_y;
    return y;
  }
  if (entry.last_y != entry.target_y)
  {
    const double moving = SecondsBetween(entry.move_time, now);
    if (moving >= kSlideSeconds)
    {
      entry.move_time = now;
      entry.last_y = entry.target_y;
      return entry.target_y;
    }
    return static_cast<float>(slide(moving));
  }
  return entry.last_y;
}

struct TextLine
{
  const char* begin;
  const char* end;
};

// Breaks the text at its newlines and wherever a line would pass the wrap width, as ImGui wraps.
std::vector<TextLine> WrapText(ImFont* font, float size, const std::string& text, float wrap_width)
{
  std::vector<TextLine> lines;
  const char* s = text.data();
  const char* const end = s + text.size();
  while (s < end)
  {
    const char* paragraph_end = static_cast<const char*>(std::memchr(s, '\n', static_cast<size_t>(end - s)));
    if (!paragraph_end)
      paragraph_end = end;
    const char* p = s;
    do
    {
      const char* eol = p == paragraph_end ? p : font->CalcWordWrapPosition(size, p, paragraph_end, wrap_width);
      if (eol <= p && p < paragraph_end)
      {
        unsigned int codepoint;
        eol = p + ImTextCharFromUtf8(&codepoint, p, paragraph_end);
      }
      lines.push_back({p, eol});
      p = eol;
      while (p < paragraph_end && (*p == ' ' || *p == '\t'))
        p++;
    } while (p < paragraph_end);
    s = paragraph_end < end ? paragraph_end + 1 : end;
  }
  return lines;
}

bool IsBottom(OsdOverlayPos position)
{
  return position >= OsdOverlayPos::BottomLeft;
}

float AnchorX(OsdOverlayPos position, float display_width, float margin, float box_width)
{
  switch (position)
  {
    case OsdOverlayPos::TopLeft:
    case OsdOverlayPos::CenterLeft:
    case OsdOverlayPos::BottomLeft:
      return margin;
    case OsdOverlayPos::TopCenter:
    case OsdOverlayPos::Center:
    case OsdOverlayPos::BottomCenter:
      return (display_width - box_width) / 2.0f;
    case OsdOverlayPos::TopRight:
    case OsdOverlayPos::CenterRight:
    case OsdOverlayPos::BottomRight:
      return display_width - margin - box_width;
    default:
      return 0.0f;
  }
}

void DrawMessages(uint64_t now, OsdOverlayPos position)
{
  ImFont* font = State().standard_font;
  if (!font)
    return;
  const float scale = State().global_scale;
  const float display_width = State().window_width;
  const float display_height = State().window_height;
  const float margin = std::ceil(g_gs_active_options.OsdMargin * scale);
  const float padding = std::ceil(8.0f * scale);
  const float font_size = std::ceil(12.0f * scale);
  const float line_height = std::ceil(font_size * LineHeightFactor());
  const float rounding = std::ceil(5.0f * scale);
  const float spacing = rounding;
  const float wrap_width = display_width - 2.0f * (padding + margin);

  float running_y = margin;
  if (position >= OsdOverlayPos::CenterLeft && position <= OsdOverlayPos::CenterRight)
    running_y = display_height / 2.0f;
  else if (IsBottom(position))
    running_y = display_height - margin;

  ImDrawList* draw_list = ImGui::GetBackgroundDrawList();
  for (auto it = s_active_messages.begin(); it != s_active_messages.end();)
  {
    OsdMessageEntry& entry = *it;
    const double t = SecondsBetween(entry.start_time, now);
    if (t >= entry.duration)
    {
      it = s_active_messages.erase(it);
      continue;
    }
    const uint8_t alpha = Opacity(t, entry.duration);
    float y = PlaceEntry(entry, running_y, now);
    if (y >= display_height)
      break;

    const std::vector<TextLine> lines = WrapText(font, font_size, entry.text, wrap_width);
    float text_width = 0.0f;
    for (const TextLine& line : lines)
      text_width = std::max(text_width, font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, line.begin, line.end).x);
    const ImVec2 box(text_width + 2.0f * padding, static_cast<float>(lines.size()) * line_height + 2.0f * padding);
    if (IsBottom(position))
      y -= box.y;
    const float x = AnchorX(position, display_width, margin, box.x);

    const ImVec2 top_left(x, y);
    const ImVec2 bottom_right(x + box.x, y + box.y);
    draw_list->AddRectFilled(top_left, bottom_right, IM_COL32(0x21, 0x21, 0x21, alpha), rounding);
    draw_list->AddRect(top_left, bottom_right, IM_COL32(0x48, 0x48, 0x48, alpha), rounding, 0, 1.0f);
    const ImVec4 clip(x + padding, y + padding, x + box.x - padding, y + box.y - padding);
    // Each line is line_height high with its glyphs centred in it.
    const float glyph_offset = std::floor((line_height - font_size) / 2.0f);
    float line_y = y + padding + glyph_offset;
    for (const TextLine& line : lines)
    {
      draw_list->AddText(font, font_size, ImVec2(x + padding, line_y), IM_COL32(0xFF, 0xFF, 0xFF, alpha), line.begin,
                         line.end, 0.0f, &clip);
      line_y += line_height;
    }

    running_y += IsBottom(position) ? -(box.y + spacing) : (box.y + spacing);
    ++it;
  }
}

} // namespace

const std::deque<OsdMessageEntry>& ActiveOSDMessages()
{
  return s_active_messages;
}

size_t PostedOSDMessageCount()
{
  return s_posted_count.load(std::memory_order_acquire);
}

std::deque<OsdMessageEntry> TakePostedOSDMessages()
{
  const std::lock_guard lock(s_message_mutex);
  std::deque<OsdMessageEntry> taken = std::move(s_posted_messages);
  s_posted_messages.clear();
  s_posted_count.store(0, std::memory_order_release);
  return taken;
}

void ClearOSDMessages()
{
  const std::lock_guard lock(s_message_mutex);
  s_posted_messages.clear();
  s_posted_count.store(0, std::memory_order_release);
  s_active_messages.clear();
}

} // namespace ImGuiManager::Internal

using namespace ImGuiManager::Internal;

void ImGuiManager::QueueKeyedOSDMessage(std::string key, std::string text, float duration)
{
  const std::string logged = text;
  PostMessage(std::move(key), std::move(text), logged, duration);
}

void ImGuiManager::QueueIconOSDMessage(std::string key, const char* icon, std::string_view text, float duration)
{
  PostMessage(std::move(key), fmt::format("{}  {}", icon ? icon : "", text), text, duration);
}

void ImGuiManager::QueueOSDMessage(std::string text, float duration)
{
  QueueKeyedOSDMessage(std::string(), std::move(text), duration);
}

void ImGuiManager::DropKeyedOSDMessage(std::string key)
{
  OsdMessageEntry entry;
  entry.key = std::move(key);
  entry.target_y = 0.0f;
  entry.last_y = 0.0f;
  Post(std::move(entry));
}

void ImGuiManager::DrawOnScreenDisplay()
{
  if (!ImGui::GetCurrentContext())
    return;
  const uint64_t now = CurrentTicks();
  const OsdOverlayPos position = g_gs_active_options.OsdMessagesPos;
  TakePostedMessages(now, position);
  ImGuiOverlayLinks& overlays = ImGuiOverlays::Links();
  if (overlays.IsVMLive() && !overlays.AnyFullscreenWindowOpen())
    ImGuiOverlays::RenderOverlays();
  DrawMessages(now, position);
  DrawSoftwareCursors();
}
