#pragma once

#include <vulkan/vulkan_core.h>

class Error;

// Prototypes of the entry points whose headers need a windowing system's types or that this
// header version does not carry. They are the standard prototypes; a source that includes the
// windowing headers as well sees the same types.
struct VkXlibSurfaceCreateInfoKHR;
struct _XDisplay;
typedef VkResult(VKAPI_PTR* PFN_vkCreateXlibSurfaceKHR)(VkInstance instance,
                                                         const VkXlibSurfaceCreateInfoKHR* pCreateInfo,
                                                         const VkAllocationCallbacks* pAllocator,
                                                         VkSurfaceKHR* pSurface);
typedef VkBool32(VKAPI_PTR* PFN_vkGetPhysicalDeviceXlibPresentationSupportKHR)(VkPhysicalDevice physicalDevice,
                                                                               uint32_t queueFamilyIndex,
                                                                               _XDisplay* dpy, unsigned long visualID);
#ifndef VK_EXT_full_screen_exclusive
typedef VkResult(VKAPI_PTR* PFN_vkAcquireFullScreenExclusiveModeEXT)(VkDevice device, VkSwapchainKHR swapchain);
typedef VkResult(VKAPI_PTR* PFN_vkReleaseFullScreenExclusiveModeEXT)(VkDevice device, VkSwapchainKHR swapchain);
#endif
#ifndef VK_KHR_swapchain_maintenance1
// The KHR form takes the same record as the EXT one it was promoted from.
typedef VkResult(VKAPI_PTR* PFN_vkReleaseSwapchainImagesKHR)(VkDevice device,
                                                             const VkReleaseSwapchainImagesInfoEXT* pReleaseInfo);
#endif

// The Vulkan entry points the back end calls, each a process-wide pointer named as the function
// it holds. X(name, required): the module-level ones come straight from the loader module, the
// instance-level ones through vkGetInstanceProcAddr once an instance exists, the device-level ones
// through vkGetDeviceProcAddr once a logical device exists. All are null while not loaded; an
// optional one (required 0) may stay null and callers test it before use.
#define VEMUX_VK_MODULE_FUNCTIONS(X)       \
  X(vkCreateInstance, 1)                   \
  X(vkGetInstanceProcAddr, 1)              \
  X(vkEnumerateInstanceExtensionProperties, 1) \
  X(vkEnumerateInstanceLayerProperties, 1) \
  X(vkEnumerateInstanceVersion, 1)         \
  X(vkDestroyInstance, 1)

// The window-system entries are those of X11 windows, the native windows of this platform.
#define VEMUX_VK_INSTANCE_FUNCTIONS(X)                   \
  X(vkGetDeviceProcAddr, 1)                              \
  X(vkEnumeratePhysicalDevices, 1)                       \
  X(vkGetPhysicalDeviceFeatures, 1)                      \
  X(vkGetPhysicalDeviceFormatProperties, 1)              \
  X(vkGetPhysicalDeviceImageFormatProperties, 1)         \
  X(vkGetPhysicalDeviceProperties, 1)                    \
  X(vkGetPhysicalDeviceQueueFamilyProperties, 1)         \
  X(vkGetPhysicalDeviceMemoryProperties, 1)              \
  X(vkCreateDevice, 1)                                   \
  X(vkEnumerateDeviceExtensionProperties, 1)             \
  X(vkEnumerateDeviceLayerProperties, 1)                 \
  X(vkGetPhysicalDeviceSparseImageFormatProperties, 1)   \
  X(vkDestroySurfaceKHR, 0)                              \
  X(vkGetPhysicalDeviceSurfaceSupportKHR, 0)             \
  X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR, 0)        \
  X(vkGetPhysicalDeviceSurfaceFormatsKHR, 0)             \
  X(vkGetPhysicalDeviceSurfacePresentModesKHR, 0)        \
  X(vkCreateXlibSurfaceKHR, 0)                           \
  X(vkGetPhysicalDeviceXlibPresentationSupportKHR, 0)    \
  X(vkCmdBeginDebugUtilsLabelEXT, 0)                     \
  X(vkCmdEndDebugUtilsLabelEXT, 0)                       \
  X(vkCmdInsertDebugUtilsLabelEXT, 0)                    \
  X(vkCreateDebugUtilsMessengerEXT, 0)                   \
  X(vkDestroyDebugUtilsMessengerEXT, 0)                  \
  X(vkQueueBeginDebugUtilsLabelEXT, 0)                   \
  X(vkQueueEndDebugUtilsLabelEXT, 0)                     \
  X(vkQueueInsertDebugUtilsLabelEXT, 0)                  \
  X(vkSetDebugUtilsObjectNameEXT, 0)                     \
  X(vkSetDebugUtilsObjectTagEXT, 0)                      \
  X(vkSubmitDebugUtilsMessageEXT, 0)                     \
  X(vkGetPhysicalDeviceSurfaceCapabilities2KHR, 0)       \
  X(vkGetPhysicalDeviceDisplayPropertiesKHR, 0)          \
  X(vkGetPhysicalDeviceDisplayPlanePropertiesKHR, 0)     \
  X(vkGetDisplayPlaneSupportedDisplaysKHR, 0)            \
  X(vkGetDisplayModePropertiesKHR, 0)                    \
  X(vkCreateDisplayModeKHR, 0)                           \
  X(vkGetDisplayPlaneCapabilitiesKHR, 0)                 \
  X(vkCreateDisplayPlaneSurfaceKHR, 0)                   \
  X(vkGetPhysicalDeviceFeatures2, 1)                     \
  X(vkGetPhysicalDeviceProperties2, 1)                   \
  X(vkGetPhysicalDeviceMemoryProperties2, 1)             \
  X(vkGetPhysicalDeviceCalibrateableTimeDomainsEXT, 0)

#define VEMUX_VK_DEVICE_FUNCTIONS(X)          \
  X(vkDestroyDevice, 1)                       \
  X(vkGetDeviceQueue, 1)                      \
  X(vkQueueSubmit, 1)                         \
  X(vkQueueWaitIdle, 1)                       \
  X(vkDeviceWaitIdle, 1)                      \
  X(vkAllocateMemory, 1)                      \
  X(vkFreeMemory, 1)                          \
  X(vkMapMemory, 1)                           \
  X(vkUnmapMemory, 1)                         \
  X(vkFlushMappedMemoryRanges, 1)             \
  X(vkInvalidateMappedMemoryRanges, 1)        \
  X(vkGetDeviceMemoryCommitment, 1)           \
  X(vkBindBufferMemory, 1)                    \
  X(vkBindImageMemory, 1)                     \
  X(vkGetBufferMemoryRequirements, 1)         \
  X(vkGetImageMemoryRequirements, 1)          \
  X(vkGetImageSparseMemoryRequirements, 1)    \
  X(vkQueueBindSparse, 1)                     \
  X(vkCreateFence, 1)                         \
  X(vkDestroyFence, 1)                        \
  X(vkResetFences, 1)                         \
  X(vkGetFenceStatus, 1)                      \
  X(vkWaitForFences, 1)                       \
  X(vkCreateSemaphore, 1)                     \
  X(vkDestroySemaphore, 1)                    \
  X(vkCreateEvent, 1)                         \
  X(vkDestroyEvent, 1)                        \
  X(vkGetEventStatus, 1)                      \
  X(vkSetEvent, 1)                            \
  X(vkResetEvent, 1)                          \
  X(vkCreateQueryPool, 1)                     \
  X(vkDestroyQueryPool, 1)                    \
  X(vkGetQueryPoolResults, 1)                 \
  X(vkCreateBuffer, 1)                        \
  X(vkDestroyBuffer, 1)                       \
  X(vkCreateBufferView, 1)                    \
  X(vkDestroyBufferView, 1)                   \
  X(vkCreateImage, 1)                         \
  X(vkDestroyImage, 1)                        \
  X(vkGetImageSubresourceLayout, 1)           \
  X(vkCreateImageView, 1)                     \
  X(vkDestroyImageView, 1)                    \
  X(vkCreateShaderModule, 1)                  \
  X(vkDestroyShaderModule, 1)                 \
  X(vkCreatePipelineCache, 1)                 \
  X(vkDestroyPipelineCache, 1)                \
  X(vkGetPipelineCacheData, 1)                \
  X(vkMergePipelineCaches, 1)                 \
  X(vkCreateGraphicsPipelines, 1)             \
  X(vkCreateComputePipelines, 1)              \
  X(vkDestroyPipeline, 1)                     \
  X(vkCreatePipelineLayout, 1)                \
  X(vkDestroyPipelineLayout, 1)               \
  X(vkCreateSampler, 1)                       \
  X(vkDestroySampler, 1)                      \
  X(vkCreateDescriptorSetLayout, 1)           \
  X(vkDestroyDescriptorSetLayout, 1)          \
  X(vkCreateDescriptorPool, 1)                \
  X(vkDestroyDescriptorPool, 1)               \
  X(vkResetDescriptorPool, 1)                 \
  X(vkAllocateDescriptorSets, 1)              \
  X(vkFreeDescriptorSets, 1)                  \
  X(vkUpdateDescriptorSets, 1)                \
  X(vkCreateFramebuffer, 1)                   \
  X(vkDestroyFramebuffer, 1)                  \
  X(vkCreateRenderPass, 1)                    \
  X(vkDestroyRenderPass, 1)                   \
  X(vkGetRenderAreaGranularity, 1)            \
  X(vkCreateCommandPool, 1)                   \
  X(vkDestroyCommandPool, 1)                  \
  X(vkResetCommandPool, 1)                    \
  X(vkAllocateCommandBuffers, 1)              \
  X(vkFreeCommandBuffers, 1)                  \
  X(vkBeginCommandBuffer, 1)                  \
  X(vkEndCommandBuffer, 1)                    \
  X(vkResetCommandBuffer, 1)                  \
  X(vkCmdBindPipeline, 1)                     \
  X(vkCmdSetViewport, 1)                      \
  X(vkCmdSetScissor, 1)                       \
  X(vkCmdSetLineWidth, 1)                     \
  X(vkCmdSetDepthBias, 1)                     \
  X(vkCmdSetBlendConstants, 1)                \
  X(vkCmdSetDepthBounds, 1)                   \
  X(vkCmdSetStencilCompareMask, 1)            \
  X(vkCmdSetStencilWriteMask, 1)              \
  X(vkCmdSetStencilReference, 1)              \
  X(vkCmdBindDescriptorSets, 1)               \
  X(vkCmdBindIndexBuffer, 1)                  \
  X(vkCmdBindVertexBuffers, 1)                \
  X(vkCmdDraw, 1)                             \
  X(vkCmdDrawIndexed, 1)                      \
  X(vkCmdDrawIndirect, 1)                     \
  X(vkCmdDrawIndexedIndirect, 1)              \
  X(vkCmdDispatch, 1)                         \
  X(vkCmdDispatchIndirect, 1)                 \
  X(vkCmdCopyBuffer, 1)                       \
  X(vkCmdCopyImage, 1)                        \
  X(vkCmdBlitImage, 1)                        \
  X(vkCmdCopyBufferToImage, 1)                \
  X(vkCmdCopyImageToBuffer, 1)                \
  X(vkCmdUpdateBuffer, 1)                     \
  X(vkCmdFillBuffer, 1)                       \
  X(vkCmdClearColorImage, 1)                  \
  X(vkCmdClearDepthStencilImage, 1)           \
  X(vkCmdClearAttachments, 1)                 \
  X(vkCmdResolveImage, 1)                     \
  X(vkCmdSetEvent, 1)                         \
  X(vkCmdResetEvent, 1)                       \
  X(vkCmdWaitEvents, 1)                       \
  X(vkCmdPipelineBarrier, 1)                  \
  X(vkCmdBeginQuery, 1)                       \
  X(vkCmdEndQuery, 1)                         \
  X(vkCmdResetQueryPool, 1)                   \
  X(vkCmdWriteTimestamp, 1)                   \
  X(vkCmdCopyQueryPoolResults, 1)             \
  X(vkCmdPushConstants, 1)                    \
  X(vkCmdBeginRenderPass, 1)                  \
  X(vkCmdNextSubpass, 1)                      \
  X(vkCmdEndRenderPass, 1)                    \
  X(vkCmdExecuteCommands, 1)                  \
  X(vkCreateSwapchainKHR, 0)                  \
  X(vkDestroySwapchainKHR, 0)                 \
  X(vkGetSwapchainImagesKHR, 0)               \
  X(vkAcquireNextImageKHR, 0)                 \
  X(vkQueuePresentKHR, 0)                     \
  X(vkGetBufferMemoryRequirements2, 1)        \
  X(vkGetImageMemoryRequirements2, 1)         \
  X(vkBindBufferMemory2, 1)                   \
  X(vkBindImageMemory2, 1)                    \
  X(vkGetDeviceBufferMemoryRequirements, 0)   \
  X(vkGetDeviceImageMemoryRequirements, 0)    \
  X(vkAcquireFullScreenExclusiveModeEXT, 0)   \
  X(vkReleaseFullScreenExclusiveModeEXT, 0)   \
  X(vkGetCalibratedTimestampsEXT, 0)          \
  X(vkCmdPushDescriptorSetKHR, 0)             \
  X(vkReleaseSwapchainImagesEXT, 0)           \
  X(vkReleaseSwapchainImagesKHR, 0)

#define VEMUX_VK_DECLARE_FUNCTION(name, required) extern PFN_##name name;
VEMUX_VK_MODULE_FUNCTIONS(VEMUX_VK_DECLARE_FUNCTION)
VEMUX_VK_INSTANCE_FUNCTIONS(VEMUX_VK_DECLARE_FUNCTION)
VEMUX_VK_DEVICE_FUNCTIONS(VEMUX_VK_DECLARE_FUNCTION)
#undef VEMUX_VK_DECLARE_FUNCTION

namespace Vulkan {

// Loads the loader module and its module-level entry points. The error receives the module
// loader's text when neither file name loads.
bool LoadVulkanLibrary(Error* error);
// Fills the instance-level entry points; false when a required one is missing. The entries
// fetched stay set either way.
bool LoadInstanceFunctionTable(VkInstance instance);
// Fills the device-level entry points through vkGetDeviceProcAddr of the instance table; false
// when a required one is missing.
bool LoadDeviceFunctionTable(VkDevice device);
bool IsVulkanModuleLoaded();
// Clears every entry point, then unloads the module.
void UnloadVulkanModule();
void ClearFunctionTables();

} // namespace Vulkan
