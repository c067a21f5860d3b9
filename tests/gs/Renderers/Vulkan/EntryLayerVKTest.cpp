// The GS entry layer on the processor's Vulkan driver: the device opened as its open step will,
// the null renderer over it, reopened and closed with the validation layer watching.
#include "gs/Renderers/Vulkan/VulkanUtilityFixture.h"
#include "gs/GSNtscDisplay.h"
#include "gs/Renderers/Vulkan/UITextFont.h"

#include "common/Error.h"
#include "vemux/GS/GS.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/Common/GSVSyncMode.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/GS/Renderers/Vulkan/VKShaderCache.h"

#include <imgui.h>

#include <vector>

namespace {

// Everything device open makes before the device draws, as the utility tests make it. The device
// makes its objects as the active one.
std::unique_ptr<GSDevice> MakeVulkanDevice(Error* error)
{
  auto device = std::make_unique<GSDeviceVK>();
  GSDevice* const previous = g_active_gs_device;
  g_active_gs_device = device.get();
  bool ok = device->CreateInstanceAndDevice() && device->DetermineCapabilities();
  if (ok)
  {
    VKShaderCache::CreateInstance();
    ok = device->CreateDummyTexture() && device->CreatePipelineLayouts() && device->CreateRenderPasses() &&
         device->CreateStreamBuffers() && device->CompileConversionPipelines() && device->CompileDisplayPipelines() &&
         device->CompileInterlacePipelines() && device->CompileMergePipelines() &&
         device->CompilePostProcessPipelines() && device->CreatePersistentDescriptorSets();
  }
  if (ok)
    device->ResetBindingState();
  else
    device->CloseDevice();
  g_active_gs_device = previous;
  if (!ok)
  {
    Error::ReportText(error, "The Vulkan device could not be created.");
    return nullptr;
  }
  return device;
}

class EntryLayerVK : public VulkanUtilityTest
{
protected:
  void SetUp() override
  {
    m_build_pipelines = false;
    VulkanUtilityTest::SetUp();
    if (HasFatalFailure())
      return;
    // The entry layer makes its own devices.
    m_device->CloseDevice();
    m_device.reset();
    g_active_gs_device = nullptr;
    m_previous_maker = GSSetDeviceMaker(RenderAPI::Vulkan, MakeVulkanDevice);
    options = g_gs_active_options;
    options.Renderer = GSRendererType::Null;
    SetNtscDisplay(regs);
    // The on-screen UI the entry layer sets up with the device draws with the UI text font.
    ASSERT_TRUE(m_font.Use());
  }
  void TearDown() override
  {
    GSTearDown();
    GSSetDeviceMaker(RenderAPI::Vulkan, m_previous_maker);
    VulkanUtilityTest::TearDown();
  }

  VemuxConfig::GraphicsOptions options;
  GSPrivilegedRegs regs{};

private:
  GSDeviceMaker m_previous_maker = nullptr;
  UITextFont m_font;
};

} // namespace

TEST_F(EntryLayerVK, OpensReopensAndClosesOnTheDevice)
{
  Error error;
  ASSERT_TRUE(GSopen(options, GSRendererType::Null, &regs, GSVSyncMode::FIFO, false, &error)) << error.description;
  EXPECT_EQ(g_active_gs_device->QueryRenderAPI(), RenderAPI::Vulkan);
  EXPECT_EQ(GSCurrentRendererType(), GSRendererType::Null);
  EXPECT_NE(ImGui::GetCurrentContext(), nullptr) << "the UI is set up with the device";

  std::vector<uint8_t> memory(kGSLocalMemorySize);
  for (size_t i = 0; i < memory.size(); i++)
    memory[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(GSCopyLocalMemoryIn(memory.data(), memory.size()));
  GSvsync(0, true);

  // A new device under the kept renderer, then a new renderer with the kept state.
  GSRenderer* renderer = g_active_gs_renderer;
  ASSERT_TRUE(GSreopen(true, false, GSRendererType::Null, nullptr));
  EXPECT_EQ(g_active_gs_renderer, renderer);
  EXPECT_EQ(g_active_gs_device->QueryRenderAPI(), RenderAPI::Vulkan);
  ASSERT_TRUE(GSreopen(false, true, GSRendererType::Null, nullptr));
  std::vector<uint8_t> after(kGSLocalMemorySize);
  ASSERT_TRUE(GSCopyLocalMemoryOut(after.data(), after.size()));
  EXPECT_TRUE(after == memory);
  GSvsync(1, true);

  // Direct3D 11 cannot be made: the previous options come back, on a Vulkan device again.
  VemuxConfig::GraphicsOptions next = g_gs_active_options;
  next.Renderer = GSRendererType::DX11;
  next.fxaa = !next.fxaa;
  GSUpdateConfig(next);
  EXPECT_EQ(g_gs_active_options.Renderer, GSRendererType::Null);
  EXPECT_EQ(g_gs_active_options.fxaa, options.fxaa);
  ASSERT_NE(g_active_gs_device, nullptr);
  EXPECT_EQ(g_active_gs_device->QueryRenderAPI(), RenderAPI::Vulkan);
  GSvsync(0, true);

  GSTearDown();
  EXPECT_EQ(g_active_gs_device, nullptr);
  EXPECT_EQ(g_active_gs_renderer, nullptr);
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr) << "the UI goes with the device";
  EXPECT_EQ(ValidationErrors(), "");
}

TEST_F(EntryLayerVK, Direct3DIsRefusedWithItsName)
{
  options.Renderer = GSRendererType::DX11;
  Error error;
  EXPECT_FALSE(GSopen(options, GSRendererType::DX11, &regs, GSVSyncMode::FIFO, false, &error));
  EXPECT_NE(error.description.find("Direct3D 11"), std::string::npos) << error.description;
  EXPECT_EQ(g_active_gs_device, nullptr);
  EXPECT_EQ(g_active_gs_renderer, nullptr);
}
