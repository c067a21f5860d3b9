#pragma once

#include "gs/Renderers/Vulkan/VulkanDeviceFixture.h"
#include "gs/Renderers/Vulkan/VulkanUtilityFixture.h"
#include "gs/Renderers/Vulkan/XvfbDisplay.h"

#include "vemux/GS/Renderers/Common/GSVSyncMode.h"

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VKSwapChain;

// The test process's Xvfb server, started on first use and stopped when the process ends; null,
// with the reason, when it cannot be started.
XvfbDisplay* SharedXvfbDisplay(std::string* error);

// A window of that server, registered as the host's direct-presentation window while it lives.
class RegisteredWindow
{
public:
  static constexpr uint32_t kWidth = 160;
  static constexpr uint32_t kHeight = 120;

  // False (with the test failed) when there is no server.
  bool Open(uint32_t width = kWidth, uint32_t height = kHeight);
  ~RegisteredWindow();

  XvfbDisplay& Display() const { return *m_display; }
  unsigned long Id() const { return m_window; }
  std::vector<uint32_t> Pixels(uint32_t width = kWidth, uint32_t height = kHeight) const
  {
    return m_display->ReadPixels(m_window, width, height);
  }
  // A window description of another window of the server.
  WindowInfo Describe(unsigned long window, uint32_t width, uint32_t height) const;

private:
  XvfbDisplay* m_display = nullptr;
  unsigned long m_window = 0;
};

// Red, green, blue and white quadrants.
constexpr std::array<uint32_t, 4> kQuadrants = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// The expected window pixels of a picture of four quadrants (0xRRGGBB: top left, top right,
// bottom left, bottom right).
std::vector<uint32_t> QuadrantPixels(const std::array<uint32_t, 4>& colors, uint32_t width, uint32_t height);

// A Vulkan device on lavapipe opened on a registered window. Like its base, it fails on any
// validation error.
class VulkanWindowTest : public VulkanDeviceTest
{
protected:
  static constexpr uint32_t kWidth = RegisteredWindow::kWidth;
  static constexpr uint32_t kHeight = RegisteredWindow::kHeight;

  void TearDown() override;
  void PrepareDevice(GSDeviceVK& device) override;

  VKSwapChain& SwapChain();
  // Acquires the next image, clears its four quadrants to the colours in the swap chain's render
  // pass and presents it. Returns the acquire result; nothing is drawn or presented unless it is
  // success.
  VkResult PresentQuadrants(const std::array<uint32_t, 4>& colors);

  GSVSyncMode m_vsync_mode = GSVSyncMode::Off;
  std::unique_ptr<RegisteredWindow> m_window;
};

// The same with the fixed objects, the display pipelines and the overlay pipeline, as device open
// makes them, so that fields are presented the way the renderer presents them.
class VulkanPresentTest : public VulkanUtilityTest
{
protected:
  static constexpr uint32_t kWidth = RegisteredWindow::kWidth;
  static constexpr uint32_t kHeight = RegisteredWindow::kHeight;

  VulkanPresentTest() { m_build_pipelines = false; }
  void SetUp() override;
  void TearDown() override;
  void PrepareDevice(GSDeviceVK& device) override;

  std::unique_ptr<RegisteredWindow> m_window;
};
