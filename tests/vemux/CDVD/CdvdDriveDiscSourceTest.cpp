// The drive reading a disc in a host optical drive (the scripted one): a sector the drive cannot
// read is retried and then fails the command; nothing stale reaches IOP RAM.
#include "CdvdDriveHarness.h"
#include "CdvdTestSupport.h"

#include "platform/cdrom/ScriptedCdrom.h"
#include "vemux/CDVD/CdvdCommands.h"
#include "vemux/CDVD/CdvdDrive.h"
#include "vemux/CDVD/CdvdSource.h"
#include "vemux/CDVD/CdvdState.h"
#include "vemux/IOP/IopMemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST_F(CdvdDriveTest, UnreadableDriveSectorFailsTheReadAfterItsRetries)
{
  cdrom::ScriptedHost host;
  const std::shared_ptr<cdrom::ScriptedDevice> disc = cdrom::ScriptedDevice::FromCue(CdvdFixture("cd-mode1.cue"), nullptr);
  ASSERT_TRUE(disc);
  host.AddDrive("/dev/sr0", disc);
  cdrom::SetHost(&host);
  cdvdSelectSource(CdvdSourceType::Disc);
  cdvdSetSourcePath(CdvdSourceType::Disc, "/dev/sr0");
  ASSERT_TRUE(cdvdOpenSource(nullptr));
  Settle();
  const std::vector<uint8_t>& iso = CdvdFixtureBytes("cd.iso");

  disc->FailSectors(300, 1);
  for (const bool readable : {false, true})
  {
    SCOPED_TRACE(readable ? "readable" : "unreadable");
    if (readable)
      disc->ClearFailures();
    // A sector of another block first, which stays in the source's lookup buffer.
    StartChannel(0x30000, 2048, 1);
    Params(ReadParams(280, 1, 0, 0, 2));
    SetReg(0x04, 0x06);
    ASSERT_TRUE(RunUntilIrq());
    ASSERT_EQ(Reg(0x06), 0);
    ASSERT_EQ(std::memcmp(iopMemBase + 0x30000, IsoSector(iso, 280), 2048), 0);
    SetReg(0x08, 0xFF);
    StartChannel(0x30000, 2048, 1);
    std::memset(iopMemBase + 0x30000, 0xA5, 2048);
    Params(ReadParams(300, 1, 0, 0, 2));
    SetReg(0x04, 0x06);
    ASSERT_TRUE(RunUntilIrq());
    EXPECT_EQ(Reg(0x06), readable ? 0 : kCdvdErrRead);
    if (readable)
      EXPECT_EQ(std::memcmp(iopMemBase + 0x30000, IsoSector(iso, 300), 2048), 0);
    else
      EXPECT_EQ(iopMemBase[0x30000], 0xA5);
    SetReg(0x08, 0xFF);
  }
  cdvdSelectSource(CdvdSourceType::NoDisc);
  cdrom::SetHost(nullptr);
}

} // namespace
