// The drive's registers and N commands as the IOP sees them: refusals and failures with their
// error codes, status and completion time, the break, the result FIFO and the tray, and the
// "cdvd" save-state section.
#include "CdvdDriveHarness.h"
#include "CdvdTestSupport.h"

#include "vemux/CDVD/CdvdDrive.h"
#include "vemux/CDVD/CdvdState.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/State/SaveState.h"
#include "vemux/State/SaveStateFreezes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// One disc rotation at the reset speed, in CLV at speed index 5 (factor 24, capped at 10.3) with
// the head at sector 0, from the rotation rule.
int64_t CdRotationAtSectorZero()
{
  const float rpm = 10.3f * 497.0f * ((0.0f * -0.6f + 1.0f) + 0.4f);
  return static_cast<int64_t>((36864000.0f / 1000.0f) * (1000.0f / (rpm / 60.0f)));
}

struct CommandCase
{
  const char* what;
  const char* image; // "" for no disc
  std::function<void()> before;
  uint8_t code;
  std::vector<uint8_t> params;
  uint8_t error;
  uint8_t status;
  int64_t cycles; // -1: not checked
  uint8_t paramsLeft;
};

TEST_F(CdvdDriveTest, CommandsAreRefusedOrFailWithTheirErrorStatusAndTime)
{
  CdvdScratch scratch;
  const std::string dvd = BigDvd(scratch, false);
  const std::vector<uint8_t> read0 = ReadParams(0, 1, 0, 0);
  const CommandCase cases[] = {
    {"seek with three parameter bytes", "cd.iso", {}, 0x05, {1, 2, 3}, kCdvdErrBadParameter, kCdvdReadyError, 0, 0},
    {"stop with a parameter byte", "cd.iso", {}, 0x03, {1}, kCdvdErrBadParameter, kCdvdReadyError, 0, 0},
    {"no operation without a disc", "", {}, 0x00, {}, 0, kCdvdReady, 0, 0},
    {"standby without a disc", "", {}, 0x02, {}, kCdvdErrNoDisc, kCdvdReady | kCdvdErrorBit, 0, 0},
    {"a command with the tray open", "cd.iso", [] { cdvdCtrlTrayOpen(); }, 0x00, {}, kCdvdErrNotReady,
     kCdvdTrayOpenStatus | kCdvdErrorBit, 0, 0},
    {"a command while the tray closes", "cd.iso", [] {
       cdvdReset();
       cdvdTrayTick();
     }, 0x02, {}, kCdvdErrNotReady,
     kCdvdBusy | kCdvdErrorBit, 0, 0},
    {"DVD read on a CD", "cd.iso", {}, 0x08, read0, kCdvdErrWrongDisc, kCdvdReadyError, 0, 11},
    {"CD-DA read on a DVD", "dvd", {}, 0x07, read0, kCdvdErrWrongDisc, kCdvdReadyError, 0, 11},
    {"CD read of no sectors", "cd.iso", {}, 0x06, ReadParams(0, 0, 0, 0), kCdvdErrSectorCount, kCdvdReadyError,
     CdRotationAtSectorZero(), 0},
    {"CD read of a negative count", "cd.iso", {}, 0x06, ReadParams(0, 0xFFFFFFFF, 0, 0), kCdvdErrSectorCount,
     kCdvdReadyError, CdRotationAtSectorZero(), 0},
    {"CD read in mode 1 on a DVD", "dvd", {}, 0x06, ReadParams(0, 1, 1, 0), kCdvdErrBadParameter, kCdvdReadyError,
     2064 * 12, 0},
    // The mode is good, so the block size is already the read's.
    {"CD read at speed index 6", "cd.iso", {}, 0x06, ReadParams(0, 1, 0, 6), kCdvdErrBadParameter, kCdvdReadyError,
     2048 * 12, 0},
    {"DVD read in mode 1", "dvd", {}, 0x08, ReadParams(0, 1, 1, 0), kCdvdErrBadParameter, kCdvdReadyError,
     2064 * 12, 0},
  };
  for (const CommandCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string image = c.image[0] == 0 ? "" : std::strcmp(c.image, "dvd") == 0 ? dvd : CdvdFixture(c.image);
    ASSERT_TRUE(Insert(image));
    if (c.before)
      c.before();
    const uint32_t spindle = cdvdState.spindleCtrl;
    Params(c.params);
    const uint64_t start = iopCpuRegs.cycle;
    SetReg(0x04, c.code);
    ASSERT_TRUE(RunUntilIrq());
    EXPECT_EQ(Reg(0x06), c.error);
    EXPECT_EQ(Reg(0x05), c.status);
    if (c.cycles >= 0)
    {
      EXPECT_EQ(static_cast<int64_t>(iopCpuRegs.cycle - start), c.cycles);
    }
    EXPECT_EQ(cdvdState.nCmdParamCount, c.paramsLeft);
    if (c.error == kCdvdErrBadParameter && c.cycles > 0)
    {
      EXPECT_EQ(cdvdState.spindleCtrl, spindle);
    }
    SetReg(0x08, 0xFF);
  }
}

TEST_F(CdvdDriveTest, BreakEndsARunningReadAndIsIgnoredWhenIdle)
{
  ASSERT_TRUE(Insert(CdvdFixture("cd.iso")));
  SetReg(0x07, 1);
  EXPECT_EQ(cdvdState.abortRequested, 0);

  StartChannel(0x10000, 2048, 50);
  Params(ReadParams(100, 50, 0, 0));
  SetReg(0x04, 0x06);
  // Let a few sectors arrive, then break.
  while (cdvdState.curSector < 103)
  {
    iopCpuRegs.cycle++;
    iopRunEventTest();
  }
  SetReg(0x07, 1);
  ASSERT_TRUE(RunUntilIrq());
  EXPECT_EQ(Reg(0x06), kCdvdErrAborted);
  EXPECT_EQ(Reg(0x05), kCdvdReadyError);
  EXPECT_LT(cdvdState.curSector, 150u);
}

TEST_F(CdvdDriveTest, RegistersReadBackAsTheIopExpects)
{
  ASSERT_TRUE(Insert(CdvdFixture("cd.iso")));
  // The error reads once.
  cdvdState.errorCode = 0x22;
  EXPECT_EQ(Reg(0x06), 0x22);
  EXPECT_EQ(Reg(0x06), 0);
  // Position in BCD minutes, seconds with the two-second lead-in unwrapped, frames.
  cdvdState.curSector = 4499;
  EXPECT_EQ(Reg(0x0C), 0x00);
  EXPECT_EQ(Reg(0x0D), 0x61);
  EXPECT_EQ(Reg(0x0E), 0x74);
  cdvdState.curSector = 4500 * 12 + 75 * 34 + 5;
  EXPECT_EQ(Reg(0x0C), 0x12);
  EXPECT_EQ(Reg(0x0D), 0x36);
  EXPECT_EQ(Reg(0x0E), 0x05);
  // Three result bytes, then 0; the FIFO-empty bit after the third.
  SetReg(0x17, 0);
  SetReg(0x16, 0x20);
  EXPECT_EQ(Reg(0x17) & 0x40, 0);
  EXPECT_EQ(Reg(0x18), 0x00);
  EXPECT_EQ(Reg(0x18), 0x01);
  EXPECT_EQ(Reg(0x18), 0x00);
  EXPECT_EQ(Reg(0x17) & 0x40, 0x40);
  EXPECT_EQ(Reg(0x18), 0x00);
  // Unknown registers.
  EXPECT_EQ(Reg(0x30), 0xFF);
  // Acknowledging clears only the bits written.
  cdvdState.irqFlags = 0x09;
  SetReg(0x08, 0x01);
  EXPECT_EQ(Reg(0x08), 0x08);
}

TEST_F(CdvdDriveTest, TrayOpensOnceAndCloseDetectsTheMediaOverFiveSeconds)
{
  CdvdScratch scratch;
  struct Case
  {
    const char* what;
    std::string image;
    uint8_t moving;
    uint8_t type;
  };
  const Case cases[] = {
    {"no disc", "", 1, 0x00},
    {"a CD", CdvdFixture("cd.iso"), 2, 0x12},
    {"a DVD", BigDvd(scratch, false), 3, 0x14},
    {"a two-layer DVD", BigDvd(scratch, true), 4, 0x14},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Insert(c.image));
    cdvdReset();
    EXPECT_EQ(cdvdState.irqFlags, 0);
    for (int second = 0; second < 3; second++)
    {
      EXPECT_EQ(Reg(0x0F), 1);
      cdvdTrayTick();
    }
    for (int second = 0; second < 2; second++)
    {
      EXPECT_EQ(Reg(0x0F), c.moving);
      cdvdTrayTick();
    }
    EXPECT_EQ(Reg(0x0F), c.type);
    EXPECT_EQ(Reg(0x0A), kCdvdPaused);
    EXPECT_EQ(Reg(0x05), kCdvdReady);

    EXPECT_EQ(cdvdCtrlTrayOpen(), 0);
    EXPECT_EQ(Reg(0x08), kCdvdIrqDiscChanged);
    SetReg(0x08, 0xFF);
    EXPECT_EQ(cdvdCtrlTrayOpen(), 0x80);
    EXPECT_EQ(Reg(0x08), 0);
    EXPECT_EQ(Reg(0x0A), kCdvdTrayOpen);
    EXPECT_EQ(cdvdCtrlTrayClose(), 0);
    EXPECT_EQ(cdvdCtrlTrayClose(), 0x80);
  }
}

TEST_F(CdvdDriveTest, SaveStateMidReadContinuesToTheSameIopRam)
{
  ASSERT_TRUE(Insert(CdvdFixture("cd.iso")));
  const std::vector<uint8_t>& iso = CdvdFixtureBytes("cd.iso");
  StartChannel(0x20000, 2048, 8);
  Params(ReadParams(200, 8, 0, 0));
  SetReg(0x04, 0x06);
  while (cdvdState.curSector < 203)
  {
    iopCpuRegs.cycle++;
    iopRunEventTest();
  }
  std::vector<uint8_t> data;
  {
    // Through the section the drive installed.
    memSavingState saving(data);
    ASSERT_TRUE(SaveStateFreezes().cdvdState(saving));
  }
  const CdvdState saved = cdvdState;
  // Something else happens to the drive in between.
  cdvdReset();
  {
    memLoadingState loading(data);
    ASSERT_TRUE(cdvdFreeze(loading));
  }
  EXPECT_EQ(std::memcmp(&cdvdState, &saved, sizeof(saved)), 0);
  ASSERT_TRUE(RunUntilIrq());
  EXPECT_EQ(Reg(0x06), 0);
  for (uint32_t s = 0; s < 8; s++)
    EXPECT_EQ(std::memcmp(iopMemBase + 0x20000 + s * 2048, IsoSector(iso, 200 + s), 2048), 0) << s;
}

TEST_F(CdvdDriveTest, SaveStateWithPositionsPastTheBuffersIsRefused)
{
  ASSERT_TRUE(Insert(CdvdFixture("cd.iso")));
  for (uint8_t CdvdState::*field : {&CdvdState::nCmdParamWritePos, &CdvdState::sCmdParamWritePos,
                                     &CdvdState::sCmdResultReadPos, &CdvdState::sCmdResultCount})
  {
    const CdvdState good = cdvdState;
    cdvdState.*field = 17;
    std::vector<uint8_t> data;
    {
      memSavingState saving(data);
      ASSERT_TRUE(cdvdFreeze(saving));
    }
    cdvdState = good;
    memLoadingState loading(data);
    EXPECT_FALSE(cdvdFreeze(loading));
    EXPECT_EQ(std::memcmp(&cdvdState, &good, sizeof(good)), 0);
  }
  // A section of another name is refused before anything is read.
  std::vector<uint8_t> other;
  {
    memSavingState saving(other);
    saving.CheckSectionTag("cdrom");
  }
  memLoadingState loading(other);
  EXPECT_FALSE(cdvdFreeze(loading));
}

} // namespace
