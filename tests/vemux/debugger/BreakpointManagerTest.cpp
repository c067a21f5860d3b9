// The breakpoint manager's lists: address folding, matching per processor, adding twice, the
// conditions, the skip-first protocol against the processors' PCs, and the memory checks.
#include "vemux/EE/EeRegisters.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/debugger/BreakpointManager.h"
#include "vemux/debugger/BreakpointManagerTestAccess.h"

#include <gtest/gtest.h>

namespace {

using Access = BreakpointManagerTestAccess;

class BreakpointManagerTest : public ::testing::Test
{
protected:
  void SetUp() override { Access::Clear(); }
  void TearDown() override { Access::Clear(); }
};

TEST(BreakpointAddresses, MirrorsFoldOntoThePhysicalAddress)
{
  const std::pair<uint32_t, uint32_t> cases[] = {
    {0x80100000, 0x00100000}, {0xA0100000, 0x00100000}, {0x20100000, 0x00100000}, {0x00100000, 0x00100000},
    {0x9FC00000, 0x1FC00000}, {0xBFC00000, 0x1FC00000}, {0xBFFFFFFC, 0x1FFFFFFC}, {0x30100000, 0x00100000},
    {0xFFFF8000, 0xFFFF8000}, {0xFFFF7FFC, 0x7FFF7FFC}, {0x70000000, 0x70000000}};
  for (const auto& [address, standard] : cases)
  {
    SCOPED_TRACE(address);
    EXPECT_EQ(StandardizeBreakpointAddress(address), standard);
  }
}

TEST_F(BreakpointManagerTest, EeBreakpointsMatchAcrossMirrorsIopOnlyAsGiven)
{
  BreakpointManager::AddBreakpoint(DebugCpu::Ee, 0x80100000, false, true, false);
  BreakpointManager::AddBreakpoint(DebugCpu::Iop, 0x80001000, false, true, false);
  EXPECT_TRUE(BreakpointManager::HasBreakpointAt(DebugCpu::Ee, 0x00100000));
  EXPECT_TRUE(BreakpointManager::HasBreakpointAt(DebugCpu::Ee, 0xA0100000));
  EXPECT_FALSE(BreakpointManager::HasBreakpointAt(DebugCpu::Ee, 0x00100004));
  EXPECT_FALSE(BreakpointManager::HasBreakpointAt(DebugCpu::Iop, 0x00001000));
  EXPECT_TRUE(BreakpointManager::HasBreakpointAt(DebugCpu::Iop, 0x80001000));
  EXPECT_FALSE(BreakpointManager::HasBreakpointAt(DebugCpu::Iop, 0x80100000));
}

TEST_F(BreakpointManagerTest, AddingAgainReenablesAndDropsTheCondition)
{
  BreakpointManager::AddBreakpoint(DebugCpu::Ee, 0x00100000, false, true, false);
  BreakpointManager::AddBreakpoint(DebugCpu::Ee, 0x80100000, false, true, false);
  ASSERT_EQ(Access::Breakpoints().size(), 1u);

  Breakpoint& breakpoint = Access::Breakpoints()[0];
  breakpoint.enabled = false;
  breakpoint.hasCondition = true;
  EXPECT_FALSE(BreakpointManager::HasBreakpointAt(DebugCpu::Ee, 0x00100000));
  EXPECT_NE(BreakpointManager::ConditionAt(DebugCpu::Ee, 0x00100000), nullptr);
  BreakpointManager::AddBreakpoint(DebugCpu::Ee, 0x00100000, false, true, false);
  ASSERT_EQ(Access::Breakpoints().size(), 1u);
  EXPECT_TRUE(Access::Breakpoints()[0].enabled);
  EXPECT_EQ(BreakpointManager::ConditionAt(DebugCpu::Ee, 0x00100000), nullptr);

  BreakpointManager::AddBreakpoint(DebugCpu::Ee, 0x00100000, true, true, false);
  EXPECT_EQ(Access::Breakpoints().size(), 2u);
}

TEST_F(BreakpointManagerTest, ATemporaryBreakpointHidesTheCondition)
{
  BreakpointManager::AddBreakpoint(DebugCpu::Ee, 0x00100000, false, true, false);
  Access::Breakpoints()[0].hasCondition = true;
  Access::Breakpoints()[0].condition.expressionString = "r4 == 0x10";
  BreakpointCondition* condition = BreakpointManager::ConditionAt(DebugCpu::Ee, 0x80100000);
  ASSERT_NE(condition, nullptr);
  EXPECT_EQ(condition->expressionString, "r4 == 0x10");
  BreakpointManager::AddBreakpoint(DebugCpu::Ee, 0x00100000, true, true, false);
  EXPECT_EQ(BreakpointManager::ConditionAt(DebugCpu::Ee, 0x00100000), nullptr);
  EXPECT_EQ(BreakpointManager::ConditionAt(DebugCpu::Iop, 0x00100000), nullptr);
}

TEST_F(BreakpointManagerTest, ADisabledFirstEntryLeavesTheTemporaryOneToDecide)
{
  BreakpointManager::AddBreakpoint(DebugCpu::Ee, 0x00100000, false, false, false);
  EXPECT_FALSE(BreakpointManager::HasBreakpointAt(DebugCpu::Ee, 0x00100000));
  BreakpointManager::AddBreakpoint(DebugCpu::Ee, 0x00100000, true, true, false);
  EXPECT_TRUE(BreakpointManager::HasBreakpointAt(DebugCpu::Ee, 0x00100000));
}

TEST_F(BreakpointManagerTest, SkipFirstAnswersOnlyAtThePcAndClearsOnceTriggered)
{
  BreakpointManager::SetSkipFirstAddress(DebugCpu::Ee, 0x80200000);
  eeCpuRegs.pc = 0x80200000;
  EXPECT_EQ(BreakpointManager::SkipFirstAddressAt(DebugCpu::Ee), 0u);
  eeCpuRegs.pc = 0x00200000;
  EXPECT_EQ(BreakpointManager::SkipFirstAddressAt(DebugCpu::Ee), 0x00200000u);

  BreakpointManager::ClearSkipFirstIfTriggered(DebugCpu::Ee);
  EXPECT_EQ(BreakpointManager::SkipFirstAddressAt(DebugCpu::Ee), 0x00200000u);
  BreakpointManager::MarkTriggered(DebugCpu::Ee);
  BreakpointManager::ClearSkipFirstIfTriggered(DebugCpu::Ee);
  EXPECT_EQ(BreakpointManager::SkipFirstAddressAt(DebugCpu::Ee), 0u);

  BreakpointManager::SetSkipFirstAddress(DebugCpu::Iop, 0x80001000);
  iopCpuRegs.pc = 0x80001000;
  EXPECT_EQ(BreakpointManager::SkipFirstAddressAt(DebugCpu::Iop), 0x80001000u);
  BreakpointManager::MarkTriggered(DebugCpu::Iop);
  BreakpointManager::ClearSkipFirstIfTriggered(DebugCpu::Iop);
  EXPECT_FALSE(Access::IopTriggered());
  EXPECT_EQ(Access::IopSkipFirst(), 0u);
}

TEST_F(BreakpointManagerTest, TheEeResetClearsOnlyTheEeSkipState)
{
  BreakpointManager::SetSkipFirstAddress(DebugCpu::Ee, 0x00200000);
  BreakpointManager::SetSkipFirstAddress(DebugCpu::Iop, 0x00001000);
  BreakpointManager::MarkTriggered(DebugCpu::Iop);
  BreakpointManager::MarkTriggered(DebugCpu::Both);
  eeCpuRegs.pc = 0x00200000;
  EXPECT_FALSE(Access::EeTriggered());
  EXPECT_EQ(BreakpointManager::SkipFirstAddressAt(DebugCpu::Ee), 0u);
  EXPECT_TRUE(Access::IopTriggered());
  EXPECT_EQ(Access::IopSkipFirst(), 0x00001000u);
}

TEST_F(BreakpointManagerTest, MemoryChecksAreCopiedPerProcessor)
{
  EXPECT_TRUE(BreakpointManager::MemoryChecksFor(DebugCpu::Ee).empty());
  MemoryCheck check;
  check.start = 0x00100000;
  check.end = 0x00100010;
  check.access = MemoryCheckAccess::Write;
  check.actions = MemoryCheckAction::Break;
  Access::AddMemoryCheck(check);
  check.cpu = DebugCpu::Iop;
  check.start = 0x1000;
  Access::AddMemoryCheck(check);
  const std::vector<MemoryCheck> ee = BreakpointManager::MemoryChecksFor(DebugCpu::Ee);
  ASSERT_EQ(ee.size(), 1u);
  EXPECT_EQ(ee[0].start, 0x00100000u);
  ASSERT_EQ(BreakpointManager::MemoryChecksFor(DebugCpu::Iop).size(), 1u);
  EXPECT_TRUE(BreakpointManager::MemoryChecksFor(DebugCpu::Both).empty());
}

} // namespace
