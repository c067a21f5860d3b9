#include "vemux/GS/GSInfo.h"

#include "common/LogRecorder.h"
#include "gs/Renderers/Vulkan/VulkanChildRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

constexpr const char* kNoDeviceWarning =
  "The Vulkan graphics API was automatically selected, but no compatible devices were found.\n"
  "       You should update all graphics drivers in your system, including any integrated GPUs\n"
  "       to use the Vulkan renderer.\n";

// Asks for the preferred renderer twice; returns both answers, then the log of the two calls.
std::string AskTwice()
{
  LogRecorder log;
  const int first = GSInfo::PreferredHardwareRenderer();
  const int second = GSInfo::PreferredHardwareRenderer();
  return std::to_string(first) + " " + std::to_string(second) + "\n" + log.Text();
}

size_t Count(const std::string& text, const std::string& part)
{
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    count++;
  return count;
}

} // namespace

TEST(PreferredHardwareRenderer, VulkanWhenAVulkanGPUIsListed)
{
  ASSERT_TRUE(std::filesystem::exists(kLavapipeIcd)) << "install mesa-vulkan-drivers (scripts/setup-deps.sh)";
  const std::string result = RunWithVulkanDrivers(kLavapipeIcd, AskTwice);
  EXPECT_EQ(result.substr(0, result.find('\n')), "14 14");
  EXPECT_EQ(Count(result, kNoDeviceWarning), 0u) << result;
}

TEST(PreferredHardwareRenderer, VulkanWithOneWarningWhenNoGPUIsListed)
{
  // The second answer comes from the cache: the listing, and with it the warning, happens once.
  const std::string result = RunWithVulkanDrivers("/nonexistent/vemux_icd.json", AskTwice);
  EXPECT_EQ(result.substr(0, result.find('\n')), "14 14");
  EXPECT_EQ(Count(result, kNoDeviceWarning), 1u) << result;
}
