#include "gs/Renderers/Vulkan/VulkanWindowFixture.h"

#include "vemux-gsrunner/DirectSurface.h"
#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKSwapChain.h"

XvfbDisplay* SharedXvfbDisplay(std::string* error)
{
  static std::string s_error;
  static const std::unique_ptr<XvfbDisplay> s_display = [] {
    auto display = std::make_unique<XvfbDisplay>();
    if (!display->Start(&s_error))
      display.reset();
    return display;
  }();
  *error = s_error;
  return s_display.get();
}

bool RegisteredWindow::Open(uint32_t width, uint32_t height)
{
  std::string error;
  m_display = SharedXvfbDisplay(&error);
  if (!m_display)
  {
    ADD_FAILURE() << error;
    return false;
  }
  m_window = m_display->CreateWindow(width, height);
  EXPECT_TRUE(RegisterDirectSurface(GSBridgeSurfaceKind_NativeWindow, GSBridgeSurfaceFlags_CallerOwned,
                                    reinterpret_cast<void*>(m_window), m_display->Connection(), width, height, 1.0f,
                                    nullptr, 0));
  return true;
}

RegisteredWindow::~RegisteredWindow()
{
  UnregisterDirectSurface();
  if (m_window != 0)
    m_display->DestroyWindow(m_window);
}

WindowInfo RegisteredWindow::Describe(unsigned long window, uint32_t width, uint32_t height) const
{
  WindowInfo wi;
  wi.type = WindowInfo::Type::NativeWindow;
  wi.display_connection = m_display->Connection();
  wi.window_handle = reinterpret_cast<void*>(window);
  wi.surface_width = width;
  wi.surface_height = height;
  return wi;
}

std::vector<uint32_t> QuadrantPixels(const std::array<uint32_t, 4>& colors, uint32_t width, uint32_t height)
{
  std::vector<uint32_t> pixels;
  for (uint32_t y = 0; y < height; y++)
  {
    for (uint32_t x = 0; x < width; x++)
      pixels.push_back(colors[(x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0)]);
  }
  return pixels;
}

void VulkanWindowTest::TearDown()
{
  VulkanDeviceTest::TearDown();
  m_window.reset();
}

void VulkanWindowTest::PrepareDevice(GSDeviceVK& device)
{
  m_window = std::make_unique<RegisteredWindow>();
  m_window->Open();
  device.SetVSyncMode(m_vsync_mode, false);
}

VKSwapChain& VulkanWindowTest::SwapChain()
{
  return *Device().GetSwapChain();
}

VkResult VulkanWindowTest::PresentQuadrants(const std::array<uint32_t, 4>& colors)
{
  VKSwapChain& swap_chain = SwapChain();
  const VkResult res = swap_chain.AcquireNextImage();
  if (res != VK_SUCCESS)
    return res;

  GSTextureVK* const image = swap_chain.GetCurrentTexture();
  const VkCommandBuffer command_buffer = Device().CurrentCommandBuffer();
  image->SetLayout(GSTextureVK::Layout::Undefined);
  image->TransitionToLayout(command_buffer, GSTextureVK::Layout::ColorAttachment);

  const uint32_t width = static_cast<uint32_t>(image->GetWidth());
  const uint32_t height = static_cast<uint32_t>(image->GetHeight());
  VkRenderPassBeginInfo begin = {VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  // Colour cleared and stored, no depth, stencil not cared for.
  begin.renderPass = Device().GetRenderPassForKey(static_cast<uint32_t>(image->GetNativeFormat()) | 0x1810000u);
  begin.framebuffer = image->GetFramebuffer(false);
  begin.renderArea = {{0, 0}, {width, height}};
  const VkClearValue black = {{{0.0f, 0.0f, 0.0f, 1.0f}}};
  begin.clearValueCount = 1;
  begin.pClearValues = &black;
  vkCmdBeginRenderPass(command_buffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
  for (uint32_t q = 0; q < 4; q++)
  {
    const uint32_t c = colors[q];
    VkClearAttachment clear = {VK_IMAGE_ASPECT_COLOR_BIT, 0, {}};
    clear.clearValue.color = {{static_cast<float>(c >> 16 & 0xFF) / 255.0f, static_cast<float>(c >> 8 & 0xFF) / 255.0f,
                               static_cast<float>(c & 0xFF) / 255.0f, 1.0f}};
    const uint32_t x0 = (q & 1) ? width / 2 : 0, y0 = (q & 2) ? height / 2 : 0;
    const uint32_t x1 = (q & 1) ? width : width / 2, y1 = (q & 2) ? height : height / 2;
    const VkClearRect rect = {{{static_cast<int32_t>(x0), static_cast<int32_t>(y0)}, {x1 - x0, y1 - y0}}, 0, 1};
    vkCmdClearAttachments(command_buffer, 1, &clear, 1, &rect);
  }
  vkCmdEndRenderPass(command_buffer);
  image->TransitionToLayout(command_buffer, GSTextureVK::Layout::PresentSrc);

  Device().SubmitCommandBuffer(&swap_chain);
  Device().ActivateCommandBuffer((Device().CurrentCommandBufferIndex() + 1) % GSDeviceVK::kNumCommandBuffers);
  return res;
}

void VulkanPresentTest::SetUp()
{
  VulkanUtilityTest::SetUp();
  if (HasFatalFailure())
    return;
  ASSERT_NE(Device().GetSwapChain(), nullptr);
  ASSERT_TRUE(Device().CompileDisplayPipelines()) << m_log.Text();
  ASSERT_TRUE(Device().CompileImGuiPipeline()) << m_log.Text();
  Device().ResetBindingState();
}

void VulkanPresentTest::TearDown()
{
  VulkanUtilityTest::TearDown();
  m_window.reset();
}

void VulkanPresentTest::PrepareDevice(GSDeviceVK& /*device*/)
{
  m_window = std::make_unique<RegisteredWindow>();
  m_window->Open();
}
