#include "gs/Renderers/Vulkan/VulkanDeviceFixture.h"

#include "gs/Renderers/Vulkan/VulkanChildRun.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/Renderers/Vulkan/GSDownloadTextureVK.h"
#include "vemux/GS/Renderers/Vulkan/GSTextureVK.h"

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The validation layer writes its errors to a file of this process as well: messages sent while
// the instance is being created reach no debug messenger.
class ValidationLog
{
public:
  ValidationLog()
  {
    char dir[] = "/tmp/vemux-vk-layer-XXXXXX";
    if (!mkdtemp(dir))
      return;
    m_dir = dir;
    m_file = m_dir / "errors.txt";
    std::ofstream settings(m_dir / "vk_layer_settings.txt");
    settings << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
             << "khronos_validation.report_flags = error\n"
             << "khronos_validation.log_filename = " << m_file.string() << "\n";
  }
  ~ValidationLog()
  {
    std::error_code ignored;
    if (!m_dir.empty())
      std::filesystem::remove_all(m_dir, ignored);
  }

  const std::filesystem::path& Directory() const { return m_dir; }

  // What the layer wrote since the last call.
  std::string TakeText()
  {
    std::ifstream in(m_file);
    std::stringstream text;
    text << in.rdbuf();
    std::ofstream(m_file, std::ios::trunc);
    return text.str();
  }

private:
  std::filesystem::path m_dir;
  std::filesystem::path m_file;
};

ValidationLog s_validation_log;

// Before any thread exists: the loader sees only the processor's driver, which runs on two
// threads so as not to compete with the rest of the suite, and the layer reads its settings.
const bool s_environment_set = [] {
  setenv("VK_ICD_FILENAMES", kLavapipeIcd, 1);
  setenv("LP_NUM_THREADS", "2", 1);
  setenv("XDG_RUNTIME_DIR", std::filesystem::temp_directory_path().c_str(), 0);
  setenv("VK_LAYER_SETTINGS_PATH", s_validation_log.Directory().c_str(), 1);
  return !s_validation_log.Directory().empty();
}();

} // namespace

void VulkanDeviceTest::SetUp()
{
  ASSERT_TRUE(s_environment_set);
  s_validation_log.TakeText();
  m_saved_options = g_gs_active_options;
  g_gs_active_options.UseDebugDevice = true;
  m_device = std::make_unique<GSDeviceVK>();
  g_active_gs_device = m_device.get();
  PrepareDevice(*m_device);
  if (!m_create_device)
    return;
  // The shader cache the device opens keeps no files; fixtures that want them open their own.
  g_gs_active_options.DisableShaderCache = true;
  ASSERT_TRUE(m_device->CreateInstanceAndDevice()) << m_log.Text();
  g_gs_active_options.DisableShaderCache = m_saved_options.DisableShaderCache;
  ASSERT_TRUE(m_device->DetermineCapabilities()) << m_log.Text();
}

void VulkanDeviceTest::TearDown()
{
  if (m_device)
    m_device->CloseDevice();
  m_device.reset();
  g_active_gs_device = nullptr;
  g_gs_active_options = m_saved_options;
  EXPECT_EQ(ValidationErrors(), "");
}

std::string VulkanDeviceTest::ValidationErrors() const
{
  std::istringstream lines(m_log.Text());
  std::string line, errors;
  while (std::getline(lines, line))
  {
    if (line.find("VK: debug report:") != std::string::npos && line.find("Validation Error") != std::string::npos)
      errors += line + "\n";
  }
  return errors + s_validation_log.TakeText();
}

std::vector<uint8_t> VulkanDeviceTest::Download(GSTextureVK& texture, uint32_t level)
{
  const uint32_t width = std::max(1, texture.GetWidth() >> level);
  const uint32_t height = std::max(1, texture.GetHeight() >> level);
  std::unique_ptr<GSDownloadTextureVK> download = GSDownloadTextureVK::Create(width, height, texture.GetFormat());
  EXPECT_NE(download, nullptr);
  if (!download)
    return {};
  const GSRect rect = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  download->ReadFromTexture(rect, &texture, rect, level);
  download->WaitForCopy();
  EXPECT_TRUE(download->MapForRead(rect));

  const uint32_t row_bytes = texture.GetRowBytes(width);
  const uint32_t rows = texture.IsBlockCompressed() ? (height + 3) / 4 : height;
  std::vector<uint8_t> pixels(size_t{row_bytes} * rows);
  for (uint32_t row = 0; row < rows; row++)
    std::memcpy(&pixels[size_t{row} * row_bytes], download->GetMapPointer() + size_t{row} * download->GetMapPitch(),
                row_bytes);
  return pixels;
}
