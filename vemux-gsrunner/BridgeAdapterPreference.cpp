#include "vemux-gsrunner/BridgeAdapterPreference.h"

#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include <array>
#include <utility>

namespace {

// Lower is preferred; a type outside the ranking comes last.
size_t Rank(VkPhysicalDeviceType type, bool high_performance)
{
  static constexpr std::array<VkPhysicalDeviceType, 4> kHigh = {
    VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU,
    VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, VK_PHYSICAL_DEVICE_TYPE_CPU};
  static constexpr std::array<VkPhysicalDeviceType, 4> kLow = {
    VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU,
    VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, VK_PHYSICAL_DEVICE_TYPE_CPU};
  const auto& order = high_performance ? kHigh : kLow;
  for (size_t i = 0; i < order.size(); i++)
  {
    if (order[i] == type)
      return i;
  }
  return order.size();
}

} // namespace

std::optional<std::string> AdapterByGpuPreference(const std::vector<BridgeListedAdapter>& adapters,
                                                  bool high_performance)
{
  const BridgeListedAdapter* best = nullptr;
  for (const BridgeListedAdapter& adapter : adapters)
  {
    if (!best || Rank(adapter.type, high_performance) < Rank(best->type, high_performance))
      best = &adapter;
  }
  if (!best)
    return std::nullopt;
  return best->name;
}

std::vector<BridgeListedAdapter> ListVulkanAdapters()
{
  std::vector<BridgeListedAdapter> adapters;
  for (GSDeviceVK::GPUListEntry& gpu : GSDeviceVK::EnumerateGPUsWithLoader())
    adapters.push_back({std::move(gpu.adapter.name), gpu.device_type});
  return adapters;
}
