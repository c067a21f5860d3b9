#include "vemux/GameList/GameListPlayTime.h"

#include "common/Logger.h"
#include "common/Path.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/GameList/GameList.h"
#include "vemux/GameList/GameListInternal.h"
#include "vemux/Host/Host.h"
#include "vemux/Host/HostServices.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <ctime>

namespace {

std::string PlayTimePath()
{
  return Path::Join(EmuFolders::Settings, "playtime.dat");
}

void SetListTimes(const std::string& serial, const GameList::PlayedTimeEntry& times)
{
  const GameList::ListLock lock = GameList::AcquireListLock();
  for (GameList::Entry& entry : GameList::Internal::Entries())
  {
    if (entry.serial == serial)
    {
      entry.last_played_time = times.last_played_time;
      entry.total_played_time = times.total_played_time;
    }
  }
  GameList::Internal::BumpGeneration();
}

const char* Tr(const char* text)
{
  return Host::LookupTranslationAsCString("GameList", text);
}

std::string Plural(const char* text, int64_t count)
{
  return Host::FormatPluralText("GameList", text, "", static_cast<int>(std::min<int64_t>(count, INT_MAX)));
}

bool SameDay(const std::tm& a, const std::tm& b)
{
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

} // namespace

void GameList::AccumulatePlayTime(const std::string& serial, int64_t last_played_time, int64_t seconds_to_add)
{
  if (serial.empty())
    return;
  const PlayedTimeEntry times = UpdatePlayedTimeFile(PlayTimePath(), serial, last_played_time, seconds_to_add);
  LogInfo("Add %u seconds play time to %s -> now %u", static_cast<unsigned>(seconds_to_add), serial.c_str(),
          static_cast<unsigned>(times.total_played_time));
  SetListTimes(serial, times);
}

void GameList::ClearPlayTime(const std::string& serial)
{
  if (serial.empty())
    return;
  UpdatePlayedTimeFile(PlayTimePath(), serial, 0, 0);
  SetListTimes(serial, PlayedTimeEntry{});
}

int64_t GameList::CachedPlayTime(const std::string& serial)
{
  if (serial.empty())
    return 0;
  const ListLock lock = AcquireListLock();
  for (const Entry& entry : Internal::Entries())
  {
    if (entry.serial == serial)
      return entry.total_played_time;
  }
  return 0;
}

std::string GameList::DescribeTimestamp(int64_t timestamp)
{
  return DescribeTimestamp(timestamp, static_cast<int64_t>(std::time(nullptr)));
}

std::string GameList::DescribeTimestamp(int64_t timestamp, int64_t now)
{
  if (timestamp == 0)
    return Tr("Never");

  const std::time_t when_time = static_cast<std::time_t>(timestamp);
  const std::time_t now_time = static_cast<std::time_t>(now);
  std::tm when{};
  std::tm today{};
  if (!localtime_r(&when_time, &when) || !localtime_r(&now_time, &today))
    return {};
  if (SameDay(when, today))
    return Tr("Today");

  // The calendar day before today; mktime carries day 0 back into the month (and year) before.
  std::tm yesterday = today;
  yesterday.tm_mday -= 1;
  yesterday.tm_isdst = -1;
  if (std::mktime(&yesterday) != static_cast<std::time_t>(-1) && SameDay(when, yesterday))
    return Tr("Yesterday");

  char date[128];
  // The locale's own short date form, whatever digits of the year it shows.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"
  const size_t length = std::strftime(date, sizeof(date), "%x", &when);
#pragma GCC diagnostic pop
  return std::string(date, length);
}

std::string GameList::DescribeDuration(int64_t seconds, bool long_form)
{
  const int64_t hours = seconds / 3600;
  const int64_t minutes = (seconds % 3600) / 60;
  const int64_t rest = seconds % 60;
  if (long_form)
  {
    if (hours >= 1)
      return Plural("%n hours", hours);
    if (minutes >= 1)
      return Plural("%n minutes", minutes);
    return Plural("%n seconds", rest);
  }
  if (hours >= 100)
    return fmt::format(fmt::runtime(Tr("{}h {}m")), hours, minutes);
  if (hours >= 1)
    return fmt::format(fmt::runtime(Tr("{}h {}m {}s")), hours, minutes, rest);
  if (minutes >= 1)
    return fmt::format(fmt::runtime(Tr("{}m {}s")), minutes, rest);
  if (rest >= 1)
    return fmt::format(fmt::runtime(Tr("{}s")), rest);
  return "None";
}
