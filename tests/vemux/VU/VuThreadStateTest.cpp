// The "MTVU" save-state section: the run-cycle history and the posted events round-trip, a load
// rebuilds the thread's VIF1 row and column, and a saved history position out of range refuses
// the state.
#include "vemux/State/SaveState.h"
#include "vemux/VIF/VifState.h"
#include "vemux/VU/VuThread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class VuThreadStateTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    mtvuThread.Reset();
    vif1State = VifUnitState{};
  }
  void TearDown() override { mtvuThread.Reset(); }

  static std::vector<uint8_t> Save()
  {
    std::vector<uint8_t> data;
    memSavingState saving(data);
    EXPECT_TRUE(vuFreezeThreadState(saving));
    return data;
  }
};

TEST_F(VuThreadStateTest, TheHistoryAndTheEventsComeBack)
{
  for (uint32_t i = 0; i < 4; ++i)
    mtvuThread.runCycles[i].store(100 + i);
  mtvuThread.runCyclesIndex = 3;
  mtvuThread.events.store(VU_Thread::kEventSignal | VU_Thread::kEventLabel);
  mtvuThread.signalValue.store(0x1122334455667788ull);
  mtvuThread.labelValue.store(0x99AABBCCDDEEFF00ull);
  std::vector<uint8_t> data = Save();

  mtvuThread.Reset();
  for (uint32_t i = 0; i < 4; ++i)
  {
    vif1State.row[i] = 0x10 + i;
    vif1State.col[i] = 0x20 + i;
  }
  memLoadingState loading(data);
  ASSERT_TRUE(vuFreezeThreadState(loading));
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(mtvuThread.runCycles[i].load(), 100 + i);
  EXPECT_EQ(mtvuThread.runCyclesIndex, 3u);
  EXPECT_EQ(mtvuThread.events.load(), VU_Thread::kEventSignal | VU_Thread::kEventLabel);
  EXPECT_EQ(mtvuThread.signalValue.load(), 0x1122334455667788ull);
  EXPECT_EQ(mtvuThread.labelValue.load(), 0x99AABBCCDDEEFF00ull);
  const uint32_t row[4] = {0x10, 0x11, 0x12, 0x13}, column[4] = {0x20, 0x21, 0x22, 0x23};
  EXPECT_EQ(std::memcmp(mtvuThread.vifState.row, row, sizeof(row)), 0);
  EXPECT_EQ(std::memcmp(mtvuThread.vifState.col, column, sizeof(column)), 0);
}

TEST_F(VuThreadStateTest, AHistoryPositionOutOfRangeRefusesTheState)
{
  std::vector<uint8_t> data = Save();
  for (const uint32_t position : {4u, 0x80000000u, 0xFFFFFFFFu})
  {
    SCOPED_TRACE(position);
    // The position is the section's last field.
    std::memcpy(data.data() + data.size() - 4, &position, 4);
    memLoadingState loading(data);
    EXPECT_FALSE(vuFreezeThreadState(loading));
    EXPECT_TRUE(loading.HasError());
    EXPECT_LT(mtvuThread.runCyclesIndex, 4u);
  }
}

TEST_F(VuThreadStateTest, AShortSectionIsRefused)
{
  std::vector<uint8_t> data = Save();
  data.resize(data.size() - 6);
  memLoadingState loading(data);
  EXPECT_FALSE(vuFreezeThreadState(loading));
}

} // namespace
