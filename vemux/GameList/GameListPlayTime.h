// Play time per serial: "playtime.dat" in the settings folder, shared by every process of the
// emulator that uses the same data folder, one 75-byte line per serial (serial in 32 columns,
// total seconds and last played time in 20 columns each, then a line feed). A changed line is
// rewritten in place. The file is opened without sharing for one pass at a time, which is the
// only interlock between its users.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace GameList {

struct PlayedTimeEntry
{
  int64_t last_played_time = 0; // Unix seconds; 0 is never
  int64_t total_played_time = 0;
};

using PlayedTimeMap = std::unordered_map<std::string, PlayedTimeEntry>;

// One line as read, with its line feed.
bool ParsePlayedTimeLine(const char* line, std::string* serial, PlayedTimeEntry* entry);
// Every serial of the file, the first line winning; empty when the file is missing or cannot be
// opened.
PlayedTimeMap LoadPlayedTimeMap(const std::string& path);
// Adds the seconds to the serial's line (a last played time of 0 clears it instead), or appends a
// line for a serial not yet in the file. Returns what the file holds for the serial afterwards.
PlayedTimeEntry UpdatePlayedTimeFile(const std::string& path, const std::string& serial, int64_t last_played_time,
                                     int64_t seconds_to_add);

// A finished session: into the file, and into every list entry of the serial.
void AccumulatePlayTime(const std::string& serial, int64_t last_played_time, int64_t seconds_to_add);
void ClearPlayTime(const std::string& serial);
// The total of the first list entry with exactly this serial; 0 when none. Takes the list lock.
int64_t CachedPlayTime(const std::string& serial);

// "Never", "Today", "Yesterday" or the local short date of a last played time.
std::string DescribeTimestamp(int64_t timestamp);
std::string DescribeTimestamp(int64_t timestamp, int64_t now);
// "1h 2m 3s" and the like, or with the long form only the largest unit ("2 hours").
std::string DescribeDuration(int64_t seconds, bool long_form);

namespace Internal {

// How long an open waits for another holder of "playtime.dat" to let go (5 seconds at first).
void SetPlayTimeLockWait(std::chrono::milliseconds wait);

} // namespace Internal

} // namespace GameList
