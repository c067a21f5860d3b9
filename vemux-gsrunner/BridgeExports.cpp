// The bridge's life cycle, process-wide registrations and data words.
#include "common/ScopedFPControl.h"
#include "vemux-gsrunner/BridgeCreateChecks.h"
#include "vemux-gsrunner/BridgeError.h"
#include "vemux-gsrunner/BridgeLifeCycle.h"
#include "vemux-gsrunner/BridgeOptions.h"
#include "vemux-gsrunner/BridgeRegistry.h"
#include "vemux-gsrunner/BridgeRenderer.h"
#include "vemux-gsrunner/GSBridge.h"
#include "vemux-gsrunner/HostOverlay.h"
#include "vemux-gsrunner/OwnerSurface.h"
#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"

namespace {

constexpr uint32_t kInterfaceVersion = 5;

}  // namespace

const uint32_t NvOptimusEnablement = 1;
const uint32_t AmdPowerXpressRequestHighPerformance = 1;

uint32_t zelt_vemux_gs_bridge_version()
{
  return kInterfaceVersion;
}

void zelt_vemux_gs_bridge_owner_thread_init()
{
  _mm_setcsr(ScopedDefaultFPControl::kDefaultMxcsr);
}

GSBridge* zelt_vemux_gs_bridge_create(const GSBridgeConfig* config, GSBridgeCaps* caps, char* err, uint32_t err_size)
{
  BridgeRendererChoice renderer;
  if (!CheckCreateRequest(config, caps, &renderer, err, err_size))
    return nullptr;
  return OpenBridge(config, caps, renderer, err, err_size);
}

void zelt_vemux_gs_bridge_destroy(GSBridge* bridge)
{
  if (ForgetBridge(bridge))
    CloseBridge(bridge);
}

int zelt_vemux_gs_bridge_update_options(GSBridge* bridge, char* err, uint32_t err_size)
{
  if (!IsOpenBridge(bridge))
  {
    FormatBridgeError(err, err_size, "VEMUX GS bridge is not open for an options update");
    return 0;
  }
  UpdateBridgeOptions(*bridge);
  return 1;
}

int zelt_vemux_gs_bridge_prepare_owner_surface(GSBridgeSurface* surface, char* err, uint32_t err_size)
{
  return PrepareOwnerSurface(surface, err, err_size);
}

void zelt_vemux_gs_bridge_set_overlay(GSBridgeOverlayCallback callback, void* user)
{
  SetHostOverlay(callback, user);
}

void zelt_vemux_gs_bridge_owner_command(GSBridgeOwnerCommand fn, void* ctx)
{
  if (fn)
    fn(ctx);
}

int zelt_vemux_gs_bridge_pump_main_thread()
{
  return 1;
}
