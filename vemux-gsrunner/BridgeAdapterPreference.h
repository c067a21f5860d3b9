// The bridge's GPU preference ("high" or "low") over the adapters the Vulkan listing names: the
// device type it reads of each tells a discrete GPU from an integrated one.
#pragma once

#include <vulkan/vulkan_core.h>

#include <optional>
#include <string>
#include <vector>

struct BridgeListedAdapter
{
  std::string name;
  VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
};

// The name of the first adapter of the most preferred type: for high performance discrete, then
// integrated, virtual and CPU; for minimum power integrated, then discrete, virtual and CPU. An
// adapter of any other type comes after those. None when nothing is listed.
std::optional<std::string> AdapterByGpuPreference(const std::vector<BridgeListedAdapter>& adapters,
                                                  bool high_performance);

// The usable adapters of the Vulkan listing, in listing order.
std::vector<BridgeListedAdapter> ListVulkanAdapters();
