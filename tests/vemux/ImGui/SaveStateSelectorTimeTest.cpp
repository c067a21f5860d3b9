#include "vemux/ImGui/SaveStateSelectorUI.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Save times around a fixed "now" (2026-03-10 12:00:00 UTC), in the zone the run sets in TZ.
TEST(SaveStateSelectorTimeTest, SaveTimesReadAsMinutesHoursAndDaysInTheLocalZone)
{
  const char* zone = std::getenv("TZ");
  ASSERT_NE(zone, nullptr) << "the run sets TZ";
  const bool kolkata = std::string(zone) == "Asia/Kolkata";
  ASSERT_TRUE(kolkata || std::string(zone) == "UTC") << zone;
  constexpr std::time_t kNow = 1773144000;
  struct Case
  {
    std::time_t seconds_ago;
    const char* utc;
    const char* kolkata;
  };
  const Case kCases[] = {
      {0, "Saved just now", "Saved just now"},
      {4, "Saved just now", "Saved just now"},
      {5, "Saved 5 seconds ago", "Saved 5 seconds ago"},
      {59, "Saved 59 seconds ago", "Saved 59 seconds ago"},
      {60, "Saved 1 minutes ago at 11:59", "Saved 1 minutes ago at 17:29"},
      {90, "Saved 1 minutes ago at 11:58", "Saved 1 minutes ago at 17:28"},
      {3599, "Saved 59 minutes ago at 11:00", "Saved 59 minutes ago at 16:30"},
      {3600, "Saved 1 hours, 0 minutes ago at 11:00", "Saved 1 hours, 0 minutes ago at 16:30"},
      {3 * 3600 + 5 * 60, "Saved 3 hours, 5 minutes ago at 08:55", "Saved 3 hours, 5 minutes ago at 14:25"},
      {86399, "Saved 23 hours, 59 minutes ago at 12:00", "Saved 23 hours, 59 minutes ago at 17:30"},
      {86400, "Saved 1 days ago at 12:00 on Mon 2026/03/09", "Saved 1 days ago at 17:30 on Mon 2026/03/09"},
      {3 * 86400 + 7, "Saved 3 days ago at 11:59 on Sat 2026/03/07", "Saved 3 days ago at 17:29 on Sat 2026/03/07"},
      {-10, "Saved in the future at 12:00 on Tue 2026/03/10", "Saved in the future at 17:30 on Tue 2026/03/10"},
  };
  for (const Case& c : kCases)
  {
    EXPECT_EQ(SaveStateSelectorUI::FormatSaveTimeAt(kNow - c.seconds_ago, kNow), kolkata ? c.kolkata : c.utc)
        << c.seconds_ago;
  }
}

} // namespace
