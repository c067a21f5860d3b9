#include "vemux-gsrunner/OwnerSurface.h"

#include <mutex>

#include "platform/x11/HostWindow.h"
#include "vemux-gsrunner/BridgeError.h"

namespace {

std::mutex g_owner_surface_mutex;
GSBridgeSurface g_prepared_surface;
bool g_surface_prepared = false;

}  // namespace

bool ValidateOwnerSurface(const GSBridgeSurface* surface, char* err, uint32_t err_size)
{
  if (!surface || surface->size < sizeof(GSBridgeSurface))
  {
    FormatBridgeError(err, err_size, "direct presentation surface is missing or too small");
    return false;
  }
  if (surface->kind != GSBridgeSurfaceKind_NativeWindow)
  {
    FormatBridgeError(err, err_size, "direct presentation surface kind %u is not Win32 (%u)", surface->kind,
                      static_cast<uint32_t>(GSBridgeSurfaceKind_NativeWindow));
    return false;
  }
  if (!(surface->flags & GSBridgeSurfaceFlags_CallerOwned))
  {
    FormatBridgeError(err, err_size, "direct presentation surface handles must be caller-owned");
    return false;
  }
  // An X11 window is reached through its display connection; without one the window cannot be
  // asked about, and the next check refuses the surface.
  if (!surface->native_view ||
      (surface->native_layer &&
       !x11::hostWindowExists(surface->native_layer, reinterpret_cast<uintptr_t>(surface->native_view))))
  {
    FormatBridgeError(err, err_size, "direct presentation native_view is not a valid HWND");
    return false;
  }
  if (!surface->native_layer)
  {
    FormatBridgeError(err, err_size, "direct presentation native_layer is not an HINSTANCE");
    return false;
  }
  if (surface->width == 0 || surface->height == 0 || !(surface->scale > 0.0f))
  {
    FormatBridgeError(err, err_size, "direct presentation surface has an empty extent or scale");
    return false;
  }
  return true;
}

bool PrepareOwnerSurface(GSBridgeSurface* surface, char* err, uint32_t err_size)
{
  if (!ValidateOwnerSurface(surface, err, err_size))
    return false;
  surface->flags |= GSBridgeSurfaceFlags_Prepared;
  std::lock_guard lock(g_owner_surface_mutex);
  g_prepared_surface = *surface;
  g_surface_prepared = true;
  return true;
}

bool MatchPreparedSurface(const GSBridgeSurface& surface, char* err, uint32_t err_size)
{
  std::lock_guard lock(g_owner_surface_mutex);
  const GSBridgeSurface& prepared = g_prepared_surface;
  // Compared as floats, so a NaN scale never matches.
  if (g_surface_prepared && surface.kind == prepared.kind && surface.native_view == prepared.native_view &&
      surface.native_layer == prepared.native_layer && surface.width == prepared.width &&
      surface.height == prepared.height && surface.scale == prepared.scale)
  {
    g_surface_prepared = false;
    return true;
  }
  FormatBridgeError(err, err_size, "GS owner surface has no matching preparation");
  return false;
}
