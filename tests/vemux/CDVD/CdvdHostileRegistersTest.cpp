// Register sequences no driver would write: seeded random bytes to every register of the drive's
// page, with the IOP's events run between them, over a CD, a DVD and no disc. Whatever the guest
// writes, the drive stays inside its buffers and IOP RAM (checked under the sanitizers) and its
// positions stay within their 16-byte arrays.
#include "CdvdDriveHarness.h"
#include "CdvdTestSupport.h"

#include "vemux/CDVD/CdvdState.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopRegisters.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST_F(CdvdDriveTest, RandomRegisterSequencesKeepTheDriveInsideItsBuffers)
{
  CdvdScratch scratch;
  const std::string images[] = {CdvdFixture("cd.iso"), BigDvd(scratch, true), ""};
  std::mt19937 random(2271);
  for (const std::string& image : images)
  {
    SCOPED_TRACE(image);
    ASSERT_TRUE(Insert(image));
    for (int step = 0; step < 4000; step++)
    {
      const uint32_t choice = random() % 16;
      if (choice < 6)
      {
        // Parameter bytes, mostly small so that reads and seeks stay near the disc.
        SetReg(random() % 2 ? 0x05 : 0x17, static_cast<uint8_t>(random() % 4 ? random() % 8 : random()));
      }
      else if (choice < 8)
      {
        // Commands; S command 0x0F would stop the machine.
        const uint8_t code = static_cast<uint8_t>(random() % 0x48);
        SetReg(random() % 2 ? 0x04 : 0x16, code == 0x0F ? 0x0E : code);
      }
      else if (choice < 10)
      {
        StartChannel(static_cast<uint32_t>(random()) & 0x1FFFFC, 4u * (1 + random() % 600), random() % 4);
      }
      else if (choice < 12)
      {
        Reg(static_cast<uint8_t>(random() % 0x20));
      }
      else if (choice < 13)
      {
        SetReg(static_cast<uint8_t>(random() % 0x20), static_cast<uint8_t>(random()));
      }
      else
      {
        iopCpuRegs.cycle += random() % 200000;
        iopRunEventTest();
      }
      ASSERT_LE(cdvdState.nCmdParamWritePos, 16);
      ASSERT_LE(cdvdState.sCmdParamWritePos, 16);
      ASSERT_LE(cdvdState.sCmdResultCount, 16);
      ASSERT_LE(cdvdState.sectorsBuffered, 16);
    }
  }
}

} // namespace
