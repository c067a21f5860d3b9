// Every writer of IOP RAM over compiled code: the bus, the DMA channels that fill RAM, the CDVD
// drive's table of contents, the debugger and the patch engine. Whatever wrote the routine's first
// word, its compiled block is gone and the next call runs what RAM now holds.
#include "IopRecTestSupport.h"
#include "vemux/CDVD/CdvdDriveHarness.h"
#include "vemux/CDVD/CdvdTestSupport.h"

#include "vemux/x86/IOP/IopRecompiler.h"

#include "vemux/CDVD/CdromState.h"
#include "vemux/CDVD/CdvdIopLinks.h"
#include "vemux/IOP/IOPMemoryInterface.h"
#include "vemux/IOP/IopDma.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"
#include "vemux/debugger/R3000DebugInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// The routine sets v0 to 1; its caller sets v0 to 7 first. The writers put addiu v0, r0, 5 in
// place of its first word, or what their own rules give there.
constexpr uint32_t kRoutine = 0x1024;
constexpr uint32_t kNewWord = 0x24020005;
constexpr uint8_t kNewBytes[4] = {0x05, 0x00, 0x02, 0x24};

// Devices that hand the new word to RAM.
class WordDevices final : public CdvdIopLinks
{
public:
  void Spu2DmaRead(uint32_t, uint16_t* destination, uint32_t halfwords) override
  {
    std::memcpy(destination, kNewBytes, std::min<size_t>(halfwords * 2, sizeof(kNewBytes)));
  }
  void Dev9DmaRead(uint8_t* destination, uint32_t bytes) override
  {
    std::memcpy(destination, kNewBytes, std::min<size_t>(bytes, sizeof(kNewBytes)));
  }
  uint8_t Sio2Read8() override { return kNewBytes[sio2Next++ % sizeof(kNewBytes)]; }
  uint32_t sio2Next = 0;
};

class IopRecompilerWriters : public CdvdDriveTest
{
public:
  using CdvdDriveTest::Command;
  using CdvdDriveTest::StartChannel;

protected:
  void SetUp() override
  {
    CdvdDriveTest::SetUp();
    IopRecompilerProvider.Reserve();
    Iop::SetLinks(&devices);
  }

  WordDevices devices;
};

void DeliverCdromSector()
{
  cdromState.dataRequest = 1;
  cdromState.readPos = 0;
  std::memcpy(cdromState.transfer, kNewBytes, sizeof(kNewBytes));
  cdromDma3Transfer(kRoutine, 1, 0x11000000);
}

// The table of contents of a CD fills 1024 bytes, zero from byte 52 on: its last word, a NOP,
// lands on the routine's first, and v0 keeps the caller's 7.
void ReadCdToc()
{
  IopRecompilerWriters::StartChannel(kRoutine - 1020, 2048, 1);
  ASSERT_TRUE(IopRecompilerWriters::Command(0x09, {0}).interrupted);
}

bool Compiled(uint32_t address)
{
  return *iopRecSlotOf(address) != reinterpret_cast<BASEBLOCK>(iopRecStubs.compile);
}

struct Writer
{
  const char* name;
  void (*write)();
  uint32_t v0;
};

const Writer kWriters[] = {
  {"guest store", [] { iopWriteMem32(kRoutine, kNewWord); }, 5},
  {"SPU2 core 0 DMA", [] { iopSpu2Core0DmaStart(kRoutine, 1u << 16 | 1, 0x01000200); }, 5},
  {"SPU2 core 1 DMA", [] { iopSpu2Core1DmaStart(kRoutine, 1u << 16 | 1, 0x01000200); }, 5},
  // Two entries: the routine's word points at the one below, whose address 0x1020 is
  // add v0, r0, r0; the end marker lands below the routine.
  {"ordering-table clear DMA", [] { iopOtClearDmaStart(kRoutine, 2, 0x11000002); }, 0},
  {"DEV9 DMA", [] { iopDev9DmaStart(kRoutine, 1u << 16 | 1, 0x01000200); }, 5},
  {"SIO2 output DMA", [] { iopSio2OutDmaStart(kRoutine, 1u << 16 | 1, 0x41000200); }, 5},
  {"PS1 CD-ROM DMA", DeliverCdromSector, 5},
  {"CDVD table of contents", ReadCdToc, 7},
  {"debugger word write", [] { ASSERT_TRUE(g_iop_debug_interface.WriteU32(kRoutine, kNewWord)); }, 5},
  {"debugger block write", [] { ASSERT_TRUE(g_iop_debug_interface.WriteBlock(kRoutine, kNewBytes, 4)); }, 5},
  {"patch block write", [] { ASSERT_TRUE(IOPMemoryInterface().WriteBlockIfChanged(kRoutine, kNewBytes, 4)); }, 5},
};

} // namespace

TEST_F(IopRecompilerWriters, CompiledCodeUnderEveryWriterIsCompiledAnew)
{
  ASSERT_TRUE(Insert(CdvdFixture("cd.iso")));
  const std::vector<uint8_t> caller = Words({0x24020007 /* addiu v0, r0, 7 */, 0x24081024 /* addiu t0, r0, 0x1024 */,
                                             0x0100F809 /* jalr t0 */, 0, kBreak});
  for (const Writer& writer : kWriters)
  {
    SCOPED_TRACE(writer.name);
    ASSERT_TRUE(iopMemSafeWriteBytes(kRoutine, Words({0x24020001, kJrRa, 0}).data(), 12));
    ASSERT_TRUE(RunIopProgram(caller, 0x10000, 4, &IopRecompilerProvider));
    ASSERT_EQ(iopCpuRegs.gpr[2], 1u);
    ASSERT_TRUE(Compiled(kRoutine));

    writer.write();
    EXPECT_FALSE(Compiled(kRoutine));
    EXPECT_TRUE(ContinueIopProgram(0x10000, 4));
    EXPECT_EQ(iopCpuRegs.gpr[2], writer.v0);
  }
}
