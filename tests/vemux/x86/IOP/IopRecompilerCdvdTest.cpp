// A CDVD sector read into compiled IOP code: the drive's DMA into RAM clears the blocks there, so
// the next call runs the code the disc delivered.
#include "IopRecTestSupport.h"
#include "vemux/CDVD/CdvdDriveHarness.h"
#include "vemux/CDVD/CdvdTestSupport.h"

#include "vemux/x86/IOP/IopRecompiler.h"

#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class IopRecompilerCdvd : public CdvdDriveTest
{
protected:
  void SetUp() override
  {
    CdvdDriveTest::SetUp();
    IopRecompilerProvider.Reserve();
  }
};

} // namespace

TEST_F(IopRecompilerCdvd, ASectorReadIntoCompiledCodeRunsTheNewCode)
{
  // The disc's last sector holds a routine that sets v0 to 5.
  const CdvdScratch scratch;
  std::vector<uint8_t> image = CdvdFixtureBytes("cd.iso");
  const uint32_t lsn = static_cast<uint32_t>(image.size() / 2048) - 1;
  const std::vector<uint8_t> routine = Words({0x24020005 /* addiu v0, r0, 5 */, kJrRa, 0});
  std::memcpy(image.data() + size_t{lsn} * 2048, routine.data(), routine.size());
  ASSERT_TRUE(Insert(scratch.Write("code.iso", image)));

  // The routine in RAM sets v0 to 1; the caller at 0x10000 calls it, compiled.
  ASSERT_TRUE(iopMemSafeWriteBytes(0x1000, Words({0x24020001, kJrRa, 0}).data(), 12));
  const std::vector<uint8_t> caller = Words({0x24081000 /* addiu t0, r0, 0x1000 */, 0x0100F809 /* jalr t0 */, 0, kBreak});
  ASSERT_TRUE(RunIopProgram(caller, 0x10000, 4, &IopRecompilerProvider));
  ASSERT_EQ(iopCpuRegs.gpr[2], 1u);
  ASSERT_NE(*iopRecSlotOf(0x1000), reinterpret_cast<BASEBLOCK>(iopRecStubs.compile));

  // The sector read by the IOP's driver, DMA channel 3 into the routine's place.
  StartChannel(0x1000, 2048, 1);
  const DriveRead read = Command(0x06, ReadParams(lsn, 1, 0, 0));
  ASSERT_TRUE(read.interrupted);
  ASSERT_EQ(read.error, 0);
  ASSERT_EQ(std::memcmp(iopMemBase + 0x1000, routine.data(), routine.size()), 0);
  EXPECT_EQ(*iopRecSlotOf(0x1000), reinterpret_cast<BASEBLOCK>(iopRecStubs.compile));

  EXPECT_TRUE(ContinueIopProgram(0x10000, 4));
  EXPECT_EQ(iopCpuRegs.gpr[2], 5u);
}
