// One step of a rescan, for the rescan and its tests.
#pragma once

#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListPlayTime.h"

#include <cstdint>
#include <string>

class INISettingsInterface;

namespace GameList {

// Builds the file's entry with the list lock released (the lock object no longer holds it after a
// failure), appends it to the cache file, gives it its play time and custom title and region, and
// puts it at the end of the list in place of an entry of exactly the same path. An invalid entry
// reaches the cache file but not the list.
bool ScanFile(std::string path, int64_t last_modified_time, ListLock& lock, const PlayedTimeMap& played_time_map,
              const INISettingsInterface& custom_properties);

} // namespace GameList
