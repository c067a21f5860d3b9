// The usage record's operations: clearing, the lists' room, and the search for the next record
// that touches a register.
#include "vemux/x86/EeInstUsage.h"

#include "common/Assertions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

AssertionChoice IgnoreReport(const char*)
{
  return AssertionChoice::Ignore;
}

// A record with every byte set, so that clearing has something to undo.
EeInstUsage Dirty()
{
  EeInstUsage record;
  std::memset(&record, 0xA5, sizeof(record));
  return record;
}

} // namespace

TEST(EeInstUsage, ClearLeavesEveryRegisterLiveAndTheListsEmpty)
{
  EeInstUsage record = Dirty();
  recInstUsageClear(&record);
  EXPECT_EQ(record.info, 0);
  for (uint8_t byte : record.gpr)
    EXPECT_EQ(byte, EeUsage::Live);
  for (uint8_t byte : record.fpr)
    EXPECT_EQ(byte, EeUsage::Live);
  for (uint8_t byte : record.vf)
    EXPECT_EQ(byte, EeUsage::Live);
  for (uint8_t byte : record.vi)
    EXPECT_EQ(byte, EeUsage::Live);
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(record.writeType[i] | record.writeReg[i], 0);
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(record.readType[i] | record.readReg[i], 0);
}

TEST(EeInstUsage, RecordFillsTheListsInOrder)
{
  EeInstUsage record;
  recInstUsageClear(&record);
  recInstUsageRecord(&record, 1, 5, true);
  recInstUsageRecord(&record, 8, 32, true);
  recInstUsageRecord(&record, 6, 3, false);
  recInstUsageRecord(&record, 3, 15, false);
  EXPECT_EQ(record.writeType[0], 1);
  EXPECT_EQ(record.writeReg[0], 5);
  EXPECT_EQ(record.writeType[1], 8);
  EXPECT_EQ(record.writeReg[1], 32);
  EXPECT_EQ(record.writeType[2], 0);
  EXPECT_EQ(record.readType[0], 6);
  EXPECT_EQ(record.readReg[0], 3);
  EXPECT_EQ(record.readType[1], 3);
  EXPECT_EQ(record.readReg[1], 15);
  EXPECT_EQ(record.readType[2], 0);
}

// Three written and four read registers fit; one more of either stops the program even when the
// report is ignored, since a register left out of the lists could stay stale in a host register.
TEST(EeInstUsageDeathTest, RecordingBeyondTheListsStops)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::function<void(EeInstUsage*)> overflows[] = {
    [](EeInstUsage* record) {
      for (uint8_t reg = 1; reg <= 4; reg++)
        recInstUsageRecord(record, 1, reg, true);
    },
    [](EeInstUsage* record) {
      for (uint8_t reg = 1; reg <= 5; reg++)
        recInstUsageRecord(record, 8, reg, false);
    },
  };
  for (const auto& overflow : overflows)
  {
    EXPECT_DEATH(
      {
        SetAssertionPolicy(IgnoreReport);
        EeInstUsage record;
        recInstUsageClear(&record);
        overflow(&record);
        std::exit(0);
      },
      "no room for another register");
  }
  EeInstUsage full;
  recInstUsageClear(&full);
  for (uint8_t reg = 1; reg <= 3; reg++)
    recInstUsageRecord(&full, 1, reg, true);
  for (uint8_t reg = 1; reg <= 4; reg++)
    recInstUsageRecord(&full, 1, reg, false);
  EXPECT_EQ(full.writeReg[2], 3);
  EXPECT_EQ(full.readReg[3], 4);
}

TEST(EeInstUsage, FirstTouchFindsTheFirstRecordWithThePair)
{
  EeInstUsage records[4];
  for (EeInstUsage& record : records)
    recInstUsageClear(&record);
  recInstUsageRecord(&records[1], 1, 7, false); // another kind's register 9 below, GPR 7 here
  recInstUsageRecord(&records[2], 6, 9, true);
  recInstUsageRecord(&records[3], 6, 9, false);
  recInstUsageRecord(&records[3], 1, 9, false);

  struct Case
  {
    int count;
    uint8_t type, reg;
    int position;
  };
  const Case cases[] = {
    {4, 6, 9, 3},  // the write in the third record comes first
    {4, 1, 9, 4},  // the same number as another kind does not count
    {4, 1, 7, 2},
    {2, 6, 9, 0},  // beyond the count
    {0, 1, 7, 0},
    {-1, 1, 7, 0},
    {4, 0, 0, 0},  // free slots never match
    {4, 8, 7, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "count " << c.count << ", kind " << int(c.type) << ", register " << int(c.reg));
    EXPECT_EQ(recInstUsageFirstTouch(records, c.count, c.type, c.reg), c.position);
  }
}
