#pragma once

#include "vemux/Config/Config.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/LogRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class GSTextureVK;

// A Vulkan device on the processor's driver (lavapipe) with the validation layer, created through
// the device's own creation path without a window. A test fails when the validation layer reported
// an error at any point, its close included.
class VulkanDeviceTest : public ::testing::Test
{
protected:
  void SetUp() override;
  void TearDown() override;

  // Called on the new device before it is created.
  virtual void PrepareDevice(GSDeviceVK& /*device*/) {}

  GSDeviceVK& Device() { return *m_device; }
  // The rows of one level of the texture as the GPU holds them, packed.
  std::vector<uint8_t> Download(GSTextureVK& texture, uint32_t level = 0);
  // The validation errors logged so far, one per line.
  std::string ValidationErrors() const;

  LogRecorder m_log;
  std::unique_ptr<GSDeviceVK> m_device;
  // Cleared by tests that open the device themselves: SetUp only constructs it.
  bool m_create_device = true;

private:
  VemuxConfig::GraphicsOptions m_saved_options;
};
