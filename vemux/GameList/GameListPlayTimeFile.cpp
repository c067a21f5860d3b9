#include "vemux/GameList/GameListPlayTime.h"

#include "common/Logger.h"
#include "common/PerfTimer.h"
#include "common/TextUtil.h"
#include "common/Threading.h"
#include "vemux/GameList/LockedFile.h"

#include <fmt/format.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

constexpr size_t kLineLength = 75; // 74 characters and the line feed
constexpr size_t kSerialWidth = 32;
constexpr size_t kNumberWidth = 20;
constexpr size_t kTotalColumn = 33;
constexpr size_t kLastPlayedColumn = 54;
// The buffer lines are read into; a longer line arrives in pieces, none of which parses.
constexpr int kLineBufferSize = 256;

std::atomic<int64_t> s_lock_wait_ms{5000};

// The value of the field's leading digits. It must begin with a digit and fit the signed 64-bit
// field it is kept in.
bool ParseNumber(std::string_view field, int64_t* value)
{
  if (field.empty() || field[0] < '0' || field[0] > '9')
    return false;
  uint64_t number = 0;
  constexpr uint64_t kLargest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (const char c : field)
  {
    if (c < '0' || c > '9')
      break;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (number > (kLargest - digit) / 10)
      return false;
    number = number * 10 + digit;
  }
  *value = static_cast<int64_t>(number);
  return true;
}

std::string FormatLine(const std::string& serial, const GameList::PlayedTimeEntry& entry)
{
  return fmt::format("{:<{}} {:<{}} {:<{}}\n", serial, kSerialWidth, entry.total_played_time, kNumberWidth,
                     entry.last_played_time, kNumberWidth);
}

int64_t SaturatingAdd(int64_t a, int64_t b)
{
  int64_t sum;
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return sum;
}

// Opens the file for reading and writing, trying again every 10 ms while another holder has it
// open, up to the set wait.
GameList::LockedFile::Result OpenWaiting(GameList::LockedFile& file, const std::string& path, bool create)
{
  const uint64_t start = PerfTimer::ReadTicks();
  const double wait = static_cast<double>(s_lock_wait_ms.load(std::memory_order_relaxed)) / 1000.0;
  for (;;)
  {
    const GameList::LockedFile::Result result = file.Open(path, "r+b", create);
    if (result != GameList::LockedFile::Result::Busy || PerfTimer::TicksToSeconds(PerfTimer::ReadTicks() - start) >= wait)
      return result;
    Threading::SleepMs(10);
  }
}

} // namespace

void GameList::Internal::SetPlayTimeLockWait(std::chrono::milliseconds wait)
{
  s_lock_wait_ms.store(wait.count(), std::memory_order_relaxed);
}

bool GameList::ParsePlayedTimeLine(const char* line, std::string* serial, PlayedTimeEntry* entry)
{
  const std::string_view text(line);
  bool ok = text.size() == kLineLength;
  if (ok)
  {
    const std::string_view serial_field = TextUtil::TrimView(text.substr(0, kSerialWidth));
    ok = !serial_field.empty() &&
         ParseNumber(TextUtil::TrimView(text.substr(kTotalColumn, kNumberWidth)), &entry->total_played_time) &&
         ParseNumber(TextUtil::TrimView(text.substr(kLastPlayedColumn, kNumberWidth)), &entry->last_played_time);
    if (ok)
      serial->assign(serial_field);
  }
  if (!ok)
    LogWarning("(ParsePlayedTimeLine) Malformed line: '%s'", line);
  return ok;
}

GameList::PlayedTimeMap GameList::LoadPlayedTimeMap(const std::string& path)
{
  PlayedTimeMap map;
  LockedFile file;
  const LockedFile::Result opened = OpenWaiting(file, path, false);
  if (opened == LockedFile::Result::Busy)
    LogError("Failed to open '%s' for reading.", path.c_str());
  if (opened != LockedFile::Result::Opened)
    return map;

  char line[kLineBufferSize];
  while (std::fgets(line, sizeof(line), file.File()))
  {
    std::string serial;
    PlayedTimeEntry entry;
    if (!ParsePlayedTimeLine(line, &serial, &entry))
      continue;
    if (!map.emplace(serial, entry).second)
      LogWarning("(LoadPlayedTimeMap) Duplicate entry: '%s'", serial.c_str());
  }
  return map;
}

GameList::PlayedTimeEntry GameList::UpdatePlayedTimeFile(const std::string& path, const std::string& serial,
                                                         int64_t last_played_time, int64_t seconds_to_add)
{
  const PlayedTimeEntry added{last_played_time, seconds_to_add};
  // A missing file is made by the open, without ever cutting one that another holder just made.
  LockedFile file;
  if (OpenWaiting(file, path, true) != LockedFile::Result::Opened)
  {
    LogError("Failed to open '%s' for update.", path.c_str());
    return added;
  }

  std::FILE* stream = file.File();
  char line[kLineBufferSize];
  for (;;)
  {
    const int64_t line_start = FileSystem::TellFile64(stream);
    if (!std::fgets(line, sizeof(line), stream))
      break;
    std::string line_serial;
    PlayedTimeEntry entry;
    if (!ParsePlayedTimeLine(line, &line_serial, &entry) || line_serial != serial)
      continue;

    entry.total_played_time = last_played_time != 0 ? SaturatingAdd(entry.total_played_time, seconds_to_add) : 0;
    entry.last_played_time = last_played_time;
    const std::string text = FormatLine(serial, entry);
    if (FileSystem::SeekFile64(stream, line_start, SEEK_SET) != 0 ||
        std::fwrite(text.data(), text.size(), 1, stream) != 1 || std::fflush(stream) != 0)
      LogError("Failed to update '%s'.", path.c_str());
    return entry;
  }

  if (last_played_time != 0)
  {
    const std::string text = FormatLine(serial, added);
    if (FileSystem::SeekFile64(stream, 0, SEEK_END) != 0 || std::fwrite(text.data(), text.size(), 1, stream) != 1 ||
        std::fflush(stream) != 0)
      LogError("Failed to write '%s'.", path.c_str());
  }
  return added;
}
