#include "gs/Renderers/Vulkan/VulkanUtilityFixture.h"

#include "TestPaths.h"
#include "vemux/Config/EmuFolders.h"

#include <stdlib.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST_F(VulkanUtilityTest, EveryUtilityPipelineIsBuiltAtOpen)
{
  const GSDeviceVK& d = Device();
  for (const GSConvertKey key : ConvertKeyList)
  {
    SCOPED_TRACE(key.bits);
    EXPECT_NE(d.GetConvertPipeline(key), VK_NULL_HANDLE);
  }
  for (int resolve = 0; resolve < 2; resolve++)
    for (int depth = 0; depth < 2; depth++)
      for (int feedback = 0; feedback < 2; feedback++)
        EXPECT_NE(d.GetColorClipPipeline(resolve, depth, feedback), VK_NULL_HANDLE);
  for (int depth = 0; depth < 2; depth++)
  {
    for (uint32_t mode = 0; mode < 4; mode++)
      EXPECT_NE(d.GetPrimIDSetupPipeline(depth, mode), VK_NULL_HANDLE);
    for (int clear = 0; clear < 2; clear++)
      EXPECT_NE(d.GetDATEImageSetupRenderPass(depth, clear), VK_NULL_HANDLE);
  }
  for (uint32_t i = 0; i < GSDeviceVK::kNumDisplayShaders; i++)
    EXPECT_NE(d.GetDisplayPipeline(i), VK_NULL_HANDLE);
  for (uint32_t i = 0; i < GSDeviceVK::kNumInterlaceShaders; i++)
    EXPECT_NE(d.GetInterlacePipeline(i), VK_NULL_HANDLE);
  EXPECT_NE(d.GetMergePipeline(0), VK_NULL_HANDLE);
  EXPECT_NE(d.GetMergePipeline(1), VK_NULL_HANDLE);
  EXPECT_NE(d.GetFXAAPipeline(), VK_NULL_HANDLE);
  EXPECT_NE(d.GetShadeBoostPipeline(), VK_NULL_HANDLE);
  EXPECT_NE(d.GetCASPipeline(false), VK_NULL_HANDLE);
  EXPECT_NE(d.GetCASPipeline(true), d.GetCASPipeline(false));
  EXPECT_TRUE(d.Features().cas_sharpening);
  EXPECT_NE(d.GetImGuiPipeline(), VK_NULL_HANDLE);
  // Without a swap chain the display pass draws RGBA8.
  EXPECT_EQ(d.GetDisplayRenderPass(), Device().GetRenderPassForKey(0x1800025));
}

// A resources folder with one shader file missing.
class MissingShaderTest : public VulkanUtilityTest
{
protected:
  MissingShaderTest() { m_build_pipelines = false; }

  std::string CopyResourcesWithout(const char* missing)
  {
    char dir[] = "/tmp/vemux-vk-resources-XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    m_copy = dir;
    fs::copy(VEMUX_BINARY_DIR "/vemux-gsrunner/resources", m_copy, fs::copy_options::recursive);
    fs::remove(m_copy / missing);
    EmuFolders::Resources = m_copy.string();
    return m_copy.string();
  }

  void TearDown() override
  {
    if (!m_copy.empty())
      fs::remove_all(m_copy);
    VulkanUtilityTest::TearDown();
  }

  fs::path m_copy;
};

TEST_F(MissingShaderTest, AMissingShaderFileIsReportedAndFailsItsStep)
{
  CopyResourcesWithout("shaders/vulkan/merge.glsl");
  EXPECT_FALSE(Device().CompileMergePipelines());
  EXPECT_NE(m_log.Text().find("ReportErrorAsync: GS: Failed to read shaders/vulkan/merge.glsl."), std::string::npos)
    << m_log.Text();
}

TEST_F(MissingShaderTest, AMissingSharpeningHeaderFailsTheCASStep)
{
  CopyResourcesWithout("shaders/common/ffx_cas.h");
  EXPECT_FALSE(Device().CompileCASPipelines());
}

} // namespace
