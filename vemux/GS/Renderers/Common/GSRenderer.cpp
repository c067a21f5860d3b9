#include "vemux/GS/Renderers/Common/GSRenderer.h"

#include "common/Assertions.h"
#include "common/PerfTimer.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/Common/GSPresentGeometry.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostServices.h"

#include <algorithm>
#include <cmath>

GSRenderer* g_active_gs_renderer = nullptr;

namespace {

constexpr char kWarningIcon[] = "\xef\x81\xb1"; // U+F071

// A renderer still active when the process ends is deleted on the way out.
struct ActiveRendererExitHook
{
  ~ActiveRendererExitHook()
  {
    delete g_active_gs_renderer;
    g_active_gs_renderer = nullptr;
  }
} s_active_renderer_exit_hook;

// Performance-counter ticks of the last device loss; 0 = none yet. Process-wide, GS owner thread.
uint64_t s_last_device_loss = 0;
GSDeviceRecovery s_device_recovery = nullptr;

} // namespace

void GSSetDeviceRecovery(GSDeviceRecovery recovery)
{
  s_device_recovery = recovery;
}

GSRenderer::GSRenderer() : m_creation_ticks(PerfTimer::ReadTicks())
{
}

GSRenderer::~GSRenderer() = default;

void GSRenderer::ResetState(bool hardware_reset)
{
  if (hardware_reset && g_active_gs_device)
    g_active_gs_device->ReleaseDisplayTextures();
  GSState::ResetState(hardware_reset);
}

GSTexture* GSRenderer::GetFeedbackDisplayTexture(float* /*scale*/)
{
  return nullptr;
}

void GSRenderer::ShutdownRenderer()
{
  StopVideoCapture();
}

void GSRenderer::ApplyGameFixes()
{
}

bool GSRenderer::IsUpscaling()
{
  return false;
}

float GSRenderer::GetUpscaleFactor()
{
  return 1.0f;
}

float GSRenderer::GetSourceScale()
{
  return 1.0f;
}

void GSRenderer::LookupDisplayTarget(uint32_t /*bp*/, uint32_t /*psm*/, uint32_t /*width*/, GSTexture** texture,
                                     float* /*scale*/, GSRect* /*rect*/)
{
  *texture = nullptr;
}

float GSRenderer::GetScaledPixelOffset()
{
  if (g_gs_active_options.UserHacks_HalfPixelOffset != 1)
    return 0.0f;
  const float scale = GetUpscaleFactor();
  const int n = static_cast<int>(std::round(scale));
  if (n < 2)
    return 0.0f;
  // Even factors move by 0.2; odd ones by 0.1 or 0.3 by their second bit, which keeps the
  // sampled texel centred at 3x, 5x, 7x, ...
  if ((n & 1) == 0)
    return scale + 0.2f;
  return scale + ((n & 2) ? 0.1f : 0.3f);
}

bool GSRenderer::NothingChangedSinceVSync() const
{
  return g_gs_draw_number == m_draw_count_at_output && g_gs_transfer_number == m_transfer_count_at_output;
}

float GSRenderer::SecondsSinceCreation() const
{
  return static_cast<float>(PerfTimer::TicksToSeconds(PerfTimer::ReadTicks() - m_creation_ticks));
}

bool GSRenderer::BeginPresentFrame(bool frame_skip)
{
  Host::BeforePresentFrame();
  GSDevice* device = g_active_gs_device;
  const GSDevice::PresentResult result = device->BeginPresent(frame_skip);
  if (result == GSDevice::PresentResult::OK)
    return true;
  if (result == GSDevice::PresentResult::FrameSkipped)
  {
    GSLinks().SkipUiFrame();
    return false;
  }

  // The device was lost: re-create it in place; the renderer and its GS state survive.
  const uint64_t now = PerfTimer::ReadTicks();
  if (s_last_device_loss != 0 && PerfTimer::TicksToSeconds(now - s_last_device_loss) < 15.0)
  {
    ReportAssertionFailure(__FILE__, __LINE__, "GSRenderer::BeginPresentFrame",
                           "Host GPU lost too many times, device is probably completely wedged.");
  }
  s_last_device_loss = now;
  if (s_device_recovery && s_device_recovery())
  {
    GSMessages::QueueIconOSDMessage(
      "GSDeviceLost", kWarningIcon,
      Host::LookupTranslationAsView(
        "GS", "Host GPU device encountered an error and was recovered. This may have broken rendering."),
      20.0f);
  }
  else
  {
    ReportAssertionFailure(__FILE__, __LINE__, "GSRenderer::BeginPresentFrame",
                           "Failed to recreate GS device after loss.");
  }
  return false;
}

void GSRenderer::PresentTail()
{
  GSRendererLinks& links = GSLinks();
  PresentDumpReplayerOverlay();
  links.RenderFullscreenUI();
  links.DrawOnScreenDisplay();
  g_active_gs_device->EndPresent();
  links.BeginUiFrame();
}

GSRenderer::PresentPlacement GSRenderer::PlaceOutput(GSTexture* output) const
{
  const GSDevice* device = g_active_gs_device;
  const WindowInfo& window = device->GetWindowInfo();
  PresentPlacement p;
  p.texture = output;
  p.crop = ComputeCropRect(output->GetWidth(), output->GetHeight(), m_display_size);
  p.crop_uv = NormalizeRect(p.crop, output->GetWidth(), output->GetHeight());
  p.rect = ComputePresentRect(static_cast<int32_t>(window.surface_width), static_cast<int32_t>(window.surface_height),
                              p.crop, output->GetWidth(), output->GetHeight(), GSPresentAlign::Center,
                              device->UsesLowerLeftOrigin(), DetectVideoMode() == GSDisplayMode::P480);
  return p;
}

void GSRenderer::PresentToDisplay(const PresentPlacement& placement)
{
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  // A value past the last filter shows the picture unfiltered instead of naming no shader.
  const DisplayShader shader =
    o.TVShader < static_cast<uint8_t>(DisplayShader::Count) ? static_cast<DisplayShader>(o.TVShader) : DisplayShader::COPY;
  g_active_gs_device->PresentRectToDisplay(placement.texture, placement.crop_uv, nullptr, placement.rect, shader,
                                           SecondsSinceCreation(), o.linear_present_mode != 0);
}

void GSRenderer::RepresentLastFrame()
{
  if (!BeginPresentFrame(false))
    return;
  if (GSTexture* output = g_active_gs_device->GetCurrentOutput())
    PresentToDisplay(PlaceOutput(output));
  PresentTail();
}
