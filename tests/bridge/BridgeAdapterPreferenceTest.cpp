// The bridge's "high" and "low" GPU preference over the device types the Vulkan listing reads.
#include "vemux-gsrunner/BridgeAdapterPreference.h"

#include "gs/Renderers/Vulkan/VulkanChildRun.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr VkPhysicalDeviceType kDiscrete = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
constexpr VkPhysicalDeviceType kIntegrated = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
constexpr VkPhysicalDeviceType kVirtual = VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU;
constexpr VkPhysicalDeviceType kCpu = VK_PHYSICAL_DEVICE_TYPE_CPU;
constexpr VkPhysicalDeviceType kOther = VK_PHYSICAL_DEVICE_TYPE_OTHER;

struct PreferenceCase
{
  const char* name;
  std::vector<VkPhysicalDeviceType> listing; // adapter i is named "GPU i"
  std::optional<std::string> high, low;
};

} // namespace

TEST(BridgeAdapterPreference, EachPreferencePicksTheFirstAdapterOfItsBestType)
{
  const PreferenceCase cases[] = {
    {"nothing listed", {}, std::nullopt, std::nullopt},
    {"one CPU device", {kCpu}, "GPU 0", "GPU 0"},
    {"integrated before discrete", {kIntegrated, kDiscrete}, "GPU 1", "GPU 0"},
    {"discrete before integrated", {kDiscrete, kIntegrated}, "GPU 0", "GPU 1"},
    {"two discrete, the first wins", {kCpu, kDiscrete, kDiscrete}, "GPU 1", "GPU 1"},
    {"virtual above CPU", {kCpu, kVirtual}, "GPU 1", "GPU 1"},
    {"an unranked type comes last", {kOther, kCpu}, "GPU 1", "GPU 1"},
    {"only unranked devices", {kOther, kOther}, "GPU 0", "GPU 0"},
    {"every type", {kOther, kCpu, kVirtual, kIntegrated, kDiscrete}, "GPU 4", "GPU 3"},
  };
  for (const PreferenceCase& c : cases)
  {
    std::vector<BridgeListedAdapter> listing;
    for (size_t i = 0; i < c.listing.size(); i++)
      listing.push_back({"GPU " + std::to_string(i), c.listing[i]});
    EXPECT_EQ(AdapterByGpuPreference(listing, true), c.high) << c.name;
    EXPECT_EQ(AdapterByGpuPreference(listing, false), c.low) << c.name;
  }
}

// With the processor's driver as the only one, it is listed as a CPU device and taken for both.
TEST(BridgeAdapterPreference, TheProcessorsDriverAloneIsTakenForBothPreferences)
{
  const std::string text = RunWithVulkanDrivers(kLavapipeIcd, [] {
    const std::vector<BridgeListedAdapter> listed = ListVulkanAdapters();
    std::string seen;
    for (const BridgeListedAdapter& adapter : listed)
      seen += adapter.name + (adapter.type == kCpu ? " (CPU)\n" : "\n");
    return seen + "high: " + AdapterByGpuPreference(listed, true).value_or("none") + "\nlow: " +
           AdapterByGpuPreference(listed, false).value_or("none");
  });
  const std::string name = text.substr(0, text.find(" (CPU)\n"));
  EXPECT_EQ(name.rfind("llvmpipe", 0), 0u) << text;
  EXPECT_EQ(text, name + " (CPU)\nhigh: " + name + "\nlow: " + name);
}
