// The clock the drive reset sets from the host's time: Japan time of the current UTC time, as the
// S command 0x08 reads it. Run under faketime at a fixed instant; the expected fields come from
// `date -u` for the same instant plus nine hours, in CDVD_EXPECTED_RTC ("SS MM HH DD MM YY").
#include "CdvdDriveHarness.h"
#include "CdvdTestSupport.h"

#include "vemux/CDVD/CdvdState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

TEST_F(CdvdDriveTest, HostClockIsJapanTimeOfTheCurrentUtcTime)
{
  const char* expected = std::getenv("CDVD_EXPECTED_RTC");
  ASSERT_NE(expected, nullptr) << "run under faketime by the test command, with CDVD_EXPECTED_RTC set";
  std::istringstream fields(expected);
  std::vector<uint8_t> bcd;
  int value = 0;
  while (fields >> value)
    bcd.push_back(static_cast<uint8_t>((value / 10) * 16 + value % 10));
  ASSERT_EQ(bcd.size(), 6u);
  ASSERT_TRUE(Insert(CdvdFixture("cd.iso")));
  EXPECT_EQ(SCommand(0x08, {}), (std::vector<uint8_t>{0, bcd[0], bcd[1], bcd[2], 0, bcd[3], bcd[4], bcd[5]}));
}

} // namespace
