#include "vemux/GS/Renderers/Common/WindowInfo.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"

#include "common/LogRecorder.h"
#include "gs/Renderers/Vulkan/VulkanChildRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line per listed GPU: name, maximum texture size and upscale limit, tab-separated; then
// whether the loader module and any of its entry points are still held.
std::string DescribeListing()
{
  std::ostringstream out;
  for (const GSDeviceVK::GPUListEntry& gpu : GSDeviceVK::EnumerateGPUsWithLoader())
    out << gpu.adapter.name << '\t' << gpu.adapter.max_texture_size << '\t' << gpu.adapter.max_upscale_multiplier
        << '\n';
  const bool entry_points = vkGetInstanceProcAddr || vkCreateInstance || vkEnumeratePhysicalDevices;
  out << "module loaded: " << Vulkan::IsVulkanModuleLoaded() << entry_points << '\n';
  return out.str();
}

VkPhysicalDevice FakeDevice(uintptr_t n)
{
  return reinterpret_cast<VkPhysicalDevice>(n);
}

} // namespace

TEST(VulkanGPUList, LavapipeIsListedWithItsTextureLimits)
{
  ASSERT_TRUE(std::filesystem::exists(kLavapipeIcd)) << "install mesa-vulkan-drivers (scripts/setup-deps.sh)";
  std::istringstream listing(RunWithVulkanDrivers(kLavapipeIcd, DescribeListing));

  int llvmpipe_entries = 0;
  std::string line;
  while (std::getline(listing, line) && line.rfind("module loaded: ", 0) != 0)
  {
    SCOPED_TRACE(line);
    std::istringstream fields(line);
    std::string name;
    uint32_t max_texture_size = 0, max_upscale = 0;
    std::getline(fields, name, '\t');
    fields >> max_texture_size >> max_upscale;
    if (name.rfind("llvmpipe", 0) != 0)
      continue;
    llvmpipe_entries++;
    EXPECT_GE(max_texture_size, 4096u); // the least every Vulkan device offers
    EXPECT_EQ(max_upscale, max_texture_size < 1280 ? 1u : max_texture_size / 1280);
  }
  EXPECT_EQ(llvmpipe_entries, 1);
  // The listing unloads the module it loaded and forgets its entry points.
  EXPECT_EQ(line, "module loaded: 00");
}

TEST(VulkanGPUList, NoDriverGivesAnEmptyList)
{
  EXPECT_EQ(RunWithVulkanDrivers("/nonexistent/vemux_icd.json", DescribeListing), "module loaded: 00\n");
}

TEST(VulkanGPUList, UnusableGPUsAreDroppedAndDuplicateNamesNumbered)
{
  struct Case
  {
    GSDeviceVK::GPUFacts facts;
    const char* listed_as; // null: dropped with the warning
    uint32_t max_texture_size, max_upscale;
    const char* warning;
  };
  const uint32_t v1_1 = VK_MAKE_API_VERSION(0, 1, 1, 0);
  const Case cases[] = {
    {{"N", v1_1, VK_SUCCESS, true, 8192, 16384}, "N", 8192, 6, nullptr},
    {{"N", VK_MAKE_API_VERSION(0, 1, 3, 230), VK_SUCCESS, true, 16384, 16384}, "N (2)", 16384, 12, nullptr},
    {{"N", v1_1, VK_SUCCESS, true, 4096, 1000}, "N (3)", 1000, 1, nullptr},
    // The suffix is formed from the name as reported.
    {{"N (2)", v1_1, VK_SUCCESS, true, 2560, 2560}, "N (2) (2)", 2560, 2, nullptr},
    // Only the patch number may be set for a Vulkan 1.0 GPU; a major version of 2 passes.
    {{"Old", VK_MAKE_API_VERSION(0, 1, 0, 250), VK_SUCCESS, true, 4096, 4096}, nullptr, 0, 0,
     "VK: Ignoring GPU 'Old' because it only claims support for Vulkan 1.0.250"},
    {{"Next", VK_MAKE_API_VERSION(0, 2, 0, 0), VK_SUCCESS, true, 1279, 4096}, "Next", 1279, 1, nullptr},
    {{"Broken", v1_1, VK_ERROR_INITIALIZATION_FAILED, false, 4096, 4096}, nullptr, 0, 0,
     "VK: Ignoring GPU 'Broken' because vkEnumerateInstanceExtensionProperties() failed: "
     "VK_ERROR_INITIALIZATION_FAILED"},
    {{"NoPush", v1_1, VK_SUCCESS, false, 4096, 4096}, nullptr, 0, 0,
     "VK: Ignoring GPU 'NoPush' because is is missing required extension VK_KHR_push_descriptor"},
  };

  LogRecorder log;
  GSDeviceVK::GPUList list;
  std::vector<VkPhysicalDevice> kept;
  uintptr_t handle = 1;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.facts.name);
    const size_t before = list.size();
    GSDeviceVK::AppendUsableGPU(&list, FakeDevice(handle), c.facts);
    if (!c.listed_as)
    {
      EXPECT_EQ(list.size(), before);
      EXPECT_NE(log.Text().find(std::string(c.warning) + "\n"), std::string::npos) << log.Text();
    }
    else
    {
      ASSERT_EQ(list.size(), before + 1);
      const GSDeviceVK::GPUListEntry& entry = list.back();
      EXPECT_EQ(entry.physical_device, FakeDevice(handle));
      EXPECT_EQ(entry.adapter.name, c.listed_as);
      EXPECT_EQ(entry.adapter.max_texture_size, c.max_texture_size);
      EXPECT_EQ(entry.adapter.max_upscale_multiplier, c.max_upscale);
      EXPECT_TRUE(entry.adapter.fullscreen_modes.empty());
    }
    handle++;
  }
}

TEST(VulkanInstanceExtensions, ChoiceFollowsTheWindowAndTheOfferedExtensions)
{
  using Type = WindowInfo::Type;
  struct Case
  {
    const char* label;
    std::vector<const char*> offered;
    Type window;
    bool debug_utils;
    bool maintenance_khr_before;
    bool ok;
    std::vector<std::string> enabled;
    bool maintenance, maintenance_khr;
    const char* log_line;
  };
  const Case cases[] = {
    {"surfaceless enables no surface extension and keeps the KHR flag",
     {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_surface_maintenance1", "VK_KHR_get_surface_capabilities2"},
     Type::Surfaceless, false, true, true, {}, false, true, nullptr},
    {"a window takes the surface capabilities query too",
     {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_get_surface_capabilities2"}, Type::NativeWindow, false, false,
     true, {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_get_surface_capabilities2"}, true, true, nullptr},
    {"a window prefers the KHR maintenance extension",
     {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_EXT_surface_maintenance1", "VK_KHR_surface_maintenance1"},
     Type::NativeWindow, false, false, true, {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_surface_maintenance1"},
     true, true, nullptr},
    {"a window takes the EXT maintenance extension",
     {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_EXT_surface_maintenance1"}, Type::NativeWindow, false, true, true,
     {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_EXT_surface_maintenance1"}, true, false, nullptr},
    {"a window without maintenance extensions still sets the KHR flag",
     {"VK_KHR_surface", "VK_KHR_xlib_surface"}, Type::NativeWindow, false, false, true,
     {"VK_KHR_surface", "VK_KHR_xlib_surface"}, true, true, nullptr},
    {"a window needs the X11 surface", {"VK_KHR_surface"}, Type::NativeWindow, false, false, false, {"VK_KHR_surface"},
     false, false, "VK: Missing required extension VK_KHR_xlib_surface."},
    {"debug utils when offered", {"VK_EXT_debug_utils"}, Type::Surfaceless, true, false, true, {"VK_EXT_debug_utils"},
     false, false, nullptr},
    {"debug utils missing is only a warning", {}, Type::Surfaceless, true, false, true, {}, false, false,
     "VK: Debug report requested, but extension is not available."},
  };

  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.label);
    std::vector<VkExtensionProperties> offered;
    for (const char* name : c.offered)
    {
      VkExtensionProperties p = {};
      std::strncpy(p.extensionName, name, sizeof(p.extensionName) - 1);
      offered.push_back(p);
    }
    WindowInfo wi;
    wi.type = c.window;
    VKOptionalExtensions oe;
    oe.swapchain_maintenance1 = !c.maintenance;
    oe.swapchain_maintenance1_khr = c.maintenance_khr_before;
    std::vector<const char*> enabled;

    LogRecorder log;
    EXPECT_EQ(GSDeviceVK::ChooseInstanceExtensions(offered, &enabled, wi, &oe, c.debug_utils), c.ok);
    EXPECT_EQ(std::vector<std::string>(enabled.begin(), enabled.end()), c.enabled);
    if (c.ok)
    {
      EXPECT_EQ(oe.swapchain_maintenance1, c.maintenance);
      EXPECT_EQ(oe.swapchain_maintenance1_khr, c.maintenance_khr);
    }
    if (c.log_line)
    {
      EXPECT_NE(log.Text().find(std::string(c.log_line) + "\n"), std::string::npos) << log.Text();
    }
  }
}

TEST(VulkanResults, NamesOfTheKnownResultsOnly)
{
  EXPECT_STREQ(Vulkan::VkResultToString(VK_SUCCESS), "VK_SUCCESS");
  EXPECT_STREQ(Vulkan::VkResultToString(static_cast<VkResult>(1000001003)), "VK_SUBOPTIMAL_KHR");
  EXPECT_STREQ(Vulkan::VkResultToString(VK_ERROR_INVALID_SHADER_NV), "VK_ERROR_INVALID_SHADER_NV");
  // Newer standard codes have no name here.
  EXPECT_STREQ(Vulkan::VkResultToString(static_cast<VkResult>(-13)), "UNKNOWN_VK_RESULT");
}

TEST(VulkanGPUList, TheAdapterSettingPicksAnEntryByItsListedName)
{
  GSDeviceVK::GPUList list;
  for (int i = 0; i < 3; i++)
    GSDeviceVK::AppendUsableGPU(&list, FakeDevice(i + 1), {"N", VK_MAKE_API_VERSION(0, 1, 3, 0), VK_SUCCESS, true, 4096, 4096});
  struct Case
  {
    const char* adapter;
    size_t chosen;
    const char* line;
  };
  const Case cases[] = {
    {"", 0, "No GPU requested, using first (N)"},
    {"(Default)", 0, "Default GPU requested, using first (N)"},
    {"N (2)", 1, nullptr},
    {"N (3)", 2, nullptr},
    {"n (2)", 0, "Requested GPU 'n (2)' not found, using first (N)"}, // names compare exactly
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.adapter);
    LogRecorder log;
    EXPECT_EQ(GSDeviceVK::ChooseGPU(list, c.adapter), c.chosen);
    if (c.line)
      EXPECT_EQ(log.Text(), std::string(c.line) + "\n");
    else
      EXPECT_EQ(log.Text(), "");
  }
}
