#include "vemux-gsrunner/BridgeOptions.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "common/ScopedFPControl.h"
#include "platform/x11/HostWindow.h"
#include "vemux-gsrunner/BridgeAdapterPreference.h"
#include "vemux-gsrunner/BridgeAspectRatio.h"
#include "vemux-gsrunner/BridgeEnvironment.h"
#include "vemux-gsrunner/BridgeError.h"
#include "vemux-gsrunner/BridgeFullFrameOptions.h"
#include "vemux-gsrunner/BridgeHudValues.h"
#include "vemux-gsrunner/BridgeRenderer.h"
#include "vemux-gsrunner/GSBridge.h"
#include "vemux/GS/GS.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSFullFrameHooks.h"

namespace {

// A 0/1 override of the profile: an invalid text is reported and the profile's value kept.
bool ReadProfileSwitch(const char* name, bool* value)
{
  const char* text = BridgeEnvText(name);
  if (!text)
    return false;
  const std::optional<bool> parsed = ParseBridgeZeroOne(text);
  if (!parsed)
  {
    PrintBridgeLine("[vemux-gs-bridge] ignoring invalid %s=%s (expected 0 or 1)\n", name, text);
    return false;
  }
  *value = *parsed;
  return true;
}

// The game's fixed settings on the hardware renderers.
void ApplyProfile(uint32_t gs_type, VemuxConfig::GraphicsOptions& o)
{
  static constexpr const char* kTextureInsideRtNames[] = {"Disabled", "InsideTargets", "MergeTargets"};
  static constexpr const char kTextureInsideRt[] = "ZELT_VEMUX_GS_METAL_TEXTURE_INSIDE_RT";
  o.UserHacks_TextureInsideRt = 1;
  bool inside_rt_override = false;
  if (const char* text = BridgeEnvText(kTextureInsideRt))
  {
    if (const std::optional<uint32_t> mode = ParseBridgeDigit(text, '0', '2'))
    {
      o.UserHacks_TextureInsideRt = static_cast<uint8_t>(*mode);
      inside_rt_override = true;
    }
    else
    {
      PrintBridgeLine("[vemux-gs-bridge] ignoring invalid %s=%s (expected 0=Disabled, 1=InsideTargets, or "
                      "2=MergeTargets)\n",
                      kTextureInsideRt, text);
    }
  }

  bool sprite_bw = true;
  const bool sprite_bw_override = ReadProfileSwitch("ZELT_VEMUX_GS_CPU_SPRITE_BW", &sprite_bw);
  o.UserHacks_CPUSpriteRenderBW = sprite_bw ? 1 : 0;
  o.UserHacks_CPUSpriteRenderLevel = 1;
  o.RewriteLargeST = true;
  bool paltex = true;
  const bool paltex_override = ReadProfileSwitch("ZELT_VEMUX_GS_PALTEX", &paltex);
  o.paltex = paltex;

  PrintBridgeLine("[vemux-gs-bridge] ZELQ %s profile: TextureInsideRt=%u (%s)%s CPUSpriteRenderBW=%u%s "
                  "CPUSpriteRenderLevel=%u RewriteLargeST=%u GPUPaletteConversion=%u%s\n",
                  gs_type == kGSTypeD3D11 ? "Direct3D 11" : "Vulkan", o.UserHacks_TextureInsideRt,
                  kTextureInsideRtNames[o.UserHacks_TextureInsideRt], inside_rt_override ? " [env override]" : "",
                  o.UserHacks_CPUSpriteRenderBW, sprite_bw_override ? " [diagnostic override]" : "",
                  o.UserHacks_CPUSpriteRenderLevel, 1u, paltex ? 1u : 0u, paltex_override ? " [env override]" : "");
}

void SwitchFullFrameHooksOff()
{
  GSSetFieldOfyCanonical(0, 0);
  GSSetRoundSpriteUOnly(false);
  GSSetLargeStDrop(false);
  GSSetDofScratchBlock(0);
  GSSetSpriteFilter(0);
  g_hud_sprite_filter_even = 0;
}

// "first[,count]": the count only when a comma follows the number; unreadable numbers read as 0.
void ReadFirstAndCount(const char* text, int32_t* first, int32_t* count)
{
  const auto to_int32 = [](long long value) {
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
  };
  char* end = nullptr;
  *first = to_int32(std::strtoll(text, &end, 10));
  if (*end == ',')
    *count = to_int32(std::strtoll(end + 1, nullptr, 10));
}

void ReadDrawDumpOptions(VemuxConfig::GraphicsOptions& o)
{
  const char* path = BridgeEnvText("ZELT_VEMUX_GS_DRAWDUMP");
  if (!path)
    return;
  o.DumpGSData = true;
  o.SaveInfo = true;
  o.HWDumpDirectory = path;
  o.SWDumpDirectory = path;
  o.SaveFrameStart = 0;
  o.SaveFrameCount = -1;
  o.SaveFrameBy = 1;
  o.SaveDrawCount = -1;
  const auto is_one = [](const char* name) {
    const char* text = std::getenv(name);
    return text && std::strcmp(text, "1") == 0;
  };
  if (is_one("ZELT_VEMUX_GS_DRAWDUMP_TEX"))
  {
    o.SaveRT = true;
    o.SaveTexture = true;
  }
  if (is_one("ZELT_VEMUX_GS_DRAWDUMP_DEPTH"))
    o.SaveDepth = true;
  if (const char* draws = BridgeEnvText("ZELT_VEMUX_GS_DRAWDUMP_DRAWS"))
    ReadFirstAndCount(draws, &o.SaveDrawStart, &o.SaveDrawCount);
  if (const char* frames = BridgeEnvText("ZELT_VEMUX_GS_DRAWDUMP_FRAMES"))
    ReadFirstAndCount(frames, &o.SaveFrameStart, &o.SaveFrameCount);
  PrintBridgeLine("[vemux-gs-bridge] draw dump -> %s (frames %d count %d)\n", path, o.SaveFrameStart,
                  o.SaveFrameCount);
}

void ReadAdapterOption(VemuxConfig::GraphicsOptions& o)
{
  const char* text = BridgeEnvText("ZELT_VEMUX_GS_ADAPTER");
  if (!text)
    return;
  const bool high = std::strcmp(text, "high") == 0;
  if (!high && std::strcmp(text, "low") != 0)
  {
    o.Adapter = text;
    PrintBridgeLine("[vemux-gs-bridge] adapter requested by name: %s\n", text);
    return;
  }
  if (const std::optional<std::string> name = AdapterByGpuPreference(ListVulkanAdapters(), high))
  {
    o.Adapter = *name;
    PrintBridgeLine("[vemux-gs-bridge] adapter=%s: %s\n", text, name->c_str());
  }
  else
  {
    o.Adapter.clear();
    PrintBridgeLine("[vemux-gs-bridge] adapter=%s: Vulkan listed none; the first adapter is used\n", text);
  }
}

}  // namespace

bool BuildBridgeGSOptions(const BridgeRendererChoice& renderer, uint32_t render_mode, GSBridge& bridge,
                          VemuxConfig::GraphicsOptions* options, char* err, uint32_t err_size)
{
  VemuxConfig::GraphicsOptions& o = *options;
  o = VemuxConfig::GraphicsOptions();
  o.Renderer = static_cast<GSRendererType>(renderer.gs_type);
  o.upscale_multiplier = 1.0f;
  o.VsyncEnable = false;
  o.autoflush_sw = true;
  if (renderer.gs_type == kGSTypeD3D11 || renderer.gs_type == kGSTypeVulkan)
    ApplyProfile(renderer.gs_type, o);

  // The HUD un-stretch counts anew for every bridge, whose destroy reports the counts.
  g_hud_unstretch_aligned = 0;
  g_hud_unstretch_filter_not_seen = 0;
  if (render_mode == GSBridgeRenderMode_Full)
  {
    if (!ApplyFullFrameOptions(&o, bridge, err, err_size))
      return false;
  }
  else
  {
    SwitchFullFrameHooksOff();
  }

  // Full-frame mode has refused the variable already.
  if (const char* text = BridgeEnvText("ZELT_VEMUX_GS_INTERLACE"))
  {
    if (const std::optional<int64_t> mode = ParseBridgeDecimal(text, 0, 9))
    {
      o.deinterlace_mode = static_cast<GSInterlaceMode>(*mode);
      PrintBridgeLine("[vemux-gs-bridge] InterlaceMode=%lu\n", static_cast<unsigned long>(*mode));
    }
    else
    {
      PrintBridgeLine("[vemux-gs-bridge] ignoring invalid ZELT_VEMUX_GS_INTERLACE=%s\n", text);
    }
  }
  ReadDrawDumpOptions(o);
  return true;
}

bool ReadPresentationOptions(GSBridge& bridge, VemuxConfig::GraphicsOptions* options)
{
  const bool vsync = BridgeEnvFlag("ZELT_VEMUX_GS_VSYNC");
  options->VsyncEnable = false;
  bridge.fast_forward_field = 0;
  if (vsync)
  {
    // A fast-forward field keeps presentation unsynchronised until the game reaches it.
    const char* text = BridgeEnvText("ZELT_GATE3_FAST_FORWARD");
    const uint64_t field = text ? std::strtoull(text, nullptr, 10) : 0;
    if (field == 0)
      options->VsyncEnable = true;
    else
      bridge.fast_forward_field = field;
  }
  ReadAdapterOption(*options);
  return vsync;
}

void ReadDisplaySync(GSBridge& bridge, bool vsync_requested, const GSBridgeSurface* surface)
{
  bridge.vsync_kind = GSVSyncMode::FIFO;
  if (const char* text = BridgeEnvText("ZELT_VEMUX_GS_DISPLAY_SYNC"))
  {
    if (std::strcmp(text, "mailbox") == 0)
      bridge.vsync_kind = GSVSyncMode::Mailbox;
    else if (std::strcmp(text, "fifo") != 0)
      PrintBridgeLine("[vemux-gs-bridge] ignoring ZELT_VEMUX_GS_DISPLAY_SYNC=%s (expected fifo or mailbox)\n", text);
  }

  uint32_t display_hz = 0;
  if (surface)
  {
    const double rate =
      x11::hostWindowRefreshRate(surface->native_layer, reinterpret_cast<uintptr_t>(surface->native_view));
    if (rate > 1.0)
      display_hz = static_cast<uint32_t>(std::lround(rate));
  }
  if (!vsync_requested)
    return;
  const char* kind = bridge.vsync_kind == GSVSyncMode::Mailbox ? "Mailbox" : "FIFO";
  if (bridge.fast_forward_field > 0)
    PrintBridgeLine("[vemux-gs-bridge] presentation vsync=%s from field %llu (fast-forward)\n", kind,
                    static_cast<unsigned long long>(bridge.fast_forward_field));
  else
    PrintBridgeLine("[vemux-gs-bridge] presentation vsync=%s (display sync, display %u Hz)\n", kind, display_hz);
}

bool ReadPictureOptions(bool direct, VemuxConfig::GraphicsOptions* options, char* err, uint32_t err_size)
{
  VemuxConfig::GraphicsOptions& o = *options;
  float custom_ratio = 0.0f;
  if (const char* text = BridgeEnvText("ZELT_VEMUX_GS_ASPECT"))
  {
    const BridgeAspectChoice* choice = FindBridgeAspect(text);
    if (!choice)
    {
      FormatBridgeError(err, err_size, "ZELT_VEMUX_GS_ASPECT must be auto, 4:3, 16:9, 16:10, 21:9 or stretch, got %s",
                        text);
      return false;
    }
    o.AspectRatio = choice->ratio;
    custom_ratio = choice->custom;
  }
  o.IntegerScaling = BridgeEnvFlag("ZELT_VEMUX_GS_INTEGER_SCALING");

  o.fxaa = false;
  o.CASMode = 0;
  o.MaxAnisotropy = 0;
  if (const char* text = BridgeEnvText("ZELT_VEMUX_GS_ANISO"))
  {
    uint8_t anisotropy = 0;
    bool known = false;
    for (const char* level : {"0", "2", "4", "8", "16"})
    {
      if (std::strcmp(text, level) == 0)
      {
        anisotropy = static_cast<uint8_t>(std::atoi(level));
        known = true;
      }
    }
    if (!known)
    {
      FormatBridgeError(err, err_size, "ZELT_VEMUX_GS_ANISO must be 0, 2, 4, 8 or 16, got %s", text);
      return false;
    }
    o.MaxAnisotropy = anisotropy;
    PrintBridgeLine("[vemux-gs-bridge] anisotropic filtering=%ux\n", static_cast<unsigned>(anisotropy));
  }

  if (const char* text = BridgeEnvText("ZELT_VEMUX_GS_BLENDING"))
  {
    const std::optional<uint32_t> level = ParseBridgeDigit(text, '0', '3');
    if (!level)
    {
      FormatBridgeError(err, err_size, "ZELT_VEMUX_GS_BLENDING must be 0..3, got %s", text);
      return false;
    }
    o.accurate_blending_unit = static_cast<uint8_t>(*level);
    PrintBridgeLine("[vemux-gs-bridge] blending accuracy=%c\n", text[0]);
  }

  if (const char* text = BridgeEnvText("ZELT_VEMUX_GS_DITHERING"))
  {
    if (const std::optional<uint32_t> mode = ParseBridgeDigit(text, '0', '2'))
    {
      o.dithering_ps2 = static_cast<uint8_t>(*mode);
      PrintBridgeLine("[vemux-gs-bridge] dithering=%c\n", text[0]);
    }
  }

  constexpr uint8_t kFilterPS2 = 2;
  constexpr uint8_t kFilterBilinear = 3;
  o.filter = kFilterPS2;
  if (const char* text = BridgeEnvText("ZELT_VEMUX_GS_TEXTURE_FILTER"))
  {
    if (std::strcmp(text, "ps2") != 0 && std::strcmp(text, "bilinear") != 0)
    {
      FormatBridgeError(err, err_size, "ZELT_VEMUX_GS_TEXTURE_FILTER must be ps2 or bilinear, got %s", text);
      return false;
    }
    o.filter = std::strcmp(text, "bilinear") == 0 ? kFilterBilinear : kFilterPS2;
    PrintBridgeLine("[vemux-gs-bridge] texture filter=%s\n", text);
  }

  if (direct)
  {
    o.fxaa = BridgeEnvFlag("ZELT_VEMUX_GS_FXAA");
    uint32_t sharpness = 0;
    if (const char* text = BridgeEnvText("ZELT_VEMUX_GS_CAS"))
    {
      const std::optional<int64_t> value = ParseBridgeDecimal(text, 0, 100);
      if (!value)
      {
        FormatBridgeError(err, err_size, "ZELT_VEMUX_GS_CAS must be 0 to 100, got %s", text);
        return false;
      }
      sharpness = static_cast<uint32_t>(*value);
    }
    if (sharpness > 0)
    {
      // Mode 2: contrast-adaptive sharpening without upscaling.
      o.CASMode = 2;
      o.CASSharpness = static_cast<uint8_t>(sharpness);
    }
    PrintBridgeLine("[vemux-gs-bridge] presentation fxaa=%u cas=%u\n", o.fxaa ? 1u : 0u, sharpness);
    PrintBridgeLine("[vemux-gs-bridge] presentation aspect=%s custom=%.4f integer-scaling=%u\n",
                    VemuxConfig::GraphicsOptions::AspectRatioNames[static_cast<size_t>(o.AspectRatio)],
                    static_cast<double>(custom_ratio), o.IntegerScaling ? 1u : 0u);
  }

  StoreBridgeAspect(o.AspectRatio, custom_ratio);
  return true;
}

void UpdateBridgeOptions(const GSBridge& bridge)
{
  VemuxConfig::GraphicsOptions o = g_gs_active_options;
  if (bridge.full_frame)
  {
    if (const std::optional<int64_t> scale = ParseBridgeDecimal(BridgeEnvText("ZELT_VEMUX_GS_FULL_SCALE"), 1, 12))
      o.upscale_multiplier = static_cast<float>(*scale);
    const char* hwaa1 = BridgeEnvText("ZELT_VEMUX_GS_FULL_HWAA1");
    if (hwaa1 && (hwaa1[0] == '0' || hwaa1[0] == '1'))
      o.HWAA1 = hwaa1[0] == '1';
  }

  if (const char* text = BridgeEnvText("ZELT_VEMUX_GS_ANISO"))
  {
    // The leading number counts, as the C library's atoi reads it.
    const long level = std::strtol(text, nullptr, 10);
    if (level == 0 || level == 2 || level == 4 || level == 8 || level == 16)
      o.MaxAnisotropy = static_cast<uint8_t>(level);
  }
  else
  {
    o.MaxAnisotropy = 0;
  }
  const char* filter = BridgeEnvText("ZELT_VEMUX_GS_TEXTURE_FILTER");
  o.filter = filter && std::strcmp(filter, "bilinear") == 0 ? 3 : 2;
  if (const std::optional<uint32_t> level = ParseBridgeDigit(BridgeEnvText("ZELT_VEMUX_GS_BLENDING"), '0', '3'))
    o.accurate_blending_unit = static_cast<uint8_t>(*level);

  {
    const ScopedDefaultFPControl fp_control(bridge.fp_isolated);
    GSUpdateConfig(o);
  }

  VemuxConfig::GraphicsOptions& configured = g_emulator_config.GS;
  configured.upscale_multiplier = o.upscale_multiplier;
  configured.MaxAnisotropy = o.MaxAnisotropy;
  configured.filter = o.filter;
  configured.HWAA1 = o.HWAA1;
  configured.accurate_blending_unit = o.accurate_blending_unit;
  PrintBridgeLine("[vemux-gs-bridge] options updated: scale=%g aniso=%u filter=%d hwaa1=%d blending=%d\n",
                  static_cast<double>(o.upscale_multiplier), static_cast<unsigned>(o.MaxAnisotropy), o.filter,
                  o.HWAA1 ? 1 : 0, o.accurate_blending_unit);
}
