#pragma once

#include <vulkan/vulkan_core.h>

namespace Vulkan {

// The standard name of a result, or "UNKNOWN_VK_RESULT" for values the back end does not name.
const char* VkResultToString(VkResult result);

// Logs a failed call as one error line "(function) message (number: name)". The messages end
// in "failed: ".
void LogVulkanResult(const char* function, VkResult result, const char* format, ...)
  __attribute__((format(printf, 3, 4)));

} // namespace Vulkan
