// The drive's timing: the fast-CDVD halving, the time per sector, the seek classes, spin-up and
// the read-ahead; and a source that fails reads: retries, then a completed failure.
#include "CdvdDriveHarness.h"
#include "CdvdTestSupport.h"

#include "vemux/CDVD/CdvdCommands.h"
#include "vemux/CDVD/CdvdDrive.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/CdvdState.h"
#include "vemux/Config/Config.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int32_t kFastSeek = 1105920;
constexpr int32_t kFullSeek = 3686400;

bool SectorReadyPending()
{
  return (iopCpuRegs.pendingEvents & (1u << kIopEventCdvdSectorReady)) != 0;
}

TEST_F(CdvdDriveTest, FastCdvdHalvesDelaysBelowAFullSeekOnly)
{
  struct Case
  {
    int32_t delay;
    int32_t fast;
  };
  constexpr Case kCases[] = {{1, 1}, {2, 1}, {3, 1}, {1000, 500}, {3686399, 1843199}, {3686400, 3686400}};
  for (const bool on : {false, true})
  {
    g_emulator_config.Speedhacks.fastCDVD = on;
    for (const Case& c : kCases)
    {
      SCOPED_TRACE(c.delay);
      cdvdScheduleRead(c.delay);
      EXPECT_EQ(iopCpuRegs.eventDelay[kIopEventCdvdRead], on ? c.fast : c.delay);
    }
  }
  g_emulator_config.Speedhacks.fastCDVD = false;
}

TEST_F(CdvdDriveTest, SectorTimeFollowsTheSpeedCappedInClv)
{
  CdvdScratch scratch;
  struct Case
  {
    const char* what;
    bool dvdImage;
    uint32_t speed;
    uint32_t spindle;
    bool dvd;
    uint32_t sectorTime;
  };
  const Case cases[] = {
    {"CD, CLV, 24x capped at 10.3", false, 24, 5, false, 47720},
    {"DVD, CLV, 4x capped at 1.6", true, 4, 3, true, 34133},
    {"CD, CLV, 1x", false, 1, 1, false, 491520},
    // CAV at sector 0: 75 x 4 sectors a second at the inner edge (x 0.4).
    {"CD, CAV, 4x at the inner edge", false, 4, 0x83, false, 307200},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Insert(c.dvdImage ? BigDvd(scratch, false) : CdvdFixture("cd.iso")));
    cdvdState.speedFactor = c.speed;
    cdvdState.spindleCtrl = c.spindle;
    cdvdStartSeek(0, c.dvd, false);
    EXPECT_EQ(cdvdState.sectorTime, c.sectorTime);
  }
}

TEST_F(CdvdDriveTest, SeekDistanceChoosesFullFastOrNoSeek)
{
  ASSERT_TRUE(Insert(CdvdFixture("cd.iso")));
  struct Case
  {
    uint32_t distance;
    int32_t seek;
  };
  constexpr Case kCases[] = {{4371, kFullSeek}, {4370, kFastSeek}, {8, kFastSeek}, {7, 0}, {0, 0}};
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.distance);
    cdvdState.spinning = 1;
    cdvdState.curSector = 100;
    cdvdState.sectorsBuffered = 0;
    cdvdState.pendingAction = kCdvdActionSeek;
    const int32_t cycles = cdvdStartSeek(100 + c.distance, false, false);
    if (c.seek != 0)
    {
      EXPECT_EQ(cycles, c.seek);
    }
    else
    {
      // Half a rotation at most, no seek.
      EXPECT_LE(cycles, cdvdState.rotationTime / 2 + 1);
      EXPECT_GT(cycles, 0);
    }
  }
}

TEST_F(CdvdDriveTest, ReadUnderTheHeadWithSectorsReadAheadTakesOneTransfer)
{
  ASSERT_TRUE(Insert(CdvdFixture("cd.iso")));
  cdvdState.spinning = 1;
  cdvdState.curSector = 500;
  cdvdState.blockSize = 2048;
  cdvdState.sectorsBuffered = 3;
  cdvdState.pendingAction = kCdvdActionNone;
  cdvdCancelEvent(kIopEventCdvdSectorReady);
  EXPECT_EQ(cdvdStartSeek(500, false, false), 6144);
  EXPECT_FALSE(SectorReadyPending());
  EXPECT_EQ(cdvdState.sectorsBuffered, 3);
  EXPECT_EQ(cdvdState.atTarget, 1u);
}

TEST_F(CdvdDriveTest, FirstCommandAfterAStopPaysTheSpinUp)
{
  ASSERT_TRUE(Insert(CdvdFixture("cd.iso")));
  ASSERT_TRUE(Command(0x03, {}).interrupted);
  EXPECT_EQ(cdvdState.spinning, 0);
  EXPECT_EQ(Reg(0x0A), kCdvdStopped);
  // A seek to sector 0 from sector 0: the spin-up, then half a rotation.
  const DriveRead seek = Command(0x05, {0, 0, 0, 0});
  ASSERT_TRUE(seek.interrupted);
  EXPECT_EQ(seek.error, 0);
  EXPECT_GE(seek.cycles, 36864000u / 3);
  EXPECT_LT(seek.cycles, 36864000u / 3 + static_cast<uint32_t>(cdvdState.rotationTime));
  EXPECT_EQ(cdvdState.spinning, 1);
}

TEST_F(CdvdDriveTest, ReadAheadStopsAtSixteenSectors)
{
  ASSERT_TRUE(Insert(CdvdFixture("cd.iso")));
  cdvdState.sectorsBuffered = 0;
  cdvdState.readPending = 0;
  cdvdScheduleSectorReady(10);
  for (int i = 0; i < 40; i++)
  {
    iopCpuRegs.cycle += cdvdState.sectorTime + 10;
    iopRunEventTest();
    EXPECT_LE(cdvdState.sectorsBuffered, 16);
  }
  EXPECT_EQ(cdvdState.sectorsBuffered, 16);
  EXPECT_FALSE(SectorReadyPending());
  EXPECT_EQ(Reg(0x0A), kCdvdPaused);
}

// The image source with a fetch that fails a number of times first.
int g_failures_left = 0;
int g_fetches = 0;
CdvdSourceApi g_failing_source;

int32_t FailingFetch(uint8_t* buffer)
{
  g_fetches++;
  if (g_failures_left > 0)
  {
    g_failures_left--;
    return -1;
  }
  return isoSourceApi.fetchReadSector(buffer);
}

TEST_F(CdvdDriveTest, FailingReadsAreRetriedThenTheCommandFails)
{
  ASSERT_TRUE(Insert(CdvdFixture("cd.iso")));
  const std::vector<uint8_t>& iso = CdvdFixtureBytes("cd.iso");
  g_failing_source = isoSourceApi;
  g_failing_source.fetchReadSector = FailingFetch;
  cdvdActiveSource = &g_failing_source;
  struct Case
  {
    const char* what;
    int failures;
    uint8_t retries;
    uint8_t error;
    int fetches;
  };
  constexpr Case kCases[] = {
    {"two failures, three retries", 2, 3, 0, 3},
    {"retries used up", 100, 2, kCdvdErrRead, 3},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.what);
    g_failures_left = c.failures;
    g_fetches = 0;
    StartChannel(0x30000, 2048, 1);
    const uint64_t start = iopCpuRegs.cycle;
    Params(ReadParams(300, 1, 0, 0, c.retries));
    SetReg(0x04, 0x06);
    ASSERT_TRUE(RunUntilIrq());
    EXPECT_GT(iopCpuRegs.cycle, start);
    EXPECT_EQ(Reg(0x06), c.error);
    EXPECT_EQ(Reg(0x05), c.error ? kCdvdReadyError : kCdvdReady);
    EXPECT_EQ(g_fetches, c.fetches);
    if (!c.error)
    {
      EXPECT_EQ(std::memcmp(iopMemBase + 0x30000, IsoSector(iso, 300), 2048), 0);
    }
    SetReg(0x08, 0xFF);
  }
}

} // namespace
