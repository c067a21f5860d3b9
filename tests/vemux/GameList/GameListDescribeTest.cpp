#include "vemux/GameList/GameListPlayTime.h"

#include <gtest/gtest.h>

namespace {

TEST(GameListDescribe, DurationsInShortAndLongForm)
{
  const struct
  {
    int64_t seconds;
    const char* short_form;
    const char* long_form;
  } kCases[] = {
    {0, "None", "0 seconds"},          {59, "59s", "59 seconds"},      {60, "1m 0s", "1 minutes"},
    {3599, "59m 59s", "59 minutes"},   {3600, "1h 0m 0s", "1 hours"},  {3661, "1h 1m 1s", "1 hours"},
    {359999, "99h 59m 59s", "99 hours"}, {360000, "100h 0m", "100 hours"},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(GameList::DescribeDuration(c.seconds, false), c.short_form);
    EXPECT_EQ(GameList::DescribeDuration(c.seconds, true), c.long_form);
  }
}

// Run with TZ=UTC in the C locale, whose short date is month/day/year.
TEST(GameListDescribe, TimestampsNameTodayAndYesterdayAcrossTheYear)
{
  constexpr int64_t kNewYearNoon = 1735732800; // 2025-01-01 12:00:00 UTC
  const struct
  {
    int64_t when;
    const char* text;
  } kCases[] = {
    {0, "Never"},
    {1735689600, "Today"},     // 2025-01-01 00:00:00
    {1735775999, "Today"},     // 2025-01-01 23:59:59
    {1735689599, "Yesterday"}, // 2024-12-31 23:59:59
    {1735603200, "Yesterday"}, // 2024-12-31 00:00:00
    {1735603199, "12/30/24"},  // 2024-12-30 23:59:59
    {1735776000, "01/02/25"},  // tomorrow is a date
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.when);
    EXPECT_EQ(GameList::DescribeTimestamp(c.when, kNewYearNoon), c.text);
  }
}

} // namespace
