#pragma once

#include "gs/Renderers/Vulkan/VulkanDeviceFixture.h"
#include "gs/Renderers/Vulkan/XvfbDisplay.h"

#include "vemux/GS/Renderers/Common/GSVSyncMode.h"

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VKSwapChain;

// A Vulkan device on lavapipe opened on a window of an Xvfb server that the test suite starts,
// registered as the host's direct-presentation window. Like its base, it fails on any validation
// error.
class VulkanWindowTest : public VulkanDeviceTest
{
protected:
  static constexpr uint32_t kWidth = 160;
  static constexpr uint32_t kHeight = 120;

  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;
  void PrepareDevice(GSDeviceVK& device) override;

  VKSwapChain& SwapChain();
  // A window of the display as the host describes it.
  WindowInfo DescribeWindow(unsigned long window, uint32_t width, uint32_t height) const;

  // Acquires the next image, clears its four quadrants to the colours (0xRRGGBB: top left, top
  // right, bottom left, bottom right) in the swap chain's render pass and presents it. Returns the
  // acquire result; nothing is drawn or presented unless it is success.
  VkResult PresentQuadrants(const std::array<uint32_t, 4>& colors);
  // The expected window pixels of such a picture.
  static std::vector<uint32_t> QuadrantPixels(const std::array<uint32_t, 4>& colors, uint32_t width,
                                              uint32_t height);

  static std::unique_ptr<XvfbDisplay> s_display;
  static std::string s_display_error;
  GSVSyncMode m_vsync_mode = GSVSyncMode::Off;
  unsigned long m_window = 0;
};
