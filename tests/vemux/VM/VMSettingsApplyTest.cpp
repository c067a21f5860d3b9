#include "LifecycleTestSupport.h"

#include "common/EnvironmentOverride.h"
#include "common/Error.h"
#include "common/Eventually.h"
#include "common/PresenceServer.h"
#include "vemux/Config/Config.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/VM/Files/ElfImage.h"
#include "vemux/VM/VMLifecycle.h"

#include <xmmintrin.h>

#include <ctime>
#include <fstream>
#include <functional>

namespace {

using Calls = std::vector<std::string>;

// Records the control register the bindings are rebuilt under.
class FPRecordingLinks : public FakeLifecycleLinks
{
public:
  void RebuildBindings(SettingsInterface& pad, SettingsInterface& hotkeys, bool pad_profile, bool hotkey_profile) override
  {
    mxcsr = _mm_getcsr();
    FakeLifecycleLinks::RebuildBindings(pad, hotkeys, pad_profile, hotkey_profile);
  }
  unsigned mxcsr = 0;
};

struct ChangeCase
{
  const char* name;
  std::function<void(MemorySettingsInterface&)> change;
  // The calls of the settings application after the bindings' rebuild.
  Calls calls;
};

// The sound and USB settings are handed over at every application while a machine exists.
Calls Live(Calls before_sound, Calls between, Calls after_usb)
{
  Calls calls = std::move(before_sound);
  calls.push_back("Spu2ApplySettings");
  calls.insert(calls.end(), between.begin(), between.end());
  calls.push_back("UsbApplySettings");
  calls.insert(calls.end(), after_usb.begin(), after_usb.end());
  return calls;
}

const Calls kCpuReset = {"ResetVuUnits", "ResetVifDynarec 0", "ResetVifDynarec 1"};

class VMSettingsApply : public LifecycleTest
{
public:
  void SetUp() override
  {
    LifecycleTest::SetUp();
    VMManager::Internal::SetLifecycleLinks(&fp_links);
  }
  void TearDown() override
  {
    VMManager::Internal::SetLifecycleLinks(&links);
    LifecycleTest::TearDown();
  }

  Calls ApplyAfter(const std::function<void(MemorySettingsInterface&)>& change)
  {
    change(Base());
    fp_links.calls.clear();
    VMManager::ReapplySettings();
    return fp_links.CallsFrom("RebuildBindings 00");
  }

  void WriteIni(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

  FPRecordingLinks fp_links;
};

} // namespace

TEST_F(VMSettingsApply, EachChangedGroupReinitialisesItsPartsInOrder)
{
  const ChangeCase kCases[] = {
    {"nothing", [](auto&) {}, Live({}, {}, {})},
    {"CPU clamping", [](auto& si) { si.SetBoolValue("EmuCore/CPU/Recompiler", "fpuExtraOverflow", true); },
     Live(kCpuReset, {}, {})},
    {"patches", [](auto& si) { si.SetBoolValue("EmuCore", "EnableCheats", true); },
     Live({"UpdateActivePatches"}, {}, {})},
    {"network adapter", [](auto& si) { si.SetBoolValue("DEV9/Eth", "EthEnable", true); },
     Live({}, {"Dev9ApplySettings"}, {})},
    // Port 1 slot 0 is entry 1; only its card is ejected, then all are opened again.
    {"memory card file", [](auto& si) { si.SetStringValue("MemoryCards", "Slot2_Filename", "Other.ps2"); },
     Live({}, {"AutoEjectMemoryCard 1 0", "ReopenMemoryCards "}, {})},
    // The PAL rate goes to the video timing and the limiter, not to the presentation mode.
    {"PAL frame rate", [](auto& si) { si.SetFloatValue("EmuCore/GS", "FrameratePAL", 49.0f); },
     Live({}, {}, {"UpdateVSyncRate", "GSApplySettings"})},
    {"vsync", [](auto& si) { si.SetBoolValue("EmuCore/GS", "VsyncEnable", true); },
     Live({}, {}, {"GSSetVSyncMode", "GSApplySettings"})},
    {"achievements", [](auto& si) { si.SetBoolValue("Achievements", "Enabled", true); },
     Live({}, {}, {"AchievementsApplySettings"})},
  };
  VMBootParameters params;
  ASSERT_EQ(VMManager::Boot(params, nullptr), VMBootResult::Started);
  for (const ChangeCase& c : kCases)
  {
    SCOPED_TRACE(c.name);
    Calls expected = {"RebuildBindings 00"};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(ApplyAfter(c.change), expected);
    ApplyAfter([](auto&) { ResetBase(); });
  }
  EXPECT_FALSE(VMManager::Internal::CPUProviderChangePending());
}

TEST_F(VMSettingsApply, ChangingARecompilerMarksAProviderChange)
{
  ASSERT_EQ(VMManager::Boot({}, nullptr), VMBootResult::Started);
  ApplyAfter([](auto& si) { si.SetBoolValue("EmuCore/CPU/Recompiler", "EnableVU0", false); });
  EXPECT_TRUE(VMManager::Internal::CPUProviderChangePending());
  VMManager::Internal::SetCPUProviderChangePending(false);
}

TEST_F(VMSettingsApply, WithoutAMachineOnlyTheGraphicsAndLaterGroupsAct)
{
  EXPECT_EQ(ApplyAfter([](auto& si) {
              si.SetBoolValue("EmuCore", "EnableCheats", true);
              si.SetFloatValue("EmuCore/GS", "FrameratePAL", 49.0f);
            }),
            Calls{"RebuildBindings 00"});
  ApplyAfter([](auto&) { ResetBase(); });
  fp_links.gs_open = true;
  EXPECT_EQ(ApplyAfter([](auto& si) { si.SetFloatValue("EmuCore/GS", "FrameratePAL", 49.0f); }),
            (Calls{"RebuildBindings 00", "UpdateVSyncRate", "GSApplySettings"}));
  fp_links.gs_open = false;
}

TEST(VMSettingsFiles, GameSettingsAndProfileNames)
{
  EmuFolders::GameSettings = "/games";
  EmuFolders::InputProfiles = "/profiles";
  EXPECT_EQ(VMManager::GameSettingsPath("AAAA/NNNNN", 0x1234ABCD), "/games/AAAA_NNNNN_1234ABCD.ini");
  EXPECT_EQ(VMManager::GameSettingsPath("", 0x1234ABCD), "/games/1234ABCD.ini");
  EXPECT_EQ(VMManager::InputProfilePath("My Pad"), "/profiles/My Pad.ini");
}

TEST_F(VMSettingsApply, TheCrcOnlyGameFileServesWhenTheSerialOneIsMissing)
{
  const std::string crc = FixtureValue("game.txt", "crc");
  WriteIni(dir.File((crc + ".ini").c_str()), "[EmuCore]\nEnableCheats = true\nInputProfileName = Missing\n");
  VMBootParameters params;
  params.source_path = LifecycleFixture("game.iso");
  ASSERT_EQ(VMManager::Boot(params, nullptr), VMBootResult::Started);
  EXPECT_TRUE(g_emulator_config.EnableCheats);
  // The named profile does not exist: no profile layer, no name.
  EXPECT_EQ(VMManager::Internal::InputProfileName(), "");
  EXPECT_EQ(Host::Internal::InputProfileLayer(), nullptr);
  VMManager::Shutdown(false);
  EXPECT_FALSE(g_emulator_config.EnableCheats);
}

TEST_F(VMSettingsApply, AProfileGivesThePadBindingsAndItsHotkeysOnlyWhenItSaysSo)
{
  const std::string crc = FixtureValue("game.txt", "crc");
  WriteIni(dir.File(("SLES-12345_" + crc + ".ini").c_str()), "[EmuCore]\nInputProfileName = Arcade\n");
  WriteIni(dir.File("Arcade.ini"), "[Pad1]\nCross = Keyboard/Z\n");
  VMBootParameters params;
  params.source_path = LifecycleFixture("game.iso");
  ASSERT_EQ(VMManager::Boot(params, nullptr), VMBootResult::Started);
  EXPECT_EQ(VMManager::Internal::InputProfileName(), "Arcade");
  fp_links.calls.clear();
  VMManager::RebindInput(false);
  EXPECT_EQ(fp_links.calls, Calls{"RebuildBindings 10"});
  // The profile is back in the layers afterwards.
  EXPECT_NE(Host::Internal::InputProfileLayer(), nullptr);

  WriteIni(dir.File("Arcade.ini"), "[Pad]\nUseProfileHotkeyBindings = true\n");
  EXPECT_TRUE(VMManager::RefreshGameSettings());
  fp_links.calls.clear();
  VMManager::RebindInput(false);
  EXPECT_EQ(fp_links.calls, Calls{"RebuildBindings 11"});
}

TEST_F(VMSettingsApply, RebindingWithoutAMachineNeedsForceAndRunsUnderTheDefaultControlWord)
{
  fp_links.calls.clear();
  VMManager::RebindInput(false);
  EXPECT_TRUE(fp_links.calls.empty());

  const unsigned caller = 0x9FC0; // flush to zero and denormals are zero on
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(caller);
  VMManager::RebindInput(true);
  const unsigned after = _mm_getcsr();
  _mm_setcsr(saved);
  EXPECT_EQ(fp_links.calls, Calls{"RebuildBindings 00"});
  EXPECT_EQ(fp_links.mxcsr, 0x1F80u);
  EXPECT_EQ(after, caller);
}

TEST_F(VMSettingsApply, AnElfRunsWithTheDiscItsGameSettingsName)
{
  const uint32_t crc = [] {
    ElfImage elf;
    elf.LoadFromFile(LifecycleFixture("guest.elf"), false, nullptr);
    return elf.ComputeCRC();
  }();
  WriteIni(VMManager::GameSettingsPath("", crc), "[EmuCore]\nDiscPath = " + LifecycleFixture("game.iso") + "\n");
  VMBootParameters params;
  params.source_path = LifecycleFixture("guest.elf");
  ASSERT_EQ(VMManager::Boot(params, nullptr), VMBootResult::Started);
  EXPECT_EQ(VMManager::CurrentDiscPath(), LifecycleFixture("game.iso"));
  EXPECT_EQ(VMManager::CurrentTitle(false), "Talvoro no Bouken [guest]");
}

// The kit against a presence service of the test's own in a scratch runtime folder.
TEST_F(VMSettingsApply, RichPresenceFollowsTheSettingAndTheGame)
{
  EnvironmentOverride runtime("XDG_RUNTIME_DIR", dir.path().c_str());
  PresenceServer server(dir.path());
  const auto last_activity = [&] {
    const std::vector<PresenceServer::Received> commands = server.Commands();
    return commands.empty() ? YAML::Node() : commands.back().document["args"]["activity"];
  };
  const auto details_are = [&](const std::string& details) {
    return Eventually([&] {
      const YAML::Node activity = last_activity();
      return activity.IsMap() && activity["details"].IsScalar() && activity["details"].Scalar() == details;
    });
  };

  int64_t before = std::time(nullptr);
  ApplyAfter([](auto& si) { si.SetBoolValue("EmuCore", "EnableDiscordPresence", true); });
  ApplyAfter([](auto& si) { si.SetBoolValue("EmuCore", "EnableDiscordPresence", true); });
  ASSERT_TRUE(details_are("No Game Running"));
  const std::vector<PresenceServer::Received> frames = server.Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0].opcode, RichPresence::Opcode::Handshake);
  EXPECT_EQ(frames[0].document["v"].Scalar(), "1");
  EXPECT_FALSE(frames[0].document["client_id"].Scalar().empty());
  YAML::Node activity = last_activity();
  EXPECT_EQ(activity["assets"]["large_image"].Scalar(), "4k-vemux");
  EXPECT_EQ(activity["assets"]["large_text"].Scalar(), "VEMUX PS2 Emulator");
  EXPECT_FALSE(activity["state"]);
  EXPECT_GE(activity["timestamps"]["start"].as<int64_t>(), before);

  // A boot restarts the timer and names the game.
  before = std::time(nullptr);
  ASSERT_EQ(VMManager::Boot({}, nullptr), VMBootResult::Started);
  ASSERT_TRUE(details_are("PS2 BIOS (Europe)"));
  activity = last_activity();
  const int64_t started = activity["timestamps"]["start"].as<int64_t>();
  EXPECT_GE(started, before);
  EXPECT_LE(started, static_cast<int64_t>(std::time(nullptr)));
  EXPECT_EQ(activity["assets"]["large_image"].Scalar(), "4k-vemux");
  VMManager::Shutdown(false);
  ASSERT_TRUE(details_are("No Game Running"));

  // Off: the activity is cleared, and the setting switched on twice made one connection.
  ApplyAfter([](auto& si) { si.SetBoolValue("EmuCore", "EnableDiscordPresence", false); });
  EXPECT_TRUE(Eventually([&] {
    const std::vector<PresenceServer::Received> commands = server.Commands();
    return !commands.empty() && !commands.back().document["args"]["activity"] &&
           commands.back().document["args"]["pid"];
  }));
  EXPECT_EQ(server.Connections(), 1);
  ApplyAfter([](auto&) { ResetBase(); });
}
