// A title record applied to configuration records: rounding, clamping, speed hacks and game fixes,
// then every GS hardware fix in automatic and manual mode, with the notices they post.
#include "VmFilesTestSupport.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeLinks.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/VM/Files/GameDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace GameDatabase;
using Options = VemuxConfig::GraphicsOptions;

namespace {

constexpr char kNoticeIcon[] = "\xef\x87\xbc";      // U+F1FC
constexpr char kManualFixesIcon[] = "\xee\x8b\x8a"; // U+E2CA

TitleEntry FullEntry()
{
  TitleEntry entry;
  entry.ee_round_mode = RoundMode::NegativeInfinity;
  entry.ee_div_round_mode = RoundMode::PositiveInfinity;
  entry.vu0_round_mode = RoundMode::Chop;
  entry.vu1_round_mode = RoundMode::Nearest;
  entry.ee_clamp_mode = ClampMode::Extra;
  entry.vu0_clamp_mode = ClampMode::Disabled;
  entry.vu1_clamp_mode = ClampMode::Full;
  entry.speed_hacks = {{SpeedHackId::MTVU, 1}, {SpeedHackId::EECycleRate, 7}};
  entry.game_fixes = {5, 17};
  return entry;
}

std::vector<bool> Bits(uint32_t a, uint32_t b, uint32_t c)
{
  return {a != 0, b != 0, c != 0};
}

// A data area for the virtual-to-physical page map that the Goemon fix creates.
class DataAreaLinks final : public EeLinks
{
public:
  uint8_t* DataAreaAddress(uint32_t) override { return area.data(); }
  std::vector<uint8_t> area = std::vector<uint8_t>(4 * kVtlbVirtualPages);
};

} // namespace

TEST(GameDatabaseFixes, DisabledFixesChangeNothingAndLogEveryValueAsSkipped)
{
  VemuxConfig config;
  const VemuxConfig untouched;
  LogCapture log;
  FullEntry().ApplyGameFixes(config, false);
  EXPECT_TRUE(config.Cpu == untouched.Cpu);
  EXPECT_TRUE(config.Speedhacks == untouched.Speedhacks);
  EXPECT_TRUE(config.Gamefixes == untouched.Gamefixes);
  EXPECT_EQ(LogLines(log), (std::vector<std::string>{
                             "GameDB: Game Fixes are disabled",
                             "GameDB: Skipping changing EE/FPU roundmode to 1 [NegativeInfinity]",
                             "GameDB: Skipping changing EE/FPU roundmode to 2 [PositiveInfinity]",
                             "GameDB: Skipping changing VU0 roundmode to 3 [Chop]",
                             "GameDB: Skipping changing VU1 roundmode to 0 [Nearest]",
                             "GameDB: Skipping changing EE/FPU clamp mode [mode=2]",
                             "GameDB: Skipping changing VU0 clamp mode [mode=0]",
                             "GameDB: Skipping changing VU1 clamp mode [mode=3]",
                             "GameDB: Skipping setting Speedhack 'mtvu' to [mode=1]",
                             "GameDB: Skipping setting Speedhack 'eeCycleRate' to [mode=7]",
                             "GameDB: Skipping Gamefix: EETiming",
                             "GameDB: Skipping Gamefix: FullVU0Sync",
                           }));
}

TEST(GameDatabaseFixes, EnabledFixesSetRoundingClampsHacksAndFixes)
{
  VemuxConfig config;
  config.Cpu.Recompiler.vu0Overflow = true;
  LogCapture log;
  FullEntry().ApplyGameFixes(config, true);
  EXPECT_EQ(config.Cpu.FPUFPCR.RoundingControl, 1u);
  EXPECT_EQ(config.Cpu.FPUDivFPCR.RoundingControl, 2u);
  EXPECT_EQ(config.Cpu.VU0FPCR.RoundingControl, 3u);
  EXPECT_EQ(config.Cpu.VU1FPCR.RoundingControl, 0u);
  const VemuxConfig::RecompilerOptions& r = config.Cpu.Recompiler;
  EXPECT_TRUE(r.fpuOverflow && r.fpuExtraOverflow && !r.fpuFullMode);
  EXPECT_TRUE(!r.vu0Overflow && !r.vu0ExtraOverflow && !r.vu0SignOverflow);
  EXPECT_TRUE(r.vu1Overflow && r.vu1ExtraOverflow && r.vu1SignOverflow);
  EXPECT_TRUE(config.Speedhacks.vuThread);
  EXPECT_EQ(config.Speedhacks.EECycleRate, 3);
  EXPECT_TRUE(config.Gamefixes.EETiming && config.Gamefixes.FullVU0Sync && !config.Gamefixes.GoemonTlb);
  EXPECT_EQ(CountLines(log, "GameDB: Changing EE/FPU divison roundmode to 2 [PositiveInfinity]"), 1u);
  EXPECT_EQ(CountLines(log, "GameDB: Changing EE/FPU clamp mode [mode=2]"), 1u);
  EXPECT_EQ(CountLines(log, "GameDB: Setting Speedhack 'eeCycleRate' to [mode=7]"), 1u);
  EXPECT_EQ(CountLines(log, "GameDB: Enabled Gamefix: EETiming"), 1u);
}

TEST(GameDatabaseFixes, ClampModesAndCycleRatesByValue)
{
  const struct
  {
    int32_t clamp;
    bool bits[3];
  } kClamps[] = {
    {0, {false, false, false}}, {1, {true, false, false}}, {2, {true, true, false}},
    {3, {true, true, true}},    {9, {true, true, true}},   {-4, {false, false, false}},
  };
  for (const auto& c : kClamps)
  {
    SCOPED_TRACE(c.clamp);
    VemuxConfig config;
    config.Cpu.Recompiler.bitset = ~0u;
    TitleEntry entry;
    entry.ee_clamp_mode = entry.vu0_clamp_mode = entry.vu1_clamp_mode = static_cast<ClampMode>(c.clamp);
    entry.ApplyGameFixes(config, true);
    const VemuxConfig::RecompilerOptions& r = config.Cpu.Recompiler;
    const std::vector<bool> expected(c.bits, c.bits + 3);
    EXPECT_EQ(Bits(r.fpuOverflow, r.fpuExtraOverflow, r.fpuFullMode), expected);
    EXPECT_EQ(Bits(r.vu0Overflow, r.vu0ExtraOverflow, r.vu0SignOverflow), expected);
    EXPECT_EQ(Bits(r.vu1Overflow, r.vu1ExtraOverflow, r.vu1SignOverflow), expected);
  }
  for (const auto& [rate, expected] : {std::pair{7, 3}, std::pair{-9, -3}, std::pair{-2, -2}})
  {
    VemuxConfig config;
    TitleEntry entry;
    entry.speed_hacks = {{SpeedHackId::EECycleRate, rate}};
    entry.ApplyGameFixes(config, true);
    EXPECT_EQ(config.Speedhacks.EECycleRate, expected);
  }
}

TEST(GameDatabaseFixes, GoemonFixCreatesTheVirtualToPhysicalMapOnce)
{
  DataAreaLinks links;
  Ee::SetLinks(&links);
  vtlbVirtualToPhysicalMap = nullptr;
  TitleEntry entry;
  entry.game_fixes = {1};
  VemuxConfig config;
  entry.ApplyGameFixes(config, true);
  EXPECT_TRUE(config.Gamefixes.GoemonTlb);
  ASSERT_EQ(vtlbVirtualToPhysicalMap, reinterpret_cast<uint32_t*>(links.area.data()));
  EXPECT_EQ(vtlbVirtualToPhysical(0x12345678), 0x12345678u);
  vtlbVirtualToPhysicalMap[5] = 0x77000;
  entry.ApplyGameFixes(config, true);
  EXPECT_EQ(vtlbVirtualToPhysicalMap[5], 0x77000u);
  vtlbVirtualToPhysicalMap = nullptr;
  Ee::SetLinks(nullptr);
}

namespace {

struct FixRow
{
  GSHWFixId id;
  int32_t value;
  std::function<void(Options&)> prepare;
  std::function<int64_t(const Options&)> field;
  int64_t expected;
};

// One row per fix with a setting: the value applied changes it to `expected`. Fixes that only
// matter when upscaling are prepared with an upscale, so that manual mode lists them.
const std::vector<FixRow>& FixRows()
{
  const auto upscaled = [](Options& o) { o.upscale_multiplier = 2.0f; };
  const auto none = [](Options&) {};
  static const std::vector<FixRow> kRows = {
    {GSHWFixId::AutoFlush, 2, none, [](const Options& o) { return o.UserHacks_AutoFlushLevel; }, 2},
    {GSHWFixId::CPUFramebufferConversion, 1, none, [](const Options& o) { return o.UserHacks_CPU_FB_Conversion; }, 1},
    {GSHWFixId::ReadTCOnClose, 3, none, [](const Options& o) { return o.UserHacks_ReadTCOnClose; }, 1},
    {GSHWFixId::DisableDepthSupport, 1, none, [](const Options& o) { return o.UserHacks_DisableDepthSupport; }, 1},
    {GSHWFixId::PreloadFrameData, 1, none, [](const Options& o) { return o.preload_frame_with_gs_data; }, 1},
    {GSHWFixId::DisablePartialInvalidation, 1, none,
     [](const Options& o) { return o.UserHacks_DisablePartialInvalidation; }, 1},
    {GSHWFixId::TextureInsideRT, 2, none, [](const Options& o) { return o.UserHacks_TextureInsideRt; }, 2},
    {GSHWFixId::Limit24BitDepth, 1, none, [](const Options& o) { return o.UserHacks_Limit24BitDepth; }, 1},
    {GSHWFixId::AlignSprite, 1, upscaled, [](const Options& o) { return o.UserHacks_align_sprite_X; }, 1},
    {GSHWFixId::MergeSprite, 1, upscaled, [](const Options& o) { return o.UserHacks_merge_pp_sprite; }, 1},
    {GSHWFixId::Mipmap, 0, [](Options& o) { o.hw_mipmap = true; }, [](const Options& o) { return o.hw_mipmap; }, 0},
    {GSHWFixId::AccurateAlphaTest, 1, none, [](const Options& o) { return o.HWAccurateAlphaTest; }, 1},
    {GSHWFixId::ForceEvenSpritePosition, 1, upscaled,
     [](const Options& o) { return o.UserHacks_ForceEvenSpritePosition; }, 1},
    {GSHWFixId::BilinearUpscale, 2, upscaled, [](const Options& o) { return o.UserHacks_BilinearHack; }, 2},
    {GSHWFixId::NativePaletteDraw, 1, upscaled, [](const Options& o) { return o.UserHacks_NativePaletteDraw; }, 1},
    {GSHWFixId::EstimateTextureRegion, 1, none, [](const Options& o) { return o.UserHacks_EstimateTextureRegion; },
     1},
    {GSHWFixId::DrawBuffering, 1, none, [](const Options& o) { return o.UserHacks_DrawBuffering; }, 1},
    {GSHWFixId::PCRTCOffsets, 1, none, [](const Options& o) { return o.pcrtc_offsets; }, 1},
    {GSHWFixId::PCRTCOverscan, 2, none, [](const Options& o) { return o.pcrtc_overscan; }, 1},
    {GSHWFixId::TrilinearFiltering, 2, none, [](const Options& o) { return o.TriFilter; }, 2},
    {GSHWFixId::SkipDrawStart, 5, none, [](const Options& o) { return o.UserHacks_SkipDraw_Start; }, 5},
    {GSHWFixId::SkipDrawEnd, 7, none, [](const Options& o) { return o.UserHacks_SkipDraw_End; }, 7},
    {GSHWFixId::HalfPixelOffset, 4, upscaled, [](const Options& o) { return o.UserHacks_HalfPixelOffset; }, 4},
    {GSHWFixId::RoundSprite, 0x102, upscaled, [](const Options& o) { return o.UserHacks_round_sprite_offset; }, 2},
    {GSHWFixId::NativeScaling, 0x1FF, upscaled, [](const Options& o) { return o.UserHacks_native_scaling; }, 0xFF},
    {GSHWFixId::TexturePreloading, 1, none, [](const Options& o) { return o.texture_preloading; }, 1},
    {GSHWFixId::Deinterlace, 3, none, [](const Options& o) { return static_cast<int64_t>(o.deinterlace_mode); }, 3},
    {GSHWFixId::CPUSpriteRenderBW, 0x104, none, [](const Options& o) { return o.UserHacks_CPUSpriteRenderBW; }, 4},
    {GSHWFixId::CPUSpriteRenderLevel, 2, none, [](const Options& o) { return o.UserHacks_CPUSpriteRenderLevel; }, 2},
    {GSHWFixId::CPUCLUTRender, 1, none, [](const Options& o) { return o.UserHacks_CPUCLUTRender; }, 1},
    {GSHWFixId::GPUTargetCLUT, 2, none, [](const Options& o) { return o.UserHacks_GPUTargetCLUTMode; }, 2},
    {GSHWFixId::GPUPaletteConversion, 2, [](Options& o) { o.paltex = false; },
     [](const Options& o) { return o.paltex; }, 1},
    {GSHWFixId::MinimumBlendingLevel, 3, none, [](const Options& o) { return o.accurate_blending_unit; }, 3},
    {GSHWFixId::MaximumBlendingLevel, 0, [](Options& o) { o.accurate_blending_unit = 4; },
     [](const Options& o) { return o.accurate_blending_unit; }, 0},
    {GSHWFixId::GetSkipCount, 20, none, [](const Options& o) { return o.GetSkipCountFunctionId; }, 20},
    {GSHWFixId::BeforeDraw, 5, none, [](const Options& o) { return o.BeforeDrawFunctionId; }, 5},
    {GSHWFixId::MoveHandler, 1, none, [](const Options& o) { return o.MoveHandlerFunctionId; }, 1},
  };
  return kRows;
}

bool AlwaysApplied(GSHWFixId id)
{
  for (const GSHWFixId always :
       {GSHWFixId::Mipmap, GSHWFixId::PCRTCOffsets, GSHWFixId::PCRTCOverscan, GSHWFixId::TrilinearFiltering,
        GSHWFixId::TexturePreloading, GSHWFixId::Deinterlace, GSHWFixId::MinimumBlendingLevel,
        GSHWFixId::MaximumBlendingLevel, GSHWFixId::RecommendedBlendingLevel, GSHWFixId::GetSkipCount,
        GSHWFixId::BeforeDraw, GSHWFixId::MoveHandler})
  {
    if (id == always)
      return true;
  }
  return false;
}

} // namespace

TEST(GameDatabaseFixes, EveryHardwareFixInAutomaticAndManualMode)
{
  g_emulator_config.GS.Renderer = GSRendererType::Vulkan;
  for (const FixRow& row : FixRows())
  {
    const std::string name = GetGSHWFixName(row.id);
    SCOPED_TRACE(name);
    TitleEntry entry;
    entry.gs_hw_fixes = {{row.id, row.value}};
    for (const bool manual : {false, true})
    {
      Options options;
      row.prepare(options);
      options.UserHacks = manual;
      const Options before = options;
      TakePostedMessages();
      LogCapture log;
      entry.ApplyGSHardwareFixes(options);
      const bool applied = !manual || AlwaysApplied(row.id);
      if (applied)
      {
        EXPECT_EQ(row.field(options), row.expected) << (manual ? "manual" : "automatic");
        EXPECT_EQ(CountLines(log, "GameDB: Enabled GS Hardware Fix: " + name + " to [mode=" +
                                    std::to_string(row.value) + "]"),
                  1u);
        EXPECT_EQ(TakePostedMessages(), std::vector<std::string>{"HWFixesWarning|"});
        continue;
      }
      EXPECT_TRUE(options == before);
      EXPECT_EQ(CountLines(log, "GameDB: Skipping GS Hardware Fix: " + name + " to [mode=" +
                                  std::to_string(row.value) + "]"),
                1u);
      EXPECT_EQ(TakePostedMessages(),
                std::vector<std::string>{std::string("HWFixesWarning|") + kManualFixesIcon +
                                         " Manual GS hardware renderer fixes are enabled, automatic fixes were not "
                                         "applied:\n   " +
                                         name + " = " + std::to_string(row.value)});
    }
  }
  g_emulator_config.GS.Renderer = GSRendererType::Auto;
}

TEST(GameDatabaseFixes, ManualModeListsOnlyFixesItsSettingsLack)
{
  g_emulator_config.GS.Renderer = GSRendererType::Auto;
  TitleEntry entry;
  entry.gs_hw_fixes = {{GSHWFixId::AutoFlush, 1}, {GSHWFixId::AlignSprite, 1}, {GSHWFixId::RoundSprite, 2},
                       {GSHWFixId::TextureInsideRT, 1}};
  Options options;
  options.UserHacks = true;
  options.UserHacks_AutoFlushLevel = 1; // already what the game wants
  options.upscale_multiplier = 1.0f;    // the sprite fixes change nothing visible
  TakePostedMessages();
  LogCapture log;
  entry.ApplyGSHardwareFixes(options);
  EXPECT_EQ(CountLines(log, "GameDB: Skipping GS Hardware Fix"), 1u);
  EXPECT_EQ(TakePostedMessages(),
            std::vector<std::string>{std::string("HWFixesWarning|") + kManualFixesIcon +
                                     " Manual GS hardware renderer fixes are enabled, automatic fixes were not "
                                     "applied:\n   textureInsideRT = 1"});

  const struct
  {
    GSHWFixId id;
    int32_t value;
    std::function<void(Options&)> prepare;
    bool already_set;
  } kCases[] = {
    {GSHWFixId::AutoFlush, 1, [](Options& o) { o.UserHacks_AutoFlushLevel = 1; }, true},
    {GSHWFixId::AutoFlush, 1, [](Options& o) { o.UserHacks_AutoFlushLevel = 0; }, false},
    {GSHWFixId::ReadTCOnClose, 5, [](Options& o) { o.UserHacks_ReadTCOnClose = true; }, true},
    {GSHWFixId::ReadTCOnClose, 0, [](Options& o) { o.UserHacks_ReadTCOnClose = true; }, false},
    {GSHWFixId::HalfPixelOffset, 3, [](Options& o) { o.upscale_multiplier = 1.0f; }, true},
    {GSHWFixId::HalfPixelOffset, 3, [](Options& o) { o.upscale_multiplier = 3.0f; }, false},
    {GSHWFixId::RoundSprite, 0x301, [](Options& o) { o.upscale_multiplier = 2.0f, o.UserHacks_round_sprite_offset = 1; },
     true},
    {GSHWFixId::GPUPaletteConversion, 2, [](Options& o) { o.texture_preloading = 1, o.paltex = false; }, true},
    {GSHWFixId::GPUPaletteConversion, 0, [](Options& o) { o.paltex = true; }, false},
    {GSHWFixId::RecommendedAccurateAlphaTest, 1, [](Options&) {}, false},
    {GSHWFixId::RecommendedHWAA1, 0, [](Options&) {}, false},
    {GSHWFixId::Mipmap, 1, [](Options& o) { o.hw_mipmap = true; }, false},
    {GSHWFixId::Count, 0, [](Options&) {}, false},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(static_cast<int>(c.id));
    Options prepared;
    c.prepare(prepared);
    EXPECT_EQ(IsGSHardwareFixAlreadySet(prepared, c.id, c.value), c.already_set);
  }
}

TEST(GameDatabaseFixes, SkipDrawEndIsNeverBelowItsStart)
{
  for (const auto& [start, end, expected] : {std::tuple{5, 0, 5}, std::tuple{2, 9, 9}, std::tuple{0, 0, 0}})
  {
    Options options;
    TitleEntry entry;
    entry.gs_hw_fixes = {{GSHWFixId::SkipDrawStart, start}, {GSHWFixId::SkipDrawEnd, end}};
    entry.ApplyGSHardwareFixes(options);
    EXPECT_EQ(options.UserHacks_SkipDraw_End, expected);
  }
}

TEST(GameDatabaseFixes, UserSettingsOverrideFilteringAndDeinterlacingWithAWarning)
{
  Options options;
  options.TriFilter = 1;
  options.deinterlace_mode = GSInterlaceMode::BobTFF;
  TitleEntry entry;
  entry.gs_hw_fixes = {{GSHWFixId::TrilinearFiltering, 0}, {GSHWFixId::Deinterlace, 2}};
  LogCapture log;
  entry.ApplyGSHardwareFixes(options);
  EXPECT_EQ(options.TriFilter, 1);
  EXPECT_EQ(options.deinterlace_mode, GSInterlaceMode::BobTFF);
  EXPECT_EQ(CountLines(log, "GameDB: Game requires trilinear filtering to be disabled."), 1u);
  EXPECT_EQ(CountLines(log, "GameDB: Game requires different deinterlace mode but it has been overridden by user "
                            "setting."),
            1u);
}

TEST(GameDatabaseFixes, RecommendationNoticesAppearOnlyWhenTheSettingFallsShort)
{
  const std::string blending = std::string(kNoticeIcon) +
                               " Current Blending Accuracy is Basic.\nRecommended Blending Accuracy for this game is "
                               "High.\nYou can adjust the blending level in Game Properties to improve\ngraphical "
                               "quality, but this will increase system requirements.";
  const std::string alpha = std::string(kNoticeIcon) +
                            " Accurate Alpha Test is currently disabled.\nThis game recommends enabling Accurate Alpha "
                            "Test.\nYou can enable it in Game Properties to improve graphical\naccuracy, but this may "
                            "increase system requirements.";
  const std::string aa1 = std::string(kNoticeIcon) +
                          " AA1 is currently disabled.\nThis game recommends enabling AA1.\nYou can enable it in Game "
                          "Properties to improve graphical\naccuracy, but this may increase system requirements.";
  const struct
  {
    GSHWFixId id;
    int32_t value;
    uint8_t global_blending;
    GSRendererType renderer;
    std::function<void(Options&)> prepare;
    std::string message; // "key|text"; "key|" when dropped
  } kCases[] = {
    {GSHWFixId::RecommendedBlendingLevel, 3, 1, GSRendererType::Vulkan, [](Options&) {}, "HWBlendingWarning|" + blending},
    {GSHWFixId::RecommendedBlendingLevel, 3, 4, GSRendererType::Vulkan, [](Options&) {}, "HWBlendingWarning|"},
    {GSHWFixId::RecommendedBlendingLevel, 6, 1, GSRendererType::Vulkan, [](Options&) {}, "HWBlendingWarning|"},
    {GSHWFixId::RecommendedBlendingLevel, 3, 1, GSRendererType::Software, [](Options&) {}, "HWBlendingWarning|"},
    {GSHWFixId::RecommendedAccurateAlphaTest, 1, 1, GSRendererType::Auto,
     [](Options& o) { o.HWAccurateAlphaTest = false; }, "HWAlphaTestWarning|" + alpha},
    {GSHWFixId::RecommendedAccurateAlphaTest, 1, 1, GSRendererType::Auto,
     [](Options& o) { o.HWAccurateAlphaTest = true; }, "HWAlphaTestWarning|"},
    {GSHWFixId::RecommendedHWAA1, 1, 1, GSRendererType::Auto, [](Options& o) { o.HWAA1 = false; }, "HWAA1Warning|" + aa1},
    {GSHWFixId::RecommendedHWAA1, 2, 1, GSRendererType::Auto, [](Options& o) { o.HWAA1 = false; }, "HWAA1Warning|"},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.message);
    g_emulator_config.GS.accurate_blending_unit = c.global_blending;
    g_emulator_config.GS.Renderer = c.renderer;
    Options options;
    c.prepare(options);
    TitleEntry entry;
    entry.gs_hw_fixes = {{c.id, c.value}};
    TakePostedMessages();
    entry.ApplyGSHardwareFixes(options);
    const std::vector<std::string> posted = TakePostedMessages();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], c.message);
  }
  g_emulator_config = VemuxConfig();
}
