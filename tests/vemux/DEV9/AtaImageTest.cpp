// The image file behind the drive: the write queue and its I/O thread against reads on the IOP
// thread, flushes, write and read failures, holes for zero blocks, and opening.
#include "AtaHost.h"
#include "common/LogRecorder.h"

#include "vemux/DEV9/AtaDevice.h"
#include "vemux/DEV9/Dev9.h"
#include "vemux/DEV9/Dev9State.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

using namespace AtaHost;

constexpr uint64_t kImage = 16 << 20;

Bytes FileBytes(const std::string& path, uint64_t offset, size_t length)
{
  Bytes data(length);
  std::ifstream file(path, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(length));
  return data;
}

Bytes RandomBytes(size_t length, uint32_t seed)
{
  std::mt19937 random(seed);
  Bytes data(length);
  for (uint8_t& b : data)
    b = static_cast<uint8_t>(random() | 1);
  return data;
}

void SetWriteCache(bool on)
{
  DEV9RegisterWrite8(0x10000042, on ? 0x02 : 0x82);
  Command(0xEF);
  WaitNotBusy();
}

using AtaImage = AtaFixture;

TEST_F(AtaImage, ReadAfterQueuedWritesReturnsTheNewData)
{
  OpenImage(kImage);
  for (uint32_t round = 0; round < 20; round++)
  {
    const Bytes data = RandomBytes(64 * 512, round);
    ASSERT_TRUE(WriteDma(round * 32, data, false));
    EXPECT_EQ(ReadDma(round * 32, 64, false), data);
  }
}

TEST_F(AtaImage, FlushCompletesOnlyOnceTheQueueIsWritten)
{
  OpenImage(kImage);
  const Bytes data = RandomBytes(256 * 512, 7);
  for (uint32_t i = 0; i < 8; i++)
    ASSERT_TRUE(WriteDma(i * 256, data, false));
  DEV9RegisterWrite8(0x1000005C, 0);
  TakeInterrupt();
  Command(0xE7);
  WaitNotBusy();
  EXPECT_EQ(AltStatus(), kStatusDrdy | kStatusDsc);
  EXPECT_TRUE(TakeInterrupt());
  for (uint32_t i = 0; i < 8; i++)
    EXPECT_EQ(FileBytes(ImagePath(), i * 256 * 512ull, data.size()), data);
}

// More than the queue holds, in many small commands and in one larger than the whole queue: the
// commands wait for the I/O thread instead of queueing without end, and each completes.
TEST_F(AtaImage, WritesBeyondWhatTheQueueHoldsAllReachTheFile)
{
  // Past 2^28 sectors, so that the drive takes 48-bit commands of up to 65536 sectors.
  OpenImage((0x10000000ull + 0x10000) * 512);
  const Bytes small = RandomBytes(256 * 512, 11);
  for (uint32_t i = 0; i < 96; i++)
    ASSERT_TRUE(WriteDma(i * 256, small, true));
  const Bytes large = RandomBytes(20480 * 512, 12);
  ASSERT_TRUE(WriteDma(96 * 256, large, true));
  ASSERT_TRUE(WriteDma(96 * 256 + 20480, large, true));
  Command(0xEA);
  WaitNotBusy();
  EXPECT_EQ(AltStatus(), kStatusDrdy | kStatusDsc);
  for (uint32_t i = 0; i < 96; i++)
    ASSERT_EQ(FileBytes(ImagePath(), i * 256 * 512ull, small.size()), small) << "command " << i;
  EXPECT_EQ(FileBytes(ImagePath(), 96 * 256 * 512ull, large.size()), large);
  EXPECT_EQ(FileBytes(ImagePath(), (96 * 256 + 20480) * 512ull, large.size()), large);
}

TEST_F(AtaImage, WithoutTheWriteCacheAWriteCompletesAfterReachingTheFile)
{
  OpenImage(kImage);
  SetWriteCache(false);
  const Bytes data = RandomBytes(128 * 512, 3);
  DEV9RegisterWrite8(0x1000005C, 0);
  TakeInterrupt();
  WriteDma(40, data, false);
  // The data phase is over; the completion waits for the file.
  EXPECT_FALSE(TakeInterrupt());
  EXPECT_TRUE(WaitForInterrupt());
  EXPECT_EQ(FileBytes(ImagePath(), 40 * 512, data.size()), data);
}

TEST_F(AtaImage, ClosingWritesEveryQueuedWrite)
{
  OpenImage(kImage);
  std::vector<Bytes> written;
  for (uint32_t i = 0; i < 32; i++)
  {
    written.push_back(RandomBytes(64 * 512, 100 + i));
    ASSERT_TRUE(WriteDma(i * 64, written.back(), false));
  }
  dev9.ata->Close();
  for (uint32_t i = 0; i < 32; i++)
    EXPECT_EQ(FileBytes(ImagePath(), i * 64 * 512ull, 64 * 512), written[i]);
}

TEST_F(AtaImage, ClosingWritesOverlappingWritesInTheOrderTheyCame)
{
  OpenImage(kImage);
  // Writes of changing sizes over one range, each over part of the one before; the queue's
  // buffers are reused between them, a later one sometimes larger than any spare.
  Bytes expected(1024 * 512, 0);
  const uint32_t sizes[] = {64, 8, 256, 1, 128, 255, 2, 200, 17, 256, 3, 96};
  uint32_t seed = 500;
  for (int round = 0; round < 4; round++)
    for (const uint32_t sectors : sizes)
    {
      const uint32_t lba = (seed * 37) % (1024 - sectors + 1);
      const Bytes data = RandomBytes(sectors * 512, seed++);
      ASSERT_TRUE(WriteDma(lba, data, false));
      std::copy(data.begin(), data.end(), expected.begin() + lba * 512);
    }
  dev9.ata->Close();
  EXPECT_EQ(FileBytes(ImagePath(), 0, expected.size()), expected);
}

TEST_F(AtaImage, FailedReadEndsWithUncorrectableError)
{
  OpenImage(kImage);
  // The file shrinks behind the drive's back: the drive still believes in 16 MiB.
  std::filesystem::resize_file(ImagePath(), 1 << 20);
  LogRecorder log;
  EXPECT_TRUE(ReadDma(4096, 8, false).empty());
  EXPECT_EQ(AltStatus() & (kStatusErr | kStatusDrq | kStatusBsy), kStatusErr);
  EXPECT_EQ(Error(), kErrorUnc);
  EXPECT_NE(log.Text().find("DEV9: ATA: File read error"), std::string::npos);
  // The next read inside the file works again.
  EXPECT_EQ(ReadDma(0, 1, false), Bytes(512, 0));
}

// A 48-bit image, whose commands move up to 32 MiB, with random data over its first 4 MiB.
class AtaLongReads : public AtaFixture
{
protected:
  void SetUp() override
  {
    AtaFixture::SetUp();
    OpenImage((0x10000000ull + 0x10000) * 512);
    data = RandomBytes(4 << 20, 77);
    std::fstream file(ImagePath(), std::ios::binary | std::ios::in | std::ios::out);
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  Bytes Sectors(uint64_t lba, uint32_t count) const
  {
    return Bytes(data.begin() + static_cast<ptrdiff_t>(lba * 512),
                 data.begin() + static_cast<ptrdiff_t>((lba + count) * 512));
  }
  Bytes data;
};

TEST_F(AtaLongReads, GiveTheImagesBytesWhateverTheBlocks)
{
  // IOP DMA blocks that divide neither the FIFO nor the drive's reads from the image.
  for (const size_t block : {size_t{8192}, size_t{3000}, size_t{512}})
  {
    SCOPED_TRACE(block);
    Bytes out(1000 * 512);
    ASSERT_EQ(ReadDmaInto(333, 1000, true, out.data(), block), out.size());
    EXPECT_EQ(out, Sectors(333, 1000));
    EXPECT_EQ(AltStatus() & (kStatusErr | kStatusDrq | kStatusBsy), 0);
  }
  // READ SECTORS EXT through the data register from the start of another range, then a DMA read
  // elsewhere: each command reads its own sectors, not the piece the one before left behind.
  SetTaskFile(5, 600, true);
  Command(0x24);
  EXPECT_EQ(ReadDataWords(), Sectors(5, 600));
  EXPECT_EQ(ReadDma(7000, 3, true), Sectors(7000, 3));
}

TEST_F(AtaLongReads, ImageShrunkBelowTheRangeFailsTheCommandBeforeAnyData)
{
  // The first 2048 sectors stay; the command asks for 4096 from sector 0.
  std::filesystem::resize_file(ImagePath(), 1 << 20);
  LogRecorder log;
  DEV9RegisterWrite8(0x1000005C, 0);
  TakeInterrupt();
  EXPECT_FALSE(StartReadDma(0, 4096, true));
  EXPECT_EQ(AltStatus() & (kStatusErr | kStatusDrq | kStatusBsy), kStatusErr);
  EXPECT_EQ(Error(), kErrorUnc);
  EXPECT_TRUE(TakeInterrupt());
  EXPECT_NE(log.Text().find("DEV9: ATA: File read error"), std::string::npos);
  EXPECT_EQ(ReadDma(0, 2048, true), Sectors(0, 2048));
}

TEST_F(AtaLongReads, ImageShrinkingDuringATransferEndsItWhereTheDataEnds)
{
  DEV9RegisterWrite8(0x1000005C, 0);
  ASSERT_TRUE(StartReadDma(0, 4096, true));
  TakeInterrupt();
  std::filesystem::resize_file(ImagePath(), 1 << 20);
  LogRecorder log;
  Bytes out(4096 * 512);
  const size_t moved = MoveReadDma(out.data(), out.size());
  // Every byte the image still held, and none after.
  ASSERT_EQ(moved, size_t{1} << 20);
  out.resize(moved);
  EXPECT_EQ(out, Sectors(0, 2048));
  EXPECT_EQ(AltStatus() & (kStatusErr | kStatusDrq | kStatusBsy), kStatusErr);
  EXPECT_EQ(Error(), kErrorUnc);
  EXPECT_TRUE(TakeInterrupt());
  EXPECT_NE(log.Text().find("DEV9: ATA: File read error"), std::string::npos);
}

// Blocks the file system allocates for the range, by SEEK_DATA.
bool HasData(const std::string& path, off_t offset, off_t length)
{
  const int fd = open(path.c_str(), O_RDONLY);
  const off_t data = lseek(fd, offset, SEEK_DATA);
  close(fd);
  return data >= 0 && data < offset + length;
}

uint64_t AllocatedBytes(const std::string& path)
{
  struct stat st;
  stat(path.c_str(), &st);
  return static_cast<uint64_t>(st.st_blocks) * 512;
}

TEST_F(AtaImage, ZeroWritesBecomeHolesAndZeroPiecesBesideDataAreWritten)
{
  OpenImage(kImage);
  struct stat st;
  ASSERT_EQ(stat(ImagePath().c_str(), &st), 0);
  const uint64_t block = static_cast<uint64_t>(st.st_blksize);
  ASSERT_GE(block, 512u);
  const uint32_t sectorsPerBlock = static_cast<uint32_t>(block / 512);

  // Data over blocks 10-13, then zeros over all of block 11: block 11 becomes a hole again.
  SetWriteCache(true);
  ASSERT_TRUE(WriteDma(10 * sectorsPerBlock, RandomBytes(4 * block, 1), false));
  ASSERT_TRUE(WriteDma(11 * sectorsPerBlock, Bytes(block, 0), false));
  // Zeros over the first sector of block 12 only: the block keeps its other data.
  ASSERT_TRUE(WriteDma(12 * sectorsPerBlock, Bytes(512, 0), false));
  // A large run of zeros into untouched space stays a hole.
  ASSERT_TRUE(WriteDma(1024 * sectorsPerBlock / 8, Bytes(256 * 512, 0), false));
  dev9.ata->Close();

  const std::string path = ImagePath();
  EXPECT_TRUE(HasData(path, static_cast<off_t>(10 * block), static_cast<off_t>(block)));
  EXPECT_FALSE(HasData(path, static_cast<off_t>(11 * block), static_cast<off_t>(block)));
  EXPECT_TRUE(HasData(path, static_cast<off_t>(12 * block), static_cast<off_t>(block)));
  EXPECT_EQ(FileBytes(path, 12 * block, 512), Bytes(512, 0));
  EXPECT_NE(FileBytes(path, 12 * block + 512, 512), Bytes(512, 0));
  EXPECT_LE(AllocatedBytes(path), 3 * block + 65536);
}

TEST_F(AtaImage, OpeningRefusesWhatIsNotARegularFile)
{
  LogRecorder log;
  EXPECT_EQ(dev9.ata->Open(scratch), -1);
  EXPECT_EQ(dev9.ata->Open(scratch + "/missing.raw"), -1);
  EXPECT_EQ(log.Text().find("Failed to open"), std::string::npos);
  // A file that exists but cannot be opened for writing says so.
  std::ofstream(ImagePath()).close();
  chmod(ImagePath().c_str(), 0444);
  if (geteuid() != 0)
  {
    EXPECT_EQ(dev9.ata->Open(ImagePath()), -1);
    EXPECT_NE(log.Text().find("DEV9: ATA: Failed to open HDD image"), std::string::npos);
  }
}

} // namespace
