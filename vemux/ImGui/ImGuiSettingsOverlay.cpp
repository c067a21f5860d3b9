#include "common/FmtFormatTo.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/ImGui/ImGuiOverlayFrame.h"

#include <cmath>

namespace ImGuiOverlays::Internal {
namespace {

constexpr const char* kPadGlyph = "\xef\x84\x9b";     // U+F11B
constexpr const char* kUsbGlyph = "\xe2\x8d\x9a";     // U+235A
constexpr const char* kUnknownGlyph = "\xef\x81\xb1"; // U+F071
// Inputs at 254/255 or more count as fully pressed; below 1/255 as released.
constexpr float kFull = 0.99607843f;
constexpr float kNone = 0.003921569f;

template <typename... Args>
void Append(std::string& text, fmt::format_string<Args...> format, Args&&... args)
{
  fmt::format_to(std::back_inserter(text), format, std::forward<Args>(args)...);
}

uint32_t EEClampMode(const VemuxConfig::RecompilerOptions& r)
{
  return r.fpuFullMode ? 3 : r.fpuExtraOverflow ? 2 : r.fpuOverflow ? 1 : 0;
}

uint32_t VU0ClampMode(const VemuxConfig::RecompilerOptions& r)
{
  return r.vu0SignOverflow ? 3 : r.vu0ExtraOverflow ? 2 : r.vu0Overflow ? 1 : 0;
}

void AppendHardwareItems(std::string& text)
{
  const VemuxConfig::GraphicsOptions& gs = g_gs_active_options;
  const VemuxConfig::GraphicsOptions& config = g_emulator_config.GS;
  const float multiplier = gs.upscale_multiplier;
  if (multiplier - std::floor(multiplier) > 0.01f)
    Append(text, "IR={:.2f} ", multiplier);
  else
    Append(text, "IR={} ", static_cast<int32_t>(multiplier));
  Append(text, "BL={} TPL={} ", gs.accurate_blending_unit, gs.texture_preloading);
  if (gs.paltex)
    text += "PLTX ";
  if (gs.HWDownloadMode != 0)
    Append(text, "HWDM={} ", gs.HWDownloadMode);
  // Switches shown by name alone.
  const std::pair<bool, const char*> flags2[] = {
    {gs.hw_mipmap, "MM "},
    {gs.HWAccurateAlphaTest, "AAT "},
    {gs.HWAA1, "AA1 "},
    {gs.HWROV, "ROV "},
    {gs.HWROVBarriersVK, "RBVK "},
  };
  for (const auto& [on, name] : flags2)
    text += on ? name : "";
  if (config.filter != 2)
    Append(text, "BF={} ", gs.filter);
  if (config.TriFilter != -1)
    Append(text, "TF={} ", gs.TriFilter);
  if (gs.MaxAnisotropy >= 2)
    Append(text, "AF={} ", config.MaxAnisotropy);
  if (gs.dithering_ps2 != 2)
    Append(text, "DI={} ", gs.dithering_ps2);
  if (gs.UserHacks_HalfPixelOffset != 0)
    Append(text, "HPO={} ", gs.UserHacks_HalfPixelOffset);
  if (gs.UserHacks_round_sprite_offset > 0)
    Append(text, "RS={} ", gs.UserHacks_round_sprite_offset);
  if (gs.UserHacks_native_scaling != 0)
    Append(text, "NS={} ", gs.UserHacks_native_scaling);
  if (gs.UserHacks_TCOffsetX != 0 || gs.UserHacks_TCOffsetY != 0)
    Append(text, "TCO={}/{} ", gs.UserHacks_TCOffsetX, gs.UserHacks_TCOffsetY);
  if (gs.UserHacks_CPUSpriteRenderBW != 0)
    Append(text, "CSBW={}/{} ", gs.UserHacks_CPUSpriteRenderBW, gs.UserHacks_CPUSpriteRenderLevel);
  if (gs.UserHacks_CPUCLUTRender != 0)
    Append(text, "CCLUT={} ", gs.UserHacks_CPUCLUTRender);
  if (gs.UserHacks_GPUTargetCLUTMode != 0)
    Append(text, "GCLUT={} ", gs.UserHacks_GPUTargetCLUTMode);
  if (gs.UserHacks_SkipDraw_Start != 0 || gs.UserHacks_SkipDraw_End != 0)
    Append(text, "SD={}/{} ", gs.UserHacks_SkipDraw_Start, gs.UserHacks_SkipDraw_End);
  if (gs.UserHacks_TextureInsideRt != 0)
    Append(text, "TexRT={} ", gs.UserHacks_TextureInsideRt);
  if (gs.UserHacks_Limit24BitDepth != 0)
    Append(text, "LDR={} ", gs.UserHacks_Limit24BitDepth);
  if (gs.UserHacks_BilinearHack != 0)
    Append(text, "BLU={} ", gs.UserHacks_BilinearHack);
  const std::pair<bool, const char*> flags3[] = {
    {gs.UserHacks_ForceEvenSpritePosition, "FESP "},
    {gs.UserHacks_NativePaletteDraw, "NPD "},
    {gs.UserHacks_merge_pp_sprite, "MS "},
    {gs.UserHacks_align_sprite_X, "AS "},
  };
  for (const auto& [on, name] : flags3)
    text += on ? name : "";
  if (gs.UserHacks_AutoFlushLevel != 0)
    Append(text, "ATFL={} ", gs.UserHacks_AutoFlushLevel);
  const std::pair<bool, const char*> flags4[] = {
    {gs.UserHacks_CPU_FB_Conversion, "FBC "},
    {gs.UserHacks_ReadTCOnClose, "RTOC "},
    {gs.UserHacks_DisableDepthSupport, "DDC "},
    {gs.UserHacks_DisablePartialInvalidation, "DPIV "},
    {gs.UserHacks_Disable_Safe_Features, "DSF "},
    {gs.UserHacks_DisableRenderFixes, "DRF "},
    {gs.preload_frame_with_gs_data, "PLFD "},
    {gs.UserHacks_EstimateTextureRegion, "ETR "},
    {gs.UserHacks_DrawBuffering, "DRWB "},
    {gs.HWSpinGPUForReadbacks, "RBSG "},
    {gs.HWSpinCPUForReadbacks, "RBSC "},
  };
  for (const auto& [on, name] : flags4)
    text += on ? name : "";
}

} // namespace

std::string BuildSettingsSummary()
{
  const VemuxConfig& config = g_emulator_config;
  const VemuxConfig::SpeedTweakOptions& speed = config.Speedhacks;
  std::string text;
  text.reserve(512);
  uint32_t database = 0, game = 0, cheats = 0;
  Links().ActivePatchCounts(&database, &game, &cheats);
  if (database + game + cheats != 0 && config.GS.OsdshowPatches)
    Append(text, "DB={} P={} C={} | ", database, game, cheats);
  if (speed.EECycleRate != 0)
    Append(text, "CR={} ", speed.EECycleRate);
  if (speed.EECycleSkip != 0)
    Append(text, "CS={} ", speed.EECycleSkip);
  const std::pair<bool, const char*> switches[] = {
    {speed.fastCDVD, "FCDVD "},
    {speed.vu1Instant, "IVU "},
    {speed.vuThread, "MTVU "},
    {config.GS.VsyncEnable, "VSYNC "},
  };
  for (const auto& [on, name] : switches)
    text += on ? name : "";
  Append(text, "EER={} EEC={} VUR={} VUC={} VQS={} ", config.Cpu.FPUFPCR.RoundingControl,
         EEClampMode(config.Cpu.Recompiler), config.Cpu.VU0FPCR.RoundingControl, VU0ClampMode(config.Cpu.Recompiler),
         config.GS.VsyncQueueSize);
  if (GSRendererIsHardware())
    AppendHardwareItems(text);
  if (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

std::string FormatControllerLine(const OverlayController& controller)
{
  std::string text;
  const char* icon = controller.icon ? controller.icon : kUnknownGlyph;
  if (controller.usb)
    Append(text, "{} {} \xe2\x80\xa2 {} | ", kUsbGlyph, controller.port + 1, icon);
  else
    Append(text, "{} {} \xe2\x80\xa2 {} |", kPadGlyph, controller.port + 1, icon);
  for (const OverlayInputBinding& binding : controller.bindings)
  {
    const char* label = binding.icon ? binding.icon : binding.name;
    const float v = binding.value;
    if (binding.type == 2 || binding.type == 3)
    {
      // Pad axes count both directions; USB axes only their positive values.
      const float magnitude = controller.usb ? v : std::fabs(v);
      if (magnitude >= kFull)
        Append(text, " {}", label);
      else if (controller.usb ? magnitude > kNone : magnitude >= kNone)
        Append(text, " {}: {:.2f}", label, v);
    }
    else if (binding.type == 1)
    {
      const float u = controller.usb ? v * 255.0f : v;
      if (u >= 254.0f)
        Append(text, " {}", label);
      else if (u > 0.0f)
        Append(text, " {}: {:.0f}", label, u);
    }
  }
  return text;
}

void DrawSettingsSummary(const OverlayFrame& frame)
{
  if (!g_gs_active_options.OsdShowSettings || Links().AnyFullscreenWindowOpen())
    return;
  const std::string text = BuildSettingsSummary();
  if (text.empty())
    return;
  const float x = frame.width - frame.margin - MeasureText(frame, text).x;
  const float y = frame.height - frame.margin - frame.font_size;
  DrawShadowedText(frame, x, y, kWhite, text);
  if (g_gs_active_options.OsdBoldText)
    frame.draw_list->AddText(frame.font, frame.font_size, ImVec2(x + 0.6f, y), kWhite, text.c_str());
}

void DrawInputDisplay(const OverlayFrame& frame)
{
  if (!g_gs_active_options.OsdShowInputs || Links().AnyFullscreenWindowOpen())
    return;
  const std::vector<OverlayController> controllers = Links().ConnectedControllers();
  if (controllers.empty())
    return;
  ImFont* font = ImGuiManager::GetStandardFont();
  if (!font)
    return;
  const float step = frame.line_height + frame.spacing;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float x0 = std::floor(frame.margin);
  float y =
    std::floor(display.y - frame.margin - (static_cast<float>(controllers.size()) * step - frame.spacing));
  // Long lines are cut at the right margin rather than wrapped.
  const ImVec4 clip(x0, y, display.x - frame.margin, display.y);
  const float d = frame.shadow_offset;
  for (const OverlayController& controller : controllers)
  {
    const std::string text = FormatControllerLine(controller);
    frame.draw_list->AddText(font, frame.font_size, ImVec2(x0 + d, y + d), kShadowColour, text.c_str(),
                             text.c_str() + text.size(), 0.0f, &clip);
    frame.draw_list->AddText(font, frame.font_size, ImVec2(x0, y), kWhite, text.c_str(), text.c_str() + text.size(),
                             0.0f, &clip);
    y += step;
  }
}

} // namespace ImGuiOverlays::Internal
