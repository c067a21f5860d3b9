#include "gs/GSHotkeyByName.h"
#include "gs/Renderers/Common/RecordingDevice.h"

#include "common/SmallString.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSHotkeys.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Input/HotkeyEntry.h"
#include "vemux/VM/VMManager.h"
#include "vemux/VM/VMSpeedLimiter.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace {

std::vector<std::string> s_messages;

// Records what the hotkeys ask of the renderer and the GS thread queue; the messages posted go
// to s_messages as "key|icon|text|seconds".
class RecordingHotkeyLinks : public GSHotkeyLinks
{
public:
  bool HasRenderer() override { return renderer; }
  void RequestScreenshot(std::string_view path, int32_t frames) override
  {
    calls.push_back("RequestScreenshot '" + std::string(path) + "' " + std::to_string(frames));
  }
  void CancelScreenshot() override { calls.push_back("CancelScreenshot"); }
  std::string MakeCaptureFileName() override { return "capture"; }
  bool StartVideoCapture(std::string name) override
  {
    calls.push_back("StartVideoCapture " + name);
    return true;
  }
  void StopVideoCapture() override { calls.push_back("StopVideoCapture"); }
  bool IsCaptureActive() override { return capture_active; }
  void PurgeRendererCaches(bool sources, bool targets, bool hash_cache) override
  {
    calls.push_back("PurgeRendererCaches " + std::to_string(sources) + std::to_string(targets) +
                    std::to_string(hash_cache));
  }
  void RescanReplacementDirectory() override { calls.push_back("RescanReplacementDirectory"); }
  bool OutputResolution(uint32_t* width, uint32_t* height) override
  {
    *width = 640;
    *height = 448;
    return true;
  }
  bool TextureCacheMemory(MemoryUsage* out) override
  {
    *out = memory;
    return has_texture_cache;
  }
  void ApplySettings() override { calls.push_back("ApplySettings"); }
  void FlipSoftwareRendering() override { calls.push_back("FlipSoftwareRendering"); }
  void WaitGS() override { calls.push_back("WaitGS"); }
  float GuestVerticalRate() override { return 60.0f; }

  bool renderer = true;
  bool capture_active = false;
  bool has_texture_cache = true;
  MemoryUsage memory;
  std::vector<std::string> calls;
};

class GSHotkeysTest : public testing::Test
{
protected:
  GSHotkeysTest() : m_saved_config(g_emulator_config), m_saved_options(g_gs_active_options)
  {
    GSHotkeys::SetLinks(&links);
    GSMessages::SetSink([](std::string_view key, std::string_view icon, std::string_view text, float seconds) {
      s_messages.push_back(std::string(key) + "|" + std::string(icon) + "|" + std::string(text) + "|" +
                           fmt::format("{}", seconds));
    });
    s_messages.clear();
    g_active_gs_device = &device;
    g_gs_renderer_type = GSRendererType::Vulkan;
  }
  ~GSHotkeysTest() override
  {
    MTGS::RunQueuedGSThreadCalls();
    GSMessages::SetSink(nullptr);
    GSHotkeys::SetLinks(nullptr);
    g_active_gs_device = nullptr;
    g_gs_renderer_type = GSRendererType::Software;
    g_emulator_config = m_saved_config;
    g_gs_active_options = m_saved_options;
    g_gs_perf_counters = {};
  }

  // Presses and releases, then lets the GS thread run what was queued.
  void Tap(const char* name)
  {
    GSHotkeyByName(name).handler(1);
    GSHotkeyByName(name).handler(0);
    MTGS::RunQueuedGSThreadCalls();
  }

  RecordingHotkeyLinks links;
  RecordingDevice device;

private:
  VemuxConfig m_saved_config;
  VemuxConfig::GraphicsOptions m_saved_options;
};

using Strings = std::vector<std::string>;

TEST_F(GSHotkeysTest, TableListsTheSixteenGraphicsHotkeysInOrder)
{
  const char* const names[] = {
    "Screenshot",          "ToggleVideoCapture", "GSDumpSingleFrame",         "GSDumpMultiFrame",
    "ToggleSoftwareRendering", "IncreaseUpscaleMultiplier", "DecreaseUpscaleMultiplier", "ToggleOSD",
    "CycleAspectRatio",    "ToggleMipmapMode",   "CycleInterlaceMode",        "CycleTVShader",
    "CycleBlendingAccuracy", "ToggleTextureDumping", "ToggleTextureReplacements", "ReloadTextureReplacements",
  };
  for (size_t i = 0; i < std::size(names); i++)
  {
    EXPECT_STREQ(g_gs_hotkeys[i].name, names[i]);
    EXPECT_STREQ(g_gs_hotkeys[i].category, "Graphics");
    EXPECT_NE(g_gs_hotkeys[i].handler, nullptr);
  }
  EXPECT_STREQ(g_gs_hotkeys[1].display_name, "Toggle Video Capture");
  EXPECT_STREQ(g_gs_hotkeys[9].display_name, "Toggle Hardware Mipmapping");
  EXPECT_EQ(g_gs_hotkeys[16].name, nullptr);
}

struct QueueCase
{
  const char* hotkey;
  bool capture_active;
  Strings calls;
};

TEST_F(GSHotkeysTest, RendererWorkIsQueuedOnReleaseAndSkippedWithoutRenderer)
{
  const QueueCase cases[] = {
    {"Screenshot", false, {"RequestScreenshot '' 0"}},
    {"GSDumpSingleFrame", false, {"RequestScreenshot '' 1"}},
    {"GSDumpMultiFrame", false, {"RequestScreenshot '' -1", "CancelScreenshot"}},
    {"ToggleVideoCapture", false, {"WaitGS", "StartVideoCapture capture.mp4"}},
    {"ToggleVideoCapture", true, {"WaitGS", "StopVideoCapture"}},
    {"ToggleSoftwareRendering", false, {"FlipSoftwareRendering"}},
  };
  for (const QueueCase& c : cases)
  {
    SCOPED_TRACE(c.hotkey);
    links.calls.clear();
    links.capture_active = c.capture_active;
    Tap(c.hotkey);
    EXPECT_EQ(links.calls, c.calls);
  }

  // The multi-frame dump starts on the press alone.
  links.calls.clear();
  GSHotkeyByName("GSDumpMultiFrame").handler(1);
  MTGS::RunQueuedGSThreadCalls();
  EXPECT_EQ(links.calls, (Strings{"RequestScreenshot '' -1"}));

  links.renderer = false;
  links.calls.clear();
  Tap("Screenshot");
  Tap("GSDumpMultiFrame");
  EXPECT_TRUE(links.calls.empty());
}

struct CycleCase
{
  const char* hotkey;
  std::string message;
};

TEST_F(GSHotkeysTest, CyclesWrapAroundAndNameTheNewValue)
{
  g_emulator_config.CurrentAspectRatio = AspectRatioType::R10_7;
  g_emulator_config.GS.deinterlace_mode = GSInterlaceMode::AdaptiveBFF;
  g_emulator_config.GS.TVShader = 6;
  g_emulator_config.GS.accurate_blending_unit = 5;
  const CycleCase cases[] = {
    {"CycleAspectRatio", "CycleAspectRatio||Aspect ratio set to 'Stretch'.|2.5"},
    {"CycleAspectRatio", "CycleAspectRatio||Aspect ratio set to 'Auto 4:3/3:2'.|2.5"},
    {"CycleInterlaceMode", "CycleInterlaceMode||Deinterlace mode set to 'Automatic'.|2.5"},
    {"CycleInterlaceMode", "CycleInterlaceMode||Deinterlace mode set to 'Off'.|2.5"},
    {"CycleTVShader", "CycleTVShader||TV shader set to 'NxAGSS'.|2.5"},
    {"CycleTVShader", "CycleTVShader||TV shader set to 'None (Default)'.|2.5"},
    {"CycleBlendingAccuracy", "CycleBlendingAccuracy||Blending Accuracy set to Minimum.|2.5"},
  };
  for (const CycleCase& c : cases)
  {
    s_messages.clear();
    Tap(c.hotkey);
    EXPECT_EQ(s_messages, Strings{c.message});
  }
  EXPECT_EQ(g_emulator_config.CurrentAspectRatio, AspectRatioType::Auto4_3_3_2);
  // The GS thread's copy follows once the queued stores ran.
  EXPECT_EQ(g_gs_active_options.deinterlace_mode, GSInterlaceMode::Off);
  EXPECT_EQ(g_gs_active_options.TVShader, 0);
  EXPECT_EQ(g_gs_active_options.accurate_blending_unit, 0);
  EXPECT_TRUE(links.calls.empty());
}

TEST_F(GSHotkeysTest, TogglesFlipTheConfigurationAndApplyIt)
{
  g_emulator_config.GS.hw_mipmap = false;
  g_emulator_config.GS.DumpReplaceableTextures = false;
  g_emulator_config.GS.LoadTextureReplacements = true;
  Tap("ToggleMipmapMode");
  Tap("ToggleMipmapMode");
  Tap("ToggleTextureDumping");
  Tap("ToggleTextureReplacements");
  Tap("ReloadTextureReplacements");
  Tap("ToggleTextureReplacements");
  Tap("ReloadTextureReplacements");
  EXPECT_EQ(s_messages, (Strings{
                          "ToggleMipmapMode||Hardware mipmapping is now enabled.|5",
                          "ToggleMipmapMode||Hardware mipmapping is now disabled.|5",
                          "ToggleTextureReplacements||Texture dumping is now enabled.|5",
                          "ToggleTextureReplacements||Texture replacements are now disabled.|5",
                          "ReloadTextureReplacements||Texture replacements are not enabled.|5",
                          "ToggleTextureReplacements||Texture replacements are now enabled.|5",
                          "ReloadTextureReplacements||Reloading texture replacements...|5",
                        }));
  EXPECT_EQ(links.calls, (Strings{"ApplySettings", "ApplySettings", "ApplySettings", "ApplySettings", "ApplySettings",
                                  "RescanReplacementDirectory", "PurgeRendererCaches 101"}));
  EXPECT_TRUE(g_emulator_config.GS.DumpReplaceableTextures);
}

TEST_F(GSHotkeysTest, OSDToggleHidesAndRestoresWhatTheConfigurationShows)
{
  VemuxConfig::GraphicsOptions& configured = g_emulator_config.GS;
  VemuxConfig::GraphicsOptions& active = g_gs_active_options;
  configured.OsdShowSettings = true;
  configured.OsdShowInputs = false;
  configured.OsdShowFPS = true;
  configured.OsdMessagesPos = OsdOverlayPos::BottomLeft;
  configured.OsdPerformancePos = OsdOverlayPos::TopRight;
  active = configured;
  active.OsdShowInputs = true; // shown although not configured: left alone

  Tap("ToggleOSD");
  EXPECT_FALSE(active.OsdShowSettings);
  EXPECT_TRUE(active.OsdShowInputs);
  EXPECT_TRUE(active.OsdShowFPS);
  EXPECT_EQ(active.OsdMessagesPos, OsdOverlayPos::None);
  EXPECT_EQ(active.OsdPerformancePos, OsdOverlayPos::None);

  Tap("ToggleOSD");
  EXPECT_TRUE(active.OsdShowSettings);
  EXPECT_TRUE(active.OsdShowInputs);
  EXPECT_EQ(active.OsdMessagesPos, OsdOverlayPos::BottomLeft);
  EXPECT_EQ(active.OsdPerformancePos, OsdOverlayPos::TopRight);
  EXPECT_TRUE(s_messages.empty());
}

struct UpscaleCase
{
  const char* name;
  bool increase;
  float from;
  uint32_t max_texture_size;
  bool extended;
  float stored;
  std::string text;
};

TEST_F(GSHotkeysTest, UpscaleStepsStopAtNativeAndAtTheDeviceLimit)
{
  const UpscaleCase cases[] = {
    {"down from native", false, 1.0f, 16384, false, 1.0f, "Upscale multiplier set to native resolution. (640 x 448)"},
    {"up", true, 2.0f, 16384, false, 3.0f, "Upscale multiplier increased to 3x. (1920 x 1344)"},
    {"down", false, 3.0f, 16384, false, 2.0f, "Upscale multiplier decreased to 2x. (1280 x 896)"},
    // A device limit of 6 still lets the step reach 10; the GS thread clamps it.
    {"limit 6", true, 9.0f, 7680, false, 10.0f, "Upscale multiplier maximized to 10x. (6400 x 4480)"},
    {"cap 12", true, 12.0f, 32768, false, 12.0f, "Upscale multiplier maximized to 12x. (7680 x 5376)"},
    {"extended, limit 20", true, 20.0f, 25600, true, 20.0f, "Upscale multiplier maximized to 20x. (12800 x 8960)"},
    {"half step rounds", true, 1.5f, 16384, false, 2.5f, "Upscale multiplier increased to 2.5x. (1600 x 1120)"},
  };
  for (const UpscaleCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    s_messages.clear();
    links.calls.clear();
    device.SetMaxTextureSize(c.max_texture_size);
    g_emulator_config.GS.ExtendedUpscalingMultipliers = c.extended;
    g_emulator_config.GS.upscale_multiplier = c.from;
    Tap(c.increase ? "IncreaseUpscaleMultiplier" : "DecreaseUpscaleMultiplier");
    EXPECT_EQ(s_messages, Strings{"UpscaleMultiplierChanged|\xef\x82\x8e|" + c.text + "|2.5"});
    EXPECT_EQ(g_emulator_config.GS.upscale_multiplier, c.stored);
    EXPECT_EQ(links.calls, Strings{"ApplySettings"});
  }

  s_messages.clear();
  links.calls.clear();
  g_gs_renderer_type = GSRendererType::Software;
  Tap("IncreaseUpscaleMultiplier");
  EXPECT_EQ(s_messages, (Strings{"UpscaleMultiplierChanged|\xef\x82\x8e|Upscaling can only be changed while using "
                                 "the Hardware Renderer.|2.5"}));
  EXPECT_TRUE(links.calls.empty());
}

struct StatsCase
{
  const char* name;
  GSRendererType renderer;
  bool rov;
  double fill; // counter 6
  std::string text;
};

TEST_F(GSHotkeysTest, StatsLineFollowsTheRenderer)
{
  double* c = g_gs_perf_counters.averages;
  for (int i = 0; i < GSPerfCounters::kCount; i++)
    c[i] = 10.25 + i;
  const StatsCase cases[] = {
    {"null", GSRendererType::Null, false, 0.0, "Vulkan Null"},
    {"hardware", GSRendererType::Vulkan, false, 16.0,
     "Vulkan HW | 10 PRIM | 11 DRW | 13 DRWC | 19 BAR | 20 RP | 14 RB | 17 TC | 18 TU"},
    {"hardware ROV", GSRendererType::Vulkan, true, 16.0,
     "Vulkan HW | 10 PRIM | 11 DRW | 13/22 DRWC | 19/23 BAR | 20 RP | 14 RB | 17/21 TC | 18 TU"},
    // Fill rate: 60 fields per second times counter 6.
    {"software, pixels", GSRendererType::Software, false, 10.0,
     "Vulkan SW | 17 SYNP | 10 PRIM | 11 DRW | 0.01 SWIZ | 0.01 UNSWIZ | 600.00 pps"},
    {"software, kilo", GSRendererType::Software, false, 1024.0,
     "Vulkan SW | 17 SYNP | 10 PRIM | 11 DRW | 0.01 SWIZ | 0.01 UNSWIZ | 60.00 kpps"},
    {"software, mega", GSRendererType::Software, false, 600000.0,
     "Vulkan SW | 17 SYNP | 10 PRIM | 11 DRW | 0.01 SWIZ | 0.01 UNSWIZ | 34.33 Mpps"},
    {"software, giga", GSRendererType::Software, false, 3000000.0,
     "Vulkan SW | 17 SYNP | 10 PRIM | 11 DRW | 0.01 SWIZ | 0.01 UNSWIZ | 0.17 Gpps"},
  };
  for (const StatsCase& sc : cases)
  {
    SCOPED_TRACE(sc.name);
    g_gs_renderer_type = sc.renderer;
    g_gs_active_options.HWROV = sc.rov;
    c[GSPerfCounters::kTextureCopies] = sc.fill;
    InlineSmallString<256> text("stale");
    GSFormatStatsText(text);
    std::string expected = sc.text;
    if (sc.renderer != GSRendererType::Software && sc.renderer != GSRendererType::Null)
    {
      // The texture-copy counters round up like the others.
      const std::string copies = fmt::format("{}", static_cast<int64_t>(std::ceil(sc.fill)));
      expected.replace(expected.find("17"), 2, copies);
    }
    EXPECT_EQ(text.as_view(), expected);
  }
}

struct MemoryCase
{
  const char* name;
  uint64_t targets, sources, hash_cache, pool;
  uint8_t preloading;
  std::string text;
};

TEST_F(GSHotkeysTest, MemoryLineShowsMebibytesWithATenthMinimum)
{
  constexpr uint64_t kMiB = 1048576;
  const MemoryCase cases[] = {
    {"small and large", 0, kMiB * 123 / 10, 0, kMiB / 25, 1,
     "VRAM: 12 MB | TGT: 0.0 MB | SRC: 12 MB | PL: 0.1 MB"},
    {"with hash cache", kMiB * 5, kMiB * 9, kMiB * 21 / 2, kMiB, 2,
     "VRAM: 26 MB | TGT: 5.0 MB | SRC: 9.0 MB | HC: 11 MB | PL: 1.0 MB"},
    {"half rounds away", kMiB * 21 / 2, 0, 0, 0, 0, "VRAM: 11 MB | TGT: 11 MB | SRC: 0.0 MB | PL: 0.0 MB"},
  };
  for (const MemoryCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    links.memory = {c.targets, c.sources, c.hash_cache, c.pool};
    g_gs_active_options.texture_preloading = c.preloading;
    InlineSmallString<256> text;
    GSFormatMemoryStatsText(text);
    EXPECT_EQ(text.as_view(), c.text);
  }
  links.has_texture_cache = false;
  InlineSmallString<256> text("stale");
  GSFormatMemoryStatsText(text);
  EXPECT_TRUE(text.empty());
}

TEST(TurboHold, HoldSwitchesToTurboAndBackOnlyInALiveMachine)
{
  const VMRunState saved = VMManager::CurrentVMState();
  VMManager::Internal::StoreVMState(VMRunState::Running);
  VMManager::ChangeLimiterMode(LimiterMode::Nominal);
  HotkeyResetTurboHold();

  HotkeyHoldTurbo(1);
  EXPECT_EQ(VMManager::CurrentLimiterMode(), LimiterMode::Turbo);
  HotkeyHoldTurbo(-1); // a negative state does nothing
  EXPECT_EQ(VMManager::CurrentLimiterMode(), LimiterMode::Turbo);
  HotkeyHoldTurbo(0);
  EXPECT_EQ(VMManager::CurrentLimiterMode(), LimiterMode::Nominal);

  // From turbo the hold goes to nominal; a second press ends the hold like a release.
  VMManager::ChangeLimiterMode(LimiterMode::Turbo);
  HotkeyHoldTurbo(1);
  EXPECT_EQ(VMManager::CurrentLimiterMode(), LimiterMode::Nominal);
  HotkeyHoldTurbo(1);
  EXPECT_EQ(VMManager::CurrentLimiterMode(), LimiterMode::Turbo);

  // A key let go after its machine stopped leaves the hold on until the next boot clears it.
  VMManager::ChangeLimiterMode(LimiterMode::Slomo);
  HotkeyHoldTurbo(1);
  VMManager::Internal::StoreVMState(VMRunState::None);
  HotkeyHoldTurbo(0);
  VMManager::Internal::StoreVMState(VMRunState::Running);
  VMManager::ChangeLimiterMode(LimiterMode::Nominal);
  HotkeyHoldTurbo(1); // still held: restores slow motion from the earlier machine
  EXPECT_EQ(VMManager::CurrentLimiterMode(), LimiterMode::Slomo);
  VMManager::ChangeLimiterMode(LimiterMode::Nominal);
  HotkeyHoldTurbo(1);
  HotkeyResetTurboHold();
  VMManager::ChangeLimiterMode(LimiterMode::Nominal);
  HotkeyHoldTurbo(1); // a new hold saves the mode the boot set
  EXPECT_EQ(VMManager::CurrentLimiterMode(), LimiterMode::Turbo);
  HotkeyHoldTurbo(0);
  EXPECT_EQ(VMManager::CurrentLimiterMode(), LimiterMode::Nominal);

  VMManager::Internal::StoreVMState(saved);
}

} // namespace
