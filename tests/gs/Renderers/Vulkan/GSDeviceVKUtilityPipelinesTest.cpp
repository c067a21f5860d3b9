#include "gs/Renderers/Vulkan/VulkanUtilityFixture.h"

#include "TestPaths.h"
#include "common/FileSystem.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKShaderCache.h"

#include <stdlib.h>

#include <algorithm>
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

// A resources folder with one shader file missing; failed compiles are dumped beside it.
class MissingShaderTest : public VulkanUtilityTest
{
protected:
  MissingShaderTest() { m_build_pipelines = false; }

  std::string CopyResourcesWithout(const char* missing)
  {
    char dir[] = "/tmp/vemux-vk-resources-XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    m_copy = dir;
    fs::copy(VEMUX_BINARY_DIR "/vemux-gsrunner/resources", m_copy / "resources", fs::copy_options::recursive);
    fs::remove(m_copy / "resources" / missing);
    m_saved_logs = EmuFolders::Logs;
    EmuFolders::Resources = (m_copy / "resources").string();
    EmuFolders::Logs = m_copy.string();
    return EmuFolders::Resources;
  }

  void TearDown() override
  {
    if (!m_copy.empty())
    {
      EmuFolders::Logs = m_saved_logs;
      fs::remove_all(m_copy);
    }
    VulkanUtilityTest::TearDown();
  }

  fs::path m_copy;
  std::string m_saved_logs;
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

TEST_F(MissingShaderTest, AMissingIncludedFileFailsTheCompileNamingIt)
{
  CopyResourcesWithout("shaders/vulkan/fullscreen_vertex.glsl");
  EXPECT_FALSE(Device().CompileMergePipelines());
  EXPECT_NE(m_log.Text().find("cannot read shaders/vulkan/fullscreen_vertex.glsl"), std::string::npos)
    << m_log.Text();
}

// The shared vertex stage, included by the compiler, against the same text pasted in its place.
class IncludedVertexStageTest : public MissingShaderTest
{
protected:
  // The SPIR-V of every module the utility passes that include the vertex stage build, in the
  // order they build them: the blob file of a new shader cache. Compiled as a release device
  // compiles, since debug information would carry the differing source text.
  std::string CompileUtilityShaders(const char* cache_name)
  {
    g_gs_active_options.UseDebugDevice = false;
    EmuFolders::Cache = (m_copy / cache_name).string();
    fs::create_directory(EmuFolders::Cache);
    VKShaderCache::CreateInstance();
    GSDeviceVK& d = Device();
    EXPECT_TRUE(d.CompileConversionPipelines() && d.CompileDisplayPipelines() && d.CompileInterlacePipelines() &&
                d.CompileMergePipelines() && d.CompilePostProcessPipelines())
      << m_log.Text();
    VKShaderCache::DestroyInstance();
    return FileSystem::LoadFileText((m_copy / cache_name / "vulkan_shaders.bin").c_str()).value_or("");
  }

  // Lets the passes above be built again.
  void DestroyUtilityPipelines()
  {
    GSDeviceVK& d = Device();
    std::vector<VkPipeline> pipelines = {d.GetMergePipeline(0), d.GetMergePipeline(1), d.GetFXAAPipeline(),
                                         d.GetShadeBoostPipeline()};
    for (const GSConvertKey key : ConvertKeyList)
      pipelines.push_back(d.GetConvertPipeline(key));
    for (int i = 0; i < 8; i++)
      pipelines.push_back(d.GetColorClipPipeline(i & 1, i & 2, i & 4));
    for (uint32_t i = 0; i < 8; i++)
      pipelines.push_back(d.GetPrimIDSetupPipeline(i & 1, i >> 1));
    for (uint32_t i = 0; i < GSDeviceVK::kNumDisplayShaders; i++)
      pipelines.push_back(d.GetDisplayPipeline(i));
    for (uint32_t i = 0; i < GSDeviceVK::kNumInterlaceShaders; i++)
      pipelines.push_back(d.GetInterlacePipeline(i));
    for (const VkPipeline pipeline : pipelines)
      vkDestroyPipeline(d.GetDevice(), pipeline, nullptr);
  }
};

TEST_F(IncludedVertexStageTest, EveryVariantCompilesAsWithTheTextPastedIn)
{
  static constexpr const char* kIncluding[] = {"convert.glsl", "interlace.glsl", "merge.glsl", "present.glsl",
                                               "shadeboost.glsl"};
  static constexpr std::string_view kInclude = "#include \"fullscreen_vertex.glsl\"\n";
  const fs::path folder = fs::path(CopyResourcesWithout("shaders/vulkan/fullscreen_vertex.glsl")) / "shaders/vulkan";
  const std::string included =
    FileSystem::LoadFileText(VEMUX_BINARY_DIR "/vemux-gsrunner/resources/shaders/vulkan/fullscreen_vertex.glsl")
      .value_or("");
  ASSERT_FALSE(included.empty());
  for (const char* name : kIncluding)
  {
    SCOPED_TRACE(name);
    std::string text = FileSystem::LoadFileText((folder / name).c_str()).value_or("");
    const size_t at = text.find(kInclude);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, kInclude.size(), included);
    ASSERT_TRUE(FileSystem::SaveFileBytes((folder / name).c_str(), text.data(), text.size()));
  }
  const std::string pasted = CompileUtilityShaders("pasted");
  ASSERT_FALSE(HasFailure());
  DestroyUtilityPipelines();

  EmuFolders::Resources = VEMUX_BINARY_DIR "/vemux-gsrunner/resources";
  const std::string compiled = CompileUtilityShaders("included");
  ASSERT_FALSE(pasted.empty());
  ASSERT_EQ(compiled.size(), pasted.size());
  EXPECT_EQ(std::mismatch(compiled.begin(), compiled.end(), pasted.begin()).first - compiled.begin(),
            static_cast<ptrdiff_t>(compiled.size()))
    << "offset of the first differing byte";
}

} // namespace
