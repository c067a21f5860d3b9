#include "vemux/GS/Renderers/HW/Replacements/GSTextureReplacementsState.h"

#include "vemux/Config/EmuFolders.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSMessages.h"
#include "vemux/GS/Renderers/Common/GSRendererLinks.h"
#include "vemux/Host/Host.h"

#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/Path.h"

#include <fmt/format.h>

#include <chrono>
#include <cstring>
#include <strings.h>
#include <thread>

// The replacement module's core: the folder scan, the hash cache's lookups, the background loads
// handed over once per vsync, preloading, and the module's life and option changes.

namespace GSTextureReplacements {
namespace {

std::string s_current_serial;
NameMap s_replacement_files;
NameSet s_palette_free_names;

std::mutex s_image_cache_mutex;
std::unordered_map<TextureName, ReplacementImage, TextureNameHash> s_image_cache;
std::unordered_map<TextureName, bool, TextureNameHash> s_pending_loads;  // name -> cache_only
std::vector<std::pair<TextureName, bool>> s_finished_loads;              // (name, mipmap)

std::string ReplacementFolder(const std::string& serial)
{
  return Path::Join(Path::Join(EmuFolders::Textures, serial), "replacements");
}

// An entry of `folder` whose name has the same letters as `name` in another case; the first wins.
std::optional<std::string> FindCaseMismatchedEntry(const std::string& folder, const std::string& name)
{
  std::vector<FileSystem::FoundEntry> entries;
  FileSystem::FindEntries(folder.c_str(), "*",
                          FileSystem::FindFiles | FileSystem::FindDirectories | FileSystem::FindHiddenEntries,
                          &entries);
  for (const FileSystem::FoundEntry& entry : entries)
  {
    const std::string_view entry_name = Path::FileNamePart(entry.name);
    if (entry_name.size() == name.size() && entry_name != name &&
        strncasecmp(entry_name.data(), name.data(), name.size()) == 0)
    {
      return entry.name;
    }
  }
  return std::nullopt;
}

void WarnOnCaseMismatch()
{
  const std::string serial_folder = Path::Join(EmuFolders::Textures, s_current_serial);
  std::string expected = serial_folder;
  std::optional<std::string> found = FindCaseMismatchedEntry(EmuFolders::Textures, s_current_serial);
  if (!found)
  {
    expected = Path::Join(serial_folder, "replacements");
    found = FindCaseMismatchedEntry(serial_folder, "replacements");
  }
  if (!found)
    return;
  const std::string message = fmt::format(
    fmt::runtime(Host::LookupTranslationAsView("TextureReplacement",
                                               "Texture replacement directory {} will not work on case sensitive "
                                               "filesystems.\nRename it to {} to remove this warning.")),
    *found, expected);
  GSMessages::QueueIconOSDMessage("TextureReplacementDirCaseMismatch", {}, message, 10.0f);
}

void WaitForQueueToDrain()
{
  if (!LoaderThreadRunning())
    return;
  while (!LoaderQueueEmpty())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void QueueAsyncReplacementTextureLoad(const TextureName& name, const std::string& path, bool mipmap, bool cache_only)
{
  if (const auto it = s_pending_loads.find(name); it != s_pending_loads.end())
  {
    if (cache_only || !it->second)
      return;
    // A real request overtakes a queued preload; the preload's job stays queued.
    s_pending_loads.erase(it);
  }
  s_pending_loads.emplace(name, cache_only);
  QueueLoaderWork(
    [name, path, mipmap]() {
      std::optional<ReplacementImage> image = LoadReplacementImage(path, !mipmap);
      std::lock_guard lock(s_image_cache_mutex);
      if (!s_pending_loads.count(name))
        return;
      if (s_image_cache.count(name) || !image)
      {
        s_pending_loads.erase(name);
        return;
      }
      s_image_cache.emplace(name, std::move(*image));
      s_finished_loads.emplace_back(name, mipmap);
    },
    !cache_only);
}

void WriteAlphaRange(const ReplacementImage& image, uint8_t alpha_range[2])
{
  alpha_range[0] = image.alpha_min;
  alpha_range[1] = image.alpha_max;
}

} // namespace

const NameMap& ReplacementFiles()
{
  return s_replacement_files;
}

std::mutex& ImageCacheMutex()
{
  return s_image_cache_mutex;
}

void ClearPendingLoadsLocked()
{
  s_finished_loads.clear();
  s_pending_loads.clear();
}

void StartUp()
{
  s_current_serial = GSLinks().CurrentDiscSerial();
  if (g_gs_active_options.DumpReplaceableTextures || g_gs_active_options.LoadTextureReplacements)
    StartLoaderThread();
  RescanReplacementDirectory();
}

void ReloadForGame()
{
  std::string serial = GSLinks().CurrentDiscSerial();
  if (serial == s_current_serial)
    return;
  s_current_serial = std::move(serial);
  RescanReplacementDirectory();
  ClearDumpedTextures();
}

void RescanReplacementDirectory()
{
  WaitForQueueToDrain();
  ClearReplacementState();
  if (s_current_serial.empty() || !g_gs_active_options.LoadTextureReplacements)
    return;

  WarnOnCaseMismatch();
  const std::string folder = ReplacementFolder(s_current_serial);
  std::vector<FileSystem::FoundEntry> files;
  FileSystem::FindEntries(folder.c_str(), "*",
                          FileSystem::FindFiles | FileSystem::FindHiddenEntries | FileSystem::FindRecursive, &files);
  for (const FileSystem::FoundEntry& file : files)
  {
    const std::string file_name(Path::FileNamePart(file.name));
    if (!LoaderForFileName(file_name))
      continue;
    const std::optional<TextureName> name = TextureNameFromFileName(file_name);
    if (!name)
      continue;
    s_replacement_files.emplace(*name, file.name);
    TextureName palette_free = *name;
    palette_free.CLUT_hash = 0;
    s_palette_free_names.insert(palette_free);
  }

  if (s_replacement_files.empty())
    return;
  if (g_gs_active_options.PrecacheTextureReplacements)
    PrecacheReplacementImages();
  if (g_gs_active_options.paltex && g_gs_active_options.texture_preloading != 2)
  {
    LogWarning("Replacement textures were found, and GPU palette conversion is enabled without full preloading.");
    LogWarning("Palette textures will be disabled. Please enable full preloading or disable GPU palette conversion.");
  }
}

void ApplyOptionChanges(const VemuxConfig::GraphicsOptions& previous)
{
  const VemuxConfig::GraphicsOptions& current = g_gs_active_options;
  const bool wanted = current.DumpReplaceableTextures || current.LoadTextureReplacements;
  const bool running = LoaderThreadRunning();
  if (running && !wanted)
    StopLoaderThread();
  else if (!running && wanted)
    StartLoaderThread();

  const bool dumping_off = previous.DumpReplaceableTextures && !current.DumpReplaceableTextures;
  const bool loading_off = previous.LoadTextureReplacements && !current.LoadTextureReplacements;
  if (dumping_off || loading_off)
    CancelQueuedWork();
  if (!previous.LoadTextureReplacements && current.LoadTextureReplacements)
    RescanReplacementDirectory();
  else if (loading_off)
    ClearReplacementState();
  if (dumping_off)
    ClearDumpedTextures();
  if (current.LoadTextureReplacements && current.PrecacheTextureReplacements && !previous.PrecacheTextureReplacements)
    PrecacheReplacementImages();
}

void StopAll()
{
  StopLoaderThread();
  s_current_serial.clear();
  ClearReplacementState();
  ClearDumpedTextures();
}

void ClearReplacementState()
{
  s_replacement_files.clear();
  s_palette_free_names.clear();
  std::lock_guard lock(s_image_cache_mutex);
  s_image_cache.clear();
  s_pending_loads.clear();
  s_finished_loads.clear();
}

bool HasAnyReplacementFiles()
{
  return !s_replacement_files.empty();
}

bool HasReplacementForAnyPalette(const GSTextureCache::HashCacheKey& key)
{
  TextureName name = TextureNameFromKey(key, 0);
  name.CLUT_hash = 0;
  return s_palette_free_names.count(name) != 0;
}

GSTexture* FindReplacementTexture(const GSTextureCache::HashCacheKey& key, bool mipmap, bool* pending,
                                  uint8_t alpha_range[2])
{
  const TextureName name = TextureNameFromKey(key, 0);
  *pending = false;
  const auto file = s_replacement_files.find(name);
  if (file == s_replacement_files.end())
    return nullptr;

  std::unique_lock lock(s_image_cache_mutex);
  if (const auto it = s_image_cache.find(name); it != s_image_cache.end())
  {
    WriteAlphaRange(it->second, alpha_range);
    return UploadReplacementImage(it->second, mipmap);
  }
  if (g_gs_active_options.LoadTextureReplacementsAsync)
  {
    QueueAsyncReplacementTextureLoad(name, file->second, mipmap, false);
    *pending = true;
    return nullptr;
  }
  lock.unlock();

  std::optional<ReplacementImage> image = LoadReplacementImage(file->second, !mipmap);
  if (!image)
    return nullptr;
  lock.lock();
  const ReplacementImage& cached = s_image_cache.emplace(name, std::move(*image)).first->second;
  WriteAlphaRange(cached, alpha_range);
  return UploadReplacementImage(cached, mipmap);
}

void CollectLoadedReplacements()
{
  std::lock_guard lock(s_image_cache_mutex);
  for (const auto& [name, mipmap] : s_finished_loads)
  {
    if (const auto it = s_pending_loads.find(name); it != s_pending_loads.end())
    {
      const bool cache_only = it->second;
      s_pending_loads.erase(it);
      if (cache_only)
        continue;
    }
    const auto image = s_image_cache.find(name);
    if (image == s_image_cache.end())
      continue;
    GSTexture* texture = UploadReplacementImage(image->second, mipmap);
    if (texture && g_active_texture_cache)
    {
      g_active_texture_cache->InjectHashCacheTexture(KeyFromTextureName(name), texture, image->second.alpha_min,
                                                     image->second.alpha_max);
    }
    else if (texture)
    {
      g_active_gs_device->ReturnToPool(texture);
    }
  }
  s_finished_loads.clear();
}

void PrecacheReplacementImages()
{
  const bool mipmap = g_gs_active_options.TriFilter == 2 || g_gs_active_options.hw_mipmap;
  std::lock_guard lock(s_image_cache_mutex);
  for (const auto& [name, path] : s_replacement_files)
  {
    if (!s_image_cache.count(name))
      QueueAsyncReplacementTextureLoad(name, path, mipmap, true);
  }
}

int ReplacementCount()
{
  std::lock_guard lock(s_image_cache_mutex);
  return static_cast<int>(s_image_cache.size());
}

} // namespace GSTextureReplacements
