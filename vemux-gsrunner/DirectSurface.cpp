#include "vemux-gsrunner/DirectSurface.h"

#include <mutex>

#include "vemux-gsrunner/BridgeError.h"
#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"
#include "vemux/GS/Renderers/Common/WindowInfo.h"
#include "vemux/Host/HostServices.h"

namespace {

std::mutex g_direct_surface_mutex;
WindowInfo g_direct_window;
bool g_direct_window_registered = false;

}  // namespace

bool RegisterDirectSurface(uint32_t kind, uint32_t /*flags*/, void* window_handle, void* instance_handle,
                           uint32_t width, uint32_t height, float scale, char* err, uint32_t err_size)
{
  if (kind != GSBridgeSurfaceKind_NativeWindow || !window_handle || !instance_handle || width == 0 ||
      height == 0 || !(scale > 0.0f))
  {
    FormatBridgeError(err, err_size, "invalid Windows direct-present surface");
    return false;
  }
  std::lock_guard lock(g_direct_surface_mutex);
  g_direct_window = WindowInfo{};
  g_direct_window.type = WindowInfo::Type::NativeWindow;
  // An X11 window is only reachable through its display connection, which the host hands over
  // in the instance handle's place.
  g_direct_window.display_connection = instance_handle;
  g_direct_window.window_handle = window_handle;
  g_direct_window.surface_width = width;
  g_direct_window.surface_height = height;
  g_direct_window.surface_scale = scale;
  g_direct_window_registered = true;
  return true;
}

void SetDirectSurfaceRefreshRate(float hz)
{
  std::lock_guard lock(g_direct_surface_mutex);
  g_direct_window.surface_refresh_rate = hz;
}

void UnregisterDirectSurface()
{
  std::lock_guard lock(g_direct_surface_mutex);
  g_direct_window_registered = false;
}

std::optional<WindowInfo> Host::ProvideRenderWindow()
{
  std::lock_guard lock(g_direct_surface_mutex);
  if (g_direct_window_registered)
    return g_direct_window;
  // Nothing in the library gives the host program's own window, so there is none to offer.
  return WindowInfo{};
}
