// The IOP DMA channels of this layer: start conditions, the ordering-table clear, the SPU2, DEV9
// and SIO2 transfers over recording device links, completions, and transfers that run past the
// end of RAM.
#include "IopTestMachine.h"

#include "common/Logger.h"
#include "common/OutputCapture.h"
#include "vemux/IOP/IopDma.h"
#include "vemux/IOP/IopEvents.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"

#include <cstring>
#include <vector>

namespace {

// What the devices saw: SPU2 and DEV9 pieces as (RAM offset, length), SIO2 bytes.
class RecordingDevices final : public IopLinks
{
public:
  void Spu2DmaRead(uint32_t core, uint16_t* destination, uint32_t halfwords) override
  {
    pieces.push_back({core, Offset(destination), halfwords});
    for (uint32_t i = 0; i < halfwords; i++)
      destination[i] = static_cast<uint16_t>(0xA000 + i);
  }
  void Spu2DmaWrite(uint32_t core, const uint16_t* source, uint32_t halfwords) override
  {
    pieces.push_back({core + 10, Offset(source), halfwords});
  }
  void Spu2DmaDone(uint32_t core) override { done.push_back(core); }
  void Dev9DmaWrite(const uint8_t* source, uint32_t bytes) override { pieces.push_back({8, Offset(source), bytes}); }
  void Sio2Write8(uint8_t value) override { sio2_in.push_back(value); }
  uint8_t Sio2Read8() override { return next_out++; }
  void Sio2SetDmaBlockSize(uint32_t bytes) override { block_size = bytes; }

  struct Piece
  {
    uint32_t who;
    uint32_t offset;
    uint32_t length;
    bool operator==(const Piece&) const = default;
  };
  std::vector<Piece> pieces;
  std::vector<uint32_t> done;
  std::vector<uint8_t> sio2_in;
  uint8_t next_out = 0x40;
  uint32_t block_size = 0;

private:
  static uint32_t Offset(const void* p) { return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - iopMemBase); }
};

class IopDmaTest : public IopTest
{
protected:
  void SetUp() override
  {
    IopTest::SetUp();
    Iop::SetLinks(&devices);
    // Every channel enabled, every interrupt enabled under the master enable.
    iopHwWrite32(0x10F0, 0x88888888);
    iopHwWrite32(0x1570, 0x88888888);
    iopHwWrite32(0x10F4, 0x00FF0000);
    iopHwWrite32(0x1574, 0x00FF0000);
  }

  static void Program(uint32_t channel, uint32_t madr, uint32_t bcr, uint32_t chcr)
  {
    const uint32_t base = 0x1F800000 | (channel < 7 ? 0x1080 + 16 * channel : 0x1500 + 16 * (channel - 7));
    iopWriteMem32(base, madr);
    iopWriteMem32(base + 4, bcr);
    iopWriteMem32(base + 8, chcr);
  }

  static uint32_t ChcrOf(uint32_t channel)
  {
    return iopHwRead32(channel < 7 ? 0x1088 + 16 * channel : 0x1508 + 16 * (channel - 7));
  }

  RecordingDevices devices;
};

TEST_F(IopDmaTest, OrderingTableClearBuildsADownwardListAndRaisesChannel6)
{
  Program(6, 0x1000, 4, 0x11000002);
  EXPECT_EQ(iopReadMem32(0x1000), 0x0FFCu);
  EXPECT_EQ(iopReadMem32(0x0FFC), 0x0FF8u);
  EXPECT_EQ(iopReadMem32(0x0FF8), 0x0FF4u);
  EXPECT_EQ(iopReadMem32(0x0FF4), 0x00FFFFFFu);
  EXPECT_EQ(ChcrOf(6), 0x10000002u);
  EXPECT_EQ(iopHwRead32(0x10F4), 0x80FF0000u | (1u << 30));

  Program(6, 0x2000, 0, 0x11000002);
  EXPECT_EQ(iopReadMem32(0x2004), 0x00FFFFFFu);
}

TEST_F(IopDmaTest, Spu2ChannelsTransferByTheirExactChcrAndCompleteWhenTold)
{
  Program(4, 0x3000, 0x00020004, 0x01000200);
  EXPECT_EQ(devices.pieces, (std::vector<RecordingDevices::Piece>{{0, 0x3000, 16}}));
  EXPECT_EQ(iopReadMem16(0x3002), 0xA001u);
  EXPECT_EQ(ChcrOf(4), 0x01000200u);
  iopSpu2Core0DmaDone();
  EXPECT_EQ(ChcrOf(4), 0x00000200u);
  EXPECT_EQ(iopHwRead32(0x10F4) >> 24, 0x80u | (1u << 4));

  // Done again: the SPU2 is told, nothing is raised.
  iopHwWrite32(0x1574, 0x00FF0000);
  iopSpu2Core1DmaDone();
  EXPECT_EQ(devices.done, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(iopHwRead32(0x1574), 0x00FF0000u);

  // An empty transfer reaches the SPU2 too, which ends it.
  devices.pieces.clear();
  Program(7, 0x3000, 0, 0x01000201);
  EXPECT_EQ(devices.pieces, (std::vector<RecordingDevices::Piece>{{11, 0x3000, 0}}));

  devices.pieces.clear();
  const auto output = CaptureOutput([] {
    Logger::SetConsoleSinkLevel(3);
    Program(4, 0x3000, 0x00010001, 0x01000202);
    Logger::SetConsoleSinkLevel(0);
  });
  EXPECT_NE(output.out.find("*** DMA 4 - SPU unknown *** 1000202 addr = 3000 size = 10001"), std::string::npos);
  EXPECT_TRUE(devices.pieces.empty());
  EXPECT_EQ(ChcrOf(4), 0x01000202u);

  // Without the DPCR enable the CHCR is stored and nothing moves.
  iopHwWrite32(0x10F0, 0);
  Program(4, 0x3000, 0x00010001, 0x01000201);
  EXPECT_TRUE(devices.pieces.empty());
  EXPECT_EQ(ChcrOf(4), 0x01000201u);
}

TEST_F(IopDmaTest, TransfersPastTheEndOfRamContinueAtItsStart)
{
  // 2 MiB of RAM; 16 words from 8 bytes before its end, through the mirror at 0x200000.
  Program(7, 0x001FFFF8, 0x00010010, 0x01000201);
  EXPECT_EQ(devices.pieces, (std::vector<RecordingDevices::Piece>{{11, 0x1FFFF8, 4}, {11, 0, 28}}));
  devices.pieces.clear();
  Program(8, 0x003FFFF0, 0x00010004, 0x01000201);
  EXPECT_EQ(devices.pieces, (std::vector<RecordingDevices::Piece>{{8, 0x1FFFF0, 16}, {8, 0, 16}}));
}

TEST_F(IopDmaTest, Sio2TransfersMoveBytesAndCompleteByEvent)
{
  for (uint32_t i = 0; i < 32; i++)
    iopWriteMem8(0x4000 + i, static_cast<uint8_t>(i));
  iopCpuRegs.cycle = 100;
  iopCpuRegs.nextEventCycle = 484;
  Program(11, 0x4000, 0x00020004, 0x01000201);
  EXPECT_EQ(devices.block_size, 16u);
  ASSERT_EQ(devices.sio2_in.size(), 32u);
  EXPECT_EQ(devices.sio2_in[31], 31u);
  EXPECT_EQ(iopHwRead32(0x1540), 0x4020u);
  EXPECT_EQ(iopEventCyclesLeft(kIopEventSio2InDma), 2);
  iopCpuRegs.cycle = 102;
  iopRunEventTest();
  EXPECT_EQ(ChcrOf(11), 0x00000201u);
  EXPECT_EQ((iopHwRead32(0x1574) >> 24) & 0x7F, 1u << 4);

  Program(12, 0x5000, 0x00010002, 0x41000200);
  EXPECT_EQ(iopReadMem8(0x5000), 0x40u);
  EXPECT_EQ(iopReadMem8(0x5007), 0x47u);
  EXPECT_EQ(iopHwRead32(0x1550), 0x5008u);
  EXPECT_EQ(iopEventCyclesLeft(kIopEventSio2OutDma), 2);
}

} // namespace
