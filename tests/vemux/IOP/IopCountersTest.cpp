// The IOP root counters: targets with repeat and reset, wrap-around, passed targets, counting
// horizontal blanks, gating on the blank, and the save-state section.
#include "IopTestMachine.h"

#include "vemux/IOP/IopCounters.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/State/SaveState.h"

#include <vector>

namespace {

class IopCountersTest : public IopTest
{
protected:
  void SetUp() override
  {
    IopTest::SetUp();
    iopHBlank = false;
    iopVBlank = false;
    iopCountersReset();
  }

  // Runs the clock to `cycle`, with the event test at every cycle it asks for.
  static void RunTo(uint64_t cycle)
  {
    while (iopCpuRegs.cycle < cycle)
    {
      iopCpuRegs.cycle++;
      if (iopCycleDistance(iopCpuRegs.cycle, iopCpuRegs.nextEventCycle) <= 0)
        iopRunEventTest();
    }
  }

  static uint32_t Line(uint32_t line)
  {
    return (iopHwRead32(IopHw::IStat) >> line) & 1;
  }
};

TEST_F(IopCountersTest, RepeatingTargetWithResetRaisesEveryTimeAndKeepsTheExcess)
{
  iopWriteMem16(0x1F801108, 100);
  iopWriteMem16(0x1F801104, 0x0058);
  uint32_t raised = 0;
  for (uint64_t cycle = 1; cycle <= 1000; cycle++)
  {
    RunTo(cycle);
    if (Line(4))
    {
      raised++;
      iopHwWrite32(IopHw::IStat, 0);
    }
  }
  EXPECT_EQ(raised, 10u);
  EXPECT_LT(iopReadMem16(0x1F801100), 100u);
}

TEST_F(IopCountersTest, OneShotTargetIsMarkedPassedAndRaisesOnce)
{
  iopWriteMem16(0x1F801108, 100);
  iopWriteMem16(0x1F801104, 0x0010);
  RunTo(300);
  EXPECT_EQ(Line(4), 1u);
  iopHwWrite32(IopHw::IStat, 0);
  RunTo(0x10000 + 400);
  // Wrapped past the target again without a mode read: nothing new.
  EXPECT_EQ(Line(4), 0u);
  EXPECT_NE(iopCounters[0].mode & (1u << 11), 0u);
}

TEST_F(IopCountersTest, SixteenBitCounterWrapsAndRaisesOverflow)
{
  iopWriteMem16(0x1F801104, 0x0020);
  iopWriteMem16(0x1F801100, 0xFFF0);
  RunTo(iopCpuRegs.cycle + 0x20);
  EXPECT_EQ(Line(4), 1u);
  EXPECT_NE(iopReadMem16(0x1F801104) & (1u << 12), 0u);
  EXPECT_LT(iopReadMem16(0x1F801100), 0x20u);
}

TEST_F(IopCountersTest, CountWrittenAboveTheTargetMarksItPassed)
{
  iopWriteMem16(0x1F801104, 0x0010);
  iopWriteMem16(0x1F801108, 50);
  iopWriteMem16(0x1F801100, 60);
  EXPECT_NE(iopCounters[0].target & (1ull << 36), 0u);
  RunTo(iopCpuRegs.cycle + 500);
  EXPECT_EQ(Line(4), 0u);
}

TEST_F(IopCountersTest, Counter1InHBlankModeCountsBlanksNotCycles)
{
  iopWriteMem16(0x1F801114, 0x0100);
  RunTo(iopCpuRegs.cycle + 5000);
  EXPECT_EQ(iopReadMem16(0x1F801110), 0u);
  for (int i = 0; i < 3; i++)
  {
    iopCountersOnHBlankStart();
    iopCountersOnHBlankEnd();
  }
  EXPECT_EQ(iopReadMem16(0x1F801110), 3u);
}

TEST_F(IopCountersTest, GateMode2CountsOnlyInsideTheHBlank)
{
  iopWriteMem16(0x1F801104, 0x0005);
  RunTo(iopCpuRegs.cycle + 100);
  EXPECT_EQ(iopReadMem16(0x1F801100), 0u);
  iopCountersOnHBlankStart();
  RunTo(iopCpuRegs.cycle + 40);
  EXPECT_EQ(iopReadMem16(0x1F801100), 40u);
  iopCountersOnHBlankEnd();
  EXPECT_EQ(iopReadMem16(0x1F801100), 0u);
}

TEST_F(IopCountersTest, SaveStateRoundTripsAndRecomputesTheNextEvent)
{
  iopWriteMem16(0x1F801108, 1000);
  iopWriteMem16(0x1F801104, 0x0058);
  RunTo(iopCpuRegs.cycle + 250);
  std::vector<uint8_t> data;
  {
    memSavingState saving(data);
    ASSERT_TRUE(iopFreezeCounters(saving));
  }
  const IopCounter saved = iopCounters[0];
  iopCountersReset();
  iopCounterNextDelta = 123456;
  {
    memLoadingState loading(data);
    ASSERT_TRUE(iopFreezeCounters(loading));
  }
  EXPECT_EQ(iopCounters[0].target, saved.target);
  EXPECT_EQ(iopCounters[0].mode, saved.mode);
  EXPECT_LE(iopCounterNextDelta, 768);
}

} // namespace
