// New graphics options for an open GS: a reopen where the device or renderer must change, the
// changes applied in place otherwise.
#include "vemux/GS/GS.h"

#include "common/Assertions.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSEntryInternal.h"
#include "vemux/GS/Renderers/Common/GSAdapterEntry.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"
#include "vemux/Host/Host.h"

#include <fmt/format.h>

#include <cmath>
#include <utility>

namespace {

constexpr char kWarningIcon[] = "\xef\x81\xb1"; // U+F071

// A NaN counts as a change.
bool FloatChanged(float a, float b)
{
  return !(a == b);
}

// The options whose change makes the renderer's cached textures stale.
bool CachedTexturesStale(const VemuxConfig::GraphicsOptions& o, const VemuxConfig::GraphicsOptions& n)
{
  return (GSRendererIsHardware() && o.hw_mipmap != n.hw_mipmap) || o.texture_preloading != n.texture_preloading ||
         o.TriFilter != n.TriFilter || o.paltex != n.paltex ||
         o.preload_frame_with_gs_data != n.preload_frame_with_gs_data ||
         o.UserHacks_CPU_FB_Conversion != n.UserHacks_CPU_FB_Conversion ||
         o.UserHacks_DisableDepthSupport != n.UserHacks_DisableDepthSupport ||
         o.UserHacks_DisablePartialInvalidation != n.UserHacks_DisablePartialInvalidation ||
         o.UserHacks_TextureInsideRt != n.UserHacks_TextureInsideRt ||
         o.UserHacks_CPUSpriteRenderBW != n.UserHacks_CPUSpriteRenderBW ||
         o.UserHacks_CPUCLUTRender != n.UserHacks_CPUCLUTRender ||
         o.UserHacks_GPUTargetCLUTMode != n.UserHacks_GPUTargetCLUTMode;
}

void ApplyInPlace(const VemuxConfig::GraphicsOptions& old)
{
  GSRenderer* renderer = g_active_gs_renderer;
  GSDevice* device = g_active_gs_device;
  VemuxConfig::GraphicsOptions& n = g_gs_active_options;

  if (old.UserHacks_DisableRenderFixes != n.UserHacks_DisableRenderFixes ||
      FloatChanged(old.upscale_multiplier, n.upscale_multiplier) ||
      old.GetSkipCountFunctionId != n.GetSkipCountFunctionId ||
      old.BeforeDrawFunctionId != n.BeforeDrawFunctionId || old.MoveHandlerFunctionId != n.MoveHandlerFunctionId)
  {
    renderer->ApplyGameFixes();
  }

  renderer->OnOptionsChanged(old);

  if (CachedTexturesStale(old, n))
  {
    if (n.UserHacks_ReadTCOnClose)
      renderer->ReadbackRendererCache();
    renderer->PurgeRendererCaches(true, true, true);
    device->ReleaseDisplayTextures();
    device->ClearTexturePools();
  }

  if (old.MaxAnisotropy != n.MaxAnisotropy)
    device->ResetSamplerCache();

  if (GSRendererIsHardware())
    GSLinks().ApplyTextureReplacementOptions(old);
  if (old.LoadTextureReplacements != n.LoadTextureReplacements ||
      old.DumpReplaceableTextures != n.DumpReplaceableTextures)
  {
    renderer->PurgeRendererCaches(true, false, true);
  }

  if (n.OsdShowGPU && !old.OsdShowGPU && !device->EnableGPUTiming(true))
    n.OsdShowGPU = false;
  if (old.OsdShowGPUStats != n.OsdShowGPUStats && !device->EnableShaderStats(n.OsdShowGPUStats))
    n.OsdShowGPUStats = false;
}

} // namespace

void GSUpdateConfig(const VemuxConfig::GraphicsOptions& new_options)
{
  const VemuxConfig::GraphicsOptions old = std::exchange(g_gs_active_options, new_options);
  VemuxConfig::GraphicsOptions& n = g_gs_active_options;
  GSApplyLocalMemoryOptions();
  if (!g_active_gs_renderer || !g_active_gs_device)
    return;

  if (FloatChanged(old.OsdScale, n.OsdScale))
    GSLinks().RequestUiScaleUpdate();
  if (old.OsdFontPath != n.OsdFontPath)
    GSLinks().ReloadUiFonts();

  if (!n.SameDeviceOptions(old))
  {
    if (!GSreopen(true, true, n.Renderer, &old))
      ReportAssertionFailure(__FILE__, __LINE__, "GSUpdateConfig", "Failed to do full GS reopen");
    return;
  }

  GSClampUpscale();

  if (old.extrathreads != n.extrathreads || old.extrathreads_height != n.extrathreads_height)
  {
    if (!GSreopen(false, true, n.Renderer, &old))
      ReportAssertionFailure(__FILE__, __LINE__, "GSUpdateConfig", "Failed to do quick GS reopen");
    return;
  }

  ApplyInPlace(old);
}

void GSSetSoftwareRendering(bool software, GSInterlaceMode interlace)
{
  if (!g_active_gs_renderer)
    return;
  g_gs_active_options.deinterlace_mode = interlace;
  if (software == !GSRendererIsHardware())
    return;
  GSRendererType type = GSRendererType::Software;
  if (!software)
  {
    type = g_gs_active_options.Renderer;
    if (type == GSRendererType::Software)
      type = GSRendererType::Auto;
  }
  if (!GSreopen(false, true, type, nullptr))
    ReportAssertionFailure(__FILE__, __LINE__, "GSSetSoftwareRendering", "Failed to reopen GS for renderer switch.");
}

void GSClampUpscale()
{
  GSDevice* device = g_active_gs_device;
  if (!device)
    return;
  float& multiplier = g_gs_active_options.upscale_multiplier;
  const float limit = static_cast<float>(GSUpscaleLimitForTextureSize(device->GetMaxTextureSize()));
  if (multiplier > limit || std::isnan(multiplier))
  {
    GSMessages::QueueIconOSDMessage(
      "GSUpscaleMultiplierInvalid", kWarningIcon,
      fmt::format(fmt::runtime(Host::LookupTranslationAsView(
                    "GS", "Configured upscale multiplier {}x is above your GPU's supported multiplier of {}x.")),
                  multiplier, limit),
      10.0f);
    multiplier = limit;
  }
  else if (multiplier < 0.0f)
  {
    multiplier = 0.0f;
  }
}
