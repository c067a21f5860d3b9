// The surface of the platform's native window: an X11 window on its display connection.
#include "vemux/GS/Renderers/Vulkan/VKSwapChain.h"

#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"

// For the types of the surface record only; nothing here talks to the X server.
#include <X11/Xlib.h>
#include <vulkan/vulkan_xlib.h>

#include <cstdint>

VkSurfaceKHR VKSwapChain::CreateVulkanSurface(VkInstance instance, VkPhysicalDevice /*physical_device*/,
                                              const WindowInfo& wi)
{
  if (wi.type != WindowInfo::Type::NativeWindow)
    return VK_NULL_HANDLE;

  VkXlibSurfaceCreateInfoKHR info = {VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR};
  info.dpy = static_cast<Display*>(wi.display_connection);
  info.window = static_cast<Window>(reinterpret_cast<uintptr_t>(wi.window_handle));
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  // The entry exists only when the instance was made for a window.
  const VkResult res =
    vkCreateXlibSurfaceKHR ? vkCreateXlibSurfaceKHR(instance, &info, nullptr, &surface) : VK_ERROR_EXTENSION_NOT_PRESENT;
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("CreateVulkanSurface", res, "vkCreateXlibSurfaceKHR failed: ");
    return VK_NULL_HANDLE;
  }
  return surface;
}
