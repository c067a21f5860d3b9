// The IOP core: reset, event scheduling and the fixed dispatch order, interrupts and exception
// entry, and the execution contract with the EE.
#include "IopTestMachine.h"

#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopInterpreter.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"

#include <vector>

namespace {

class IopEventsTest : public IopTest
{
protected:
  void SetUp() override
  {
    IopTest::SetUp();
    fired.clear();
    saved = std::vector<IopEventHandler>(iopEventHandlers, iopEventHandlers + kIopEventCount);
    iopEventHandlers[kIopEventSif0Dma] = [] { fired.push_back(kIopEventSif0Dma); };
    iopEventHandlers[kIopEventCdvdSectorReady] = [] { fired.push_back(kIopEventCdvdSectorReady); };
    iopEventHandlers[kIopEventCdvdRead] = [] { fired.push_back(kIopEventCdvdRead); };
    iopEventHandlers[kIopEventUsb] = [] { fired.push_back(kIopEventUsb); };
    iopEventHandlers[kIopEventCdvdCommand] = [] {
      fired.push_back(kIopEventCdvdCommand);
      // Already visited in this pass: waits for the next test.
      iopScheduleEvent(kIopEventSif0Dma, 0);
    };
  }
  void TearDown() override
  {
    std::copy(saved.begin(), saved.end(), iopEventHandlers);
    IopTest::TearDown();
  }

  static inline std::vector<int> fired;
  std::vector<IopEventHandler> saved;
};

TEST_F(IopEventsTest, ResetLeavesTheBootState)
{
  iopCpuRegs.gpr[5] = 7;
  iopResetCpu();
  EXPECT_EQ(iopCpuRegs.pc, 0xBFC00000u);
  EXPECT_EQ(iopCpuRegs.cop0[IopCop0::Status], 0x00400000u);
  EXPECT_EQ(iopCpuRegs.cop0[IopCop0::PRid], 0x1Fu);
  EXPECT_EQ(iopCpuRegs.eeCycleBudget, -1);
  EXPECT_EQ(iopCpuRegs.nextEventCycle, 4u);
  EXPECT_EQ(iopCpuRegs.gpr[5], 0u);
  EXPECT_EQ(iopClockRate, kIopClockHz);
}

TEST_F(IopEventsTest, DueEventsFireInTheFixedOrderAndDelayZeroAtTheNextTest)
{
  iopCpuRegs.cycle = 1000;
  iopCpuRegs.nextEventCycle = 1384;
  iopScheduleEvent(kIopEventUsb, 0);
  iopScheduleEvent(kIopEventCdvdCommand, 5);
  iopScheduleEvent(kIopEventCdvdRead, 3);
  iopScheduleEvent(kIopEventCdvdSectorReady, 1);
  iopScheduleEvent(kIopEventSif0Dma, 2);
  EXPECT_EQ(iopCpuRegs.nextEventCycle, 1000u);
  iopRunEventTest();
  EXPECT_EQ(fired, std::vector<int>{kIopEventUsb});
  // The earliest pending event pulls the next test in.
  EXPECT_EQ(iopCpuRegs.nextEventCycle, 1001u);

  fired.clear();
  iopCpuRegs.cycle = 1010;
  iopRunEventTest();
  EXPECT_EQ(fired, (std::vector<int>{kIopEventSif0Dma, kIopEventCdvdSectorReady, kIopEventCdvdRead,
                                     kIopEventCdvdCommand}));
  // The SIF0 event the CDVD handler scheduled waits for the next test.
  EXPECT_EQ(iopCpuRegs.pendingEvents, 1u << kIopEventSif0Dma);
  EXPECT_EQ(iopEventCyclesLeft(kIopEventSif0Dma), 0);
  fired.clear();
  iopRunEventTest();
  EXPECT_EQ(fired, std::vector<int>{kIopEventSif0Dma});
  EXPECT_EQ(iopEventCyclesLeft(kIopEventUsb), 0);
}

TEST_F(IopEventsTest, EventCyclesLeftCountsDownAndGoesNegativeWhenOverdue)
{
  iopCpuRegs.cycle = 50;
  iopScheduleEvent(kIopEventCdvdRead, 100);
  iopCpuRegs.cycle = 120;
  EXPECT_EQ(iopEventCyclesLeft(kIopEventCdvdRead), 30);
  iopCpuRegs.cycle = 170;
  EXPECT_EQ(iopEventCyclesLeft(kIopEventCdvdRead), -20);
}

TEST_F(IopEventsTest, SchedulingPullsTheEesNextEventInForTheIopsDeadline)
{
  eeCpuRegs.cycle = 0;
  eeCpuRegs.nextEventAt = 100000;
  iopCpuRegs.cycle = 0;
  iopCpuRegs.nextEventCycle = 10000;
  iopCpuRegs.eeCycleBudget = 0;
  iopScheduleEvent(kIopEventCdvdRead, 100);
  // Eight EE cycles per IOP cycle.
  EXPECT_EQ(eeCpuRegs.nextEventAt, 800u);
}

TEST_F(IopEventsTest, InterruptRaisedOutsideTheEesEventTestCallsTheEeWithin16Cycles)
{
  eeCpuRegs.cycle = 500;
  eeCpuRegs.nextEventAt = 100000;
  iopHwWrite32(IopHw::ICtrl, 1);
  iopHwWrite32(IopHw::IMask, 1u << 3);
  iopRunRequested = false;
  iopRaiseIrq(3);
  EXPECT_LE(eeCpuRegs.nextEventAt, 516u);
  EXPECT_TRUE(iopRunRequested);

  // Inside the EE's test, the IOP's next test comes within 2 cycles, except inside its own test.
  eeEventTestActive = true;
  iopCpuRegs.cycle = 40;
  iopCpuRegs.nextEventCycle = 400;
  iopRaiseIrq(3);
  EXPECT_EQ(iopCpuRegs.nextEventCycle, 42u);
  iopCpuRegs.nextEventCycle = 400;
  iopEventTestActive = true;
  iopRaiseIrq(3);
  EXPECT_EQ(iopCpuRegs.nextEventCycle, 400u);
  iopEventTestActive = false;
  eeEventTestActive = false;
}

struct InterruptCase
{
  uint32_t status;
  uint32_t istat;
  uint32_t imask;
  uint32_t ictrl;
  bool taken;
};

constexpr InterruptCase kInterruptCases[] = {
  {0x0401, 1, 1, 1, true},
  {0x0400, 1, 1, 1, false}, // no IEc
  {0x0201, 1, 1, 1, false}, // IEc, but mask bit 10 clear
  {0x0800, 1, 1, 1, true},  // a higher mask bit alone passes the comparison
  {0x0401, 1, 2, 1, false}, // the line is masked
  {0x0401, 1, 1, 0, false}, // the controller is off
  {0x0401, 0, 1, 1, false}, // nothing pending
  {0x00400401, 4, 4, 1, true},
};

TEST_F(IopEventsTest, InterruptIsTakenByStatusAndTheControllerRegisters)
{
  for (const InterruptCase& c : kInterruptCases)
  {
    SCOPED_TRACE(testing::Message() << std::hex << "status " << c.status << " stat " << c.istat << " mask "
                                    << c.imask << " ctrl " << c.ictrl);
    iopCpuRegs.cop0[IopCop0::Status] = c.status;
    iopCpuRegs.cop0[IopCop0::Cause] = 0x80000024;
    iopCpuRegs.pc = 0x1234;
    iopHwWrite32(IopHw::IStat, c.istat);
    iopHwWrite32(IopHw::IMask, c.imask);
    iopHwWrite32(IopHw::ICtrl, c.ictrl);
    iopRunRequested = false;
    iopRunEventTest();
    if (c.taken)
    {
      const bool bev = c.status & IopCop0::kStatusBev;
      EXPECT_EQ(iopCpuRegs.pc, bev ? 0xBFC00180u : 0x80000080u);
      EXPECT_EQ(iopCpuRegs.cop0[IopCop0::EPC], 0x1234u);
      // Code cleared, BD kept.
      EXPECT_EQ(iopCpuRegs.cop0[IopCop0::Cause], 0x80000000u);
      EXPECT_EQ(iopCpuRegs.cop0[IopCop0::Status], (c.status & ~0x3Fu) | ((c.status & 0xF) << 2));
      EXPECT_TRUE(iopRunRequested);
    }
    else
    {
      EXPECT_EQ(iopCpuRegs.pc, 0x1234u);
      EXPECT_EQ(iopCpuRegs.cop0[IopCop0::Status], c.status);
    }
  }
}

TEST_F(IopEventsTest, ExceptionEntryRecordsTheDelaySlotAndPushesTheModeStack)
{
  iopCpuRegs.cop0[IopCop0::Status] = 0x00400005;
  iopCpuRegs.pc = 0x2004;
  iopRaiseException(kIopExceptionSyscall, true);
  EXPECT_EQ(iopCpuRegs.cop0[IopCop0::EPC], 0x2000u);
  EXPECT_EQ(iopCpuRegs.cop0[IopCop0::Cause], 0x80000020u);
  EXPECT_EQ(iopCpuRegs.pc, 0xBFC00180u);
  EXPECT_EQ(iopCpuRegs.cop0[IopCop0::Status], 0x00400014u);

  // Outside a delay slot BD keeps its value; with BEV off the vector is in RAM.
  iopCpuRegs.cop0[IopCop0::Status] = 0x1;
  iopCpuRegs.pc = 0x3000;
  iopRaiseException(kIopExceptionBreak, false);
  EXPECT_EQ(iopCpuRegs.cop0[IopCop0::EPC], 0x3000u);
  EXPECT_EQ(iopCpuRegs.cop0[IopCop0::Cause], 0x80000024u);
  EXPECT_EQ(iopCpuRegs.pc, 0x80000080u);
  EXPECT_EQ(iopCpuRegs.cop0[IopCop0::Status], 0x4u);
}

TEST_F(IopEventsTest, ExecuteBlockWithNoBudgetRunsNothing)
{
  for (const int32_t budget : {0, -5})
  {
    iopCpuRegs.pc = 0x1000;
    iopCpuRegs.cycle = 7;
    EXPECT_EQ(iopInterpExecuteBlock(budget), budget);
    EXPECT_EQ(iopCpuRegs.cycle, 7u);
    EXPECT_EQ(iopCpuRegs.pc, 0x1000u);
  }
}

} // namespace
