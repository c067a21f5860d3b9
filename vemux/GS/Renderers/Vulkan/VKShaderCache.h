#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The 32-byte header of a pipeline cache (also the index file's header after its version).
struct VKPipelineCacheHeader
{
  uint32_t header_length;
  uint32_t header_version;
  uint32_t vendor_id;
  uint32_t device_id;
  uint8_t uuid[VK_UUID_SIZE];
};
static_assert(sizeof(VKPipelineCacheHeader) == 32);

// Compiles GLSL to SPIR-V with the run-time loaded shader compiler and keeps two caches across
// runs in the Cache folder: the compiled SPIR-V by the MD5 of the source and the files it
// includes (an index file and a blob file) and the driver's pipeline cache, written back when the cache is destroyed. Every file
// problem degrades to a cache that does not persist. GS thread only.
class VKShaderCache
{
public:
  // The compiler's shader kinds.
  enum ShaderKind : uint32_t
  {
    kVertexShader = 0,
    kFragmentShader = 1,
    kComputeShader = 2,
  };

  using SPIRVCode = std::vector<uint32_t>;

  struct CacheIndexKey
  {
    uint64_t source_hash_low;
    uint64_t source_hash_high;
    uint32_t source_length;
    uint32_t shader_kind;

    bool operator==(const CacheIndexKey& other) const = default;
  };
  static_assert(sizeof(CacheIndexKey) == 24);

  struct CacheIndexKeyHash
  {
    size_t operator()(const CacheIndexKey& key) const;
  };

  // The version field at the start of the index file.
  static constexpr uint32_t kCacheVersion = 109;

  ~VKShaderCache();

  // Replaces the process-wide cache with a new one opened for the current device.
  static void CreateInstance();
  static void DestroyInstance();

  VkShaderModule GetVertexShader(std::string_view source) { return GetShaderModule(kVertexShader, source); }
  VkShaderModule GetFragmentShader(std::string_view source) { return GetShaderModule(kFragmentShader, source); }
  VkShaderModule GetComputeShader(std::string_view source) { return GetShaderModule(kComputeShader, source); }
  // Null when the source does not compile or the module cannot be created.
  VkShaderModule GetShaderModule(uint32_t kind, std::string_view source);
  std::optional<SPIRVCode> GetShaderSPV(uint32_t kind, std::string_view source);

  // With `will_add`, the cache is marked changed so that it is written back.
  VkPipelineCache GetPipelineCache(bool will_add = true);
  // Writes the pipeline cache file when the cache changed; true when the file holds its data.
  bool FlushPipelineCache();

  // Loads the compiler on first use; nothing when it cannot be loaded or the source has errors.
  static std::optional<SPIRVCode> CompileShaderToSPV(uint32_t kind, std::string_view source, bool debug);
  static void UnloadShaderc();

  // Checks a stored header against the open device, logging the first mismatch.
  static bool ValidatePipelineCacheHeader(const VKPipelineCacheHeader& header);
  // The header of the open device.
  static VKPipelineCacheHeader MakePipelineCacheHeader();

  static CacheIndexKey MakeKey(uint32_t kind, std::string_view source);
  size_t GetIndexEntryCount() const { return m_index.size(); }
  bool HasIndexFile() const { return m_index_file != nullptr; }

private:
  struct CacheIndexData
  {
    uint32_t file_offset;
    uint32_t size_in_words;
  };

  VKShaderCache() = default;

  void Open();
  static std::string GetShaderCacheBasePath();
  static std::string GetPipelineCachePath();
  bool ReadExistingIndex(const std::string& index_path, const std::string& blob_path);
  bool CreateNewIndex(const std::string& index_path, const std::string& blob_path);
  bool ReadExistingPipelineCache();
  bool CreateNewPipelineCache();
  std::optional<SPIRVCode> CompileAndAddShaderSPV(const CacheIndexKey& key, uint32_t kind, std::string_view source);
  void CloseFiles();

  // The device the pipeline cache belongs to, kept for the destructor.
  VkDevice m_device = VK_NULL_HANDLE;
  std::FILE* m_index_file = nullptr;
  std::FILE* m_blob_file = nullptr;
  std::string m_pipeline_cache_filename;
  std::unordered_map<CacheIndexKey, CacheIndexData, CacheIndexKeyHash> m_index;
  VkPipelineCache m_pipeline_cache = VK_NULL_HANDLE;
  bool m_pipeline_cache_changed = false;
};

extern std::unique_ptr<VKShaderCache> g_vulkan_shader_cache;
