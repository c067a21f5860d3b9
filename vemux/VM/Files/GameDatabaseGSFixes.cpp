#include "vemux/VM/Files/GameDatabase.h"

#include "common/LogColors.h"
#include "common/Logger.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/ImGuiManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace GameDatabase {

namespace {

constexpr float kNoticeSeconds = 10.0f;
constexpr float kManualFixesSeconds = 15.0f;
constexpr char kNoticeIcon[] = "\xef\x87\xbc";      // U+F1FC
constexpr char kManualFixesIcon[] = "\xee\x8b\x8a"; // U+E2CA

// The fixes that apply even while the user sets the hardware fixes by hand.
bool IsAlwaysApplied(GSHWFixId id)
{
  switch (id)
  {
    case GSHWFixId::Mipmap:
    case GSHWFixId::PCRTCOffsets:
    case GSHWFixId::PCRTCOverscan:
    case GSHWFixId::TrilinearFiltering:
    case GSHWFixId::TexturePreloading:
    case GSHWFixId::Deinterlace:
    case GSHWFixId::MinimumBlendingLevel:
    case GSHWFixId::MaximumBlendingLevel:
    case GSHWFixId::RecommendedBlendingLevel:
    case GSHWFixId::GetSkipCount:
    case GSHWFixId::BeforeDraw:
    case GSHWFixId::MoveHandler:
      return true;
    default:
      return false;
  }
}

bool InRange(int32_t value, int32_t high)
{
  return value >= 0 && value <= high;
}

// What "gpuPaletteConversion" makes of the palette switch.
bool PaletteConversionResult(const VemuxConfig::GraphicsOptions& options, int32_t value)
{
  if (value < 2)
    return value != 0;
  return options.texture_preloading == 2 ? true : options.paltex;
}

const char* BlendingLevelName(uint32_t level)
{
  static const char* const kNames[] = {"Minimum", "Basic", "Medium", "High", "Full", "Maximum"};
  return level < std::size(kNames) ? kNames[level] : "";
}

// Shows the notice under its key, or takes it away, while the software renderer draws.
void ShowNotice(const char* key, bool show, const std::string& text)
{
  if (show && g_emulator_config.GS.Renderer != GSRendererType::Software)
    ImGuiManager::QueueKeyedOSDMessage(key, text, kNoticeSeconds);
  else
    ImGuiManager::DropKeyedOSDMessage(key);
}

std::string Translated(const char* text)
{
  return Host::LookupTranslationAsString("GameDatabase", text);
}

void ApplyFix(VemuxConfig::GraphicsOptions& options, GSHWFixId id, int32_t value)
{
  const bool on = value > 0;
  switch (id)
  {
    case GSHWFixId::AutoFlush:
      if (InRange(value, 2))
        options.UserHacks_AutoFlushLevel = static_cast<uint8_t>(value);
      break;
    case GSHWFixId::CPUFramebufferConversion: options.UserHacks_CPU_FB_Conversion = on; break;
    case GSHWFixId::ReadTCOnClose: options.UserHacks_ReadTCOnClose = on; break;
    case GSHWFixId::DisableDepthSupport: options.UserHacks_DisableDepthSupport = on; break;
    case GSHWFixId::PreloadFrameData: options.preload_frame_with_gs_data = on; break;
    case GSHWFixId::DisablePartialInvalidation: options.UserHacks_DisablePartialInvalidation = on; break;
    case GSHWFixId::TextureInsideRT:
      if (InRange(value, 2))
        options.UserHacks_TextureInsideRt = static_cast<uint8_t>(value);
      break;
    case GSHWFixId::Limit24BitDepth:
      if (InRange(value, 2))
        options.UserHacks_Limit24BitDepth = static_cast<uint8_t>(value);
      break;
    case GSHWFixId::AlignSprite: options.UserHacks_align_sprite_X = on; break;
    case GSHWFixId::MergeSprite: options.UserHacks_merge_pp_sprite = on; break;
    case GSHWFixId::Mipmap: options.hw_mipmap = on; break;
    case GSHWFixId::AccurateAlphaTest: options.HWAccurateAlphaTest = on; break;
    case GSHWFixId::ForceEvenSpritePosition: options.UserHacks_ForceEvenSpritePosition = on; break;
    case GSHWFixId::BilinearUpscale:
      if (InRange(value, 2))
        options.UserHacks_BilinearHack = static_cast<uint8_t>(value);
      break;
    case GSHWFixId::NativePaletteDraw: options.UserHacks_NativePaletteDraw = on; break;
    case GSHWFixId::EstimateTextureRegion: options.UserHacks_EstimateTextureRegion = on; break;
    case GSHWFixId::DrawBuffering: options.UserHacks_DrawBuffering = on; break;
    case GSHWFixId::PCRTCOffsets: options.pcrtc_offsets = value >= 1; break;
    case GSHWFixId::PCRTCOverscan: options.pcrtc_overscan = value >= 1; break;
    case GSHWFixId::TrilinearFiltering:
      if (!InRange(value, 2))
        break;
      if (options.TriFilter == -1)
        options.TriFilter = static_cast<int8_t>(value);
      else if (options.TriFilter > 0)
        LogWarning("GameDB: Game requires trilinear filtering to be disabled.");
      break;
    case GSHWFixId::SkipDrawStart: options.UserHacks_SkipDraw_Start = value; break;
    case GSHWFixId::SkipDrawEnd: options.UserHacks_SkipDraw_End = value; break;
    case GSHWFixId::HalfPixelOffset:
      if (InRange(value, 5))
        options.UserHacks_HalfPixelOffset = static_cast<uint8_t>(value);
      break;
    case GSHWFixId::RoundSprite: options.UserHacks_round_sprite_offset = static_cast<int8_t>(value); break;
    case GSHWFixId::NativeScaling: options.UserHacks_native_scaling = static_cast<uint8_t>(value); break;
    case GSHWFixId::TexturePreloading:
      if (InRange(value, 2))
        options.texture_preloading = std::min(options.texture_preloading, static_cast<uint8_t>(value));
      break;
    case GSHWFixId::Deinterlace:
      if (!InRange(value, 9))
        break;
      if (options.deinterlace_mode == GSInterlaceMode::Automatic)
        options.deinterlace_mode = static_cast<GSInterlaceMode>(value);
      else
        LogWarning("GameDB: Game requires different deinterlace mode but it has been overridden by user setting.");
      break;
    case GSHWFixId::CPUSpriteRenderBW: options.UserHacks_CPUSpriteRenderBW = static_cast<uint8_t>(value); break;
    case GSHWFixId::CPUSpriteRenderLevel: options.UserHacks_CPUSpriteRenderLevel = static_cast<uint8_t>(value); break;
    case GSHWFixId::CPUCLUTRender: options.UserHacks_CPUCLUTRender = static_cast<uint8_t>(value); break;
    case GSHWFixId::GPUTargetCLUT:
      if (InRange(value, 2))
        options.UserHacks_GPUTargetCLUTMode = static_cast<uint8_t>(value);
      break;
    case GSHWFixId::GPUPaletteConversion: options.paltex = PaletteConversionResult(options, value); break;
    case GSHWFixId::MinimumBlendingLevel:
      if (InRange(value, 5))
        options.accurate_blending_unit = std::max(options.accurate_blending_unit, static_cast<uint8_t>(value));
      break;
    case GSHWFixId::MaximumBlendingLevel:
      if (InRange(value, 5))
        options.accurate_blending_unit = std::min(options.accurate_blending_unit, static_cast<uint8_t>(value));
      break;
    case GSHWFixId::RecommendedBlendingLevel:
    {
      const uint32_t current = g_emulator_config.GS.accurate_blending_unit;
      const bool show = InRange(value, 5) && static_cast<uint32_t>(value) > current;
      ShowNotice("HWBlendingWarning", show,
                 show ? fmt::format(fmt::runtime(Translated(
                                      "{0} Current Blending Accuracy is {1}.\nRecommended Blending Accuracy for this "
                                      "game is {2}.\nYou can adjust the blending level in Game Properties to improve\n"
                                      "graphical quality, but this will increase system requirements.")),
                                    kNoticeIcon, Translated(BlendingLevelName(current)),
                                    Translated(BlendingLevelName(static_cast<uint32_t>(value))))
                      : std::string());
      break;
    }
    case GSHWFixId::RecommendedAccurateAlphaTest:
    {
      const bool show = value == 1 && !options.HWAccurateAlphaTest;
      ShowNotice("HWAlphaTestWarning", show,
                 show ? fmt::format(fmt::runtime(Translated(
                                      "{0} Accurate Alpha Test is currently disabled.\nThis game recommends enabling "
                                      "Accurate Alpha Test.\nYou can enable it in Game Properties to improve graphical\n"
                                      "accuracy, but this may increase system requirements.")),
                                    kNoticeIcon)
                      : std::string());
      break;
    }
    case GSHWFixId::RecommendedHWAA1:
    {
      const bool show = value == 1 && !options.HWAA1;
      ShowNotice("HWAA1Warning", show,
                 show ? fmt::format(fmt::runtime(Translated(
                                      "{0} AA1 is currently disabled.\nThis game recommends enabling AA1.\nYou can "
                                      "enable it in Game Properties to improve graphical\naccuracy, but this may "
                                      "increase system requirements.")),
                                    kNoticeIcon)
                      : std::string());
      break;
    }
    case GSHWFixId::GetSkipCount: options.GetSkipCountFunctionId = static_cast<uint16_t>(value); break;
    case GSHWFixId::BeforeDraw: options.BeforeDrawFunctionId = static_cast<uint16_t>(value); break;
    case GSHWFixId::MoveHandler: options.MoveHandlerFunctionId = static_cast<uint16_t>(value); break;
    case GSHWFixId::Count: break;
  }
}

} // namespace

bool IsGSHardwareFixAlreadySet(const VemuxConfig::GraphicsOptions& options, GSHWFixId id, int32_t value)
{
  const bool on = value > 0;
  // Fixes that only change what upscaling shows lose nothing at native resolution.
  const bool native = options.upscale_multiplier <= 1.0f;
  switch (id)
  {
    case GSHWFixId::AutoFlush: return options.UserHacks_AutoFlushLevel == value;
    case GSHWFixId::CPUFramebufferConversion: return options.UserHacks_CPU_FB_Conversion == on;
    case GSHWFixId::ReadTCOnClose: return options.UserHacks_ReadTCOnClose == on;
    case GSHWFixId::DisableDepthSupport: return options.UserHacks_DisableDepthSupport == on;
    case GSHWFixId::PreloadFrameData: return options.preload_frame_with_gs_data == on;
    case GSHWFixId::DisablePartialInvalidation: return options.UserHacks_DisablePartialInvalidation == on;
    case GSHWFixId::TextureInsideRT: return options.UserHacks_TextureInsideRt == value;
    case GSHWFixId::Limit24BitDepth: return options.UserHacks_Limit24BitDepth == value;
    case GSHWFixId::AlignSprite: return native || options.UserHacks_align_sprite_X == on;
    case GSHWFixId::MergeSprite: return native || options.UserHacks_merge_pp_sprite == on;
    case GSHWFixId::AccurateAlphaTest: return options.HWAccurateAlphaTest == on;
    case GSHWFixId::ForceEvenSpritePosition: return native || options.UserHacks_ForceEvenSpritePosition == on;
    case GSHWFixId::BilinearUpscale: return native || options.UserHacks_BilinearHack == value;
    case GSHWFixId::NativePaletteDraw: return native || options.UserHacks_NativePaletteDraw == on;
    case GSHWFixId::EstimateTextureRegion: return options.UserHacks_EstimateTextureRegion == on;
    case GSHWFixId::DrawBuffering: return options.UserHacks_DrawBuffering == on;
    case GSHWFixId::SkipDrawStart: return options.UserHacks_SkipDraw_Start == value;
    case GSHWFixId::SkipDrawEnd: return options.UserHacks_SkipDraw_End == value;
    case GSHWFixId::HalfPixelOffset: return native || options.UserHacks_HalfPixelOffset == value;
    case GSHWFixId::RoundSprite: return native || options.UserHacks_round_sprite_offset == static_cast<int8_t>(value);
    case GSHWFixId::NativeScaling: return native || options.UserHacks_native_scaling == static_cast<uint8_t>(value);
    case GSHWFixId::CPUSpriteRenderBW: return options.UserHacks_CPUSpriteRenderBW == static_cast<uint8_t>(value);
    case GSHWFixId::CPUSpriteRenderLevel:
      return options.UserHacks_CPUSpriteRenderLevel == static_cast<uint8_t>(value);
    case GSHWFixId::CPUCLUTRender: return options.UserHacks_CPUCLUTRender == static_cast<uint8_t>(value);
    case GSHWFixId::GPUTargetCLUT: return options.UserHacks_GPUTargetCLUTMode == value;
    case GSHWFixId::GPUPaletteConversion: return options.paltex == PaletteConversionResult(options, value);
    default: return false;
  }
}

void TitleEntry::ApplyGSHardwareFixes(VemuxConfig::GraphicsOptions& options) const
{
  const bool manual = options.UserHacks;
  if (manual)
    LogWarning("GameDB: Manual GS hardware renderer fixes are enabled, not using automatic hardware renderer fixes "
               "from GameDB.");

  std::string skipped;
  for (const auto& [id, value] : gs_hw_fixes)
  {
    const char* const name = GetGSHWFixName(id);
    if (manual && !IsAlwaysApplied(id))
    {
      if (!IsGSHardwareFixAlreadySet(options, id, value))
      {
        Logger::FormatAndWrite(3, kLogWarningColor, "GameDB: Skipping GS Hardware Fix: {} to [mode={}]", name, value);
        skipped += fmt::format("{} {} = {}", skipped.empty() ? "  " : "\n  ", name, value);
      }
      continue;
    }
    ApplyFix(options, id, value);
    LogInfo("GameDB: Enabled GS Hardware Fix: %s to [mode=%d]", name, value);
  }

  options.UserHacks_SkipDraw_End = std::max(options.UserHacks_SkipDraw_Start, options.UserHacks_SkipDraw_End);

  if (g_emulator_config.GS.Renderer != GSRendererType::Software && !skipped.empty())
  {
    ImGuiManager::QueueKeyedOSDMessage(
      "HWFixesWarning",
      fmt::format("{} {}\n{}", kManualFixesIcon,
                  Translated("Manual GS hardware renderer fixes are enabled, automatic fixes were not applied:"),
                  skipped),
      kManualFixesSeconds);
  }
  else
  {
    ImGuiManager::DropKeyedOSDMessage("HWFixesWarning");
  }
}

} // namespace GameDatabase
