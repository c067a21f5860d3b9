// The settings reset confirmation over test hosts, with the CPU-thread loop on a thread of its own:
// the toast reports what the host's reset answered, only once the reset has run, and a reset
// that never runs reports nothing.
#include "CpuThreadLoop.h"
#include "SettingsPageFixture.h"

#include "vemux/Host/HostOperations.h"
#include "vemux/ImGui/FullscreenUISettingsReset.h"

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace {

const std::string kTitle = "\U0001F525 Reset Settings";

// What the test host's reset saw; it answers `answer` once the test releases it.
struct ResetHost
{
  std::atomic<bool> answer{true};
  std::atomic<bool> release{true};
  std::atomic<int> calls{0};
  std::atomic<bool> done{false};
  std::thread::id thread;
  std::array<bool, 5> flags{};
};
ResetHost* g_host = nullptr;

class SettingsResetTest : public SettingsPageTest
{
protected:
  SettingsResetTest()
  {
    g_host = &host;
    Host::HostOperations operations;
    operations.reset_settings_to_defaults = [](bool folders, bool core, bool controllers, bool hotkeys, bool ui) {
      g_host->thread = std::this_thread::get_id();
      g_host->flags = {folders, core, controllers, hotkeys, ui};
      g_host->calls++;
      while (!g_host->release)
        std::this_thread::yield();
      g_host->done = true;
      return g_host->answer.load();
    };
    Host::SetHostOperations(operations);
    screen = [] {};
    ClearToast();
  }
  ~SettingsResetTest() override
  {
    Host::SetHostOperations({});
    g_host = nullptr;
  }

  // Opens the confirmation and answers it: true Yes, false No, none closes it.
  void Confirm(std::optional<bool> yes)
  {
    FullscreenUI::DoResetSettings();
    ASSERT_TRUE(ImGuiFullscreen::MessageDialogVisible());
    if (yes)
      Answer(kTitle, *yes);
    else
      Escape();
    EXPECT_FALSE(ImGuiFullscreen::MessageDialogVisible());
  }

  ResetHost host;
};

TEST_F(SettingsResetTest, TheToastReportsTheResetOnceItRan)
{
  struct Case
  {
    bool answer;
    const char* icon;
    const char* message;
  };
  for (const Case& c : {Case{true, "\uF058", "Settings reset to defaults."},
                        Case{false, "\uF071", "Settings could not be reset."}})
  {
    SCOPED_TRACE(c.message);
    CpuThreadLoop cpu_thread;
    ClearToast();
    host.answer = c.answer;
    host.release = false;
    host.done = false;
    host.calls = 0;
    Confirm(true);
    ASSERT_TRUE(Eventually([&] { return host.calls == 1; }));
    // The reset is running: no toast yet.
    RunFrame(screen);
    RunFrame(screen);
    EXPECT_EQ(ToastTitle(), "");
    host.release = true;
    ASSERT_TRUE(Eventually([&] { return host.done.load(); }));
    CpuThreadLoop::Settle();
    RunFrame(screen);
    EXPECT_EQ(ToastTitle(), c.icon);
    EXPECT_EQ(ToastMessage(), c.message);
    EXPECT_EQ(host.thread, cpu_thread.id());
    EXPECT_EQ(host.flags, (std::array<bool, 5>{false, true, false, false, false}));
  }
}

TEST_F(SettingsResetTest, NoClosedOrDroppedResetsShowNothing)
{
  {
    CpuThreadLoop cpu_thread;
    Confirm(false);
    Confirm(std::nullopt);
    CpuThreadLoop::Settle();
    RunFrame(screen);
  }
  EXPECT_EQ(host.calls, 0);
  EXPECT_EQ(ToastTitle(), "");

  // Without a CPU-thread loop the task is dropped (and reported): no toast ever comes.
  IgnoredAssertions assertions;
  Confirm(true);
  for (int i = 0; i < 4; ++i)
    RunFrame(screen);
  EXPECT_EQ(CpuThreadPosts(assertions), 1u);
  EXPECT_EQ(host.calls, 0);
  EXPECT_EQ(ToastTitle(), "");
}

TEST_F(SettingsResetTest, WithoutAHostTheResetFails)
{
  Host::SetHostOperations({});
  EXPECT_FALSE(Host::ResetSettingsToDefaults(false, true, false, false, false));
  CpuThreadLoop cpu_thread;
  Confirm(true);
  CpuThreadLoop::Settle();
  RunFrame(screen);
  EXPECT_EQ(ToastTitle(), "\uF071");
}

} // namespace
