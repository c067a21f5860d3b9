// The About window through the toolkit harness (size and place, the ways it closes, link buttons
// that leave it open), the clipboard toast, and URL requests run on a CPU-thread loop of their own.
#include "CpuThreadLoop.h"
#include "ImGuiFixture.h"

#include "vemux/Host/HostOperations.h"
#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/FullscreenUIAbout.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/ImGuiFullscreenState.h"

#include <mutex>
#include <thread>

namespace {

using FullscreenUI::Internal::State;

constexpr const char* kAbout = "About VEMUX";
constexpr const char* kWebsite = "\xEF\x82\xAC Website";
constexpr const char* kLicense = "\xEF\x87\xAA License";
constexpr const char* kClose = "\xEF\x8B\x93 Close";

// What the recording host was asked, in order, with the thread that asked.
struct HostLog
{
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;
  bool fullscreen = false;
  bool clipboard_works = false;
  std::string clipboard;

  void Add(std::string call)
  {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
    threads.push_back(std::this_thread::get_id());
  }
};
HostLog* g_log = nullptr;

class FullscreenAboutTest : public FullscreenTest
{
protected:
  FullscreenAboutTest()
  {
    g_log = &log;
    Host::HostOperations operations;
    operations.is_fullscreen = [] { return g_log->fullscreen; };
    operations.set_fullscreen = [](bool on) {
      g_log->Add(on ? "SetFullscreen(true)" : "SetFullscreen(false)");
      g_log->fullscreen = on;
    };
    operations.open_url = [](std::string_view url) { g_log->Add("OpenURL(" + std::string(url) + ")"); };
    operations.copy_text_to_clipboard = [](std::string_view text) {
      if (g_log->clipboard_works)
        g_log->clipboard = text;
      return g_log->clipboard_works;
    };
    Host::SetHostOperations(operations);
  }

  ~FullscreenAboutTest() override
  {
    State().about_window_open = false;
    Host::SetHostOperations({});
    g_log = nullptr;
  }

  static void Settle() { CpuThreadLoop::Settle(); }

  void OpenAbout()
  {
    State().about_window_open = true;
    RunFrame(screen);
    RunFrame(screen);
  }

  std::function<void()> screen = [] {
    if (State().about_window_open)
      FullscreenUI::DrawAboutWindow();
    ImGuiFullscreen::ResetCancelRequest();
  };

  HostLog log;
  CpuThreadLoop loop;
};

TEST_F(FullscreenAboutTest, TheWindowKeepsItsSizeCentredAfterAResize)
{
  struct Case
  {
    uint32_t width, height;
  };
  for (const Case& c : {Case{1280, 720}, Case{1920, 1080}, Case{800, 600}})
  {
    SetWindow(c.width, c.height, 1.0f);
    ImGuiManager::SyncWindowSize();
    RunFrame(screen);
    ImGuiFullscreen::UpdateLayoutScale();
    OpenAbout();
    const ImGuiWindow* window = ImGui::FindWindowByName(kAbout);
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(window->Size.x, ImGuiFullscreen::Scaled(1000.0f)) << c.width;
    EXPECT_FLOAT_EQ(window->Size.y, ImGuiFullscreen::Scaled(600.0f)) << c.width;
    EXPECT_NEAR(window->Pos.x + window->Size.x * 0.5f, c.width * 0.5f, 1.0f) << c.width;
    EXPECT_NEAR(window->Pos.y + window->Size.y * 0.5f, c.height * 0.5f, 1.0f) << c.width;
  }
}

TEST_F(FullscreenAboutTest, CloseAndCancelCloseItWhileLinksLeaveItOpen)
{
  OpenAbout();
  AcceptItem(screen, kAbout, kClose);
  EXPECT_FALSE(State().about_window_open) << "Close";

  OpenAbout();
  Key(kEscape, true);
  RunFrame(screen);
  Key(kEscape, false);
  RunFrame(screen);
  RunFrame(screen);
  EXPECT_FALSE(State().about_window_open) << "cancel";

  // A link asks the host for its page and the window stays.
  OpenAbout();
  AcceptItem(screen, kAbout, kWebsite);
  AcceptItem(screen, kAbout, kLicense);
  Settle();
  EXPECT_TRUE(State().about_window_open);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"OpenURL(https://vemux.example.invalid/)",
                                                 "OpenURL(https://github.com/vemux/vemux/blob/master/LICENSE)"}));
  // The hint bar offers the list's prompts while the window is open.
  EXPECT_NE(ImGuiFullscreen::Internal::State().hint_previous.as_view().find("Change Selection"), std::string::npos);
}

TEST_F(FullscreenAboutTest, AURLRequestLeavesFullScreenFirstOnTheCPUThread)
{
  struct Case
  {
    bool fullscreen;
    std::vector<std::string> calls;
  };
  const std::string url = "https://example.invalid/page?a=1&b=2";
  const Case cases[] = {
    {true, {"SetFullscreen(false)", "OpenURL(" + url + ")"}},
    {false, {"OpenURL(" + url + ")"}},
  };
  for (const Case& c : cases)
  {
    log.calls.clear();
    log.threads.clear();
    log.fullscreen = c.fullscreen;
    {
      // The queued call owns its copy of the URL.
      std::string caller_url = url;
      FullscreenUI::ExitFullscreenAndOpenURL(caller_url);
      caller_url.assign(caller_url.size(), 'x');
    }
    Settle();
    EXPECT_EQ(log.calls, c.calls) << c.fullscreen;
    for (const std::thread::id& id : log.threads)
      EXPECT_EQ(id, loop.id());
    EXPECT_FALSE(log.fullscreen);
  }
}

TEST_F(FullscreenAboutTest, TheClipboardToastShowsTheMessageOnlyWhenTheCopyWorked)
{
  struct Case
  {
    bool clipboard_works;
    const char* title;
    const char* message;
  };
  const Case cases[] = {
    {true, "\xEF\x8C\xA8", "Copied the serial."},
    {false, "\xEF\x81\xB1", "Failed to copy text to clipboard."},
  };
  for (const Case& c : cases)
  {
    log.clipboard_works = c.clipboard_works;
    log.clipboard.clear();
    FullscreenUI::CopyToClipboardWithToast("Copied the serial.", "SLUS-29917");
    const auto& toolkit = ImGuiFullscreen::Internal::State();
    EXPECT_EQ(toolkit.toast_title, c.title);
    EXPECT_EQ(toolkit.toast_message, c.message);
    EXPECT_FLOAT_EQ(toolkit.toast_duration, 10.0f);
    EXPECT_EQ(log.clipboard, c.clipboard_works ? "SLUS-29917" : "");
  }

  // This system's own host has no clipboard.
  Host::SetHostOperations({});
  FullscreenUI::CopyToClipboardWithToast("Copied.", "text");
  EXPECT_EQ(ImGuiFullscreen::Internal::State().toast_message, "Failed to copy text to clipboard.");
}

} // namespace
