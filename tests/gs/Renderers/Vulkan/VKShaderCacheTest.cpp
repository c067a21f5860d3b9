#include "gs/Renderers/Vulkan/VulkanDeviceFixture.h"

#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKShaderCache.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* kFragmentSource = R"(#version 450
layout(location = 0) out vec4 o_col0;
void main() { o_col0 = vec4(0.25, 0.5, 0.75, 1.0); }
)";
constexpr const char* kOtherFragmentSource = R"(#version 450
layout(location = 0) out vec4 o_col0;
void main() { o_col0 = vec4(1.0); }
)";

// An include file and a fragment shader that uses it.
constexpr const char* kColour = "vec4 Colour() { return vec4(0.5); }\n";
const std::string kUseColour = "layout(location = 0) out vec4 o_col0;\nvoid main() { o_col0 = Colour(); }\n";

std::string ReadText(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
  const std::string text = ReadText(path);
  return {text.begin(), text.end()};
}

void WriteBytes(const fs::path& path, const void* data, size_t size)
{
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(static_cast<const char*>(data), size);
}

// The shader and pipeline caches of a device on lavapipe, in a scratch Cache and Logs folder.
class VKShaderCacheTest : public VulkanDeviceTest
{
protected:
  void SetUp() override
  {
    VulkanDeviceTest::SetUp();
    char dir[] = "/tmp/vemux-vk-cache-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    m_dir = dir;
    m_saved_cache = EmuFolders::Cache;
    m_saved_logs = EmuFolders::Logs;
    m_saved_resources = EmuFolders::Resources;
    EmuFolders::Cache = m_dir.string();
    EmuFolders::Logs = m_dir.string();
  }

  void TearDown() override
  {
    VKShaderCache::DestroyInstance();
    EmuFolders::Cache = m_saved_cache;
    EmuFolders::Logs = m_saved_logs;
    EmuFolders::Resources = m_saved_resources;
    fs::remove_all(m_dir);
    VulkanDeviceTest::TearDown();
  }

  // The debug device names its files with "_debug".
  fs::path IndexPath() const { return m_dir / "vulkan_shaders_debug.idx"; }
  fs::path BlobPath() const { return m_dir / "vulkan_shaders_debug.bin"; }
  fs::path PipelinePath() const { return m_dir / "vulkan_pipelines_debug.bin"; }

  VKShaderCache& Cache() { return *g_vulkan_shader_cache; }

  // An index file with the device's header, a version and the given entries.
  void WriteIndex(uint32_t version, const VKPipelineCacheHeader& header, const std::vector<uint32_t>& entry_words)
  {
    std::vector<uint8_t> bytes(4 + sizeof(header) + entry_words.size() * 4);
    std::memcpy(bytes.data(), &version, 4);
    std::memcpy(bytes.data() + 4, &header, sizeof(header));
    if (!entry_words.empty())
      std::memcpy(bytes.data() + 36, entry_words.data(), entry_words.size() * 4);
    WriteBytes(IndexPath(), bytes.data(), bytes.size());
  }

  // A file below the shaders folder of a scratch resources folder, which becomes the one in use.
  void WriteShaderFile(const std::string& path, const std::string& text)
  {
    const fs::path file = m_dir / "resources" / "shaders" / path;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::trunc) << text;
    EmuFolders::Resources = (m_dir / "resources").string();
  }

  // One 32-byte index entry for a key.
  static std::vector<uint32_t> Entry(const VKShaderCache::CacheIndexKey& key, uint32_t offset, uint32_t words)
  {
    std::vector<uint32_t> entry(8);
    std::memcpy(entry.data(), &key, sizeof(key));
    entry[6] = offset;
    entry[7] = words;
    return entry;
  }

  fs::path m_dir;
  std::string m_saved_cache;
  std::string m_saved_logs;
  std::string m_saved_resources;
};

TEST_F(VKShaderCacheTest, CompiledShadersPersistInIndexAndBlob)
{
  VKShaderCache::CreateInstance();
  ASSERT_TRUE(Cache().HasIndexFile());
  EXPECT_EQ(Cache().GetIndexEntryCount(), 0u);

  const std::optional<VKShaderCache::SPIRVCode> code =
    Cache().GetShaderSPV(VKShaderCache::kFragmentShader, kFragmentSource);
  ASSERT_TRUE(code) << m_log.Text();
  EXPECT_EQ((*code)[0], 0x07230203u); // the SPIR-V magic number
  const VkShaderModule module = Cache().GetFragmentShader(kFragmentSource);
  ASSERT_NE(module, VK_NULL_HANDLE);
  vkDestroyShaderModule(Device().GetDevice(), module, nullptr);
  VKShaderCache::DestroyInstance();

  // Index: version, the device's header, one entry pointing at the whole blob.
  const std::vector<uint8_t> index = ReadBytes(IndexPath());
  ASSERT_EQ(index.size(), 36u + 32u);
  uint32_t words[9];
  std::memcpy(words, index.data(), 36);
  EXPECT_EQ(words[0], 109u);
  const VKPipelineCacheHeader header = VKShaderCache::MakePipelineCacheHeader();
  EXPECT_EQ(std::memcmp(index.data() + 4, &header, sizeof(header)), 0);
  const VKShaderCache::CacheIndexKey key = VKShaderCache::MakeKey(VKShaderCache::kFragmentShader, kFragmentSource);
  EXPECT_EQ(std::memcmp(index.data() + 36, &key, sizeof(key)), 0);
  uint32_t offset_and_size[2];
  std::memcpy(offset_and_size, index.data() + 60, 8);
  EXPECT_EQ(offset_and_size[0], 0u);
  EXPECT_EQ(offset_and_size[1], code->size());
  const std::vector<uint8_t> blob = ReadBytes(BlobPath());
  ASSERT_EQ(blob.size(), code->size() * 4);
  EXPECT_EQ(std::memcmp(blob.data(), code->data(), blob.size()), 0);

  // A new cache reads the entry back and serves it from the blob without appending.
  VKShaderCache::CreateInstance();
  EXPECT_EQ(Cache().GetIndexEntryCount(), 1u);
  EXPECT_NE(m_log.Text().find("Read 1 entries from"), std::string::npos);
  EXPECT_EQ(Cache().GetShaderSPV(VKShaderCache::kFragmentShader, kFragmentSource), code);
  VKShaderCache::DestroyInstance();
  EXPECT_EQ(ReadBytes(IndexPath()).size(), 68u);
}

TEST_F(VKShaderCacheTest, DamagedOrForeignIndexIsRebuilt)
{
  const VKPipelineCacheHeader good = VKShaderCache::MakePipelineCacheHeader();
  VKPipelineCacheHeader other_vendor = good;
  other_vendor.vendor_id ^= 1;
  VKPipelineCacheHeader other_uuid = good;
  other_uuid.uuid[3] ^= 0x40;
  const VKShaderCache::CacheIndexKey key = VKShaderCache::MakeKey(VKShaderCache::kFragmentShader, kFragmentSource);

  struct Case
  {
    const char* name;
    uint32_t version;
    VKPipelineCacheHeader header;
    uint32_t blob_bytes;
    std::vector<uint32_t> entries;
    const char* log;
  };
  const Case cases[] = {
    {"old version", 108, good, 0, {}, "Bad file/data version in"},
    {"other vendor", 109, other_vendor, 0, {}, "Incorrect vendor ID (file: 0x"},
    {"other UUID", 109, other_uuid, 0, {}, "Pipeline cache failed validation: Incorrect UUID"},
    {"entry past the blob", 109, good, 16, Entry(key, 8, 4), "Failed to read entry from"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    WriteIndex(c.version, c.header, c.entries);
    const std::vector<uint8_t> blob(c.blob_bytes, 0xAB);
    WriteBytes(BlobPath(), blob.data(), blob.size());

    VKShaderCache::CreateInstance();
    EXPECT_NE(m_log.Text().find(c.log), std::string::npos) << m_log.Text();
    EXPECT_EQ(Cache().GetIndexEntryCount(), 0u);
    VKShaderCache::DestroyInstance();

    // Recreated: version 109, the device's header, no entries, an empty blob.
    const std::vector<uint8_t> index = ReadBytes(IndexPath());
    ASSERT_EQ(index.size(), 36u);
    EXPECT_EQ(index[0], 109);
    EXPECT_EQ(std::memcmp(index.data() + 4, &good, sizeof(good)), 0);
    EXPECT_EQ(ReadBytes(BlobPath()).size(), 0u);
  }
}

TEST_F(VKShaderCacheTest, FirstEntryOfARepeatedKeyWins)
{
  const VKShaderCache::CacheIndexKey key = VKShaderCache::MakeKey(VKShaderCache::kVertexShader, "not compiled");
  std::vector<uint32_t> entries = Entry(key, 0, 2);
  const std::vector<uint32_t> second = Entry(key, 8, 2);
  entries.insert(entries.end(), second.begin(), second.end());
  WriteIndex(109, VKShaderCache::MakePipelineCacheHeader(), entries);
  const uint32_t blob[4] = {1, 2, 3, 4};
  WriteBytes(BlobPath(), blob, sizeof(blob));

  VKShaderCache::CreateInstance();
  EXPECT_EQ(Cache().GetIndexEntryCount(), 1u);
  EXPECT_EQ(Cache().GetShaderSPV(VKShaderCache::kVertexShader, "not compiled"),
            (VKShaderCache::SPIRVCode{1, 2}));
}

TEST_F(VKShaderCacheTest, UnwritableCacheFolderIsReportedAndCompilingGoesOn)
{
  // A folder below a regular file can never be created.
  WriteBytes(m_dir / "file", "x", 1);
  EmuFolders::Cache = (m_dir / "file" / "cache").string();
  VKShaderCache::CreateInstance();
  EXPECT_NE(m_log.Text().find("Failed to open index file"), std::string::npos) << m_log.Text();
  EXPECT_FALSE(Cache().HasIndexFile());
  EXPECT_TRUE(Cache().GetShaderSPV(VKShaderCache::kFragmentShader, kFragmentSource));
  EXPECT_EQ(Cache().GetIndexEntryCount(), 0u);
  EXPECT_FALSE(Cache().FlushPipelineCache());
  EXPECT_NE(m_log.Text().find("Failed to write pipeline cache to"), std::string::npos);
}

TEST_F(VKShaderCacheTest, DisabledCacheTouchesNoFile)
{
  const uint8_t stale[4] = {1, 2, 3, 4};
  WriteBytes(PipelinePath(), stale, sizeof(stale));
  g_gs_active_options.DisableShaderCache = true;
  VKShaderCache::CreateInstance();
  EXPECT_TRUE(Cache().GetShaderSPV(VKShaderCache::kFragmentShader, kFragmentSource));
  EXPECT_NE(Cache().GetPipelineCache(), VK_NULL_HANDLE);
  VKShaderCache::DestroyInstance();
  EXPECT_FALSE(fs::exists(IndexPath()));
  EXPECT_FALSE(fs::exists(BlobPath()));
  EXPECT_EQ(ReadBytes(PipelinePath()).size(), 4u);
}

TEST_F(VKShaderCacheTest, PipelineCacheIsReplacedWhenTooSmallAndWrittenOnlyWhenChanged)
{
  const std::vector<uint8_t> short_file(31, 0);
  WriteBytes(PipelinePath(), short_file.data(), short_file.size());
  VKShaderCache::CreateInstance();
  EXPECT_NE(m_log.Text().find("is too small"), std::string::npos);
  EXPECT_FALSE(fs::exists(PipelinePath()));
  VKShaderCache::DestroyInstance();
  std::vector<uint8_t> written = ReadBytes(PipelinePath());
  ASSERT_GE(written.size(), 32u);
  const VKPipelineCacheHeader header = VKShaderCache::MakePipelineCacheHeader();
  EXPECT_EQ(std::memcmp(written.data(), &header, 16), 0);

  // The same data again: nothing is written.
  VKShaderCache::CreateInstance();
  Cache().GetPipelineCache(true);
  EXPECT_TRUE(Cache().FlushPipelineCache());
  EXPECT_NE(m_log.Text().find("Skipping updating pipeline cache"), std::string::npos);
  VKShaderCache::DestroyInstance();

  // A stored file of the same size but other contents is overwritten: size alone proves nothing.
  VKShaderCache::CreateInstance();
  std::vector<uint8_t> altered = written;
  altered[16] ^= 0xFF;
  WriteBytes(PipelinePath(), altered.data(), altered.size());
  Cache().GetPipelineCache(true);
  VKShaderCache::DestroyInstance();
  EXPECT_EQ(ReadBytes(PipelinePath()), written);
}

TEST_F(VKShaderCacheTest, FailedCompilesAreDumpedWithNumbers)
{
  VKShaderCache::CreateInstance();
  const char* broken[] = {"#version 450\nvoid main() { undefined_call(); }\n", "#version 450\nthis is not glsl\n"};
  for (const char* source : broken)
    EXPECT_EQ(Cache().GetFragmentShader(source), VK_NULL_HANDLE);
  EXPECT_NE(m_log.Text().find("Failed to compile shader to SPIR-V: compilation_error"), std::string::npos);
  for (int i = 0; i < 2; i++)
  {
    const std::string text = ReadText(m_dir / ("vemux_bad_shader_" + std::to_string(i + 1) + ".txt"));
    EXPECT_EQ(text.rfind(broken[i], 0), 0u);
    EXPECT_NE(text.find("\n\n**** ERRORS ****\n"), std::string::npos);
  }
  EXPECT_EQ(Cache().GetIndexEntryCount(), 0u);
}

TEST_F(VKShaderCacheTest, IncludesResolveInTheIncludingFilesFolderInsideTheShadersFolder)
{
  // The compiled text counts as a file of shaders/vulkan/; a.glsl there includes
  // ../common/b.glsl, which includes c.glsl beside itself.
  WriteShaderFile("vulkan/a.glsl", "#include \"../common/b.glsl\"\n");
  WriteShaderFile("common/b.glsl", "#include \"c.glsl\"\n");
  WriteShaderFile("common/c.glsl", kColour);
  WriteShaderFile("../outside.glsl", kColour);
  VKShaderCache::CreateInstance();

  EXPECT_TRUE(Cache().GetShaderSPV(VKShaderCache::kFragmentShader, "#version 450\n#include \"a.glsl\"\n" + kUseColour))
    << m_log.Text();
  // A name leading out of the shaders folder is refused even where a file of that name exists.
  const std::string outside = "#version 450\n#include \"../../outside.glsl\"\n" + kUseColour;
  EXPECT_FALSE(Cache().GetShaderSPV(VKShaderCache::kFragmentShader, outside));
  EXPECT_NE(m_log.Text().find("../../outside.glsl lies outside the shaders folder"), std::string::npos)
    << m_log.Text();
}

TEST_F(VKShaderCacheTest, AChangedIncludeFileIsCompiledAnew)
{
  WriteShaderFile("vulkan/colour.glsl", kColour);
  VKShaderCache::CreateInstance();
  const std::string source = "#version 450\n#include \"colour.glsl\"\n" + kUseColour;
  const std::optional<VKShaderCache::SPIRVCode> first = Cache().GetShaderSPV(VKShaderCache::kFragmentShader, source);
  ASSERT_TRUE(first) << m_log.Text();

  WriteShaderFile("vulkan/colour.glsl", "vec4 Colour() { return vec4(0.75); }\n");
  const std::optional<VKShaderCache::SPIRVCode> second = Cache().GetShaderSPV(VKShaderCache::kFragmentShader, source);
  ASSERT_TRUE(second) << m_log.Text();
  EXPECT_NE(*first, *second);
  EXPECT_EQ(Cache().GetIndexEntryCount(), 2u);
}

} // namespace
