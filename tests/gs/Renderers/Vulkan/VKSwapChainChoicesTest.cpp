// The swap chain's choices from what a surface offers: present mode, format, image count, extent.
#include "vemux/GS/Renderers/Common/GSVSyncMode.h"
#include "vemux/GS/Renderers/Vulkan/VKSwapChain.h"

#include "common/LogRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(VKSwapChainChoices, ThePresentModeFallsBackToWhatTheSurfaceOffers)
{
  using Modes = std::vector<VkPresentModeKHR>;
  const Modes all = {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR};
  const Modes no_immediate = {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR};
  const Modes fifo_only = {VK_PRESENT_MODE_FIFO_KHR};
  struct Case
  {
    Modes offered;
    GSVSyncMode vsync;
    VkPresentModeKHR mode;
    GSVSyncMode vsync_after;
    const char* log; // the whole log
  };
  const Case cases[] = {
    {all, GSVSyncMode::FIFO, VK_PRESENT_MODE_FIFO_KHR, GSVSyncMode::FIFO, ""},
    {fifo_only, GSVSyncMode::FIFO, VK_PRESENT_MODE_FIFO_KHR, GSVSyncMode::FIFO, ""},
    {all, GSVSyncMode::Mailbox, VK_PRESENT_MODE_MAILBOX_KHR, GSVSyncMode::Mailbox, ""},
    {fifo_only, GSVSyncMode::Mailbox, VK_PRESENT_MODE_FIFO_KHR, GSVSyncMode::FIFO,
     "Mailbox not supported for vsync-mailbox, using FIFO.\n"},
    {all, GSVSyncMode::Off, VK_PRESENT_MODE_IMMEDIATE_KHR, GSVSyncMode::Off, ""},
    {no_immediate, GSVSyncMode::Off, VK_PRESENT_MODE_MAILBOX_KHR, GSVSyncMode::Mailbox,
     "Immediate not supported for vsync-disabled, using mailbox.\n"},
    {fifo_only, GSVSyncMode::Off, VK_PRESENT_MODE_FIFO_KHR, GSVSyncMode::FIFO,
     "Mailbox not supported for vsync-disabled, using FIFO.\n"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(static_cast<int>(c.vsync));
    SCOPED_TRACE(c.offered.size());
    LogRecorder log;
    GSVSyncMode vsync = c.vsync;
    EXPECT_EQ(VKSwapChain::ChoosePresentMode(c.offered, &vsync), c.mode);
    EXPECT_EQ(vsync, c.vsync_after);
    EXPECT_EQ(log.Text(), c.log);
  }
}

TEST(VKSwapChainChoices, SRGBFormatsAreTakenAsTheirUNORMPartnersInNonLinearSRGB)
{
  struct Case
  {
    VkFormat offered;
    VkFormat chosen;
  };
  const Case cases[] = {
    {VK_FORMAT_R8_SRGB, VK_FORMAT_R8_UNORM},
    {VK_FORMAT_R8G8_SRGB, VK_FORMAT_R8G8_UNORM},
    {VK_FORMAT_R8G8B8_SRGB, VK_FORMAT_R8G8B8_UNORM},
    {VK_FORMAT_B8G8R8_SRGB, VK_FORMAT_B8G8R8_UNORM},
    {VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_R8G8B8A8_UNORM},
    {VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_B8G8R8A8_UNORM},
    {VK_FORMAT_UNDEFINED, VK_FORMAT_R8G8B8A8_UNORM}, // left to the swap chain
    {VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_FORMAT_A2B10G10R10_UNORM_PACK32},
    {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(static_cast<int>(c.offered));
    // Only the first format counts, whatever colour space the driver lists with it.
    const VkSurfaceFormatKHR chosen = VKSwapChain::ChooseSurfaceFormat(
      {{c.offered, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT}, {VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}});
    EXPECT_EQ(chosen.format, c.chosen);
    EXPECT_EQ(chosen.colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
  }
}

TEST(VKSwapChainChoices, ImageCountIsTwoOrThreeWithinTheSurfaceLimits)
{
  struct Case
  {
    uint32_t min, max; // max 0: no maximum
    VkPresentModeKHR mode;
    uint32_t count;
  };
  const Case cases[] = {
    {1, 0, VK_PRESENT_MODE_FIFO_KHR, 2},      {1, 0, VK_PRESENT_MODE_IMMEDIATE_KHR, 2},
    {1, 0, VK_PRESENT_MODE_MAILBOX_KHR, 3},   {3, 0, VK_PRESENT_MODE_FIFO_KHR, 3},
    {2, 2, VK_PRESENT_MODE_MAILBOX_KHR, 2},   {4, 8, VK_PRESENT_MODE_MAILBOX_KHR, 4},
    {1, 1, VK_PRESENT_MODE_FIFO_KHR, 1},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " " << VKSwapChain::PresentModeToString(c.mode));
    VkSurfaceCapabilitiesKHR caps = {};
    caps.minImageCount = c.min;
    caps.maxImageCount = c.max;
    EXPECT_EQ(VKSwapChain::ChooseImageCount(caps, c.mode), c.count);
  }
}

TEST(VKSwapChainChoices, TheExtentIsTheSurfacesOrTheWindowsWithinTheLimits)
{
  struct Case
  {
    VkExtent2D current;
    uint32_t window_width, window_height;
    VkExtent2D chosen;
  };
  const Case cases[] = {
    {{640, 480}, 100, 100, {640, 480}},            // the surface decides
    {{0xFFFFFFFF, 0xFFFFFFFF}, 800, 600, {800, 600}}, // the swap chain decides
    {{0xFFFFFFFF, 0xFFFFFFFF}, 8, 5000, {16, 4096}},  // clamped to the limits
    {{0xFFFFFFFF, 0}, 0, 0, {16, 16}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.window_width << "x" << c.window_height);
    VkSurfaceCapabilitiesKHR caps = {};
    caps.currentExtent = c.current;
    caps.minImageExtent = {16, 16};
    caps.maxImageExtent = {4096, 4096};
    WindowInfo wi;
    wi.surface_width = c.window_width;
    wi.surface_height = c.window_height;
    const VkExtent2D chosen = VKSwapChain::ChooseExtent(caps, wi);
    EXPECT_EQ(chosen.width, c.chosen.width);
    EXPECT_EQ(chosen.height, c.chosen.height);
  }
}

TEST(VKSwapChainChoices, PresentModesHaveTheirNames)
{
  EXPECT_STREQ(VKSwapChain::PresentModeToString(VK_PRESENT_MODE_IMMEDIATE_KHR), "VK_PRESENT_MODE_IMMEDIATE_KHR");
  EXPECT_STREQ(VKSwapChain::PresentModeToString(VK_PRESENT_MODE_FIFO_RELAXED_KHR), "VK_PRESENT_MODE_FIFO_RELAXED_KHR");
  EXPECT_STREQ(VKSwapChain::PresentModeToString(VK_PRESENT_MODE_SHARED_CONTINUOUS_REFRESH_KHR),
               "VK_PRESENT_MODE_SHARED_CONTINUOUS_REFRESH_KHR");
  EXPECT_STREQ(VKSwapChain::PresentModeToString(static_cast<VkPresentModeKHR>(77)), "UNKNOWN_VK_PRESENT_MODE");
}
