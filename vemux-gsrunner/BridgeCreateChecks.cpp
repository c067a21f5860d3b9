#include "vemux-gsrunner/BridgeCreateChecks.h"

#include "vemux-gsrunner/BridgeError.h"
#include "vemux-gsrunner/BridgeRenderer.h"
#include "vemux-gsrunner/OwnerSurface.h"

namespace {

constexpr uint32_t kMaxSoftwareThreads = 65535;

bool DirectSurfaceIsComplete(const GSBridgeSurface& surface)
{
  return surface.size >= sizeof(GSBridgeSurface) && surface.kind == GSBridgeSurfaceKind_NativeWindow &&
         (surface.flags & GSBridgeSurfaceFlags_CallerOwned) && surface.native_view && surface.native_layer &&
         surface.width != 0 && surface.height != 0 && surface.scale > 0.0f;
}

bool CheckPresentMode(const GSBridgeConfig& config, char* err, uint32_t err_size)
{
  if (config.present_mode > GSBridgePresentMode_Direct)
  {
    FormatBridgeError(err, err_size, "invalid presentation mode value %u", config.present_mode);
    return false;
  }
  if (config.present_mode == GSBridgePresentMode_Direct && !DirectSurfaceIsComplete(config.surface))
  {
    FormatBridgeError(err, err_size,
                      "direct presentation requires a Win32 surface (HWND, HINSTANCE) retained by the caller for "
                      "the bridge lifetime");
    return false;
  }
  return true;
}

const char* RenderModeWord(uint32_t render_mode)
{
  return render_mode == GSBridgeRenderMode_Full ? "full" : "field";
}

}  // namespace

bool CheckCreateRequest(const GSBridgeConfig* config, GSBridgeCaps* caps, BridgeRendererChoice* renderer,
                        char* err, uint32_t err_size)
{
  if (!caps || caps->size < sizeof(GSBridgeCaps))
  {
    FormatBridgeError(err, err_size, "bridge capabilities output is too small");
    return false;
  }
  if (config && config->size < sizeof(GSBridgeConfig))
  {
    FormatBridgeError(err, err_size, "bridge config is too small (%u, expected %zu)", config->size,
                      sizeof(GSBridgeConfig));
    return false;
  }

  const uint32_t requested_kind = config ? config->renderer_kind : uint32_t{GSBridgeRendererKind_FromEnvironment};
  if (!ResolveBridgeRenderer(requested_kind, renderer, err, err_size))
    return false;
  caps->render_modes = renderer->render_modes;
  caps->renderer_kind = renderer->kind;
  caps->flags = GSBridgeCapsFlags_AlwaysBit3 | GSBridgeCapsFlags_AlwaysBit4;
  caps->backend_name = renderer->display_name;

  if (config && !CheckPresentMode(*config, err, err_size))
    return false;
  const uint32_t render_mode = config ? config->render_mode : uint32_t{GSBridgeRenderMode_Field};
  if (render_mode > GSBridgeRenderMode_Full)
  {
    FormatBridgeError(err, err_size, "invalid GS render mode value %u", render_mode);
    return false;
  }
  if (!(renderer->render_modes & (1u << render_mode)))
  {
    FormatBridgeError(err, err_size, "ZELT_GS_RENDER_MODE=%s is not implemented by %s backend",
                      RenderModeWord(render_mode), renderer->display_name);
    return false;
  }
  return true;
}

bool CheckSoftwareThreads(const GSBridgeConfig& config, char* err, uint32_t err_size)
{
  if (config.sw_threads > kMaxSoftwareThreads)
  {
    FormatBridgeError(err, err_size, "sw_threads %u exceeds VEMUX's uint16 range", config.sw_threads);
    return false;
  }
  return true;
}

bool CheckDirectSurface(const GSBridgeSurface& surface, char* err, uint32_t err_size)
{
  if ((surface.flags & GSBridgeSurfaceFlags_Prepared) && !MatchPreparedSurface(surface, err, err_size))
    return false;
  return ValidateOwnerSurface(&surface, err, err_size);
}
