#include "vemux/GameList/GameListScan.h"

#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/Config/INISettingsInterface.h"
#include "vemux/GameList/GameListCache.h"
#include "vemux/GameList/GameListInternal.h"

#include <algorithm>

namespace {

// A non-empty item of the list that begins the path, byte for byte.
bool IsExcluded(const std::string& path)
{
  const std::vector<std::string> excluded = Host::ReadBaseStringListSetting("GameList", "ExcludedPaths");
  return std::any_of(excluded.begin(), excluded.end(), [&path](const std::string& item) {
    return !item.empty() && path.compare(0, item.size(), item) == 0;
  });
}

void ApplyCustomProperties(GameList::Entry& entry, const INISettingsInterface& custom_properties)
{
  const std::string section = GameList::CustomPropertiesSection(entry.path);
  std::string title;
  if (custom_properties.ReadStringValue(section.c_str(), "Title", &title))
    entry.title = std::move(title);
  int32_t region = 0;
  if (custom_properties.ReadIntValue(section.c_str(), "Region", &region) && region >= 0 &&
      region < static_cast<int32_t>(GameList::Region::Count))
    entry.region = static_cast<GameList::Region>(region);
}

void RewriteCacheFile()
{
  GameList::CloseCacheFile();
  GameList::DeleteCacheFile();
  if (!GameList::OpenCacheForWriting())
    return;
  for (const GameList::Entry& entry : GameList::Internal::Entries())
    GameList::WriteEntryToCache(entry);
  GameList::CloseCacheFile();
}

} // namespace

std::string GameList::CustomPropertiesSection(std::string_view path)
{
  std::string section;
  section.reserve(path.size());
  for (const char c : path)
  {
    if (c == '[')
      section += "{{";
    else if (c == ']')
      section += "}}";
    else
      section += c;
  }
  return section;
}

bool GameList::ScanFile(std::string path, int64_t last_modified_time, ListLock& lock,
                        const PlayedTimeMap& played_time_map, const INISettingsInterface& custom_properties)
{
  lock.unlock();
  LogVerbose("Scanning '%s'...", path.c_str());
  Entry entry;
  if (!PopulateEntryFromPath(path, &entry))
    return false;
  entry.last_modified_time = last_modified_time;

  // The cache handle is this thread's alone: rescans come from one thread.
  if ((IsCacheFileOpen() || OpenCacheForWriting()) && !WriteEntryToCache(entry))
    LogWarning("Failed to write entry '%s' to cache", entry.path.c_str());

  if (entry.type == EntryType::Invalid)
  {
    lock.lock();
    return true;
  }

  if (const auto played = played_time_map.find(entry.serial); played != played_time_map.end())
  {
    entry.last_played_time = played->second.last_played_time;
    entry.total_played_time = played->second.total_played_time;
  }
  ApplyCustomProperties(entry, custom_properties);

  lock.lock();
  std::vector<Entry>& entries = Internal::Entries();
  const auto old = std::find_if(entries.begin(), entries.end(), [&entry](const Entry& e) { return e.path == entry.path; });
  if (old != entries.end())
    entries.erase(old);
  entries.push_back(std::move(entry));
  Internal::BumpGeneration();
  return true;
}

bool GameList::RescanPath(const std::string& path)
{
  FileSystem::PathInfo info;
  if (!FileSystem::QueryPathInfo(path.c_str(), &info))
    return false;

  ListLock lock = AcquireListLock();
  const PlayedTimeMap played_time_map = LoadPlayedTimeMap(Path::Join(EmuFolders::Settings, "playtime.dat"));
  INISettingsInterface custom_properties(Path::Join(EmuFolders::Settings, "custom_properties.ini"));
  custom_properties.ReadFile();

  if (IsExcluded(path))
    return false;
  if (!ScanFile(path, info.last_write_time, lock, played_time_map, custom_properties))
    return false;

  RewriteCacheFile();
  return true;
}
