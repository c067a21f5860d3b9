// Presenting fields into an Xvfb window the way the renderer does: begin, the display pipeline
// drawing into the swap chain's pass, the overlay, end; resizes, lost surfaces and new windows.
#include "gs/Renderers/Vulkan/VulkanWindowFixture.h"

#include "common/Assertions.h"
#include "vemux-gsrunner/DirectSurface.h"
#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"
#include "vemux/GS/GSFullFrameHooks.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKSwapChain.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <regex>
#include <string>

namespace {

using PresentResult = GSDevice::PresentResult;

// A 2 x 2 texture with one texel per quadrant (RGBA8 bytes).
std::vector<uint8_t> QuadrantTexels(const std::array<uint32_t, 4>& colors)
{
  std::vector<uint8_t> texels;
  for (const uint32_t c : colors)
    texels.insert(texels.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                 static_cast<uint8_t>(c), 0xFF});
  return texels;
}

// The window after a quadrant picture was drawn into the rectangle over a black pass.
std::vector<uint32_t> PlacedQuadrants(const std::array<uint32_t, 4>& colors, uint32_t width, uint32_t height,
                                      const GSRect& r)
{
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
  const std::vector<uint32_t> picture = QuadrantPixels(colors, r.right - r.left, r.bottom - r.top);
  for (int32_t y = r.top; y < r.bottom; y++)
  {
    for (int32_t x = r.left; x < r.right; x++)
      pixels[y * width + x] = picture[(y - r.top) * (r.right - r.left) + (x - r.left)];
  }
  return pixels;
}

int s_resize_notices = 0;
void CountResizeNotice()
{
  s_resize_notices++;
}

VkResult VKAPI_CALL FailingSubmit(VkQueue, uint32_t, const VkSubmitInfo*, VkFence)
{
  return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

} // namespace

class VulkanPresentFieldTest : public VulkanPresentTest
{
protected:
  // One presented field: the texture stretched over the rectangle of the window.
  PresentResult PresentField(GSTexture* texture, const GSRect& rect)
  {
    const PresentResult result = Device().BeginPresent(false);
    if (result != PresentResult::OK)
      return result;
    EXPECT_TRUE(Device().IsInPresentRenderPass());
    const GSRectF dst = {static_cast<float>(rect.left), static_cast<float>(rect.top), static_cast<float>(rect.right),
                         static_cast<float>(rect.bottom)};
    Device().PresentRectToDisplay(texture, GSRectF{0, 0, 1, 1}, nullptr, dst, DisplayShader::COPY, 0.0f, false);
    Device().EndPresent();
    EXPECT_FALSE(Device().IsInPresentRenderPass());
    return result;
  }

  GSRect WholeWindow() const
  {
    const WindowInfo& wi = m_device->GetWindowInfo();
    return {0, 0, static_cast<int32_t>(wi.surface_width), static_cast<int32_t>(wi.surface_height)};
  }
};

TEST_F(VulkanPresentFieldTest, FieldsArePresentedThroughTheDisplayPipeline)
{
  const std::array<uint32_t, 4> solid = {0x3366CC, 0x3366CC, 0x3366CC, 0x3366CC};
  const uint64_t presents = GSPresentCount();
  for (const std::array<uint32_t, 4>& picture : {solid, kQuadrants})
  {
    const std::unique_ptr<GSTextureVK> texture = MakeTexture(GSTextureFormat::Color, 2, 2, QuadrantTexels(picture));
    ASSERT_EQ(PresentField(texture.get(), WholeWindow()), PresentResult::OK);
    EXPECT_EQ(m_window->Pixels(), QuadrantPixels(picture, kWidth, kHeight));
  }
  EXPECT_EQ(GSPresentCount(), presents + 2);

  // A picture in part of the window: the rest of the pass is cleared to black.
  const std::unique_ptr<GSTextureVK> texture = MakeTexture(GSTextureFormat::Color, 2, 2, QuadrantTexels(kQuadrants));
  const GSRect part = {40, 30, 120, 90};
  ASSERT_EQ(PresentField(texture.get(), part), PresentResult::OK);
  EXPECT_EQ(m_window->Pixels(), PlacedQuadrants(kQuadrants, kWidth, kHeight, part));
}

TEST_F(VulkanPresentFieldTest, SkippedFramesAndFramesWithoutASwapChainPresentNothing)
{
  const std::unique_ptr<GSTextureVK> texture = MakeTexture(GSTextureFormat::Color, 2, 2, QuadrantTexels(kQuadrants));
  ASSERT_EQ(PresentField(texture.get(), WholeWindow()), PresentResult::OK);
  const uint64_t presents = GSPresentCount();

  // A skipped frame submits nothing.
  const uint64_t counter = Device().CurrentFenceCounter();
  EXPECT_EQ(Device().BeginPresent(true), PresentResult::FrameSkipped);
  EXPECT_EQ(Device().CurrentFenceCounter(), counter);

  // Without a swap chain the frame's work is submitted and nothing is presented.
  EXPECT_TRUE(Device().HasSwapChainSurface());
  Device().ReleaseSwapChainSurface();
  EXPECT_FALSE(Device().HasSwapChainSurface());
  EXPECT_EQ(Device().BeginPresent(false), PresentResult::FrameSkipped);
  EXPECT_EQ(Device().CurrentFenceCounter(), counter + 1);
  EXPECT_EQ(GSPresentCount(), presents);
  EXPECT_EQ(m_window->Pixels(), QuadrantPixels(kQuadrants, kWidth, kHeight));

  // A lost device ends every frame at once.
  const PFN_vkQueueSubmit real_submit = vkQueueSubmit;
  vkQueueSubmit = FailingSubmit;
  Device().ExecuteCommandBuffer(false);
  vkQueueSubmit = real_submit;
  ASSERT_TRUE(Device().IsDeviceLost());
  EXPECT_EQ(Device().BeginPresent(false), PresentResult::DeviceLost);
  EXPECT_EQ(Device().BeginPresent(true), PresentResult::DeviceLost);
}

TEST_F(VulkanUtilityTest, PresentingWithoutAWindowNeverTouchesASwapChain)
{
  ASSERT_EQ(Device().GetSwapChain(), nullptr);
  EXPECT_FALSE(Device().HasSwapChainSurface());
  const uint64_t presents = GSPresentCount();
  const uint64_t counter = Device().CurrentFenceCounter();
  EXPECT_EQ(Device().BeginPresent(false), GSDevice::PresentResult::FrameSkipped);
  EXPECT_EQ(Device().CurrentFenceCounter(), counter + 1);
  EXPECT_EQ(GSPresentCount(), presents);
  // Resizes and vsync changes only take note.
  Device().ResizeWindow(640, 480, 2.0f);
  EXPECT_EQ(Device().GetWindowInfo().surface_scale, 2.0f);
  Device().SetVSyncMode(GSVSyncMode::FIFO, true);
  EXPECT_EQ(Device().GetVSyncMode(), GSVSyncMode::FIFO);
  EXPECT_EQ(Device().GetSwapChain(), nullptr);
}

TEST_F(VulkanPresentFieldTest, AResizedWindowIsPresentedAtItsNewSize)
{
  s_resize_notices = 0;
  GSDeviceVK::SetWindowResizeListener(CountResizeNotice);
  const std::unique_ptr<GSTextureVK> texture = MakeTexture(GSTextureFormat::Color, 2, 2, QuadrantTexels(kQuadrants));
  ASSERT_EQ(PresentField(texture.get(), WholeWindow()), PresentResult::OK);

  // The window manager resized the window: the next presents notice and take the new size.
  m_window->Display().ResizeWindow(m_window->Id(), 200, 100);
  for (int frame = 0; frame < 4 && Device().GetWindowInfo().surface_width != 200; frame++)
    ASSERT_EQ(PresentField(texture.get(), WholeWindow()), PresentResult::OK);
  EXPECT_EQ(Device().GetWindowInfo().surface_width, 200u);
  EXPECT_EQ(Device().GetWindowInfo().surface_height, 100u);
  EXPECT_EQ(s_resize_notices, 1);
  ASSERT_EQ(PresentField(texture.get(), WholeWindow()), PresentResult::OK);
  EXPECT_EQ(m_window->Pixels(200, 100), QuadrantPixels(kQuadrants, 200, 100));

  // The host says so itself: the same size only changes the scale, another one resizes.
  const VkSwapchainKHR swap_chain = Device().GetSwapChain()->GetSwapChain();
  Device().ResizeWindow(200, 100, 1.5f);
  EXPECT_EQ(Device().GetSwapChain()->GetSwapChain(), swap_chain);
  EXPECT_EQ(Device().GetWindowInfo().surface_scale, 1.5f);
  m_window->Display().ResizeWindow(m_window->Id(), 120, 80);
  Device().ResizeWindow(120, 80, 1.0f);
  EXPECT_EQ(Device().GetWindowInfo().surface_width, 120u);
  EXPECT_EQ(Device().GetWindowInfo().surface_height, 80u);
  ASSERT_EQ(PresentField(texture.get(), WholeWindow()), PresentResult::OK);
  EXPECT_EQ(m_window->Pixels(120, 80), QuadrantPixels(kQuadrants, 120, 80));
  GSDeviceVK::SetWindowResizeListener(nullptr);
}

TEST_F(VulkanPresentFieldTest, ANewWindowIsTakenOverAndALostSurfaceIsMadeAgain)
{
  const std::unique_ptr<GSTextureVK> texture = MakeTexture(GSTextureFormat::Color, 2, 2, QuadrantTexels(kQuadrants));
  XvfbDisplay& display = m_window->Display();

  // The host hands over another window: its surface replaces the old one, starting black.
  const unsigned long other = display.CreateWindow(96, 64);
  ASSERT_TRUE(RegisterDirectSurface(GSBridgeSurfaceKind_NativeWindow, GSBridgeSurfaceFlags_CallerOwned,
                                    reinterpret_cast<void*>(other), display.Connection(), 96, 64, 1.0f, nullptr, 0));
  ASSERT_TRUE(Device().RecreateSurfaceForWindow());
  EXPECT_EQ(Device().GetWindowInfo().surface_width, 96u);
  EXPECT_EQ(display.ReadPixels(other, 96, 64), std::vector<uint32_t>(96 * 64, 0));
  ASSERT_EQ(PresentField(texture.get(), WholeWindow()), PresentResult::OK);
  EXPECT_EQ(display.ReadPixels(other, 96, 64), QuadrantPixels(kQuadrants, 96, 64));

  // A swap chain without a surface is lost; the next present makes it again.
  Device().WaitForDeviceIdle();
  EXPECT_FALSE(Device().GetSwapChain()->RecreateSurface(WindowInfo{}));
  const std::unique_ptr<GSTextureVK> blue = MakeTexture(GSTextureFormat::Color, 2, 2, QuadrantTexels({0xFF, 0xFF, 0xFF, 0xFF}));
  ASSERT_EQ(PresentField(blue.get(), WholeWindow()), PresentResult::OK);
  EXPECT_NE(m_log.Text().find("VK: Surface lost, attempting to recreate"), std::string::npos);
  EXPECT_EQ(display.ReadPixels(other, 96, 64), std::vector<uint32_t>(96 * 64, 0xFF));

  // When the window is gone too, frames are skipped and later ones try again.
  const AssertionPolicy policy = SetAssertionPolicy([](const char*) { return AssertionChoice::Ignore; });
  Device().WaitForDeviceIdle();
  Device().GetSwapChain()->RecreateSurface(WindowInfo{});
  display.DestroyWindow(other);
  EXPECT_EQ(Device().BeginPresent(false), PresentResult::FrameSkipped);
  EXPECT_EQ(Device().BeginPresent(false), PresentResult::FrameSkipped);
  SetAssertionPolicy(policy);
  EXPECT_NE(m_log.Text().find("VK: Failed to recreate surface after loss"), std::string::npos);

  // Back to the first window.
  ASSERT_TRUE(RegisterDirectSurface(GSBridgeSurfaceKind_NativeWindow, GSBridgeSurfaceFlags_CallerOwned,
                                    reinterpret_cast<void*>(m_window->Id()), display.Connection(), kWidth, kHeight,
                                    1.0f, nullptr, 0));
  ASSERT_TRUE(Device().RecreateSurfaceForWindow());
  ASSERT_EQ(PresentField(texture.get(), WholeWindow()), PresentResult::OK);
  EXPECT_EQ(m_window->Pixels(), QuadrantPixels(kQuadrants, kWidth, kHeight));
  XvfbDisplay::TakeErrors();
}

TEST_F(VulkanPresentFieldTest, TheOverlayIsDrawnOverTheField)
{
  ImGuiContext* const context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(static_cast<float>(kWidth), static_cast<float>(kHeight));
  io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
  ImGui::NewFrame();
  ImDrawList* const list = ImGui::GetForegroundDrawList();
  list->AddRectFilled(ImVec2(10, 20), ImVec2(50, 40), IM_COL32(255, 255, 0, 255));
  // A command whose clip rectangle is empty is counted but not drawn.
  list->PushClipRect(ImVec2(70, 70), ImVec2(70, 90));
  list->AddRectFilled(ImVec2(60, 60), ImVec2(100, 100), IM_COL32(255, 0, 255, 255));
  list->PopClipRect();
  list->AddRectFilled(ImVec2(100, 80), ImVec2(150, 110), IM_COL32(0, 255, 255, 255));

  const std::unique_ptr<GSTextureVK> texture = MakeTexture(GSTextureFormat::Color, 2, 2, QuadrantTexels(kQuadrants));
  ASSERT_EQ(Device().BeginPresent(false), PresentResult::OK);
  Device().PresentRectToDisplay(texture.get(), GSRectF{0, 0, 1, 1}, nullptr, GSRectF{0, 0, kWidth, kHeight},
                                DisplayShader::COPY, 0.0f, false);
  const double draw_calls = g_gs_perf_counters.counters[GSPerfCounters::kDrawCalls];
  Device().EndPresent();

  const ImDrawData* draw_data = ImGui::GetDrawData();
  ASSERT_NE(draw_data, nullptr);
  int commands = 0;
  for (const ImDrawList* l : draw_data->CmdLists)
    commands += l->CmdBuffer.Size;
  EXPECT_EQ(commands, 3);
  EXPECT_EQ(g_gs_perf_counters.counters[GSPerfCounters::kDrawCalls] - draw_calls, commands);

  std::vector<uint32_t> expected = QuadrantPixels(kQuadrants, kWidth, kHeight);
  for (uint32_t y = 20; y < 40; y++)
    for (uint32_t x = 10; x < 50; x++)
      expected[y * kWidth + x] = 0xFFFF00;
  for (uint32_t y = 80; y < 110; y++)
    for (uint32_t x = 100; x < 150; x++)
      expected[y * kWidth + x] = 0x00FFFF;
  EXPECT_EQ(m_window->Pixels(), expected);

  Device().ReleaseImGuiTextures();
  ImGui::DestroyContext(context);
}

TEST_F(VulkanPresentFieldTest, TheDriverIsDescribedWithItsVersions)
{
  const std::string text = Device().DescribeDriver();
  EXPECT_TRUE(std::regex_match(text, std::regex("Driver \\d+\\.\\d+\\.\\d+\nVulkan 1\\.\\d+\\.\\d+\n"
                                                "(Conformance Version \\d+\\.\\d+\\.\\d+\\.\\d+\n.*\n.*\n)?"
                                                "llvmpipe.*")))
    << text;
}

TEST_F(VulkanPresentFieldTest, ASubmissionInsideThePresentKeepsWhatWasDrawnAndContinuesThePass)
{
  // The first half of the field before the submission, the second after it, in one present.
  const std::unique_ptr<GSTextureVK> texture = MakeTexture(GSTextureFormat::Color, 2, 2, QuadrantTexels(kQuadrants));
  const GSRect whole = WholeWindow();
  ASSERT_EQ(Device().BeginPresent(false), PresentResult::OK);
  const float half = static_cast<float>(whole.right) / 2;
  Device().PresentRectToDisplay(texture.get(), GSRectF{0, 0, 0.5f, 1}, nullptr,
                                GSRectF{0, 0, half, static_cast<float>(whole.bottom)}, DisplayShader::COPY, 0.0f,
                                false);
  const uint64_t counter = Device().CurrentFenceCounter();
  Device().ExecuteCommandBufferInPresent(false, "While waiting for %u bytes in texture upload buffer", 5u);
  EXPECT_EQ(Device().CurrentFenceCounter(), counter + 1);
  EXPECT_TRUE(Device().IsInPresentRenderPass());
  Device().PresentRectToDisplay(texture.get(), GSRectF{0.5f, 0, 1, 1}, nullptr,
                                GSRectF{half, 0, static_cast<float>(whole.right), static_cast<float>(whole.bottom)},
                                DisplayShader::COPY, 0.0f, false);
  Device().EndPresent();
  EXPECT_EQ(m_window->Pixels(), QuadrantPixels(kQuadrants, kWidth, kHeight));
  EXPECT_NE(m_log.Text().find("VK: Executing command buffer due to 'While waiting for 5 bytes in texture upload "
                              "buffer'"),
            std::string::npos);
}
