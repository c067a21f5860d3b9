// Machine control from the full-screen interface with a CPU-thread loop of its own and this
// thread as the GS thread: boots that fail come back as "Startup Error" notices (and the landing
// window when the request came from a home window), requests over a live machine and the host's
// window actions, the frame-limit toggle and the disc-change browser.
#include "ImGuiFixture.h"

#include "common/Eventually.h"
#include "common/Error.h"
#include "common/MemorySettingsInterface.h"
#include "platform/cdrom/CdromDevice.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Host/HostOperations.h"
#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIMachineControl.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/ImGuiFullscreenState.h"
#include "vemux/ScratchFiles.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include <algorithm>
#include <thread>

namespace {

using FullscreenUI::Internal::State;

struct HostCalls
{
  bool fullscreen = false;
  int exit_requests = 0;
  bool exit_allow_confirm = false;
  int big_picture_exits = 0;
};
HostCalls g_host;

class MachineControlTest : public ImGuiTest
{
protected:
  MachineControlTest()
  {
    static MemorySettingsInterface base;
    static const bool installed = [] {
      Host::Internal::SetBaseSettingsLayer(&base);
      return true;
    }();
    (void)installed;
    g_host = {};
    Host::HostOperations operations;
    operations.is_fullscreen = [] { return g_host.fullscreen; };
    operations.set_fullscreen = [](bool on) { g_host.fullscreen = on; };
    operations.request_exit_application = [](bool allow_confirm) {
      g_host.exit_requests++;
      g_host.exit_allow_confirm = allow_confirm;
    };
    operations.request_exit_big_picture = [] { g_host.big_picture_exits++; };
    Host::SetHostOperations(operations);

    m_saved_bios_folder = EmuFolders::Bios;
    m_saved_bios_file = g_emulator_config.BiosFile;
    EmuFolders::Bios = dir.path().string();
    g_emulator_config.BiosFile.clear();

    EXPECT_TRUE(ImGuiManager::Initialize());
    EXPECT_TRUE(FullscreenUI::Initialize());
    m_loop = std::thread(VMManager::RunCpuThreadLoop);
    EXPECT_TRUE(Eventually([] { return VMManager::PostToCpuThread([] {}, false); }));
  }

  ~MachineControlTest() override
  {
    VMManager::Internal::StoreVMState(VMRunState::None);
    VMManager::StopCpuThreadLoop();
    m_loop.join();
    MTGS::RunQueuedGSThreadCalls();
    FullscreenUI::Shutdown(true);
    Host::SetHostOperations({});
    EmuFolders::Bios = m_saved_bios_folder;
    g_emulator_config.BiosFile = m_saved_bios_file;
  }

  // Waits until the loop has run everything posted so far, then runs what it queued back.
  static void Settle()
  {
    Host::RunOnCPUThread([] {}, true);
    MTGS::RunQueuedGSThreadCalls();
  }

  ScratchDir dir;

private:
  std::thread m_loop;
  std::string m_saved_bios_folder;
  std::string m_saved_bios_file;
};

TEST_F(MachineControlTest, FailedBootsReportAStartupError)
{
  struct Case
  {
    const char* name;
    void (*request)();
    bool notice;
    int32_t window_after;
  };
  const Case cases[] = {
    // Starting a path tries even over nothing; its failure leaves the window as it was.
    {"missing path", [] { FullscreenUI::DoStartPath("/nonexistent/game.iso"); }, true,
     FullscreenUI::MainWindowGameList},
    {"indexed state without a path", [] { FullscreenUI::DoStartPath("", 3); }, true,
     FullscreenUI::MainWindowGameList},
    // The BIOS boot of the start-game window returns to the landing window.
    {"no BIOS", [] { Host::RunOnCPUThread(FullscreenUI::DoStartBIOS); }, true, FullscreenUI::MainWindowLanding},
    {"drive without BIOS", [] { FullscreenUI::DoStartDisc("/dev/null"); }, true, FullscreenUI::MainWindowLanding},
  };
  for (const Case& c : cases)
  {
    State().main_window = FullscreenUI::MainWindowGameList;
    c.request();
    Settle();
    EXPECT_EQ(ImGuiFullscreen::MessageDialogVisible(), c.notice) << c.name;
    EXPECT_EQ(State().main_window, c.window_after) << c.name;
    EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::None) << c.name;
    ImGuiFullscreen::CloseMessageDialog();
  }
}

TEST_F(MachineControlTest, BootRequestsOverALiveMachineDoNothing)
{
  VMManager::Internal::StoreVMState(VMRunState::Paused);
  State().main_window = FullscreenUI::MainWindowGameList;
  Host::RunOnCPUThread(FullscreenUI::DoStartBIOS);
  FullscreenUI::DoStartDisc("/dev/null");
  Settle();
  EXPECT_FALSE(ImGuiFullscreen::MessageDialogVisible());
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowGameList);
}

TEST_F(MachineControlTest, FrameLimitToggleGoesToUnlimitedAndBack)
{
  VMManager::Internal::StoreVMState(VMRunState::Paused);
  const std::pair<LimiterMode, LimiterMode> cases[] = {{LimiterMode::Nominal, LimiterMode::Unlimited},
                                                       {LimiterMode::Turbo, LimiterMode::Unlimited},
                                                       {LimiterMode::Slomo, LimiterMode::Unlimited},
                                                       {LimiterMode::Unlimited, LimiterMode::Nominal}};
  for (const auto& [before, after] : cases)
  {
    Host::RunOnCPUThread([mode = before] { VMManager::ChangeLimiterMode(mode); }, true);
    FullscreenUI::DoToggleFrameLimit();
    Settle();
    EXPECT_EQ(VMManager::CurrentLimiterMode(), after) << static_cast<int>(before);
  }
  Host::RunOnCPUThread([] { VMManager::ChangeLimiterMode(LimiterMode::Nominal); }, true);
}

TEST_F(MachineControlTest, HostWindowActionsRunOnTheCPUThread)
{
  FullscreenUI::DoToggleFullscreen();
  Settle();
  EXPECT_TRUE(g_host.fullscreen);
  FullscreenUI::DoToggleFullscreen();
  FullscreenUI::DoRequestExit();
  FullscreenUI::DoDesktopMode();
  Settle();
  EXPECT_FALSE(g_host.fullscreen);
  EXPECT_EQ(g_host.exit_requests, 1);
  EXPECT_TRUE(g_host.exit_allow_confirm);
  EXPECT_EQ(g_host.big_picture_exits, 1);
}

TEST_F(MachineControlTest, DiscChangeBrowsesTheRunningGamesFolder)
{
  const std::string cue = dir.File("game.cue");
  std::ofstream(cue) << "FILE \"game.bin\" BINARY\n";
  State().current_game_path = dir.File("game.iso");
  FullscreenUI::RequestChangeDisc();
  ASSERT_TRUE(ImGuiFullscreen::FileBrowserVisible());
  EXPECT_EQ(ImGuiFullscreen::FileBrowserDirectory(), dir.path().string());
  bool found = false;
  for (const ImGuiFullscreen::FileBrowserItem& item : ImGuiFullscreen::FileBrowserItems())
    found |= item.full_path == cue;
  EXPECT_TRUE(found);
}

// A host with scripted drives and no discs to open.
class ScriptedDrives final : public cdrom::Host
{
public:
  explicit ScriptedDrives(std::vector<std::string> drives) : m_drives(std::move(drives)) {}
  std::vector<std::string> ListDrives() override { return m_drives; }
  bool IsDrive(const std::string& path) override
  {
    return std::find(m_drives.begin(), m_drives.end(), path) != m_drives.end();
  }
  std::shared_ptr<cdrom::Device> Open(const std::string& path, Error* error) override
  {
    Error::ReportText(error, "no disc in " + path);
    return nullptr;
  }

private:
  std::vector<std::string> m_drives;
};

TEST_F(MachineControlTest, StartDiscByNumberOfDrives)
{
  // No drive: the toast alone.
  ScriptedDrives none({});
  cdrom::SetHost(&none);
  FullscreenUI::DoStartDisc();
  Settle();
  EXPECT_NE(ImGuiFullscreen::Internal::State().toast_message.find("Could not find any CD/DVD-ROM devices"),
            std::string::npos);
  EXPECT_FALSE(ImGuiFullscreen::ChoicePopupVisible());
  EXPECT_FALSE(ImGuiFullscreen::MessageDialogVisible());

  // One drive boots at once (and, with no BIOS, reports the failure from the start-game window).
  ScriptedDrives one({"/dev/sr0"});
  cdrom::SetHost(&one);
  State().main_window = FullscreenUI::MainWindowStartGame;
  FullscreenUI::DoStartDisc();
  EXPECT_FALSE(ImGuiFullscreen::ChoicePopupVisible());
  Settle();
  EXPECT_TRUE(ImGuiFullscreen::MessageDialogVisible());
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowLanding);
  ImGuiFullscreen::CloseMessageDialog();

  // Two drives offer a choice; closing it boots nothing.
  ScriptedDrives two({"/dev/sr0", "/dev/sr1"});
  cdrom::SetHost(&two);
  State().main_window = FullscreenUI::MainWindowStartGame;
  FullscreenUI::DoStartDisc();
  EXPECT_TRUE(ImGuiFullscreen::ChoicePopupVisible());
  ImGuiFullscreen::HideChoicePopup();
  Settle();
  EXPECT_FALSE(ImGuiFullscreen::MessageDialogVisible());
  EXPECT_EQ(State().main_window, FullscreenUI::MainWindowStartGame);
  cdrom::SetHost(nullptr);
}

// Every field of a boot request, "-" for an empty one.
std::string Describe(const VMBootParameters& p)
{
  const auto opt = [](const auto& value) { return value ? std::to_string(static_cast<int>(*value)) : "-"; };
  const auto text = [](const std::string& value) { return value.empty() ? std::string("-") : value; };
  return "path=" + text(p.source_path) + " slot=" + opt(p.state_slot) + " type=" + opt(p.disc_source) +
         " fast=" + opt(p.fast_boot) + " elf=" + text(p.boot_elf_path) + " state=" + text(p.state_file) +
         " host=" + opt(p.host_flag) + " limiter=" + opt(p.limiter_mode) + " unlimited=" + opt(p.start_unlimited) +
         " leave=" + std::to_string(p.leave_hardcore_mode);
}

// Written on the CPU-thread loop; read after Settle, which waits for it.
std::vector<std::string> g_boot_requests;

void RecordBootRequest(const VMBootParameters& params, std::function<void(std::string, std::function<void()>)>,
                       std::function<void(VMBootResult, const Error&)>)
{
  g_boot_requests.push_back(Describe(params));
}

TEST_F(MachineControlTest, EntryPointsHandTheVMManagerTheirBootParameters)
{
  ScriptedDrives one({"/dev/sr3"});
  cdrom::SetHost(&one);
  FullscreenUI::Internal::SetVMInitializeForTests(RecordBootRequest);
  struct Case
  {
    const char* name;
    VMRunState state;
    void (*request)();
    const char* boot; // null: no boot requested
  };
  const char* const rest = " elf=- state=- host=- limiter=- unlimited=- leave=0";
  const Case cases[] = {
    {"path alone", VMRunState::None, [] { FullscreenUI::DoStartPath("/games/a.iso"); },
     "path=/games/a.iso slot=- type=- fast=-"},
    {"path with slot and fast boot", VMRunState::None, [] { FullscreenUI::DoStartPath("/games/a.chd", 3, true); },
     "path=/games/a.chd slot=3 type=- fast=1"},
    {"resume slot, full boot", VMRunState::None, [] { FullscreenUI::DoStartPath("/games/b.elf", -1, false); },
     "path=/games/b.elf slot=-1 type=- fast=0"},
    // Starting a path does not look at the machine: the boot itself refuses a second one.
    {"path over a live machine", VMRunState::Paused, [] { FullscreenUI::DoStartPath("/games/a.iso"); },
     "path=/games/a.iso slot=- type=- fast=-"},
    {"BIOS", VMRunState::None, [] { Host::RunOnCPUThread(FullscreenUI::DoStartBIOS); },
     "path=- slot=- type=- fast=-"},
    {"BIOS over a live machine", VMRunState::Paused, [] { Host::RunOnCPUThread(FullscreenUI::DoStartBIOS); },
     nullptr},
    {"named drive", VMRunState::None, [] { FullscreenUI::DoStartDisc("/dev/sr1"); },
     "path=/dev/sr1 slot=- type=1 fast=-"},
    {"named drive over a live machine", VMRunState::Paused, [] { FullscreenUI::DoStartDisc("/dev/sr1"); },
     nullptr},
    {"the only drive", VMRunState::None, [] { FullscreenUI::DoStartDisc(); }, "path=/dev/sr3 slot=- type=1 fast=-"},
    {"the only drive over a live machine", VMRunState::Paused, [] { FullscreenUI::DoStartDisc(); }, nullptr},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    g_boot_requests.clear();
    Host::RunOnCPUThread([state = c.state] { VMManager::Internal::StoreVMState(state); }, true);
    c.request();
    Settle();
    EXPECT_FALSE(ImGuiFullscreen::ChoicePopupVisible());
    if (c.boot)
      EXPECT_EQ(g_boot_requests, std::vector<std::string>{c.boot + std::string(rest)});
    else
      EXPECT_TRUE(g_boot_requests.empty());
  }
  FullscreenUI::Internal::SetVMInitializeForTests(nullptr);
  cdrom::SetHost(nullptr);
}

TEST_F(MachineControlTest, FilterLists)
{
  EXPECT_EQ(FullscreenUI::GetOpenFileFilters().size(), 14u);
  EXPECT_EQ(FullscreenUI::GetDiscImageFilters(),
            (std::vector<std::string>{"*.bin", "*.iso", "*.cue", "*.mdf", "*.chd", "*.cso", "*.zso", "*.gz"}));
  EXPECT_EQ(FullscreenUI::GetAudioFileFilters(), std::vector<std::string>{"*.wav"});
  EXPECT_EQ(FullscreenUI::GetImageFileFilters(), (std::vector<std::string>{"*.png", "*.jpg", "*.jpeg", "*.bmp"}));
}

} // namespace
