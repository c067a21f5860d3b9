#include "launcher/PagePost.h"

#include <mutex>
#include <unordered_map>

namespace launcher {

std::atomic<HWND> mainWindow{nullptr};

namespace {

// Every text between its post and its hand-over. Owning them here, not through the message
// alone, is what frees the texts of messages that never reach the window procedure. The pad
// reader may post until the process ends, so this state is never destroyed.
struct Posts {
  std::mutex mutex;
  std::unordered_map<LPARAM, std::unique_ptr<std::wstring>> inFlight;
};

Posts& posts()
{
  static Posts* const state = new Posts;
  return *state;
}

}  // namespace

void postToPage(const std::wstring& text)
{
  std::lock_guard<std::mutex> lock(posts().mutex);
  const HWND window = mainWindow.load();
  if (!window)
    return;
  auto copy = std::make_unique<std::wstring>(text);
  const auto key = reinterpret_cast<LPARAM>(copy.get());
  if (PostMessageW(window, kPageTextMessage, 0, key))
    posts().inFlight.emplace(key, std::move(copy));
}

std::unique_ptr<std::wstring> takePostedText(LPARAM lParam)
{
  std::lock_guard<std::mutex> lock(posts().mutex);
  const auto it = posts().inFlight.find(lParam);
  if (it == posts().inFlight.end())
    return nullptr;
  std::unique_ptr<std::wstring> text = std::move(it->second);
  posts().inFlight.erase(it);
  return text;
}

void closePagePosts()
{
  std::lock_guard<std::mutex> lock(posts().mutex);
  mainWindow.store(nullptr);
  posts().inFlight.clear();
}

}  // namespace launcher
