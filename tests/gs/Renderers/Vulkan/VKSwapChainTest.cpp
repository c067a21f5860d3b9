// The swap chain on an Xvfb window, presenting through lavapipe.
#include "gs/Renderers/Vulkan/VulkanWindowFixture.h"

#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKSwapChain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

size_t CountOf(const std::string& text, const std::string& line)
{
  size_t count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
    count++;
  return count;
}

} // namespace

TEST_F(VulkanWindowTest, OpensOnTheWindowAndClearsItToBlack)
{
  ASSERT_NE(Device().GetSwapChain(), nullptr);
  const VKSwapChain& swap_chain = SwapChain();
  EXPECT_EQ(swap_chain.GetWindowInfo().surface_width, kWidth);
  EXPECT_EQ(swap_chain.GetWindowInfo().surface_height, kHeight);
  EXPECT_EQ(Device().GetWindowInfo().surface_width, kWidth);
  EXPECT_EQ(Device().GetWindowInfo().surface_height, kHeight);
  // The driver offers B8G8R8A8_SRGB first; the images are its UNORM partner.
  EXPECT_EQ(swap_chain.GetTextureFormat(), VK_FORMAT_B8G8R8A8_UNORM);
  // Two wanted for immediate presents, three the least the surface takes.
  EXPECT_EQ(swap_chain.GetPresentMode(), VK_PRESENT_MODE_IMMEDIATE_KHR);
  EXPECT_EQ(swap_chain.GetImageCount(), 3u);
  // The window was white until the blank frame came.
  EXPECT_EQ(m_window->Pixels(kWidth, kHeight), std::vector<uint32_t>(kWidth * kHeight, 0));
}

TEST_F(VulkanWindowTest, PresentedPicturesReachTheWindow)
{
  const std::array<uint32_t, 4> solid = {0x3366CC, 0x3366CC, 0x3366CC, 0x3366CC};
  for (const std::array<uint32_t, 4>& picture : {solid, kQuadrants})
  {
    ASSERT_EQ(PresentQuadrants(picture), VK_SUCCESS);
    EXPECT_TRUE(g_vk_present_succeeded);
    EXPECT_EQ(m_window->Pixels(kWidth, kHeight), QuadrantPixels(picture, kWidth, kHeight));
  }
}

TEST_F(VulkanWindowTest, AResizedWindowIsNoticedAndTheSwapChainTakesItsNewSize)
{
  ASSERT_EQ(PresentQuadrants(kQuadrants), VK_SUCCESS);
  m_window->Display().ResizeWindow(m_window->Id(), 200, 100);

  // The acquire or the present reports the swap chain out of step with the window.
  bool noticed = false;
  for (int frame = 0; frame < 4 && !noticed; frame++)
  {
    const VkResult res = PresentQuadrants(kQuadrants);
    noticed = res == VK_SUBOPTIMAL_KHR || res == VK_ERROR_OUT_OF_DATE_KHR || Device().IsSwapChainResizePending();
    if (res != VK_SUCCESS)
    {
      ASSERT_TRUE(noticed) << res;
    }
  }
  ASSERT_TRUE(noticed);

  // Width and height 0 take the surface's size; the scale is kept.
  Device().WaitForDeviceIdle();
  ASSERT_TRUE(SwapChain().ResizeSwapChain(0, 0, 2.0f));
  EXPECT_EQ(SwapChain().GetWindowInfo().surface_width, 200u);
  EXPECT_EQ(SwapChain().GetWindowInfo().surface_height, 100u);
  EXPECT_EQ(SwapChain().GetWindowInfo().surface_scale, 2.0f);
  EXPECT_EQ(SwapChain().GetCurrentTexture()->GetWidth(), 200);

  ASSERT_EQ(PresentQuadrants(kQuadrants), VK_SUCCESS);
  EXPECT_TRUE(g_vk_present_succeeded);
  EXPECT_EQ(m_window->Pixels(200, 100), QuadrantPixels(kQuadrants, 200, 100));
}

TEST_F(VulkanWindowTest, ThePresentModeFollowsTheVsyncMode)
{
  struct Case
  {
    GSVSyncMode vsync;
    VkPresentModeKHR mode;
  };
  const Case cases[] = {
    {GSVSyncMode::FIFO, VK_PRESENT_MODE_FIFO_KHR},
    {GSVSyncMode::Mailbox, VK_PRESENT_MODE_MAILBOX_KHR},
    {GSVSyncMode::Off, VK_PRESENT_MODE_IMMEDIATE_KHR},
  };
  const std::string recreating = "Recreating swap chain to change present mode.";
  size_t recreations = 0;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(VKSwapChain::PresentModeToString(c.mode));
    Device().SetVSyncMode(c.vsync, false);
    EXPECT_EQ(Device().GetVSyncMode(), c.vsync);
    EXPECT_EQ(SwapChain().GetPresentMode(), c.mode);
    EXPECT_EQ(CountOf(m_log.Text(), recreating), ++recreations);
    // The mode the swap chain has already changes nothing.
    Device().SetVSyncMode(c.vsync, false);
    EXPECT_TRUE(SwapChain().SetPresentMode(c.mode));
    EXPECT_EQ(CountOf(m_log.Text(), recreating), recreations);

    const std::array<uint32_t, 4> picture = {c.mode * 0x101010u, 0x00FF00, 0x0000FF, 0xFFFFFF};
    ASSERT_EQ(PresentQuadrants(picture), VK_SUCCESS);
    EXPECT_EQ(m_window->Pixels(kWidth, kHeight), QuadrantPixels(picture, kWidth, kHeight));
  }
}

TEST_F(VulkanWindowTest, ALostSurfaceIsReportedAndANewWindowTakesOver)
{
  ASSERT_EQ(PresentQuadrants(kQuadrants), VK_SUCCESS);

  // A window description without a window leaves no surface to present to.
  Device().WaitForDeviceIdle();
  EXPECT_FALSE(SwapChain().RecreateSurface(WindowInfo{}));
  EXPECT_EQ(SwapChain().GetSwapChain(), VK_NULL_HANDLE);
  EXPECT_EQ(SwapChain().GetSurface(), VK_NULL_HANDLE);
  EXPECT_EQ(SwapChain().GetWindowInfo().surface_width, 0u);
  EXPECT_EQ(SwapChain().AcquireNextImage(), VK_ERROR_SURFACE_LOST_KHR);

  const unsigned long other = m_window->Display().CreateWindow(96, 64);
  ASSERT_TRUE(SwapChain().RecreateSurface(m_window->Describe(other, 96, 64)));
  EXPECT_EQ(SwapChain().GetWindowInfo().surface_width, 96u);
  ASSERT_EQ(PresentQuadrants(kQuadrants), VK_SUCCESS);
  EXPECT_EQ(m_window->Display().ReadPixels(other, 96, 64), QuadrantPixels(kQuadrants, 96, 64));
  Device().WaitForDeviceIdle();
  Device().CloseDevice();
  m_window->Display().DestroyWindow(other);
}

// Run once as it is and once with ZELT_VEMUX_GS_PRESENT_PACING=0 (see CMakeLists.txt).
TEST_F(VulkanWindowTest, ImagesAreAcquiredOnAThreadUnlessPresentPacingIsOff)
{
  const char* pacing = std::getenv("ZELT_VEMUX_GS_PRESENT_PACING");
  const bool pacing_off = pacing && pacing[0] == '0';
  EXPECT_EQ(VKSwapChain::IsAsyncAcquireEnabled(), !pacing_off);
  // The blank frame was the first present; the next image was asked for after it.
  EXPECT_EQ(SwapChain().HasAcquireThread(), !pacing_off);

  for (int frame = 0; frame < 6; frame++)
  {
    const std::array<uint32_t, 4> picture = {0x100000u * static_cast<uint32_t>(frame), 0x00FF00, 0x0000FF,
                                             0xFFFFFF};
    ASSERT_EQ(PresentQuadrants(picture), VK_SUCCESS);
    EXPECT_EQ(m_window->Pixels(kWidth, kHeight), QuadrantPixels(picture, kWidth, kHeight));
  }
  EXPECT_EQ(SwapChain().HasAcquireThread(), !pacing_off);

  // Closing with an acquire still outstanding collects it before anything is destroyed.
  Device().CloseDevice();
  EXPECT_EQ(Device().GetSwapChain(), nullptr);
}
