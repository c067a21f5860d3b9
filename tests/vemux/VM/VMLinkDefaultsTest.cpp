// The link defaults a machine reaches in a whole life: booted, paused, resumed, its settings and
// video mode changed, a state saved and loaded, shut down with a resume state, and its GS taking a
// screenshot, dumping a texture with a replacement pack present and drawing the overlay. Every
// default that does nothing here or answers a constant tells the recorder it was reached; each
// one reached must be on the list below, whose reasons stand beside the defaults (the sources are
// read for them).
#include "BootedGameGs.h"
#include "GSFreezeMarker.h"
#include "MachineRunTest.h"
#include "tests/vemux/ImGui/ImGuiFixture.h"

#include "TestPaths.h"

#include "common/Error.h"
#include "common/LinkDefaultReached.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/GS/Renderers/HW/Replacements/GSTextureReplacementsState.h"
#include "vemux/ImGui/ImGuiOverlayFrame.h"
#include "vemux/ImGui/ImGuiOverlays.h"
#include "vemux/VM/SaveStates/VMSaveStates.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The defaults a machine may reach: each does nothing here for the reason written beside it.
const std::set<std::string> kReasoned = {
  "CdvdLinks::MemcardSecondTick",
  "GameListHooks::AccumulatePlayTime",
  "GameListHooks::CustomTitle",
  "GameListHooks::SerialAndCRCForPath",
  "GameListHooks::SerialForCRC",
  "ImGuiOverlayLinks::ConnectedControllers",
  "VMLifecycleLinks::CloseMemoryCardFiles",
  "VMLifecycleLinks::PadApplySettings",
  "VMLifecycleLinks::PadTickMacroButtons",
  "VMLifecycleLinks::ReopenMemoryCards",
  "VMLifecycleLinks::Spu2ApplySettings",
  "VMLifecycleLinks::Spu2DestroyOutputStream",
  "VMManagerLinks::OnSpeedChanged",
  "VMManagerLinks::RaiseTimerResolution",
  "VMManagerLinks::RestoreTimerResolution",
  "VMManagerLinks::SetAudioOutputPaused",
  "VMManagerLinks::StopVibration",
};

std::mutex s_reached_mutex;
std::set<std::string> s_reached;

void RecordReached(const char* name)
{
  std::lock_guard lock(s_reached_mutex);
  s_reached.insert(name);
}

std::set<std::string> Reached()
{
  std::lock_guard lock(s_reached_mutex);
  return s_reached;
}

std::vector<std::string> Unreasoned(const std::set<std::string>& reached)
{
  std::vector<std::string> names;
  for (const std::string& name : reached)
  {
    if (!kReasoned.contains(name))
      names.push_back(name);
  }
  return names;
}

// Records the defaults reached while it lives.
class DefaultsRecorder
{
public:
  DefaultsRecorder()
  {
    {
      std::lock_guard lock(s_reached_mutex);
      s_reached.clear();
    }
    SetLinkDefaultRecorder(RecordReached);
  }
  ~DefaultsRecorder() { SetLinkDefaultRecorder(nullptr); }
};

// The machine's own life-cycle links (the defaults), the GS thread taking the vsyncs through its
// recording fakes with a fixed block for the GS's part of a state.
class MachineLife : public MachineRunTest<VMLifecycleLinks>
{
public:
  void SetUp() override
  {
    MachineRunTest::SetUp();
    mtgs.on_freeze = FreezeGsMarker;
  }
  void TearDown() override
  {
    if (cpu.joinable())
    {
      if (VMManager::IsVMLive())
        OnCpuThread([] { VMManager::Shutdown(false); });
      VMManager::StopCpuThreadLoop();
      cpu.join();
    }
    MachineRunTest::TearDown();
  }

  static void OnCpuThread(std::function<void()> task) { VMManager::PostToCpuThread(std::move(task), true); }

  static void ApplySettings(const std::function<void(MemorySettingsInterface&)>& change)
  {
    OnCpuThread([&] {
      {
        const auto lock = Host::AcquireSettingsLock();
        change(Base());
      }
      VMManager::ReapplySettings();
    });
  }

  std::thread cpu;
};

} // namespace

TEST_F(MachineLife, AWholeLifeReachesOnlyReasonedDefaults)
{
  DefaultsRecorder recorder;
  LogCapture log;
  std::atomic<bool> booted{false};
  cpu = std::thread([&] {
    VMBootParameters params;
    params.source_path = LifecycleFixture("game.iso");
    booted = VMManager::Boot(params, nullptr) == VMBootResult::Started;
    VMManager::RunCpuThreadLoop();
  });
  ASSERT_TRUE(WaitFor([] { return VMManager::PostToCpuThread([] {}, false); }));
  ASSERT_TRUE(booted.load());
  OnCpuThread([] { VMManager::PauseOrResume(false); });
  ASSERT_TRUE(WaitFor([&] { return CountOf(log.Text(), "BOOT OK") == 1; }));

  OnCpuThread([] { VMManager::PauseOrResume(true); });
  OnCpuThread([] { EXPECT_EQ(VMManager::CurrentVMState(), VMRunState::Paused); });
  OnCpuThread([] { VMManager::PauseOrResume(false); });
  ApplySettings([](MemorySettingsInterface& base) {
    base.SetFloatValue("EmuCore/GS", "FramerateNTSC", 50.0f);
    base.SetIntValue("SPU2/Output", "OutputVolume", 50);
  });
  // The guest's CRTC set-up switching to PAL, as the BIOS call does.
  OnCpuThread([] { gsSetVideoMode(3); });
  ASSERT_TRUE(WaitFor([&] { return CountOf(log.Text(), "Mode Changed to PAL.") == 1; }));

  std::vector<std::string> failures;
  OnCpuThread([&] {
    VMManager::SaveStateToSlot(1, false, [&](const std::string& message) { failures.push_back(message); });
  });
  Error error;
  bool loaded = false;
  OnCpuThread([&] { loaded = VMManager::RestoreStateFromSlot(1, false, &error); });
  EXPECT_TRUE(loaded) << error.description;
  EXPECT_TRUE(failures.empty()) << failures.front();

  std::string resume;
  OnCpuThread([&] { resume = VMManager::BuildSaveStateFileName("SLES-12345", VMManager::CurrentDiscCRC(), -1, false); });
  OnCpuThread([] { VMManager::Shutdown(true); });
  VMManager::StopCpuThreadLoop();
  cpu.join();
  EXPECT_TRUE(std::filesystem::exists(resume)) << resume;

  const std::set<std::string> reached = Reached();
  EXPECT_EQ(Unreasoned(reached), std::vector<std::string>{});
  // The life went through its frames, settings and shutdown.
  for (const char* name : {"VMLifecycleLinks::PadTickMacroButtons", "VMLifecycleLinks::Spu2ApplySettings",
                           "VMLifecycleLinks::CloseMemoryCardFiles"})
    EXPECT_TRUE(reached.contains(name)) << name;
}

namespace {

// The booted game's GS with the overlay drawn into the recording device's 1280 x 720 window.
class GSLife : public BootedGameGs
{
public:
  void SetUp() override
  {
    BootedGameGs::SetUp();
    m_saved_resources = EmuFolders::Resources;
    EmuFolders::Resources = kBuiltResources;
    device.window().type = WindowInfo::Type::NativeWindow;
    device.window().surface_width = 1280;
    device.window().surface_height = 720;
    device.window().surface_scale = 1.0f;
    ImGuiManager::Internal::SetTickSourceForTests(InjectedClock::Read);
    ImGuiManager::SetFonts(UIFontList());
  }

  void TearDown() override
  {
    ImGuiManager::Teardown(true);
    ImGuiManager::SetFonts({});
    ImGuiManager::Internal::SetTickSourceForTests(nullptr);
    EmuFolders::Resources = m_saved_resources;
    g_emulator_config.GS = VemuxConfig::GraphicsOptions{};
    BootedGameGs::TearDown();
  }

private:
  std::string m_saved_resources;
};

} // namespace

TEST_F(GSLife, TheGSFeaturesOfARunningGameReachOnlyReasonedDefaults)
{
  DefaultsRecorder recorder;

  // The overlay with "Show Resolution" over a composed field.
  g_gs_active_options.OsdShowResolution = true;
  g_gs_active_options.OsdPerformancePos = OsdOverlayPos::TopRight;
  g_emulator_config.GS = g_gs_active_options;
  ASSERT_TRUE(ImGuiManager::Initialize());
  // A paused machine draws no performance block.
  VMManager::PauseOrResume(false);
  Field();
  ImGuiOverlays::Internal::ResetPerformanceCache();
  ImGui::Render();
  device.UpdateImGuiTextures();
  InjectedClock::Advance(0.2);
  ImGuiManager::BeginUiFrame();
  ImGuiOverlays::RenderOverlays();
  const std::vector<std::string> lines = ImGuiOverlays::Internal::PerformanceLineTexts();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("640x448 ")) << lines[0];

  // A screenshot.
  renderer->RequestScreenshot("", 0);
  Field();
  GSRenderer::JoinScreenshotThreads();
  EXPECT_FALSE(std::filesystem::is_empty(dir.path() / "snaps"));

  // A texture dumped while the game's replacement pack is loaded.
  const std::filesystem::path game = dir.path() / "textures" / kSerial;
  std::filesystem::create_directories(game / "replacements");
  std::vector<uint8_t> pixels(16 * 16 * 4, 0x66);
  ASSERT_TRUE(GSTextureReplacements::SavePNGImage((game / "replacements" / "pack.png").string(), 16, 16,
                                                  pixels.data(), 64));
  g_gs_active_options.DumpReplaceableTextures = true;
  g_gs_active_options.LoadTextureReplacements = true;
  g_gs_active_options.LoadTextureReplacementsAsync = false;
  GSTextureReplacements::StartUp();
  DumpSmallTexture();
  ASSERT_TRUE(Eventually(GSTextureReplacements::LoaderQueueEmpty));
  EXPECT_FALSE(std::filesystem::is_empty(game / "dumps"));

  EXPECT_EQ(Unreasoned(Reached()), std::vector<std::string>{});
}

namespace {

// Where the sources call the recorder: "Class::Method" and whether a comment stands directly above
// the function (its reason), for every product source.
std::map<std::string, bool> RecordingDefaultsInSources()
{
  std::map<std::string, bool> defaults;
  const std::string call = "  LinkDefaultReached(\"";
  for (const char* root : {"common", "launcher", "platform", "vemux", "vemux-gsrunner"})
  {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(VEMUX_SOURCE_DIR) / root))
    {
      if (entry.path().extension() != ".cpp")
        continue;
      std::ifstream file(entry.path());
      std::vector<std::string> lines;
      for (std::string line; std::getline(file, line);)
        lines.push_back(line);
      for (size_t i = 0; i < lines.size(); ++i)
      {
        if (!lines[i].starts_with(call))
          continue;
        const size_t begin = call.size();
        const std::string name = lines[i].substr(begin, lines[i].find('"', begin) - begin);
        // Up to the body's opening brace, past the signature's continuation lines, to the line above.
        size_t signature = i;
        while (signature > 0 && lines[signature] != "{")
          --signature;
        do
          --signature;
        while (signature > 0 && lines[signature].starts_with(" "));
        defaults[name] = signature > 0 && lines[signature - 1].starts_with("//");
      }
    }
  }
  return defaults;
}

} // namespace

// Every default that calls the recorder has its reason directly above it, and every name on the
// list is such a default.
TEST(LinkDefaultReasons, EveryRecordingDefaultHasItsReasonAbove)
{
  const std::map<std::string, bool> defaults = RecordingDefaultsInSources();
  EXPECT_GE(defaults.size(), kReasoned.size());
  for (const auto& [name, reasoned] : defaults)
    EXPECT_TRUE(reasoned) << name << " has no reason above it";
  for (const std::string& name : kReasoned)
    EXPECT_TRUE(defaults.contains(name)) << name << " is not a recording default";
}
