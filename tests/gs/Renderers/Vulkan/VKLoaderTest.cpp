#include "vemux/GS/Renderers/Vulkan/VKLoader.h"

#include "common/Error.h"
#include "common/LogRecorder.h"
#include "gs/Renderers/Vulkan/VulkanChildRun.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kFakeLoaderDir = VEMUX_BINARY_DIR "/tests/gs/Renderers/Vulkan/";

// How many entries of each table hold a function, in the order module, instance, device.
std::string CountLoadedEntries()
{
  int counts[3] = {};
#define COUNT_ENTRY(name, required) counts[table] += (name != nullptr);
  int table = 0;
  VEMUX_VK_MODULE_FUNCTIONS(COUNT_ENTRY)
  table = 1;
  VEMUX_VK_INSTANCE_FUNCTIONS(COUNT_ENTRY)
  table = 2;
  VEMUX_VK_DEVICE_FUNCTIONS(COUNT_ENTRY)
#undef COUNT_ENTRY
  return std::to_string(counts[0]) + " " + std::to_string(counts[1]) + " " + std::to_string(counts[2]);
}

// Loads the fake loader module under the loader's name, so that loading "libvulkan.so.1" finds
// it, hides `hidden`, runs `body` with standard error going to a file, and returns what the
// body returned followed by what it wrote to standard error.
template <typename Body>
std::string WithFakeLoader(const char* library, const std::vector<const char*>& hidden, Body&& body)
{
  return RunInChild([&] {
    void* fake = dlopen((std::string(kFakeLoaderDir) + library).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!fake)
      return std::string("fake loader not found: ") + dlerror();
    // The loader's name must now find the stand-in, not the real loader.
    void* by_name = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (by_name != fake)
      return std::string("the loader's name does not find the stand-in");
    dlclose(by_name);
    const auto hide = reinterpret_cast<void (*)(const char*)>(dlsym(fake, "vemux_fake_vulkan_hide"));
    for (const char* name : hidden)
      hide(name);

    char path[] = "/tmp/vemux-stderr-XXXXXX";
    const int fd = mkstemp(path);
    fflush(stderr);
    const int saved = dup(2);
    dup2(fd, 2);
    std::string text = body();
    fflush(stderr);
    dup2(saved, 2);
    std::ifstream in(path);
    std::stringstream err;
    err << in.rdbuf();
    unlink(path);
    return text + "--\n" + err.str();
  });
}

} // namespace

TEST(VulkanLoader, EveryTableFillsThroughTheLoaderAndUnloadClearsThemAll)
{
  const std::string text = WithFakeLoader("libvemux_fake_vulkan.so", {}, [] {
    std::string out;
    Error error;
    out += Vulkan::LoadVulkanLibrary(&error) ? "loaded " : "failed ";
    out += CountLoadedEntries() + "\n";
    out += Vulkan::LoadInstanceFunctionTable(reinterpret_cast<VkInstance>(1)) ? "instance " : "no instance ";
    out += Vulkan::LoadDeviceFunctionTable(reinterpret_cast<VkDevice>(1)) ? "device " : "no device ";
    out += CountLoadedEntries() + "\n";
    Vulkan::UnloadVulkanModule();
    out += std::string(Vulkan::IsVulkanModuleLoaded() ? "held " : "unloaded ") + CountLoadedEntries() + "\n";
    return out;
  });
  EXPECT_EQ(text, "loaded 6 0 0\n"
                  "instance device 6 42 137\n"
                  "unloaded 0 0 0\n"
                  "--\n");
}

TEST(VulkanLoader, AModuleWithoutAModuleLevelEntryIsRejectedAndUnloaded)
{
  const std::string text = WithFakeLoader("libvemux_fake_vulkan_no_version.so", {}, [] {
    LogRecorder log;
    Error error;
    std::string out = Vulkan::LoadVulkanLibrary(&error) ? "loaded " : "failed ";
    out += std::string(Vulkan::IsVulkanModuleLoaded() ? "held " : "unloaded ") + CountLoadedEntries() + "\n";
    return out + log.Text();
  });
  EXPECT_EQ(text, "failed unloaded 0 0 0\n"
                  "Vulkan: Failed to load required module function vkEnumerateInstanceVersion\n"
                  "--\n");
}

TEST(VulkanLoader, MissingRequiredEntriesAreAllReportedOptionalOnesStayNull)
{
  // Without a swap chain the device table still loads; without vkCmdResetEvent it fails, and
  // the other missing required entry is reported in the same pass.
  const std::vector<const char*> hidden = {"vkCreateSwapchainKHR", "vkQueuePresentKHR",   "vkCmdResetEvent",
                                           "vkCmdPushDescriptorSetKHR", "vkBindImageMemory2", "vkCreateXlibSurfaceKHR",
                                           "vkGetPhysicalDeviceFeatures2"};
  const std::string text = WithFakeLoader("libvemux_fake_vulkan.so", hidden, [] {
    Error error;
    Vulkan::LoadVulkanLibrary(&error);
    std::string out = Vulkan::LoadInstanceFunctionTable(reinterpret_cast<VkInstance>(1)) ? "instance " : "no instance ";
    out += Vulkan::LoadDeviceFunctionTable(reinterpret_cast<VkDevice>(1)) ? "device " : "no device ";
    // The entries fetched stay set; the missing ones are null.
    out += CountLoadedEntries();
    out += vkCreateSwapchainKHR == nullptr && vkCmdResetEvent == nullptr && vkCmdDraw != nullptr ? " ok\n" : " bad\n";
    Vulkan::UnloadVulkanModule();
    return out;
  });
  EXPECT_EQ(text, "no instance no device 6 40 132 ok\n"
                  "--\n"
                  "Vulkan: Failed to load required instance function vkGetPhysicalDeviceFeatures2\n"
                  "Vulkan: Failed to load required device function vkCmdResetEvent\n"
                  "Vulkan: Failed to load required device function vkBindImageMemory2\n");
}
