// The full-screen interface over a machine that really boots: the synthetic BIOS and the discs of
// the VM life-cycle fixtures, a CPU-thread loop of its own and the GS thread over its recording
// links, with the interface's hooks and the patches as the machine has them. Once the GS thread
// is open, interface state is read only through calls queued to it.
#include "ImGuiFixture.h"

#include "vemux/EE/EeDeviceFakes.h"
#include "vemux/VM/GSThreadLifecycleLinks.h"
#include "vemux/VM/LifecycleTestSupport.h"
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Eventually.h"
#include "common/Error.h"
#include "common/LogRecorder.h"
#include "vemux/EE/EeCpuProvider.h"
#include "platform/cdrom/ScriptedCdrom.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/FullscreenUI.h"
#include "vemux/ImGui/FullscreenUIMachineControl.h"
#include "vemux/ImGui/FullscreenUIPauseMenu.h"
#include "vemux/ImGui/FullscreenUISaveStates.h"
#include "vemux/ImGui/FullscreenUIState.h"
#include "vemux/ImGui/ImGuiOverlayFrame.h"
#include "vemux/GS/GSFreezeData.h"
#include "vemux/VM/PatchApply.h"
#include "vemux/VM/SaveStates/VMSaveStates.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMManager.h"

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace {

using FullscreenUI::Internal::State;

template <typename F>
bool WaitFor(F&& condition)
{
  return Eventually(std::forward<F>(condition), std::chrono::seconds(20));
}

// The recording links, passing the interface's hooks and the patch loading on to the machine's own.
class UILifecycleLinks final : public GSThreadLifecycleLinks
{
public:
  void FullscreenGameChanged(const std::string& path, const std::string& serial, const std::string& title,
                             uint32_t disc_crc, uint32_t crc) override
  {
    hook_threads.insert(std::this_thread::get_id());
    GSThreadLifecycleLinks::FullscreenGameChanged(path, serial, title, disc_crc, crc);
    VMLifecycleLinks::FullscreenGameChanged(path, serial, title, disc_crc, crc);
  }
  void OnVMStarted() override
  {
    hook_threads.insert(std::this_thread::get_id());
    GSThreadLifecycleLinks::OnVMStarted();
    VMLifecycleLinks::OnVMStarted();
  }
  void OnVMDestroyed() override
  {
    hook_threads.insert(std::this_thread::get_id());
    GSThreadLifecycleLinks::OnVMDestroyed();
    VMLifecycleLinks::OnVMDestroyed();
  }
  void CheckForConfigChanges(const VemuxConfig& previous) override
  {
    hook_threads.insert(std::this_thread::get_id());
    Note("CheckForConfigChanges");
    VMLifecycleLinks::CheckForConfigChanges(previous);
  }
  void ReloadPatches(const std::string& serial, uint32_t crc, bool reload_files, bool reload_enabled_list,
                     bool verbose, bool verbose_if_changed) override
  {
    VMLifecycleLinks::ReloadPatches(serial, crc, reload_files, reload_enabled_list, verbose, verbose_if_changed);
  }
  void UpdateActivePatches(bool reload, bool verbose, bool verbose_if_changed, bool apply_new) override
  {
    VMLifecycleLinks::UpdateActivePatches(reload, verbose, verbose_if_changed, apply_new);
  }
  void SaveResumeState(const std::string& serial, uint32_t crc) override
  {
    VMLifecycleLinks::SaveResumeState(serial, crc);
  }

  // The threads the machine called the interface's hooks on; read once the machine is gone.
  std::set<std::thread::id> hook_threads;
};

class FullscreenBootedTest : public ImGuiTest
{
protected:
  FullscreenBootedTest()
  {
    LifecycleTest::ResetBase();
    // Vsyncs queue for the GS thread instead of waiting for it.
    LifecycleTest::Base().SetIntValue("EmuCore/GS", "VsyncQueueSize", 1 << 30);
    m_saved_folders = {EmuFolders::Bios, EmuFolders::GameSettings, EmuFolders::InputProfiles,
                       EmuFolders::Savestates, EmuFolders::Logs, EmuFolders::Patches, EmuFolders::Cheats};
    EmuFolders::Bios = LifecycleFixture("");
    for (std::string* folder : {&EmuFolders::GameSettings, &EmuFolders::InputProfiles, &EmuFolders::Savestates,
                                &EmuFolders::Logs, &EmuFolders::Cheats})
      *folder = dir.path().string();
    EmuFolders::Patches = dir.File("patches");
    std::filesystem::create_directories(EmuFolders::Patches);
    VMManager::LoadSettings();

    // The interface loads its images from the built resources, the machine its game database from
    // the fixtures.
    EmuFolders::Resources = kBuiltResources;
    EXPECT_TRUE(ImGuiManager::Initialize());
    EXPECT_TRUE(FullscreenUI::Initialize());
    EmuFolders::Resources = LifecycleFixture("");
    m_loop = std::thread(VMManager::RunCpuThreadLoop);
    EXPECT_TRUE(WaitFor([] { return VMManager::PostToCpuThread([] {}, false); }));
  }

  ~FullscreenBootedTest() override
  {
    if (VMManager::CurrentVMState() != VMRunState::None)
      Stop();
    VMManager::StopCpuThreadLoop();
    m_loop.join();
    MTGS::RunQueuedGSThreadCalls();
    FullscreenUI::Shutdown(true);
    cdrom::SetHost(nullptr);
    LifecycleTest::Base().Clear();
    VMManager::LoadSettings();
    std::string* folders[] = {&EmuFolders::Bios, &EmuFolders::GameSettings, &EmuFolders::InputProfiles,
                              &EmuFolders::Savestates, &EmuFolders::Logs, &EmuFolders::Patches, &EmuFolders::Cheats};
    for (size_t i = 0; i < m_saved_folders.size(); i++)
      *folders[i] = m_saved_folders[i];
  }

  // Runs `call` on the GS thread and waits for it. The GS thread's queue has one writer, the CPU
  // thread, so the call is queued from there.
  template <typename F>
  static void OnGSThread(F&& call)
  {
    Host::RunOnCPUThread(
      [&call] {
        MTGS::QueueGSThreadCall(std::forward<F>(call));
        MTGS::WaitGS(false, false, false);
      },
      true);
  }

  // Ends the GS thread's ImGui frame and starts the next.
  static void NextFrameOnGSThread()
  {
    ImGui::Render();
    InjectedClock::Advance(1.0 / 60.0);
    ImGuiManager::BeginUiFrame();
  }

  // Changes the base settings under the lock the running machine and the drawing read them with.
  template <typename F>
  static void EditBase(F&& edit)
  {
    const auto lock = Host::AcquireSettingsLock();
    edit(LifecycleTest::Base());
  }

  // Stops the machine through machine control and waits until it is gone. The shutdown goes on
  // past the state change on the CPU thread (the machine's hooks come after it), so a call there
  // waits for its end.
  void Stop()
  {
    FullscreenUI::DoShutdown(false);
    EXPECT_TRUE(WaitFor([] { return VMManager::CurrentVMState() == VMRunState::None; }));
    Host::RunOnCPUThread([] {}, true);
  }

  // The recording GS keeps a small block of its own as its state, so the machine can save.
  void KeepGSStateBlock()
  {
    mtgs.on_freeze = [](int32_t mode, GSFreezeData* data) {
      constexpr int32_t kSize = 64;
      if (mode == 2)
        data->size = kSize;
      else if (mode == 1 && data->data && data->size >= kSize)
        std::memset(data->data, 0x5A, kSize);
      return data->size >= kSize ? 0 : -1;
    };
  }

  ScratchDir dir;
  EeGSThreadLinks mtgs;
  UILifecycleLinks links;

private:
  std::thread m_loop;
  std::vector<std::string> m_saved_folders;
};

TEST_F(FullscreenBootedTest, TheOnlyDriveBootsAtOnceWithTheSerialReadFromItsDisc)
{
  const std::string iso = LifecycleFixture("game.iso");
  const auto sectors = static_cast<uint32_t>(std::filesystem::file_size(iso) / 2048);
  const std::shared_ptr<cdrom::ScriptedDevice> disc =
    cdrom::ScriptedDevice::FromDvd({{0, 0, 0x30000, 0x30000 + sectors - 1, 0}}, iso, nullptr);
  ASSERT_TRUE(disc);
  cdrom::ScriptedHost host;
  host.AddDrive("/dev/sr0", disc);
  cdrom::SetHost(&host);

  FullscreenUI::DoStartDisc();
  EXPECT_FALSE(ImGuiFullscreen::ChoicePopupVisible());
  ASSERT_TRUE(WaitFor([] { return VMManager::CurrentVMState() == VMRunState::Running; }));
  EXPECT_EQ(VMManager::CurrentDiscSerial(), "SLES-12345");
  EXPECT_EQ(VMManager::CurrentDiscPath(), "/dev/sr0");
  EXPECT_GT(disc->TotalReads(), 0u);
  Stop();
  cdrom::SetHost(nullptr);
}

TEST_F(FullscreenBootedTest, PatchLineShowsTheLoadedGroupsAndFullScreenWindowsHideTheOverlays)
{
  const std::string pnach = EmuFolders::Patches + "/SLES-12345_" + FixtureValue("game.txt", "crc") + ".pnach";
  std::ofstream(pnach) << "[Speed]\npatch=0,EE,00300000,word,00000001\n"
                          "[Colour]\npatch=0,EE,00300004,word,00000002\n";
  LifecycleTest::Base().SetStringList("Patches", "Enable", {"Speed", "Colour"});
  LifecycleTest::Base().SetBoolValue("EmuCore/GS", "OsdshowPatches", true);
  Host::RunOnCPUThread(VMManager::LoadSettings, true);
  FullscreenUI::DoStartPath(LifecycleFixture("game.iso"));
  ASSERT_TRUE(WaitFor([] { return VMManager::CurrentVMState() == VMRunState::Running; }));
  // The synthetic BIOS does not load the disc's program: its loader's two reports stand in, and
  // the patches of the running program load at its entry.
  Host::RunOnCPUThread(
    [] {
      VMManager::Internal::OnElfLoading(FixtureValue("game.txt", "elf"));
      VMManager::Internal::OnElfEntryReached();
    },
    true);

  struct Case
  {
    const char* name;
    void (*open)();
    bool drawn;
  };
  const Case cases[] = {
    {"the game alone", [] {}, true},
    {"file browser over the game", FullscreenUI::DoStartFile, false},
    {"pause menu", [] { FullscreenUI::Internal::SwitchMainWindow(FullscreenUI::MainWindowPauseMenu); }, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    bool drawn = false;
    std::string summary;
    uint32_t counts[3] = {};
    OnGSThread([&] {
      g_gs_active_options.OsdShowSettings = true;
      ImGuiFullscreen::HideFileBrowser();
      FullscreenUI::Internal::SwitchMainWindow(FullscreenUI::MainWindowNone);
      c.open();
      ImGuiManager::Internal::ClearOSDMessages();
      NextFrame(0.1);
      ImGuiManager::DrawOnScreenDisplay();
      drawn = !ImGui::GetBackgroundDrawList()->VtxBuffer.empty();
      summary = ImGuiOverlays::Internal::BuildSettingsSummary();
      counts[0] = Patch::GetActiveGameDBPatchCount();
      counts[1] = Patch::GetActiveGamePatchCount();
      counts[2] = Patch::GetActiveCheatCount();
    });
    EXPECT_EQ(drawn, c.drawn);
    EXPECT_EQ(counts[1], 2u);
    EXPECT_EQ(summary.rfind(fmt::format("DB={} P={} C={} | ", counts[0], counts[1], counts[2]), 0), 0u) << summary;
  }
  Stop();
}

TEST_F(FullscreenBootedTest, HooksFollowTheMachineFromStartToStopWhileTheGSThreadDraws)
{
  // The two themes' first colour, taken before the GS thread exists.
  ASSERT_TRUE(ImGuiFullscreen::SetTheme("Light"));
  const ImVec4 light = ImGuiFullscreen::ThemeColours[0];
  ASSERT_TRUE(ImGuiFullscreen::SetTheme("Dark"));
  const ImVec4 dark = ImGuiFullscreen::ThemeColours[0];
  ASSERT_NE(std::tie(light.x, light.y, light.z), std::tie(dark.x, dark.y, dark.z));
  const int32_t landing_window = State().main_window;
  ASSERT_NE(landing_window, FullscreenUI::MainWindowNone);

  std::thread::id cpu_thread;
  Host::RunOnCPUThread([&cpu_thread] { cpu_thread = std::this_thread::get_id(); }, true);
  // The GS thread draws the interface at every vsync of the running machine.
  std::atomic<int> frames{0};
  std::atomic<std::thread::id> gs_thread;
  mtgs.on_vsync = [&] {
    gs_thread = std::this_thread::get_id();
    NextFrame(1.0 / 60.0);
    FullscreenUI::Render();
    frames++;
  };
  // What the interface shows, read on the GS thread.
  struct Seen
  {
    int32_t window;
    bool menu_was_open;
    std::string serial;
    ImVec4 colour;
    bool on_gs_thread;
  };
  const auto seen = [&] {
    Seen result{};
    OnGSThread([&] {
      result = {State().main_window, State().pause_menu_was_open, State().current_game_serial,
                ImGuiFullscreen::ThemeColours[0], std::this_thread::get_id() == gs_thread.load()};
    });
    return result;
  };

  EditBase([](MemorySettingsInterface& base) { base.SetBoolValue("Achievements", "Enabled", true); });
  Host::RunOnCPUThread(VMManager::LoadSettings, true);
  FullscreenUI::DoStartPath(LifecycleFixture("game.iso"));
  ASSERT_TRUE(WaitFor([] { return VMManager::CurrentVMState() == VMRunState::Running; }));
  ASSERT_TRUE(WaitFor([&] { return frames.load() > 3; }));
  Seen started = seen();
  EXPECT_TRUE(started.on_gs_thread);
  EXPECT_EQ(started.window, FullscreenUI::MainWindowNone);
  EXPECT_EQ(started.serial, "SLES-12345");

  // Achievements switched off under their window opened from the pause menu, and a new theme.
  OnGSThread([] {
    State().pause_menu_was_open = true;
    FullscreenUI::Internal::SwitchMainWindow(FullscreenUI::MainWindowAchievements);
  });
  EditBase([](MemorySettingsInterface& base) {
    base.SetBoolValue("Achievements", "Enabled", false);
    base.SetStringValue("UI", "FullscreenUITheme", "Light");
  });
  // The recording links are the CPU thread's: they are read there.
  size_t checks = 0;
  Host::RunOnCPUThread(
    [&] {
      const size_t before = links.Count("CheckForConfigChanges");
      VMManager::ReapplySettings();
      checks = links.Count("CheckForConfigChanges") - before;
    },
    true);
  EXPECT_EQ(checks, 1u);
  const Seen changed = seen();
  EXPECT_EQ(changed.window, FullscreenUI::MainWindowPauseMenu);
  EXPECT_TRUE(changed.menu_was_open);
  EXPECT_EQ(std::tie(changed.colour.x, changed.colour.y, changed.colour.z), std::tie(light.x, light.y, light.z));

  Host::RunOnCPUThread([] { EXPECT_TRUE(VMManager::ChangeDisc(0, LifecycleFixture("unknown.iso"))); }, true);
  const Seen game_changed = seen();
  EXPECT_EQ(game_changed.serial, "SLUS-99999");
  EXPECT_EQ(game_changed.window, FullscreenUI::MainWindowPauseMenu);
  EXPECT_TRUE(game_changed.menu_was_open);
  const int frames_before_stop = frames.load();
  EXPECT_TRUE(WaitFor([&] { return frames.load() > frames_before_stop + 3; }));

  Stop();
  mtgs.on_vsync = nullptr;
  // The GS thread is gone: what was queued after it closed runs here.
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_EQ(State().main_window, landing_window);
  EXPECT_FALSE(State().pause_menu_was_open);
  EXPECT_FALSE(State().was_paused_on_menu_open);
  EXPECT_EQ(State().pause_submenu, 0);
  EXPECT_TRUE(State().current_game_serial.empty());
  Host::RunOnCPUThread(
    [&] {
      EXPECT_EQ(links.hook_threads, std::set<std::thread::id>{cpu_thread});
      EXPECT_EQ(links.Count("OnVMStarted"), 1u);
      EXPECT_EQ(links.Count("OnVMDestroyed"), 1u);
    },
    true);
}

// The state files in the folder, by name.
std::set<std::string> StateFiles(const std::filesystem::path& folder)
{
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
  {
    if (entry.path().string().find(".kvs") != std::string::npos)
      names.insert(entry.path().filename().string());
  }
  return names;
}

TEST_F(FullscreenBootedTest, StatesTheMachineWroteAreListedLoadedAndSavedOverAndAForeignOneFailsWithANotice)
{
  KeepGSStateBlock();
  // The reports reach the interface through the ImGui layer's entry points.
  FullscreenUI::InstallEntryPoints();
  FullscreenUI::DoStartPath(LifecycleFixture("game.iso"));
  ASSERT_TRUE(WaitFor([] { return VMManager::CurrentVMState() == VMRunState::Running; }));
  const std::string crc = FixtureValue("game.txt", "crc");
  const auto name = [&](const char* slot) { return fmt::format("SLES-12345 ({}).{}.kvs", crc, slot); };
  for (int32_t slot : {1, 3, 10})
  {
    Host::RunOnCPUThread(
      [slot] { VMManager::SaveStateToSlot(slot, false, [](const std::string& message) { ADD_FAILURE() << message; }); },
      true);
  }
  EXPECT_EQ(StateFiles(dir.path()), (std::set<std::string>{name("01"), name("03"), name("10")}));
  const std::string slot3 = dir.File(name("03").c_str());
  ASSERT_EQ(std::system(("touch -d '2026-01-02 03:04:05' '" + slot3 + "'").c_str()), 0);

  std::vector<std::string> titles;
  std::string summary;
  OnGSThread([&] {
    EXPECT_TRUE(FullscreenUI::OpenSaveStateSelector(true));
    for (const FullscreenUI::SaveSlotEntry& entry : FullscreenUI::Internal::SaveStateList().slots)
      titles.push_back(entry.title);
    summary = FullscreenUI::Internal::SaveStateList().slots[1].summary;
    FullscreenUI::CloseSaveStateSelector();
  });
  EXPECT_EQ(titles, (std::vector<std::string>{"Save Slot 1##game_slot_1", "Save Slot 3##game_slot_3",
                                              "Save Slot 10##game_slot_10"}));
  EXPECT_EQ(summary, "Saved Fri Jan  2 03:04:05 2026");

  // Saving over slot 3 keeps the old file as its backup; loading it leaves the game running.
  OnGSThread([] { FullscreenUI::DoSaveState(3); });
  Host::RunOnCPUThread(VMManager::Internal::WaitForSaveStateThreads, true);
  EXPECT_EQ(StateFiles(dir.path()),
            (std::set<std::string>{name("01"), name("03"), name("03") + ".backup", name("10")}));
  OnGSThread([&] { FullscreenUI::DoLoadState(slot3, 3, false); });
  Host::RunOnCPUThread([] {}, true);
  bool notice = true;
  OnGSThread([&] { notice = ImGuiFullscreen::MessageDialogVisible(); });
  EXPECT_FALSE(notice);
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Running);

  // A state another tool wrote holds no machine: the load fails with the machine's message in a
  // notice that holds the game paused.
  const std::string foreign = dir.File(name("02").c_str());
  ASSERT_EQ(std::system(("python3 " VEMUX_SOURCE_DIR "/tests/vemux/ImGui/make-foreign-state.py '" + foreign +
                         "' red")
                          .c_str()),
            0);
  OnGSThread([&] { FullscreenUI::DoLoadState(foreign, 2, false); });
  Host::RunOnCPUThread([] {}, true);
  OnGSThread([&] { notice = ImGuiFullscreen::MessageDialogVisible(); });
  EXPECT_TRUE(notice);
  EXPECT_TRUE(WaitFor([] { return VMManager::CurrentVMState() == VMRunState::Paused; }));
  OnGSThread([] { ImGuiFullscreen::CloseMessageDialog(); });

  // Closing with a save writes the resume state, which the resume prompt then offers.
  Host::RunOnCPUThread([] { VMManager::Shutdown(true); }, true);
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::None);
  Host::RunOnCPUThread(VMManager::Internal::WaitForSaveStateThreads, true);
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_TRUE(StateFiles(dir.path()).contains(fmt::format("SLES-12345 ({}).resume.kvs", crc)));
  GameList::Entry entry;
  entry.path = LifecycleFixture("game.iso");
  entry.serial = "SLES-12345";
  entry.crc = static_cast<uint32_t>(std::strtoul(crc.c_str(), nullptr, 16));
  EXPECT_TRUE(FullscreenUI::OpenLoadStateSelectorForGameResume(&entry));
  EXPECT_TRUE(FullscreenUI::Internal::SaveStateList().resuming);
  FullscreenUI::CloseSaveStateSelector();
  ImGuiManager::SetFullscreenUIEntryPoints({});
}

// The guest's "guest: " lines in the log text from byte `from` on, without colour codes.
std::vector<std::string> GuestLines(const std::string& log, size_t from = 0)
{
  std::vector<std::string> lines;
  std::istringstream text(log.substr(std::min(from, log.size())));
  for (std::string line; std::getline(text, line);)
  {
    const size_t start = line.find("guest: ");
    if (start != std::string::npos)
      lines.push_back(line.substr(start, line.find('\x1b', start) - start));
  }
  return lines;
}

// Steps the paused machine's EE through the interpreter on the CPU thread, whichever provider the
// boot chose.
void Step(uint64_t instructions)
{
  Host::RunOnCPUThread(
    [instructions] {
      for (uint64_t i = 0; i < instructions; ++i)
        EeInterpreterProvider.Step();
    },
    true);
}

// The exit page's two stops: "Exit And Save State" writes the game's resume state before the
// machine is gone, "Exit Without Saving" writes none.
TEST_F(FullscreenBootedTest, ExitAndSaveStateWritesTheResumeStateAndExitWithoutSavingWritesNone)
{
  KeepGSStateBlock();
  const std::string resume = fmt::format("SLES-12345 ({}).resume.kvs", FixtureValue("game.txt", "crc"));
  for (const bool save : {false, true})
  {
    FullscreenUI::DoStartPath(LifecycleFixture("game.iso"));
    ASSERT_TRUE(WaitFor([] { return VMManager::CurrentVMState() == VMRunState::Running; }));
    FullscreenUI::DoShutdown(save);
    // The shutdown returns once the state is written, which takes long under ThreadSanitizer.
    EXPECT_TRUE(Eventually([] { return VMManager::CurrentVMState() == VMRunState::None; }, std::chrono::minutes(3)));
    EXPECT_EQ(StateFiles(dir.path()), save ? std::set<std::string>{resume} : std::set<std::string>{})
      << (save ? "Exit And Save State" : "Exit Without Saving");
  }
}

TEST_F(FullscreenBootedTest, LoadingASlotRunsOnWithWhatTheGuestPrintedAfterTheSave)
{
  KeepGSStateBlock();
  // The guest's console into the log.
  EditBase([](MemorySettingsInterface& base) { base.SetBoolValue("Logging", "EnableEEConsole", true); });
  VMManager::LoadSettings();
  const LogRecorder recorder;
  FullscreenUI::InstallEntryPoints();
  FullscreenUI::DoStartPath(LifecycleFixture("game.iso"));
  ASSERT_TRUE(WaitFor([] { return VMManager::CurrentVMState() == VMRunState::Running; }));
  Host::RunOnCPUThread([] { VMManager::PauseOrResume(true); }, true);
  ASSERT_TRUE(WaitFor([] { return VMManager::CurrentVMState() == VMRunState::Paused; }));

  // The printing guest takes the disc program's place once the BIOS idles, as a loader would start
  // it; part-way through, the machine saves into slot 3 and the guest runs to its end.
  bool placed = false;
  Host::RunOnCPUThread(
    [&placed] {
      Error error;
      placed = RunToBiosIdleLoop() && PlaceElf(LifecycleFixture("state-guest.elf"), &error);
    },
    true);
  ASSERT_TRUE(placed);
  Step(300000);
  const std::vector<std::string> before = GuestLines(recorder.Text());
  Host::RunOnCPUThread(
    [] { VMManager::SaveStateToSlot(3, false, [](const std::string& message) { ADD_FAILURE() << message; }); }, true);
  Host::RunOnCPUThread(VMManager::Internal::WaitForSaveStateThreads, true);
  const size_t saved_at = recorder.Text().size();
  Step(700000);
  const std::vector<std::string> after_save = GuestLines(recorder.Text(), saved_at);
  ASSERT_EQ(before.size() + after_save.size(), 40u) << "the guest ran to its end";
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after_save.empty());

  // Slot 3 as the load list offers it, loaded and run on: the same lines again.
  std::string slot3;
  OnGSThread([&] {
    EXPECT_TRUE(FullscreenUI::OpenSaveStateSelector(true));
    for (const FullscreenUI::SaveSlotEntry& entry : FullscreenUI::Internal::SaveStateList().slots)
    {
      if (entry.slot == 3)
        slot3 = entry.path;
    }
    FullscreenUI::CloseSaveStateSelector();
  });
  ASSERT_FALSE(slot3.empty());
  const size_t loaded_at = recorder.Text().size();
  OnGSThread([&] { FullscreenUI::DoLoadState(slot3, 3, false); });
  Host::RunOnCPUThread([] {}, true);
  bool notice = true;
  OnGSThread([&] { notice = ImGuiFullscreen::MessageDialogVisible(); });
  EXPECT_FALSE(notice);
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
  // The state keeps the machine's TLB, not the loader's direct mapping of the user segment.
  Host::RunOnCPUThread(MapUserMemoryDirectly, true);
  Step(700000);
  EXPECT_EQ(GuestLines(recorder.Text(), loaded_at), after_save);
  ImGuiManager::SetFullscreenUIEntryPoints({});
}

// Host key codes the menu rows press.
constexpr uint32_t kKeyEscape = 0xFF1B, kKeyEnter = 0xFF0D, kKeyUp = 0xFF52;

TEST_F(FullscreenBootedTest, PauseMenuRowsOverARunningMachine)
{
  auto& keys = ImGuiManager::Internal::State().key_map;
  keys[kKeyEscape] = ImGuiKey_Escape;
  keys[kKeyEnter] = ImGuiKey_Enter;
  keys[kKeyUp] = ImGuiKey_UpArrow;
  FullscreenUI::InstallEntryPoints();
  EditBase([](MemorySettingsInterface& base) { base.SetBoolValue("UI", "PauseOnMenu", true); });
  Host::RunOnCPUThread(VMManager::LoadSettings, true);

  // Frames of the interface, drawn on the GS thread (a paused machine presents no frames itself).
  const auto frames = [](int count) {
    OnGSThread([count] {
      for (int i = 0; i < count; i++)
      {
        NextFrameOnGSThread();
        FullscreenUI::Render();
      }
    });
  };
  const auto press = [&](uint32_t key) {
    // Host key events queue GS-thread work, which only the CPU thread may do.
    Host::RunOnCPUThread([key] { ImGuiManager::ProcessHostKeyEvent(InputBindingKey::Make(0, 0, key), 1.0f); }, true);
    frames(2);
    Host::RunOnCPUThread([key] { ImGuiManager::ProcessHostKeyEvent(InputBindingKey::Make(0, 0, key), 0.0f); }, true);
    frames(3);
  };
  const auto open_menu = [&] {
    Host::RunOnCPUThread(FullscreenUI::OpenPauseMenu, true);
    frames(3);
  };
  const auto read = [](auto&& value) {
    std::decay_t<decltype(value())> result{};
    OnGSThread([&] { result = value(); });
    return result;
  };
  const auto window = [&] { return read([] { return State().main_window; }); };
  const auto wait_state = [](VMRunState state) {
    return WaitFor([state] { return VMManager::CurrentVMState() == state; });
  };

  FullscreenUI::DoStartPath(LifecycleFixture("game.iso"));
  ASSERT_TRUE(wait_state(VMRunState::Running));
  frames(2);

  // The hotkey pauses the game under the menu; back resumes it.
  open_menu();
  EXPECT_EQ(window(), FullscreenUI::MainWindowPauseMenu);
  EXPECT_TRUE(wait_state(VMRunState::Paused));
  press(kKeyEscape);
  EXPECT_EQ(window(), FullscreenUI::MainWindowNone);
  EXPECT_TRUE(wait_state(VMRunState::Running));

  // The achievements hotkeys answer false without the service and leave the game running.
  EXPECT_FALSE(FullscreenUI::OpenAchievementsWindow());
  EXPECT_FALSE(FullscreenUI::OpenLeaderboardsWindow());
  frames(2);
  EXPECT_EQ(window(), FullscreenUI::MainWindowNone);
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Running);

  // "Change Disc" (three up from "Resume Game", past the wrap) hides the menu; the game stays
  // paused while the disc is chosen.
  open_menu();
  press(kKeyUp);
  press(kKeyUp);
  press(kKeyUp);
  press(kKeyEnter);
  EXPECT_EQ(window(), FullscreenUI::MainWindowNone);
  EXPECT_TRUE(read([] { return ImGuiFullscreen::FileBrowserVisible(); }));
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
  OnGSThread([] { ImGuiFullscreen::HideFileBrowser(); });
  Host::RunOnCPUThread([] { VMManager::PauseOrResume(false); }, true);

  // "Close Game" of a game leads to the exit page, focused on "Exit Without Saving", which stops
  // the machine.
  open_menu();
  press(kKeyUp);
  press(kKeyEnter);
  EXPECT_EQ(read([] { return State().pause_submenu; }), FullscreenUI::PauseSubmenuExit);
  EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused);
  press(kKeyEnter);
  EXPECT_TRUE(wait_state(VMRunState::None));

  // A BIOS-only machine has no CRC: "Close Game" stops it at once. The boot runs on the CPU thread,
  // as the landing window posts it.
  Host::RunOnCPUThread(FullscreenUI::DoStartBIOS);
  ASSERT_TRUE(wait_state(VMRunState::Running));
  open_menu();
  press(kKeyUp);
  press(kKeyEnter);
  EXPECT_TRUE(wait_state(VMRunState::None));
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_NE(State().pause_submenu, FullscreenUI::PauseSubmenuExit);
  ImGuiManager::SetFullscreenUIEntryPoints({});
}

} // namespace
