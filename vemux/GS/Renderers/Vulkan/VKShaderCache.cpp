#include "vemux/GS/Renderers/Vulkan/VKShaderCache.h"

#include "common/FileSystem.h"
#include "common/HashCombine.h"
#include "common/Logger.h"
#include "common/MD5Digest.h"
#include "common/Path.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"
#include "vemux/GS/Renderers/Vulkan/VKLoader.h"
#include "vemux/GS/Renderers/Vulkan/VKResult.h"
#include "vemux/GS/Renderers/Vulkan/VKShaderIncludes.h"

#include <cerrno>
#include <cstring>

std::unique_ptr<VKShaderCache> g_vulkan_shader_cache;

namespace {

// One index entry as stored: the key, then where its SPIR-V lies in the blob file.
struct IndexEntry
{
  uint64_t source_hash_low;
  uint64_t source_hash_high;
  uint32_t source_length;
  uint32_t shader_kind;
  uint32_t file_offset;
  uint32_t size_in_words;
};
static_assert(sizeof(IndexEntry) == 32);

std::string CacheFileName(const char* base)
{
  std::string name = base;
  if (g_gs_active_options.UseDebugDevice)
    name += "_debug";
  return name;
}

} // namespace

size_t VKShaderCache::CacheIndexKeyHash::operator()(const CacheIndexKey& key) const
{
  uint64_t seed = 0;
  seed = HashCombine(seed, Fnv1a64(&key.source_hash_low, 8));
  seed = HashCombine(seed, Fnv1a64(&key.source_hash_high, 8));
  seed = HashCombine(seed, Fnv1a64(&key.source_length, 4));
  seed = HashCombine(seed, Fnv1a64(&key.shader_kind, 4));
  return static_cast<size_t>(seed);
}

VKShaderCache::CacheIndexKey VKShaderCache::MakeKey(uint32_t kind, std::string_view source)
{
  // The digest covers the texts of the files the source includes as well, so that a changed
  // include file is compiled anew.
  std::string included;
  VKShaderIncludes::AppendIncludedTexts(source, VKShaderIncludes::kSourceName, included);
  MD5Context md5;
  md5.AddBytes(source.data(), static_cast<uint32_t>(source.size()));
  md5.AddBytes(included.data(), static_cast<uint32_t>(included.size()));
  uint8_t digest[16];
  md5.Finish(digest);

  CacheIndexKey key;
  std::memcpy(&key.source_hash_low, digest, 8);
  std::memcpy(&key.source_hash_high, digest + 8, 8);
  key.source_length = static_cast<uint32_t>(source.size());
  key.shader_kind = kind;
  return key;
}

VKShaderCache::~VKShaderCache()
{
  CloseFiles();
  FlushPipelineCache();
  if (m_pipeline_cache != VK_NULL_HANDLE)
    vkDestroyPipelineCache(m_device, m_pipeline_cache, nullptr);
}

void VKShaderCache::CloseFiles()
{
  if (m_index_file)
  {
    std::fclose(m_index_file);
    m_index_file = nullptr;
  }
  if (m_blob_file)
  {
    std::fclose(m_blob_file);
    m_blob_file = nullptr;
  }
}

void VKShaderCache::CreateInstance()
{
  g_vulkan_shader_cache.reset(new VKShaderCache());
  g_vulkan_shader_cache->m_device = GSDeviceVK::GetInstance()->GetDevice();
  g_vulkan_shader_cache->Open();
}

void VKShaderCache::DestroyInstance()
{
  g_vulkan_shader_cache.reset();
}

std::string VKShaderCache::GetShaderCacheBasePath()
{
  return Path::Join(EmuFolders::Cache, CacheFileName("vulkan_shaders"));
}

std::string VKShaderCache::GetPipelineCachePath()
{
  return Path::Join(EmuFolders::Cache, CacheFileName("vulkan_pipelines") + ".bin");
}

void VKShaderCache::Open()
{
  if (g_gs_active_options.DisableShaderCache)
  {
    CreateNewPipelineCache();
    return;
  }

  m_pipeline_cache_filename = GetPipelineCachePath();
  const std::string base = GetShaderCacheBasePath();
  const std::string index_path = base + ".idx";
  const std::string blob_path = base + ".bin";
  if (!ReadExistingIndex(index_path, blob_path))
    CreateNewIndex(index_path, blob_path);
  if (!ReadExistingPipelineCache())
    CreateNewPipelineCache();
}

VKPipelineCacheHeader VKShaderCache::MakePipelineCacheHeader()
{
  const VkPhysicalDeviceProperties& properties = GSDeviceVK::GetInstance()->GetDeviceProperties();
  VKPipelineCacheHeader header;
  header.header_length = sizeof(VKPipelineCacheHeader);
  header.header_version = VK_PIPELINE_CACHE_HEADER_VERSION_ONE;
  header.vendor_id = properties.vendorID;
  header.device_id = properties.deviceID;
  std::memcpy(header.uuid, properties.pipelineCacheUUID, VK_UUID_SIZE);
  return header;
}

bool VKShaderCache::ValidatePipelineCacheHeader(const VKPipelineCacheHeader& header)
{
  const VKPipelineCacheHeader device = MakePipelineCacheHeader();
  if (header.header_length < sizeof(VKPipelineCacheHeader))
  {
    LogError("Pipeline cache failed validation: Invalid header length");
    return false;
  }
  if (header.header_version != VK_PIPELINE_CACHE_HEADER_VERSION_ONE)
  {
    LogError("Pipeline cache failed validation: Invalid header version");
    return false;
  }
  if (header.vendor_id != device.vendor_id)
  {
    LogError("Pipeline cache failed validation: Incorrect vendor ID (file: 0x%X, device: 0x%X)", header.vendor_id,
             device.vendor_id);
    return false;
  }
  if (header.device_id != device.device_id)
  {
    LogError("Pipeline cache failed validation: Incorrect device ID (file: 0x%X, device: 0x%X)", header.device_id,
             device.device_id);
    return false;
  }
  if (std::memcmp(header.uuid, device.uuid, VK_UUID_SIZE) != 0)
  {
    LogError("Pipeline cache failed validation: Incorrect UUID");
    return false;
  }
  return true;
}

bool VKShaderCache::ReadExistingIndex(const std::string& index_path, const std::string& blob_path)
{
  m_index_file = FileSystem::OpenStdioFile(index_path.c_str(), "r+b", nullptr);
  if (!m_index_file)
  {
    // Another instance holds the files: go on without them rather than fight over them.
    if (errno == EACCES)
    {
      LogInfo("Failed to open shader cache index with EACCES, are you running two instances?");
      return true;
    }
    return false;
  }

  uint32_t version;
  if (std::fread(&version, sizeof(version), 1, m_index_file) != 1 || version != kCacheVersion)
  {
    LogError("Bad file/data version in '%s'", index_path.c_str());
    CloseFiles();
    return false;
  }

  VKPipelineCacheHeader header;
  if (std::fread(&header, sizeof(header), 1, m_index_file) != 1 || !ValidatePipelineCacheHeader(header))
  {
    LogError("Mismatched pipeline cache header in '%s' (GPU/driver changed?)", index_path.c_str());
    CloseFiles();
    return false;
  }

  m_blob_file = FileSystem::OpenStdioFile(blob_path.c_str(), "a+b", nullptr);
  if (!m_blob_file)
  {
    LogError("Blob file '%s' is missing", blob_path.c_str());
    CloseFiles();
    return false;
  }
  std::fseek(m_blob_file, 0, SEEK_END);
  const uint32_t blob_size = static_cast<uint32_t>(std::ftell(m_blob_file));

  IndexEntry entry;
  while (std::fread(&entry, sizeof(entry), 1, m_index_file) == 1)
  {
    if (static_cast<uint64_t>(entry.file_offset) + uint64_t{entry.size_in_words} * 4 > blob_size)
      break;
    const CacheIndexKey key = {entry.source_hash_low, entry.source_hash_high, entry.source_length, entry.shader_kind};
    m_index.try_emplace(key, CacheIndexData{entry.file_offset, entry.size_in_words});
  }

  // A short read at the end of the file is the end of the entries; anywhere else a bad entry.
  if (std::feof(m_index_file))
  {
    std::fseek(m_index_file, 0, SEEK_END);
    LogInfo("Read %zu entries from '%s'", m_index.size(), index_path.c_str());
    return true;
  }

  LogError("Failed to read entry from '%s', corrupt file?", index_path.c_str());
  m_index.clear();
  CloseFiles();
  return false;
}

bool VKShaderCache::CreateNewIndex(const std::string& index_path, const std::string& blob_path)
{
  if (FileSystem::IsRegularFile(index_path.c_str()))
  {
    LogWarning("Removing existing index file '%s'", index_path.c_str());
    FileSystem::DeleteFileAt(index_path.c_str(), nullptr);
  }
  if (FileSystem::IsRegularFile(blob_path.c_str()))
  {
    LogWarning("Removing existing blob file '%s'", blob_path.c_str());
    FileSystem::DeleteFileAt(blob_path.c_str(), nullptr);
  }

  m_index_file = FileSystem::OpenStdioFile(index_path.c_str(), "wb", nullptr);
  if (!m_index_file)
  {
    LogError("Failed to open index file '%s' for writing", index_path.c_str());
    return false;
  }

  const uint32_t version = kCacheVersion;
  const VKPipelineCacheHeader header = MakePipelineCacheHeader();
  if (std::fwrite(&version, sizeof(version), 1, m_index_file) != 1 ||
      std::fwrite(&header, sizeof(header), 1, m_index_file) != 1)
  {
    LogError("Failed to write header to index file '%s'", index_path.c_str());
    CloseFiles();
    FileSystem::DeleteFileAt(index_path.c_str(), nullptr);
    return false;
  }

  m_blob_file = FileSystem::OpenStdioFile(blob_path.c_str(), "w+b", nullptr);
  if (!m_blob_file)
  {
    LogError("Failed to open blob file '%s' for writing", blob_path.c_str());
    CloseFiles();
    FileSystem::DeleteFileAt(index_path.c_str(), nullptr);
    return false;
  }
  return true;
}

bool VKShaderCache::ReadExistingPipelineCache()
{
  const std::optional<std::vector<uint8_t>> data = FileSystem::LoadFileBytes(m_pipeline_cache_filename.c_str());
  if (!data)
    return false;
  if (data->size() < sizeof(VKPipelineCacheHeader))
  {
    LogError("Pipeline cache at '%s' is too small", m_pipeline_cache_filename.c_str());
    return false;
  }
  VKPipelineCacheHeader header;
  std::memcpy(&header, data->data(), sizeof(header));
  if (!ValidatePipelineCacheHeader(header))
    return false;

  VkPipelineCacheCreateInfo info = {VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
  info.initialDataSize = data->size();
  info.pInitialData = data->data();
  const VkResult res =
    vkCreatePipelineCache(m_device, &info, nullptr, &m_pipeline_cache);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("ReadExistingPipelineCache", res, "vkCreatePipelineCache() failed: ");
    m_pipeline_cache = VK_NULL_HANDLE;
    return false;
  }
  return true;
}

bool VKShaderCache::CreateNewPipelineCache()
{
  if (!m_pipeline_cache_filename.empty() && FileSystem::IsRegularFile(m_pipeline_cache_filename.c_str()))
  {
    LogWarning("Removing existing pipeline cache '%s'", m_pipeline_cache_filename.c_str());
    FileSystem::DeleteFileAt(m_pipeline_cache_filename.c_str(), nullptr);
  }

  const VkPipelineCacheCreateInfo info = {VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
  const VkResult res =
    vkCreatePipelineCache(m_device, &info, nullptr, &m_pipeline_cache);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("CreateNewPipelineCache", res, "vkCreatePipelineCache() failed: ");
    m_pipeline_cache = VK_NULL_HANDLE;
    return false;
  }
  m_pipeline_cache_changed = true;
  return true;
}

VkPipelineCache VKShaderCache::GetPipelineCache(bool will_add)
{
  if (m_pipeline_cache != VK_NULL_HANDLE && will_add)
    m_pipeline_cache_changed = true;
  return m_pipeline_cache;
}

bool VKShaderCache::FlushPipelineCache()
{
  if (m_pipeline_cache == VK_NULL_HANDLE || !m_pipeline_cache_changed || m_pipeline_cache_filename.empty())
    return false;

  const VkDevice device = m_device;
  size_t data_size = 0;
  VkResult res = vkGetPipelineCacheData(device, m_pipeline_cache, &data_size, nullptr);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("FlushPipelineCache", res, "vkGetPipelineCacheData() failed: ");
    return false;
  }
  std::vector<uint8_t> data(data_size);
  res = vkGetPipelineCacheData(device, m_pipeline_cache, &data_size, data.data());
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("FlushPipelineCache", res, "vkGetPipelineCacheData() (2) failed: ");
    return false;
  }
  data.resize(data_size);

  // A cache that changed keeps its size often enough: only equal contents mean no change.
  const std::optional<std::vector<uint8_t>> stored = FileSystem::LoadFileBytes(m_pipeline_cache_filename.c_str());
  if (stored && *stored == data)
  {
    LogInfo("Skipping updating pipeline cache '%s' due to no changes.", m_pipeline_cache_filename.c_str());
    m_pipeline_cache_changed = false;
    return true;
  }

  LogInfo("Writing %zu bytes to '%s'", data.size(), m_pipeline_cache_filename.c_str());
  if (!FileSystem::SaveFileBytes(m_pipeline_cache_filename.c_str(), data.data(), data.size()))
  {
    LogError("Failed to write pipeline cache to '%s'", m_pipeline_cache_filename.c_str());
    return false;
  }
  m_pipeline_cache_changed = false;
  return true;
}

VkShaderModule VKShaderCache::GetShaderModule(uint32_t kind, std::string_view source)
{
  const std::optional<SPIRVCode> code = GetShaderSPV(kind, source);
  if (!code)
    return VK_NULL_HANDLE;

  VkShaderModuleCreateInfo info = {VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  info.codeSize = code->size() * sizeof(uint32_t);
  info.pCode = code->data();
  VkShaderModule module;
  const VkResult res = vkCreateShaderModule(m_device, &info, nullptr, &module);
  if (res != VK_SUCCESS)
  {
    Vulkan::LogVulkanResult("GetShaderModule", res, "vkCreateShaderModule() failed: ");
    return VK_NULL_HANDLE;
  }
  return module;
}

std::optional<VKShaderCache::SPIRVCode> VKShaderCache::GetShaderSPV(uint32_t kind, std::string_view source)
{
  const CacheIndexKey key = MakeKey(kind, source);
  const auto it = m_index.find(key);
  if (it == m_index.end())
    return CompileAndAddShaderSPV(key, kind, source);

  SPIRVCode code(it->second.size_in_words);
  if (std::fseek(m_blob_file, it->second.file_offset, SEEK_SET) != 0 ||
      std::fread(code.data(), sizeof(uint32_t), code.size(), m_blob_file) != code.size())
  {
    LogError("Read blob from file failed, recompiling");
    return CompileShaderToSPV(kind, source, g_gs_active_options.UseDebugDevice);
  }
  return code;
}

std::optional<VKShaderCache::SPIRVCode> VKShaderCache::CompileAndAddShaderSPV(const CacheIndexKey& key, uint32_t kind,
                                                                              std::string_view source)
{
  std::optional<SPIRVCode> code = CompileShaderToSPV(kind, source, g_gs_active_options.UseDebugDevice);
  if (!code)
    return std::nullopt;
  if (!m_blob_file || std::fseek(m_blob_file, 0, SEEK_END) != 0)
    return code;

  const uint32_t offset = static_cast<uint32_t>(std::ftell(m_blob_file));
  const IndexEntry entry = {key.source_hash_low, key.source_hash_high, key.source_length, key.shader_kind, offset,
                            static_cast<uint32_t>(code->size())};
  if (std::fwrite(code->data(), sizeof(uint32_t), code->size(), m_blob_file) != code->size() ||
      std::fflush(m_blob_file) != 0 || std::fwrite(&entry, sizeof(entry), 1, m_index_file) != 1 ||
      std::fflush(m_index_file) != 0)
  {
    LogError("Failed to write shader blob to file");
    return code;
  }
  m_index.emplace(key, CacheIndexData{offset, entry.size_in_words});
  return code;
}
