// IOP DMA channel 8 through the ATA data FIFO: data from the drive to IOP memory and back, in
// pieces and across the ring's end, with the FIFO's status bits and SPD_R_DBUF_STAT.
#include "Dev9TestSupport.h"

#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9State.h"

#include <cstring>

namespace {

constexpr uint32_t kIfCtrl = 0x10000064;
constexpr uint32_t kXfrCtrl = 0x10000032;
constexpr uint32_t kDbufStat = 0x10000038;
constexpr uint32_t kDmaCtrl = 0x10000024;

// The IOP passes block words x block count x 8; DEV9 halves it into bytes.
int32_t DmaSize(size_t bytes)
{
  return static_cast<int32_t>(bytes * 2);
}

class AtaFifo : public Dev9Fixture
{
protected:
  // Drive side enabled in the direction drive to memory, reset line released.
  void DriveReads(Bytes data)
  {
    ata->source = std::move(data);
    ata->dmaReady = true;
    DEV9RegisterWrite16(kIfCtrl, 0x46);
  }
};

TEST_F(AtaFifo, FullFifoFromTheDriveReadsAsSixteenSectors)
{
  const Bytes data = Pattern(3 * 8192, 1);
  DriveReads(data);
  DEV9RegisterWrite16(kXfrCtrl, 0x80);
  EXPECT_EQ(Dev9FifoUnread(), 8192);
  EXPECT_EQ(DEV9RegisterRead16(kDbufStat), 0x90);
  EXPECT_EQ(dev9.irqCause & (kIrqFifoData | kIrqFifoFull | kIrqFifoEmpty), kIrqFifoData | kIrqFifoFull);

  Bytes memory(8192);
  DEV9readDMA8Mem(reinterpret_cast<uint32_t*>(memory.data()), DmaSize(memory.size()));
  EXPECT_EQ(memory, Bytes(data.begin(), data.begin() + 8192));
  EXPECT_EQ(links.dmaDone, 1);
  EXPECT_EQ(dev9.dmaIopPointer, nullptr);
  // The FIFO filled again behind the copy.
  EXPECT_EQ(Dev9FifoUnread(), 8192);
  DEV9readDMA8Mem(reinterpret_cast<uint32_t*>(memory.data()), DmaSize(memory.size()));
  EXPECT_EQ(memory, Bytes(data.begin() + 8192, data.begin() + 16384));
  EXPECT_EQ(links.dmaDone, 2);
}

TEST_F(AtaFifo, DriveGivingLittleAtATimeCompletesTheDmaInPieces)
{
  const Bytes data = Pattern(20000, 7);
  ata->chunk = 1000;
  DriveReads(data);
  DEV9RegisterWrite16(kXfrCtrl, 0x80);
  Bytes memory(12000);
  DEV9readDMA8Mem(reinterpret_cast<uint32_t*>(memory.data()), DmaSize(memory.size()));
  EXPECT_EQ(links.dmaDone, 0);
  EXPECT_NE(dev9.dmaIopPointer, nullptr);
  // Every IF_CTRL write with the drive side on pumps the FIFO once more.
  for (int i = 0; i < 20 && links.dmaDone == 0; i++)
    DEV9RegisterWrite16(kIfCtrl, 0x46);
  EXPECT_EQ(links.dmaDone, 1);
  EXPECT_EQ(memory, Bytes(data.begin(), data.begin() + 12000));
}

TEST_F(AtaFifo, MemoryToDriveContinuesAtTheRingsStart)
{
  dev9.fifoBytesRead = dev9.fifoBytesWrite = 6000;
  DEV9RegisterWrite16(kXfrCtrl, 0x81);
  const Bytes data = Pattern(4096, 3);
  Bytes memory = data;
  DEV9writeDMA8Mem(reinterpret_cast<uint32_t*>(memory.data()), DmaSize(memory.size()));
  EXPECT_EQ(links.dmaDone, 1);
  EXPECT_EQ(Dev9FifoUnread(), 4096);
  EXPECT_EQ(0, std::memcmp(dev9.fifo + 6000, data.data(), 2192));
  EXPECT_EQ(0, std::memcmp(dev9.fifo, data.data() + 2192, 4096 - 2192));
  EXPECT_EQ(DEV9RegisterRead16(kDbufStat), (16 - 8) | 0x40);

  ata->dmaReady = true;
  DEV9RegisterWrite16(kIfCtrl, 0x44);
  EXPECT_EQ(ata->sink, data);
  EXPECT_EQ(Dev9FifoUnread(), 0);
  EXPECT_EQ(dev9.irqCause & (kIrqFifoData | kIrqFifoEmpty), kIrqFifoEmpty);
}

// The drive takes memory's bytes as they come, without the ring: what it leaves waits in the ring
// where it would have been had every byte gone through it, and the next pumps hand it on in order.
TEST_F(AtaFifo, MemoryToADriveTakingLittleAtATimeKeepsTheRestInTheRing)
{
  dev9.fifoBytesRead = dev9.fifoBytesWrite = 6000;
  DEV9RegisterWrite16(kXfrCtrl, 0x81);
  ata->dmaReady = true;
  ata->chunk = 1000;
  DEV9RegisterWrite16(kIfCtrl, 0x44);
  const Bytes data = Pattern(4096, 3);
  Bytes memory = data;
  DEV9writeDMA8Mem(reinterpret_cast<uint32_t*>(memory.data()), DmaSize(memory.size()));
  EXPECT_EQ(links.dmaDone, 1);
  EXPECT_EQ(ata->sink, Bytes(data.begin(), data.begin() + 1000));
  EXPECT_EQ(Dev9FifoUnread(), 4096 - 1000);
  EXPECT_EQ(dev9.fifoBytesRead, 7000);
  EXPECT_EQ(0, std::memcmp(dev9.fifo + 7000, data.data() + 1000, 1192));
  EXPECT_EQ(0, std::memcmp(dev9.fifo, data.data() + 2192, 4096 - 2192));

  for (int i = 0; i < 10 && Dev9FifoUnread() > 0; i++)
    DEV9RegisterWrite16(kIfCtrl, 0x44);
  EXPECT_EQ(ata->sink, data);
  EXPECT_EQ(dev9.irqCause & (kIrqFifoData | kIrqFifoEmpty), kIrqFifoEmpty);
}

TEST_F(AtaFifo, DmaAgainstTheTransferDirectionIsDropped)
{
  Bytes memory(512, 0xEE);
  DEV9RegisterWrite16(kXfrCtrl, 0x81);
  DEV9readDMA8Mem(reinterpret_cast<uint32_t*>(memory.data()), DmaSize(512));
  DEV9RegisterWrite16(kXfrCtrl, 0x80);
  DEV9writeDMA8Mem(reinterpret_cast<uint32_t*>(memory.data()), DmaSize(512));
  EXPECT_EQ(links.dmaDone, 0);
  EXPECT_EQ(dev9.dmaIopPointer, nullptr);
  EXPECT_EQ(memory, Bytes(512, 0xEE));
}

TEST_F(AtaFifo, SmapRoutedDmaCompletesWhateverTheTransferDirection)
{
  DEV9RegisterWrite16(kDmaCtrl, 0x1);
  Bytes memory(64);
  for (uint16_t xfr : {0x80, 0x81})
  {
    DEV9RegisterWrite16(kXfrCtrl, xfr);
    DEV9readDMA8Mem(reinterpret_cast<uint32_t*>(memory.data()), DmaSize(64));
    DEV9writeDMA8Mem(reinterpret_cast<uint32_t*>(memory.data()), DmaSize(64));
  }
  EXPECT_EQ(links.dmaDone, 4);
  EXPECT_EQ(dev9.dmaIopPointer, nullptr);
}

struct DbufCase
{
  uint16_t xfrCtrl;
  int32_t unread;
  uint16_t stat;
};
constexpr DbufCase kDbufCases[] = {
  {0x0, 0, 0x60},    {0x0, 511, 0x60}, {0x0, 512, 0x21},   {0x0, 7680, 0x2F},
  {0x0, 8192, 0x90}, {0x1, 0, 0x30},   {0x1, 1024, 0x4E}, {0x1, 8192, 0xC0},
};

TEST_F(AtaFifo, BufferStatusCountsWholeSectorsByDirection)
{
  for (const DbufCase& c : kDbufCases)
  {
    SCOPED_TRACE(testing::Message() << c.xfrCtrl << " " << c.unread);
    dev9.xfrCtrl = c.xfrCtrl;
    dev9.fifoBytesRead = 100;
    dev9.fifoBytesWrite = 100 + c.unread;
    EXPECT_EQ(DEV9RegisterRead16(kDbufStat), c.stat);
  }
}

TEST_F(AtaFifo, BufferStatusWriteEmptiesTheFifoAndRaisesEmpty)
{
  dev9.fifoBytesRead = 1000;
  dev9.fifoBytesWrite = 3000;
  DEV9UpdateFifoStatus();
  EXPECT_EQ(dev9.irqCause & (kIrqFifoData | kIrqFifoEmpty), kIrqFifoData);
  links.events.clear();
  DEV9RegisterWrite16(kDbufStat, 3);
  EXPECT_EQ(Dev9FifoUnread(), 0);
  EXPECT_EQ(dev9.irqCause & (kIrqFifoData | kIrqFifoEmpty), kIrqFifoEmpty);
  EXPECT_EQ(links.events, std::vector<uint32_t>{1});
  // Already empty: no new event.
  DEV9RegisterWrite16(kDbufStat, 3);
  EXPECT_EQ(links.events, std::vector<uint32_t>{1});
}

// A guest that zeroes one running total and not the other leaves a difference outside the ring;
// the copies stay inside it.
TEST_F(AtaFifo, InconsistentTotalsNeverMoveMoreThanTheRing)
{
  dev9.fifoBytesRead = 5000;
  dev9.fifoBytesWrite = 0;
  DriveReads(Pattern(20000));
  DEV9RegisterWrite16(kXfrCtrl, 0x80);
  EXPECT_LE(Dev9FifoUnread(), 8192);
  Bytes memory(8192);
  DEV9readDMA8Mem(reinterpret_cast<uint32_t*>(memory.data()), DmaSize(memory.size()));
  EXPECT_EQ(links.dmaDone, 1);
  EXPECT_LE(Dev9FifoUnread(), 8192);
}

} // namespace
