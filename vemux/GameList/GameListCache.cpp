#include "vemux/GameList/GameListCache.h"

#include "common/Logger.h"
#include "common/Path.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GameList/GameListEntry.h"
#include "vemux/GameList/LockedFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr uint32_t kCacheMagic = 0x45434C47; // "GLCE"
constexpr uint32_t kCacheVersion = 34;

GameList::LockedFile s_cache_file;

std::string CachePath()
{
  return Path::Join(EmuFolders::Cache, "gamelist.cache");
}

// Numbers are written as they lie in memory: the host is little-endian, as the file is.
template <typename T>
bool WriteValue(std::FILE* file, T value)
{
  return std::fwrite(&value, sizeof(value), 1, file) == 1;
}

template <typename T>
bool ReadValue(std::FILE* file, T* value)
{
  return std::fread(value, sizeof(*value), 1, file) == 1;
}

bool WriteText(std::FILE* file, std::string_view text)
{
  if (!WriteValue(file, static_cast<uint32_t>(text.size())))
    return false;
  return text.empty() || std::fwrite(text.data(), text.size(), 1, file) == 1;
}

bool HasValidHeader(std::FILE* file)
{
  uint32_t magic = 0;
  uint32_t version = 0;
  return ReadValue(file, &magic) && magic == kCacheMagic && ReadValue(file, &version) &&
         version == kCacheVersion && std::fseek(file, 0, SEEK_END) == 0;
}

} // namespace

bool GameList::OpenCacheForWriting()
{
  const std::string path = CachePath();
  if (s_cache_file.Open(path, "r+b", false) == LockedFile::Result::Opened && HasValidHeader(s_cache_file.File()))
    return true;

  s_cache_file.Close();
  LogInfo("Creating new game list cache file: '%s'", path.c_str());
  if (s_cache_file.Open(path, "w+b", true) != LockedFile::Result::Opened)
    return false;
  // Both writes are tried, and the flush shows a write that only failed on its way to the file.
  const bool magic_written = WriteValue(s_cache_file.File(), kCacheMagic);
  const bool version_written = WriteValue(s_cache_file.File(), kCacheVersion);
  if (!magic_written || !version_written || std::fflush(s_cache_file.File()) != 0)
  {
    LogError("Failed to write game list cache header");
    s_cache_file.Close();
    FileSystem::DeleteFileAt(path.c_str(), nullptr);
    return false;
  }
  return true;
}

bool GameList::WriteEntryToCache(const Entry& entry)
{
  std::FILE* file = s_cache_file.File();
  if (!file)
    return false;
  // A failed write does not stop the later ones.
  bool ok = WriteText(file, entry.path);
  ok &= WriteText(file, entry.serial);
  ok &= WriteText(file, entry.title);
  ok &= WriteText(file, entry.title_sort);
  ok &= WriteText(file, entry.title_en);
  ok &= WriteValue(file, static_cast<uint8_t>(entry.type));
  ok &= WriteValue(file, static_cast<uint8_t>(entry.region));
  ok &= WriteValue(file, entry.total_size);
  ok &= WriteValue(file, entry.last_modified_time);
  ok &= WriteValue(file, entry.crc);
  ok &= WriteValue(file, static_cast<uint8_t>(entry.compatibility_rating));
  ok &= std::fflush(file) == 0;
  return ok;
}

bool GameList::IsCacheFileOpen()
{
  return s_cache_file.IsOpen();
}

void GameList::CloseCacheFile()
{
  s_cache_file.Close();
}

void GameList::DeleteCacheFile()
{
  const std::string path = CachePath();
  if (!FileSystem::IsRegularFile(path.c_str()))
    return;
  if (LockedFile::DeleteUnlessBusy(path))
    LogInfo("Deleted game list cache '%s'", path.c_str());
  else
    LogWarning("Failed to delete game list cache '%s'", path.c_str());
}
