#include "vemux/GS/Renderers/DX11/D3D.h"

#include "common/Logger.h"
#include "vemux/Config/Config.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/Host/Host.h"

uint8_t D3D::PickAutomaticRenderer()
{
  // On this platform the only hardware device is Vulkan, so it is the answer even when no Vulkan
  // GPU is listed: opening the device then fails with its own error, and the user is told why
  // here. There is no on-screen message queue yet, so the message goes to the log.
  if (GSDeviceVK::EnumerateGPUsWithLoader().empty())
  {
    const std::string message = Host::LookupTranslationAsString(
      "GS", "The Vulkan graphics API was automatically selected, but no compatible devices were found.\n"
            "       You should update all graphics drivers in your system, including any integrated GPUs\n"
            "       to use the Vulkan renderer.");
    LogWarning("%s", message.c_str());
  }
  return static_cast<uint8_t>(GSRendererType::Vulkan);
}
