#include "FakeLifecycleLinks.h"

#include "vemux/Config/Config.h"
#include "vemux/ImGui/ImGuiManagerState.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMLifecycleLinks.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

struct Posted
{
  // The texts of the last message of each key, each line without its icon; "withdrawn" when the
  // last word on the key was a removal, "" when nothing was posted.
  std::vector<std::string> unsafe;
  std::vector<std::string> performance;
  bool unsafe_withdrawn = false;
};

std::vector<std::string> LinesWithoutIcons(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line.substr(line.find(' ') + 1));
  return lines;
}

Posted TakePosted()
{
  Posted posted;
  for (const auto& entry : ImGuiManager::Internal::TakePostedOSDMessages())
  {
    if (entry.key == "unsafe_settings_warning")
    {
      posted.unsafe = LinesWithoutIcons(entry.text);
      posted.unsafe_withdrawn = entry.text.empty();
    }
    else if (entry.key == "performance_settings_warning")
    {
      posted.performance = LinesWithoutIcons(entry.text);
    }
  }
  return posted;
}

struct WarningCase
{
  const char* name;
  std::function<void(VemuxConfig&)> change;
  std::vector<std::string> unsafe;
  std::vector<std::string> performance;
};

class Warnings : public ::testing::Test
{
public:
  void SetUp() override
  {
    VMManager::Internal::SetLifecycleLinks(&links);
    saved = g_emulator_config;
    ImGuiManager::Internal::TakePostedOSDMessages();
  }
  void TearDown() override
  {
    g_emulator_config = saved;
    VMManager::Internal::SetLifecycleLinks(nullptr);
  }

  // The defaults with the warnings on and the software renderer.
  static VemuxConfig Base()
  {
    VemuxConfig config;
    config.WarnAboutUnsafeSettings = true;
    config.GS.Renderer = GSRendererType::Software;
    return config;
  }

  FakeLifecycleLinks links;
  VemuxConfig saved;
};

} // namespace

TEST_F(Warnings, EachConfigurationGivesItsTwoLists)
{
  const std::string dumps = "Dumping draw data to /dumps/sw.";
  const WarningCase kCases[] = {
    {"defaults", [](VemuxConfig&) {}, {}, {}},
    {"cpu and fixes",
     [](VemuxConfig& c) {
       c.Speedhacks.fastCDVD = true;
       c.Speedhacks.EECycleSkip = 1;
       c.GS.filter = 1;
       c.Cpu.FPUFPCR.bitmask &= ~0x2000u;
       c.Cpu.Recompiler.fpuFullMode = true;
       c.Cpu.VU0FPCR.bitmask &= ~0x4000u;
       c.Cpu.VU1FPCR.bitmask &= ~0x6000u;
       c.Cpu.Recompiler.vu1SignOverflow = true;
       c.Cpu.ExtraMemory = true;
       c.EnableGameFixes = false;
       c.EnablePatches = false;
       c.GS.FramerateNTSC = 60.0f;
       c.GS.FrameratePAL = 50.01f;
     },
     {"Fast CDVD is enabled, this may break games.",
      "Cycle rate/skip is not at default, this may crash or make games run too slow.",
      "Texture filtering is not set to Bilinear (PS2). This will break rendering in some games.",
      "EE FPU Round Mode is not set to default, this may break some games.",
      "EE FPU Clamp Mode is not set to default, this may break some games.",
      "VU0 Round Mode is not set to default, this may break some games.",
      "VU1 Round Mode is not set to default, this may break some games.",
      "VU Clamp Mode is not set to default, this may break some games.",
      "Extended RAM is enabled. Compatibility with some games may be affected.",
      "Game Fixes are not enabled. Compatibility with some games may be affected.",
      "Compatibility Patches are not enabled. Compatibility with some games may be affected.",
      "Frame rate for NTSC is not default. This may break some games.",
      "Frame rate for PAL is not default. This may break some games."},
     {}},
    {"software renderer skips the hardware rows but not the dump folder",
     [](VemuxConfig& c) {
       c.GS.upscale_multiplier = 0.5f;
       c.GS.hw_mipmap = false;
       c.GS.dithering_ps2 = 0;
       c.GS.DumpGSData = true;
       c.GS.SWDumpDirectory = "/dumps/sw";
       c.GS.HWDumpDirectory = "/dumps/hw";
     },
     {"Dumping draw data to /dumps/sw."},
     {}},
    {"hardware renderer rows",
     [](VemuxConfig& c) {
       c.GS.Renderer = GSRendererType::Auto;
       c.GS.upscale_multiplier = 0.5f;
       c.GS.TriFilter = 0;
       c.GS.accurate_blending_unit = 0;
       c.GS.HWDownloadMode = 2;
       c.GS.paltex = true;
       c.GS.texture_preloading = 1;
       c.GS.UserHacks_EstimateTextureRegion = true;
       c.GS.UserHacks_DrawBuffering = true;
       c.GS.DumpReplaceableTextures = true;
       c.GS.hw_mipmap = false;
       c.GS.HWAccurateAlphaTest = true;
       c.GS.HWAA1 = true;
       c.GS.DepthFeedbackMode = 0;
       c.GS.UseDebugDevice = true;
       c.GS.dithering_ps2 = 3;
       c.GS.IntegerScaling = true;
       c.GS.DumpGSData = true;
       c.GS.HWDumpDirectory = "/dumps/hw";
     },
     {"Upscale multiplier is below native, this will break rendering.",
      "Trilinear filtering is not set to automatic. This may break rendering in some games.",
      "Blending Accuracy is below Basic, this may break effects in some games.",
      "Hardware Download Mode is not set to Accurate, this may break rendering in some games.",
      "GPU Palette Conversion is enabled, this may reduce performance.",
      "Texture Preloading is not Full, this may reduce performance.",
      "Estimate texture region is enabled, this may reduce performance.",
      "Draw Buffering is enabled, this may result in graphical errors.",
      "Texture dumping is enabled, this will continually dump textures to disk.",
      "Mipmapping is disabled. This may break rendering in some games.",
      "Accurate Alpha Test is enabled, this may reduce performance.",
      "AA1 is enabled, this may severely degrade performance.",
      "Overriding default depth feedback mode, this may break rendering in some games.",
      "Debug device is enabled. This will massively reduce performance.",
      "Dithering is set to Force 32 bit. This will break rendering in some games.",
      "Integer scaling is enabled. This may shrink the image.",
      "Dumping draw data to /dumps/hw."},
     {}},
    {"a chosen graphics API, the first time",
     [](VemuxConfig& c) { c.GS.Renderer = GSRendererType::Vulkan; },
     {"Graphics API is not set to Automatic. This may cause performance problems and graphical issues."},
     {}},
    {"a chosen graphics API, once per process", [](VemuxConfig& c) { c.GS.Renderer = GSRendererType::Vulkan; }, {}, {}},
    {"performance",
     [](VemuxConfig& c) {
       c.Cpu.Recompiler.EnableEE = false;
       c.Cpu.Recompiler.EnableVU0 = false;
       c.Cpu.Recompiler.EnableVU1 = false;
       c.Cpu.Recompiler.EnableIOP = false;
       c.Cpu.Recompiler.EnableEECache = true;
       c.Speedhacks.WaitLoop = false;
       c.Speedhacks.IntcStat = false;
       c.Cpu.Recompiler.EnableFastmem = false;
       c.Speedhacks.vu1Instant = false;
       c.Speedhacks.vuFlagHack = false;
     },
     {},
     {"EE Recompiler is not enabled, this will significantly reduce performance.",
      "VU0 Recompiler is not enabled, this will significantly reduce performance.",
      "VU1 Recompiler is not enabled, this will significantly reduce performance.",
      "IOP Recompiler is not enabled, this will significantly reduce performance.",
      "EE Cache is enabled, this will significantly reduce performance.",
      "EE Wait Loop Detection is not enabled, this may reduce performance.",
      "INTC Spin Detection is not enabled, this may reduce performance.",
      "Fastmem is not enabled, this will reduce performance.",
      "Instant VU1 is disabled, this may reduce performance.",
      "mVU Flag Hack is not enabled, this may reduce performance."}},
  };
  for (const WarningCase& c : kCases)
  {
    SCOPED_TRACE(c.name);
    g_emulator_config = Base();
    c.change(g_emulator_config);
    VMManager::Internal::WarnAboutUnsafeSettings();
    const Posted posted = TakePosted();
    EXPECT_EQ(posted.unsafe, c.unsafe);
    EXPECT_EQ(posted.performance, c.performance);
    // An empty list withdraws its message.
    EXPECT_EQ(posted.unsafe_withdrawn, c.unsafe.empty());
  }

  // With the warnings off nothing is posted at all.
  g_emulator_config = Base();
  g_emulator_config.Speedhacks.fastCDVD = true;
  g_emulator_config.WarnAboutUnsafeSettings = false;
  VMManager::Internal::WarnAboutUnsafeSettings();
  EXPECT_TRUE(ImGuiManager::Internal::TakePostedOSDMessages().empty());
}

TEST_F(Warnings, HardcoreModeRestrictsSpeedsCheatsAndTools)
{
  links.hardcore = true;
  for (bool cheats : {true, false})
  {
    SCOPED_TRACE(cheats);
    g_emulator_config = Base();
    g_emulator_config.Framerate.SlomoScalar = 0.5f;
    g_emulator_config.Framerate.TurboScalar = 2.0f;
    g_emulator_config.Framerate.NominalScalar = 0.0f;
    g_emulator_config.EnableCheats = cheats;
    g_emulator_config.EnablePINE = true;
    g_emulator_config.EnableRecordingTools = true;
    g_emulator_config.GS.FramerateNTSC = 30.0f;
    g_emulator_config.Speedhacks.EECycleRate = -2;
    g_emulator_config.Speedhacks.EECycleSkip = 2;
    VMManager::Internal::ApplyLiveRestrictions();
    EXPECT_EQ(g_emulator_config.Framerate.SlomoScalar, 1.0f);
    EXPECT_EQ(g_emulator_config.Framerate.TurboScalar, 2.0f);
    EXPECT_EQ(g_emulator_config.Framerate.NominalScalar, 0.0f);
    EXPECT_FALSE(g_emulator_config.EnableCheats);
    EXPECT_FALSE(g_emulator_config.EnablePINE);
    EXPECT_FALSE(g_emulator_config.EnableRecordingTools);
    EXPECT_EQ(g_emulator_config.GS.FramerateNTSC, 59.94f);
    EXPECT_EQ(g_emulator_config.Speedhacks.EECycleRate, 0);
    EXPECT_EQ(g_emulator_config.Speedhacks.EECycleSkip, 0);
    bool cheat_message = false;
    for (const auto& entry : ImGuiManager::Internal::TakePostedOSDMessages())
      cheat_message = cheat_message || entry.key == "ChallengeDisableCheats";
    EXPECT_EQ(cheat_message, cheats);
  }
}

TEST_F(Warnings, GSDumpPlaybackAndTheBiosPhaseSetTheirFixes)
{
  // The BIOS runs: no executable yet.
  g_emulator_config = Base();
  g_emulator_config.Gamefixes.InstantDMA = false;
  g_emulator_config.GS.UserHacks = true;
  VMManager::Internal::ApplyCurrentGameFixes();
  EXPECT_TRUE(g_emulator_config.Gamefixes.InstantDMA);
  EXPECT_FALSE(g_emulator_config.GS.UserHacks);

  // A GS dump plays: the VU1 thread is off and the BIOS-phase fixes are not applied.
  links.dump_loaded = true;
  g_emulator_config = Base();
  g_emulator_config.Speedhacks.vuThread = true;
  g_emulator_config.Gamefixes.InstantDMA = false;
  VMManager::Internal::ApplyLiveRestrictions();
  VMManager::Internal::ApplyCurrentGameFixes();
  EXPECT_FALSE(g_emulator_config.Speedhacks.vuThread);
  EXPECT_FALSE(g_emulator_config.Gamefixes.InstantDMA);
}
