// Presentation through the open GS's device, and device queries.
#include "vemux/GS/GS.h"

#include "common/Logger.h"
#include "vemux/GS/Renderers/Common/GSAdapterEntry.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostServices.h"

namespace {

const char* VSyncModeName(GSVSyncMode mode)
{
  switch (mode)
  {
    case GSVSyncMode::Off: return "Disabled";
    case GSVSyncMode::FIFO: return "FIFO";
    case GSVSyncMode::Mailbox: return "Mailbox";
  }
  return "Unknown";
}

} // namespace

void GSRedisplayCurrentFrame()
{
  if (g_active_gs_renderer && g_active_gs_device)
    g_active_gs_renderer->RepresentLastFrame();
}

void GSPacePresentation()
{
  GSDevice* device = g_active_gs_device;
  if (device && device->GetVSyncMode() != GSVSyncMode::FIFO)
    device->PacePresentToRefresh();
}

bool GSHasOutputWindow()
{
  return g_active_gs_device && g_active_gs_device->GetWindowInfo().type != WindowInfo::Type::Surfaceless;
}

void GSResizeOutputWindow(uint32_t width, uint32_t height, float scale)
{
  if (GSDevice* device = g_active_gs_device)
  {
    device->ResizeWindow(static_cast<int32_t>(width), static_cast<int32_t>(height), scale);
    GSLinks().SyncUiWindowSize();
  }
}

void GSRecreateOutputWindow()
{
  GSDevice* device = g_active_gs_device;
  if (!device)
    return;
  if (device->RecreateSurfaceForWindow())
  {
    GSLinks().SyncUiWindowSize();
    return;
  }
  Host::ReportErrorAsync(
    "Error",
    Host::LookupTranslationAsView("GS", "Failed to change window after update. The log may contain more information."));
}

void GSApplyVSyncMode(GSVSyncMode mode, bool allow_present_throttle)
{
  Logger::FormatAndWrite(3, 18, "Setting vsync mode: {}{}", VSyncModeName(mode),
                         allow_present_throttle ? " (throttle allowed)" : "");
  if (GSDevice* device = g_active_gs_device)
    device->SetVSyncMode(mode, allow_present_throttle);
}

std::optional<float> GSHostRefreshRate()
{
  GSDevice* device = g_active_gs_device;
  if (!device || device->GetWindowInfo().surface_refresh_rate == 0.0f)
    return std::nullopt;
  return device->GetWindowInfo().surface_refresh_rate;
}

std::vector<GSAdapterEntry> GSListAdapters(GSRendererType renderer)
{
  // There is no DXGI here to list Direct3D adapters.
  if (renderer == GSRendererType::Vulkan)
    return GSDeviceVK::GetAdapterList();
  return {};
}
