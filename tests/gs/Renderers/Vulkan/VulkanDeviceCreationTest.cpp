// Device creation through the loader, each case in a child process with its own driver list.
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"

#include "common/LogRecorder.h"
#include "gs/Renderers/Vulkan/VulkanChildRun.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

namespace {

// Creates and closes a device; returns whether creation succeeded, the log, and whether the
// module was unloaded afterwards.
std::string CreateAndClose(bool debug, const char* adapter)
{
  g_gs_active_options.UseDebugDevice = debug;
  g_gs_active_options.Adapter = adapter;
  LogRecorder log;
  GSDeviceVK device;
  g_active_gs_device = &device;
  const bool created = device.CreateInstanceAndDevice();
  device.CloseDevice();
  g_active_gs_device = nullptr;
  const bool unloaded = !Vulkan::IsVulkanModuleLoaded() && !vkCreateInstance && !vkCreateDevice;
  return std::string(created ? "created" : "failed") + (unloaded ? " unloaded\n" : " still loaded\n") + log.Text();
}

bool HasLine(const std::string& text, const std::string& line)
{
  return text.find(line + "\n") != std::string::npos;
}

} // namespace

TEST(VulkanDeviceCreation, WithoutADriverTheInstanceFailsAndNothingStaysLoaded)
{
  const char* no_driver = "/nonexistent/vemux_icd.json";
  const std::string plain = RunWithVulkanDrivers(no_driver, [] { return CreateAndClose(false, ""); });
  EXPECT_EQ(plain.rfind("failed unloaded\n", 0), 0u) << plain;
  EXPECT_TRUE(HasLine(plain, "Failed to load Vulkan instance functions")) << plain;

  // With debugging asked for, the instance is tried again without it before giving up.
  const std::string debug = RunWithVulkanDrivers(no_driver, [] { return CreateAndClose(true, ""); });
  EXPECT_EQ(debug.rfind("failed unloaded\n", 0), 0u) << debug;
  EXPECT_TRUE(HasLine(debug, "ReportErrorAsync: Error: Failed to create Vulkan instance. Does your GPU and/or "
                              "driver support Vulkan?"))
    << debug;
  EXPECT_EQ(debug.find("Failed to load Vulkan instance functions"), std::string::npos) << debug;
}

TEST(VulkanDeviceCreation, WithoutTheValidationLayerTheDeviceOpensWithoutDebugging)
{
  const std::string text = RunWithVulkanDrivers(kLavapipeIcd, [] {
    setenv("VK_LAYER_PATH", "/nonexistent", 1);
    return CreateAndClose(true, "");
  });
  EXPECT_EQ(text.rfind("created unloaded\n", 0), 0u) << text;
  EXPECT_TRUE(HasLine(text, "VK: validation/debug layers requested but are unavailable. Creating non-debug device."))
    << text;
}

TEST(VulkanDeviceCreation, TheAdapterSettingChoosesTheGPU)
{
  struct Case
  {
    const char* adapter;
    const char* line; // null: no line about the choice
  };
  const Case cases[] = {
    {"", "No GPU requested, using first (llvmpipe"},
    {"(Default)", "Default GPU requested, using first (llvmpipe"},
    {"Some Other GPU", "Requested GPU 'Some Other GPU' not found, using first (llvmpipe"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.adapter);
    const std::string text = RunWithVulkanDrivers(kLavapipeIcd, [&c] { return CreateAndClose(false, c.adapter); });
    EXPECT_EQ(text.rfind("created unloaded\n", 0), 0u) << text;
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
  }

  // The listed name chooses that GPU without a word.
  const std::string text = RunWithVulkanDrivers(kLavapipeIcd, [] {
    const GSDeviceVK::GPUList gpus = GSDeviceVK::EnumerateGPUsWithLoader();
    return gpus.empty() ? std::string("no GPU\n") : CreateAndClose(false, gpus[0].adapter.name.c_str());
  });
  EXPECT_EQ(text.rfind("created unloaded\n", 0), 0u) << text;
  EXPECT_EQ(text.find("GPU requested"), std::string::npos) << text;
  EXPECT_EQ(text.find("not found"), std::string::npos) << text;
}
