// The hardware register block: its reset, the INTC and DMAC interrupt sources with the event
// test's line tests, the MFIFO-empty cause and the GIF unit's reset.
#include "EeMachineFixture.h"

#include "vemux/DMA/GifUnit.h"
#include "vemux/EE/EeGsPrivileged.h"
#include "vemux/EE/EeHwAccess.h"
#include "vemux/EE/EeTimers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using EeHwRegistersTest = EeMachineTest;

TEST_F(EeHwRegistersTest, ResetClearsTheBlockAndResetsEveryUnitInOrder)
{
  std::memset(eeHwRegs, 0xA5, sizeof(eeHwRegs));
  eeSioRxQueue = {1, 2, 3};
  eeSioTxQueue = {'x'};
  eeRdramDeviceCounter = 2;
  eeResetHardware();

  for (const uint32_t address : {EeReg::IntcStat, EeReg::IntcMask, EeReg::DmacCtrl, EeReg::DmacStat, EeReg::GifStat})
    EXPECT_EQ(eeHwRegister32(address), 0u) << std::hex << address;
  EXPECT_EQ(eeHwRegister32(EeReg::SubBusReset), 0x1D000060u);
  EXPECT_EQ(eeHwRegister32(EeReg::DmacEnabler), 0x1201u);
  EXPECT_EQ(eeHwRegister32(EeReg::DmacEnableW), 0x1201u);
  EXPECT_TRUE(eeSioRxQueue.empty());
  EXPECT_TRUE(eeSioTxQueue.empty());
  EXPECT_EQ(eeHwRead32<0xF>(EeReg::SioStatus), 0u);
  // The device counter belongs to the RDRAM command, not to the reset.
  EXPECT_EQ(eeRdramDeviceCounter, 2u);
  // The GS side's reset leaves CSR 0 but for the GIF unit's empty FIFO state.
  EXPECT_EQ(eeGsPrivRegs.CSR, 0x4000u);
  EXPECT_EQ(log, (std::vector<std::string>{"ResetSpu2", "ResetSif", "ResetIpu", "ResetVif0", "ResetVif1",
                                           "ResetGifFifo", "ResetUsbHost"}));
}

TEST_F(EeHwRegistersTest, AnIntcLineInterruptsOnlyOnceItsMaskIsOn)
{
  eeCpuRegs.cop0[Cop0::Status] = 0x10401;
  eeCpuRegs.nextEventAt = eeCpuRegs.cycle + 1000;
  eeRaiseIntcIrq(4);
  EXPECT_EQ(eeHwRegister32(EeReg::IntcStat), 1u << 4);
  EXPECT_EQ(eeIntcPendingCause(), 0u);
  EXPECT_EQ(eeCpuRegs.nextEventAt, eeCpuRegs.cycle + 1000);

  // The write that toggles the mask on runs the INTC test.
  eeHwWrite32<0xF>(EeReg::IntcMask, 1u << 4);
  EXPECT_EQ(eeCpuRegs.nextEventAt, eeCpuRegs.cycle + 4);
  EXPECT_EQ(eeIntcPendingCause(), 0x400u);

  // Taken by the next event test at the interrupt vector; Cause names the INTC line.
  eeCpuRegs.pc = 0x00100000;
  eeEventTest();
  EXPECT_EQ(eeCpuRegs.pc, 0x80000200u);
  EXPECT_EQ(eeCpuRegs.cop0[Cop0::Cause], 0x400u);
  EXPECT_EQ(eeCpuRegs.cop0[Cop0::EPC], 0x00100000u);
}

TEST_F(EeHwRegistersTest, TheSubBusLineLatchesTimerHoldsWhileAnEnabledLineIsRaised)
{
  eeCounters[0] = EeCounter{0x1234, 0x80, 0xFFFF, 0, 2, 9, eeCpuRegs.cycle};
  eeCounters[1] = EeCounter{0x55, 0x80, 0xFFFF, 0, 2, 10, eeCpuRegs.cycle};
  eeCpuRegs.cycle += 20;

  eeHwRegister32(EeReg::IntcStat) = 1u << kIntcSubBus;
  eeHwRegister32(EeReg::IntcMask) = 1u << 4;
  EXPECT_EQ(eeIntcPendingCause(), 0u);
  EXPECT_EQ(eeCounters[0].hold, 0u);

  eeHwRegister32(EeReg::IntcMask) = 1u << kIntcSubBus;
  EXPECT_EQ(eeIntcPendingCause(), 0x400u);
  EXPECT_EQ(eeCounters[0].hold, 0x1234u + 10);
  EXPECT_EQ(eeCounters[1].hold, 0x55u + 10);
}

TEST_F(EeHwRegistersTest, DmacLineTestByCauseMaskControlAndSuspension)
{
  struct Case
  {
    const char* what;
    uint32_t stat, ctrl, enabler, pending;
  };
  const Case kCases[] = {
    {"enabled cause", 0x00040004, 1, 0x1201, 0x800},
    {"cause without its mask", 0x00080004, 1, 0x1201, 0},
    {"bus error needs no mask", 0x00008000, 1, 0x1201, 0x800},
    {"controller off", 0x00040004, 0, 0x1201, 0},
    {"suspended: enabler byte 2 is 1", 0x00040004, 1, 0x11201, 0},
    {"enabler byte 2 other than 1", 0x00040004, 1, 0x31201, 0x800},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.what);
    eeHwRegister32(EeReg::DmacStat) = c.stat;
    eeHwRegister32(EeReg::DmacCtrl) = c.ctrl;
    eeHwRegister32(EeReg::DmacEnabler) = c.enabler;
    EXPECT_EQ(eeDmacPendingCause(), c.pending);
  }
}

TEST_F(EeHwRegistersTest, RaisingADmacCauseTestsTheMaskOfTheUpdatedStatus)
{
  eeCpuRegs.cop0[Cop0::Status] = 0x10801;
  eeCpuRegs.nextEventAt = eeCpuRegs.cycle + 1000;
  eeRaiseDmacIrq(2);
  EXPECT_EQ(eeHwRegister32(EeReg::DmacStat), 1u << 2);
  EXPECT_EQ(eeCpuRegs.nextEventAt, eeCpuRegs.cycle + 1000);
  eeHwRegister32(EeReg::DmacStat) |= 1u << 19;
  eeRaiseDmacIrq(3);
  EXPECT_EQ(eeCpuRegs.nextEventAt, eeCpuRegs.cycle + 4);
}

TEST_F(EeHwRegistersTest, MfifoEmptyClearsTheFifoCountOfTheDrainingUnit)
{
  for (uint32_t mfd = 0; mfd < 4; mfd++)
  {
    SCOPED_TRACE(mfd);
    eeHwRegister32(EeReg::DmacStat) = 0;
    eeHwRegister32(EeReg::DmacCtrl) = 1 | (mfd << 2);
    eeHwRegister32(EeReg::GifStat) = 0x1F000005;
    eeHwRegister32(EeReg::Vif1Stat) = 0x1F000003;
    eeRaiseMfifoEmptyIrq();
    EXPECT_EQ(eeHwRegister32(EeReg::DmacStat), 1u << 14);
    EXPECT_EQ(eeHwRegister32(EeReg::GifStat), mfd == 3 ? 0x5u : 0x1F000005u);
    EXPECT_EQ(eeHwRegister32(EeReg::Vif1Stat), mfd == 2 ? 0x3u : 0x1F000003u);
  }
}

void FillPaths()
{
  for (GifPath& path : gifUnit.paths)
  {
    path.parseOffset = 0x100;
    path.fillLevel = 0x180;
    path.packet = GifPacket{0x100, 0x40, 0, 0};
    path.tagActive = true;
    path.pathState = kGifPathRegList;
    path.pendingReadBytes = 0x60;
    path.vuPacketsPending = 3;
    path.vuMarkerPacket.offset = 7;
    path.vuRingWrite = 11;
  }
  gifUnit.signal = GifSignal{0x1234, 0xFFFF, true};
  gifUnit.finish = GifFinish{true, true};
  gifUnit.lastTransferType = 5;
  eeHwRegister32(EeReg::GifCtrl) = 8;
  eeHwRegister32(EeReg::GifMode) = 4;
  eeHwRegister32(EeReg::GifStat) = 0x1F000001;
  eeGsPrivRegs.CSR = 0xC00F;
}

TEST_F(EeHwRegistersTest, SoftGifResetDropsPartialPacketsButKeepsVu1ThreadPath)
{
  for (const bool vu1_thread : {false, true})
  {
    SCOPED_TRACE(vu1_thread);
    g_emulator_config.Cpu.Recompiler.EnableVU1 = true;
    g_emulator_config.Speedhacks.vuThread = vu1_thread;
    FillPaths();
    gifUnit.Reset(true);
    EXPECT_EQ(eeHwRegister32(EeReg::GifCtrl) | eeHwRegister32(EeReg::GifMode) | eeHwRegister32(EeReg::GifStat), 0u);
    EXPECT_EQ(eeGsPrivRegs.CSR, 0x400Fu);
    EXPECT_FALSE(gifUnit.signal.queued);
    EXPECT_FALSE(gifUnit.finish.fired || gifUnit.finish.pending);
    EXPECT_EQ(gifUnit.lastTransferType, 5u);
    for (const GifPath& path : gifUnit.paths)
    {
      SCOPED_TRACE(path.index);
      EXPECT_EQ(path.pathState, kGifPathIdle);
      EXPECT_EQ(path.parseOffset, 0x100u);
      EXPECT_EQ(path.pendingReadBytes.load(), 0x60);
      const bool kept = vu1_thread && path.index == 0;
      EXPECT_EQ(path.fillLevel, kept ? 0x180u : 0x100u);
      EXPECT_EQ(path.packet.size, kept ? 0x40u : 0u);
      EXPECT_EQ(path.tagActive, kept);
    }
  }
}

TEST_F(EeHwRegistersTest, HardGifResetRewindsThePathsAndRestartsAWaitingVif1)
{
  FillPaths();
  eeHwRegister32(EeReg::Vif1Stat) = 1u << 3;
  gifUnit.Reset(false);
  for (const GifPath& path : gifUnit.paths)
  {
    SCOPED_TRACE(path.index);
    EXPECT_EQ(path.parseOffset | path.fillLevel | path.packet.offset | path.packet.size, 0u);
    EXPECT_EQ(path.pendingReadBytes.load(), 0);
    EXPECT_EQ(path.vuPacketsPending, 0u);
    EXPECT_EQ(path.vuMarkerPacket.size, kGifVu1ThreadPacket);
    EXPECT_EQ(path.vuMarkerPacket.offset, 0u);
    EXPECT_EQ(path.vuRingWrite.load(), 0u);
    EXPECT_FALSE(path.tagActive);
  }
  EXPECT_EQ(gifUnit.lastTransferType, 0u);
  EXPECT_EQ(eeCpuRegs.pendingEvents, 1u << kEeEventVif1Dma);
  EXPECT_EQ(eeCpuRegs.eventDelay[kEeEventVif1Dma], 1);

  // A VIF1 DMA event already pending keeps its own timing.
  eeScheduleEvent(kEeEventVif1Dma, 500);
  gifUnit.Reset(false);
  EXPECT_EQ(eeCpuRegs.eventDelay[kEeEventVif1Dma], 500);
}

} // namespace
