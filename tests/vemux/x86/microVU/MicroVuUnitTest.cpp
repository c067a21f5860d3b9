// A unit's reset, runs, after-run accounting and marking for re-checking, with the block compiler
// replaced by a recorder.
#include "MicroVuFixture.h"

#include <xmmintrin.h>

namespace {

using MicroVuUnitTest = MicroVuTest;

TEST_F(MicroVuUnitTest, ResetEmitsTheStubsAndEmptiesTheCache)
{
  for (MicroVuUnit* unit : {&mvuUnit0, &mvuUnit1})
  {
    EXPECT_EQ(unit->entry, unit->codeArea);
    EXPECT_GT(unit->codeStart, static_cast<uint8_t*>(unit->compareStates));
    EXPECT_EQ(unit->codeNext, unit->codeStart);
    EXPECT_LE(unit->codeEnd + kMvuCodeMargin, unit->codeLimit);
    EXPECT_EQ(unit->cleared, 1u);
    EXPECT_EQ(unit->sameState, -1);
    EXPECT_EQ(unit->current, nullptr);
    EXPECT_EQ(unit->resumeXg, nullptr);
  }
  EXPECT_EQ(mvuUnit0.progSize, 1024u);
  EXPECT_EQ(mvuUnit1.progWordMask, 4095u);
  EXPECT_STREQ(vu1Recompiler.LongLabel(), "microVU1 Recompiler");
  EXPECT_TRUE(vu0Recompiler.IsRecompiler());
}

TEST_F(MicroVuUnitTest, StoppedUnitReturnsAtOnceButClearsTheMBitFlag)
{
  vuControl(Regs(0), VuReg::Tpc) = 7;
  Regs(0).execFlags = kExecMBit;
  Run(0, 100);
  EXPECT_EQ(vuControl(Regs(0), VuReg::Tpc), 7u);
  EXPECT_EQ(Regs(0).execFlags, 0u);
  EXPECT_TRUE(s_compiles.empty());
  Run(1, 100);
  EXPECT_TRUE(s_compiles.empty());
}

TEST_F(MicroVuUnitTest, RunLeavesTpcAsAnIndexAndAccountsTheCycles)
{
  for (int unit : {0, 1})
  {
    Start(unit, 5);
    s_script = {.tpc = 0x48, .cycles = 30};
    const uint64_t before = Regs(unit).cycle;
    Run(unit, 100);
    ASSERT_EQ(s_compiles.size(), 1u);
    EXPECT_EQ(s_compiles[0].pc, 5u * 8);
    EXPECT_EQ(vuControl(Regs(unit), VuReg::Tpc), 9u);
    EXPECT_EQ(Regs(unit).cycle - before, 30u);
    EXPECT_EQ(mvuUnit(unit).cyclesLeft, 30);
    s_compiles.clear();
  }
}

TEST_F(MicroVuUnitTest, OvershootCountsAsTheWholeBudget)
{
  Start(0, 0);
  s_script = {.cycles = 300};
  Run(0, 100);
  EXPECT_EQ(Regs(0).cycle, 100u);
}

TEST_F(MicroVuUnitTest, CycleSkipAddsToTheEeAndVu0)
{
  struct Case
  {
    uint8_t skip;
    int32_t executed;
    uint64_t added;
  };
  for (const Case& c : {Case{0, 5000, 0}, Case{3, 5000, 9000}, Case{2, 100, 200}})
  {
    eeCpuRegs.cycle = Regs(0).cycle = Regs(1).cycle = 0;
    mVUResetUnit(mvuUnit1);
    g_emulator_config.Speedhacks.EECycleSkip = c.skip;
    Start(1, 0);
    s_script = {.cycles = c.executed};
    Run(1, 10000);
    EXPECT_EQ(eeCpuRegs.cycle, c.added) << int{c.skip};
    EXPECT_EQ(Regs(0).cycle, c.added);
    EXPECT_EQ(Regs(1).cycle, static_cast<uint64_t>(c.executed));
  }
}

TEST_F(MicroVuUnitTest, InterruptRequestRaisesTheUnitsLine)
{
  Start(1, 0);
  Regs(1).execFlags = kExecIntcRequest;
  Run(1, 10);
  EXPECT_EQ(Regs(1).execFlags & kExecIntcRequest, 0u);
  EXPECT_NE(eeHwRegister32(EeReg::IntcStat) & (1u << 7), 0u);
}

TEST_F(MicroVuUnitTest, SecondRunOfTheSameStartUsesTheQuickSlot)
{
  Start(0, 2);
  Run(0, 10);
  EXPECT_EQ(mvuUnit0.sameState, 1);
  EXPECT_EQ(mvuUnit0.cleared, 0u);
  Start(0, 2);
  Run(0, 10);
  EXPECT_EQ(s_compiles.size(), 1u);
  EXPECT_EQ(mvuUnit0.sameState, -1);
}

TEST_F(MicroVuUnitTest, ClearProgramsTwiceDoesTheWorkOnce)
{
  Start(0, 0);
  Run(0, 10);
  mvuUnit0.savedState.qLatency = 3;
  vu0Recompiler.ClearPrograms(0, 8);
  EXPECT_EQ(mvuUnit0.cleared, 1u);
  EXPECT_EQ(mvuUnit0.savedState.qLatency, 0);
  EXPECT_EQ(mvuUnit0.quick[0].program, nullptr);
  mvuUnit0.savedState.qLatency = 3;
  vu0Recompiler.ClearPrograms(0, 8);
  EXPECT_EQ(mvuUnit0.savedState.qLatency, 3);
}

TEST_F(MicroVuUnitTest, FullCodeAreaResetsTheUnitAndKeepsTheSavedState)
{
  MicroVuUnit& unit = mvuUnit1;
  const uint8_t* const start = unit.codeStart;
  unit.codeEnd = unit.codeStart + 0x100;
  // A setting that would change the stubs: the reset inside the exit leaves them as they are.
  g_emulator_config.Cpu.VU1FPCR = FPControlWord(0x7F80);
  Start(1, 0);
  s_script = {.cycles = 10, .padding = 0x200};
  unit.savedState.pLatency = 9;
  Run(1, 50);
  EXPECT_EQ(unit.codeNext, start);
  EXPECT_EQ(unit.current, nullptr);
  EXPECT_EQ(unit.savedState.pLatency, 9);
  EXPECT_EQ(Regs(1).cycle, 10u);

  // Past the limit a block still compiles, and the run ends at its first cycle check.
  unit.codeEnd = unit.codeStart;
  Start(1, 0);
  s_script = {.cycles = 0};
  Run(1, 50);
  EXPECT_EQ(Regs(1).cycle, 60u);
  unit.codeEnd = unit.codeLimit - kMvuCodeMargin;
}

TEST_F(MicroVuUnitTest, RunKeepsTheCallersMxcsr)
{
  g_emulator_config.Cpu.VU0FPCR = FPControlWord(0x7F80);
  mVUResetUnit(mvuUnit0);
  const unsigned before = _mm_getcsr();
  Start(0, 0);
  Run(0, 10);
  EXPECT_EQ(_mm_getcsr(), before);
}

TEST_F(MicroVuUnitTest, ResumeEntryIsNotEnteredWithoutAPlaceToResume)
{
  Start(1, 0);
  vu1Recompiler.ResumeXgkick();
  vu0Recompiler.ResumeXgkick();
  EXPECT_TRUE(s_compiles.empty());
}

} // namespace

namespace {

TEST_F(MicroVuUnitTest, ShutdownFreesTheProgramsAndARunResetsTheUnitFirst)
{
  for (int unit : {0, 1})
  {
    Start(unit, 0);
    Run(unit, 10);
    (unit == 0 ? static_cast<BaseVUmicroCPU&>(vu0Recompiler) : vu1Recompiler).ShutdownUnit();
    EXPECT_EQ(mvuUnit(unit).programLists[0], nullptr);
    EXPECT_EQ(mvuUnit(unit).current, nullptr);
    (unit == 0 ? static_cast<BaseVUmicroCPU&>(vu0Recompiler) : vu1Recompiler).ClearPrograms(0, 8);
    Start(unit, 0);
    Run(unit, 10);
    EXPECT_NE(mvuUnit(unit).programLists[0], nullptr);
    EXPECT_EQ(s_compiles.size(), 2u);
    s_compiles.clear();
  }
}

} // namespace
