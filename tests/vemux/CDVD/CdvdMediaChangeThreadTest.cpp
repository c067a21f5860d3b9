// A disc change reported from another thread, as the physical disc source reports it from its
// IO thread: the drive applies it on the IOP's thread, at the next register access or frame tick.
#include "CdvdDriveHarness.h"
#include "CdvdTestSupport.h"

#include "vemux/CDVD/CdvdDrive.h"
#include "vemux/CDVD/CdvdState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST_F(CdvdDriveTest, DiscChangeFromAnotherThreadIsAppliedOnTheIopThread)
{
  ASSERT_TRUE(Insert(CdvdFixture("cd.iso")));
  std::thread source([] { cdvdOnNewDisc(); });
  source.join();
  // Nothing has touched the drive yet.
  EXPECT_EQ(cdvdState.driveStatus, kCdvdPaused);
  EXPECT_EQ(cdvdState.trayState, kCdvdTrayClosed);
  // The next register access applies it: a simulated eject, then the tray closes again.
  EXPECT_EQ(Reg(0x0A), kCdvdTrayOpen);
  EXPECT_EQ(cdvdState.trayState, kCdvdTrayEjected);
  EXPECT_EQ(Reg(0x08), kCdvdIrqDiscChanged);
  for (int second = 0; second < 8; second++)
    cdvdTrayTick();
  EXPECT_EQ(Reg(0x0A), kCdvdPaused);
  EXPECT_EQ(Reg(0x0F), 0x12);
}

TEST_F(CdvdDriveTest, DiscChangesRacingTheIopThreadAreAllSeen)
{
  ASSERT_TRUE(Insert(CdvdFixture("cd.iso")));
  std::atomic<bool> done{false};
  std::thread source([&done] {
    for (int i = 0; i < 200; i++)
      cdvdOnNewDisc();
    done = true;
  });
  // Frame ticks race the source too, but fewer than three emulated seconds of them: a change
  // leaves the tray ejected or detecting for at least five seconds, so the last one stays visible
  // however late the source thread runs.
  constexpr int kVBlanksWhileTheTrayCannotClose = 120;
  int vblanks = 0;
  while (!done)
  {
    Reg(0x0A);
    if (vblanks < kVBlanksWhileTheTrayCannotClose)
    {
      cdvdOnVBlank();
      vblanks++;
    }
  }
  source.join();
  Reg(0x0A);
  // Whatever the interleaving, the last change has been applied and no more is waiting.
  const CdvdState after = cdvdState;
  Reg(0x0A);
  EXPECT_EQ(cdvdState.trayState, after.trayState);
  EXPECT_EQ(cdvdState.trayTimer, after.trayTimer);
  EXPECT_NE(cdvdState.trayState, kCdvdTrayClosed);
}

} // namespace
