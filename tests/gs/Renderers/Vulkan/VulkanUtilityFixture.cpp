#include "gs/Renderers/Vulkan/VulkanUtilityFixture.h"

#include "TestPaths.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/VKShaderCache.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

uint8_t Unorm8(double value)
{
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

void VulkanUtilityTest::SetUp()
{
  VulkanDeviceTest::SetUp();
  if (HasFatalFailure())
    return;
  char dir[] = "/tmp/vemux-vk-utility-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  m_dir = dir;
  m_saved_cache = EmuFolders::Cache;
  m_saved_resources = EmuFolders::Resources;
  EmuFolders::Cache = m_dir;
  EmuFolders::Resources = VEMUX_BINARY_DIR "/vemux-gsrunner/resources";

  GSDeviceVK& device = Device();
  VKShaderCache::CreateInstance();
  ASSERT_TRUE(device.CreateDummyTexture());
  ASSERT_TRUE(device.CreatePipelineLayouts());
  ASSERT_TRUE(device.CreateRenderPasses());
  ASSERT_TRUE(device.CreateStreamBuffers());
  if (!m_build_pipelines)
    return;
  ASSERT_TRUE(device.CompileConversionPipelines()) << m_log.Text();
  ASSERT_TRUE(device.CompileDisplayPipelines()) << m_log.Text();
  ASSERT_TRUE(device.CompileInterlacePipelines()) << m_log.Text();
  ASSERT_TRUE(device.CompileMergePipelines()) << m_log.Text();
  ASSERT_TRUE(device.CompilePostProcessPipelines()) << m_log.Text();
  ASSERT_TRUE(device.CreatePersistentDescriptorSets());
  ASSERT_TRUE(device.CompileCASPipelines()) << m_log.Text();
  ASSERT_TRUE(device.CompileImGuiPipeline()) << m_log.Text();
  device.ResetBindingState();
}

void VulkanUtilityTest::TearDown()
{
  if (m_device)
    m_device->ExecuteCommandBuffer(true);
  VKShaderCache::DestroyInstance();
  EmuFolders::Cache = m_saved_cache;
  EmuFolders::Resources = m_saved_resources;
  if (!m_dir.empty())
    std::filesystem::remove_all(m_dir);
  VulkanDeviceTest::TearDown();
}

std::unique_ptr<GSTextureVK> VulkanUtilityTest::MakeTexture(GSTextureFormat format, int32_t width, int32_t height,
                                                            const std::vector<uint8_t>& data, GSTextureUsage usage)
{
  std::unique_ptr<GSTextureVK> texture = GSTextureVK::Create(usage, format, width, height, 1);
  EXPECT_NE(texture, nullptr) << m_log.Text();
  if (texture && !data.empty())
  {
    const uint32_t pitch = texture->GetRowBytes(width);
    EXPECT_TRUE(texture->Upload(GSRect{0, 0, width, height}, data.data(), pitch));
  }
  return texture;
}

std::vector<uint8_t> VulkanUtilityTest::Finish(GSTextureVK& texture)
{
  Device().ExecuteCommandBuffer(true);
  return Download(texture);
}

