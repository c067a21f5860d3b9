// The threaded reader base over an image in memory: every way of reading gives the image's
// bytes, whatever the chunk size, stride and timing of the worker's read-ahead.
#include "CdvdTestSupport.h"

#include "common/Error.h"
#include "vemux/CDVD/FlatFileReader.h"
#include "vemux/CDVD/ThreadedFileReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

namespace {

class MemoryReader final : public ThreadedFileReader
{
public:
  MemoryReader(const std::vector<uint8_t>& image, uint32_t chunk_bytes, uint32_t stride = 0)
    : m_image(image), m_chunk_bytes(chunk_bytes)
  {
    m_internal_block_size = stride;
  }
  ~MemoryReader() override { CancelAndWait(); }

  Chunk LocateChunk(uint64_t offset) override
  {
    if (offset >= m_image.size())
      return {-1, 0, 0};
    const uint64_t id = offset / m_chunk_bytes;
    const uint64_t start = id * m_chunk_bytes;
    return {static_cast<int64_t>(id), start, static_cast<uint32_t>(std::min<uint64_t>(m_chunk_bytes, m_image.size() - start))};
  }

  int LoadChunk(void* destination, int64_t chunk_id) override
  {
    const uint64_t start = uint64_t(chunk_id) * m_chunk_bytes;
    if (chunk_id < 0 || start >= m_image.size())
      return -1;
    if (chunk_id == m_failing_chunk)
      return 0;
    const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(m_chunk_bytes, m_image.size() - start));
    std::memcpy(destination, m_image.data() + start, bytes);
    // Like a block dump, whose records lie where the block size puts them.
    if (m_chunks_follow_block_size)
    {
      for (uint32_t i = 0; i < bytes; i++)
        static_cast<uint8_t*>(destination)[i] ^= BlockSizeTag(m_block_size);
    }
    {
      std::lock_guard lock(m_loads_mutex);
      m_loads.push_back({chunk_id, std::this_thread::get_id()});
    }
    m_loads_cv.notify_all();
    return static_cast<int>(bytes);
  }

  int CountBlocks() override { return static_cast<int>(m_image.size() / (m_internal_block_size ? m_internal_block_size : m_block_size)); }

  bool CheckMemory(uint64_t bytes, Error* error) { return CheckPrecacheMemory(bytes, error); }

  // Waits until a chunk has been loaded on another thread than `caller`; false after a minute.
  bool WaitForLoadOffThread(int64_t chunk_id, std::thread::id caller)
  {
    std::unique_lock lock(m_loads_mutex);
    return m_loads_cv.wait_for(lock, std::chrono::minutes(1), [&] {
      return std::any_of(m_loads.begin(), m_loads.end(),
                         [&](const Load& load) { return load.chunk == chunk_id && load.thread != caller; });
    });
  }

  size_t LoadsOnThread(std::thread::id thread)
  {
    std::lock_guard lock(m_loads_mutex);
    return std::count_if(m_loads.begin(), m_loads.end(), [&](const Load& load) { return load.thread == thread; });
  }

  static uint8_t BlockSizeTag(uint32_t block_size) { return static_cast<uint8_t>(block_size >> 4); }

  int64_t m_failing_chunk = -1;
  bool m_chunks_follow_block_size = false;

protected:
  bool OpenImage(std::string path, Error*) override
  {
    m_filename = std::move(path);
    return true;
  }
  void CloseImage() override {}

private:
  struct Load
  {
    int64_t chunk;
    std::thread::id thread;
  };

  const std::vector<uint8_t>& m_image;
  const uint32_t m_chunk_bytes;
  std::mutex m_loads_mutex;
  std::condition_variable m_loads_cv;
  std::vector<Load> m_loads;
};

std::vector<uint8_t> Pattern(size_t size)
{
  std::vector<uint8_t> bytes(size);
  std::mt19937 random(77);
  for (uint8_t& byte : bytes)
    byte = static_cast<uint8_t>(random());
  return bytes;
}

// What a read of `count` blocks from `sector` delivers, from the rule: each block is the first
// `block` bytes of its stride.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& image, uint32_t sector, uint32_t count, uint32_t block,
                              uint32_t stride, uint32_t data_offset)
{
  std::vector<uint8_t> out;
  for (uint32_t i = 0; i < count; i++)
  {
    const size_t at = size_t(sector + i) * stride + data_offset;
    out.insert(out.end(), image.begin() + at, image.begin() + at + block);
  }
  return out;
}

} // namespace

TEST(ThreadedFileReader, EveryReadGivesTheImageBytesWhateverTheChunks)
{
  const std::vector<uint8_t> image = Pattern(3 * 1024 * 1024 + 4096);
  const uint32_t sectors = static_cast<uint32_t>(image.size() / 2048);
  // CSO-like 2 KiB frames, odd sizes, flat 128 KiB chunks, gzip-like spans.
  for (uint32_t chunk : {2048u, 5000u, 0x8000u, 0x20000u, 0x100000u})
  {
    SCOPED_TRACE(chunk);
    MemoryReader reader(image, chunk);
    ASSERT_TRUE(reader.Open("memory", nullptr));
    std::mt19937 random(chunk);
    std::vector<uint8_t> out(16 * 2048 + 64);
    uint32_t next = 0;
    for (int i = 0; i < 400; i++)
    {
      // Mostly onward, as a drive reads, sometimes anywhere.
      const uint32_t sector = (random() % 4 == 0) ? random() % sectors : next % sectors;
      const uint32_t count = std::min<uint32_t>(1 + random() % 16, sectors - sector);
      next = sector + count;
      std::fill(out.begin(), out.end(), 0xEE);
      int got;
      if (random() % 2)
      {
        got = reader.ReadBlocks(out.data(), sector, count);
      }
      else
      {
        reader.StartRead(out.data(), sector, count);
        got = reader.WaitRead();
      }
      ASSERT_EQ(got, static_cast<int>(count * 2048)) << sector << "+" << count;
      ASSERT_EQ(std::memcmp(out.data(), image.data() + size_t(sector) * 2048, count * 2048), 0) << sector;
      ASSERT_EQ(out[count * 2048], 0xEE) << "written past the request";
    }
    reader.Close();
  }
}

TEST(ThreadedFileReader, StridedReadsDeliverTheFirstBlockBytesOfEachUnit)
{
  const std::vector<uint8_t> image = Pattern(2448 * 800 + 307200);
  // Two blocks from sector 0: image bytes 0-2047, then 2448-4495.
  {
    MemoryReader reader(image, 2448 * 8, 2448);
    ASSERT_TRUE(reader.Open("memory", nullptr));
    std::vector<uint8_t> out(4096);
    ASSERT_EQ(reader.ReadBlocks(out.data(), 0, 2), 4096);
    EXPECT_EQ(out, Expected(image, 0, 2, 2048, 2448, 0));
    reader.Close();
  }
  // Hunks of whole units, and a data offset that puts every block across two hunks: pieces start
  // and end inside units, and nothing is delivered beyond count blocks.
  for (uint32_t data_offset : {0u, 307200u, 1000u})
  {
    for (uint32_t block : {2048u, 2352u, 2448u})
    {
      SCOPED_TRACE(testing::Message() << data_offset << " " << block);
      MemoryReader reader(image, 2448 * 8, 2448);
      ASSERT_TRUE(reader.Open("memory", nullptr));
      reader.SetBlockSize(block);
      reader.SetDataOffset(data_offset);
      std::mt19937 random(block + data_offset);
      std::vector<uint8_t> out(8 * 2448 + 16);
      for (int i = 0; i < 150; i++)
      {
        const uint32_t count = 1 + random() % 8;
        const uint32_t sector = random() % (700 - count);
        std::fill(out.begin(), out.end(), 0xEE);
        int got;
        if (i % 2)
        {
          got = reader.ReadBlocks(out.data(), sector, count);
        }
        else
        {
          reader.StartRead(out.data(), sector, count);
          got = reader.WaitRead();
        }
        ASSERT_EQ(got, static_cast<int>(count * block));
        ASSERT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + count * block),
                  Expected(image, sector, count, block, 2448, data_offset))
          << sector << "+" << count;
        ASSERT_EQ(out[count * block], 0xEE);
      }
      reader.Close();
    }
  }
}

TEST(ThreadedFileReader, WorkerReadsAheadSoTheNextChunkIsServedFromTheCache)
{
  const std::vector<uint8_t> image = Pattern(8 * 0x20000);
  MemoryReader reader(image, 0x20000);
  ASSERT_TRUE(reader.Open("memory", nullptr));
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<uint8_t> out(2048);
  ASSERT_EQ(reader.ReadBlocks(out.data(), 0, 1), 2048);
  const size_t caller_loads = reader.LoadsOnThread(caller);
  EXPECT_EQ(caller_loads, 1u); // chunk 0, on the calling thread while the worker was idle
  ASSERT_TRUE(reader.WaitForLoadOffThread(1, caller));
  // Sectors of chunk 1 now come from the cache: nothing more is loaded on this thread.
  for (uint32_t sector : {64u, 65u, 100u, 126u})
  {
    ASSERT_EQ(reader.ReadBlocks(out.data(), sector, 1), 2048);
    EXPECT_EQ(std::memcmp(out.data(), image.data() + size_t(sector) * 2048, 2048), 0);
  }
  EXPECT_EQ(reader.LoadsOnThread(caller), caller_loads);
  reader.Close();
}

TEST(ThreadedFileReader, FailedChunksGiveShortCountsAndNoWaitHangs)
{
  const std::vector<uint8_t> image = Pattern(16 * 0x8000);
  MemoryReader reader(image, 0x8000);
  ASSERT_TRUE(reader.Open("memory", nullptr));
  reader.m_failing_chunk = 3;
  std::vector<uint8_t> out(32 * 2048);
  // Chunk 3 holds sectors 48 to 63.
  EXPECT_LT(reader.ReadBlocks(out.data(), 50, 1), 2048);
  reader.StartRead(out.data(), 60, 1);
  EXPECT_LT(reader.WaitRead(), 2048);
  EXPECT_LT(reader.ReadBlocks(out.data(), 40, 16), 16 * 2048);
  ASSERT_EQ(reader.ReadBlocks(out.data(), 64, 4), 4 * 2048);
  EXPECT_EQ(std::memcmp(out.data(), image.data() + 64 * 2048, 4 * 2048), 0);
  reader.Close();
}

TEST(ThreadedFileReader, ClosingWhileTheWorkerReadsAheadStopsIt)
{
  const std::vector<uint8_t> image = Pattern(64 * 2048 * 16);
  for (int round = 0; round < 20; round++)
  {
    MemoryReader reader(image, 2048);
    ASSERT_TRUE(reader.Open("memory", nullptr));
    std::vector<uint8_t> out(2048);
    reader.ReadBlocks(out.data(), static_cast<uint32_t>(round * 10), 1);
    reader.StartRead(out.data(), static_cast<uint32_t>(round * 10 + 1), 1);
    reader.Close();
  }
}

TEST(ThreadedFileReader, ChangingTheLayoutDropsChunksReadWithTheOldOne)
{
  const std::vector<uint8_t> image = Pattern(64 * 0x8000);
  MemoryReader reader(image, 0x8000);
  reader.m_chunks_follow_block_size = true;
  ASSERT_TRUE(reader.Open("memory", nullptr));
  std::vector<uint8_t> out(4 * 4096);
  for (int round = 0; round < 10; round++)
  {
    // Each read leaves chunks in the cache and starts the worker's read-ahead.
    for (uint32_t block : {2048u, 4096u, 2352u})
    {
      reader.SetBlockSize(block);
      reader.SetDataOffset(round % 2 ? 0 : 2048);
      const uint32_t sector = static_cast<uint32_t>(round);
      ASSERT_EQ(reader.ReadBlocks(out.data(), sector, 4), static_cast<int>(4 * block));
      const size_t start = size_t(sector) * block + (round % 2 ? 0 : 2048);
      for (uint32_t i = 0; i < 4 * block; i++)
        ASSERT_EQ(out[i], image[start + i] ^ MemoryReader::BlockSizeTag(block)) << block << " " << i;
    }
  }
  reader.Close();
}

TEST(ThreadedFileReader, PrecacheNeedsMemoryToSpare)
{
  const std::vector<uint8_t> image = Pattern(4096);
  MemoryReader reader(image, 2048);
  Error error;
  EXPECT_FALSE(reader.CheckMemory(uint64_t(1) << 60, &error));
  EXPECT_EQ(error.description, "Not enough memory available for precaching (1073741826.00 GB required).");
  EXPECT_FALSE(reader.Precache(nullptr, &error));
  EXPECT_EQ(error.description, "Precaching is not supported for this file format.");
}

TEST(FlatFileReader, ChunksAre128KiBAndTheLastIsShort)
{
  CdvdScratch scratch;
  const std::vector<uint8_t> image = Pattern(300 * 1024);
  FlatFileReader reader;
  ASSERT_TRUE(reader.Open(scratch.Write("300k.iso", image), nullptr));
  const struct
  {
    uint64_t offset;
    int64_t id;
    uint64_t start;
    uint32_t length;
  } kCases[] = {
    {0, 0, 0, 0x20000},
    {0x20000, 1, 0x20000, 0x20000},
    {0x40000, 2, 0x40000, 44 * 1024},
    {200 * 1024, 1, 0x20000, 100 * 1024}, // measured from the offset asked for
    {300 * 1024, -1, 0, 0},
  };
  for (const auto& c : kCases)
  {
    SCOPED_TRACE(c.offset);
    const ThreadedFileReader::Chunk chunk = reader.LocateChunk(c.offset);
    EXPECT_EQ(chunk.id, c.id);
    if (c.id < 0)
      continue;
    EXPECT_EQ(chunk.start, c.start);
    EXPECT_EQ(chunk.length, c.length);
  }
  std::vector<uint8_t> out(0x20000);
  EXPECT_EQ(reader.LoadChunk(out.data(), 2), 44 * 1024);
  EXPECT_EQ(std::memcmp(out.data(), image.data() + 0x40000, 44 * 1024), 0);
  EXPECT_EQ(reader.LoadChunk(out.data(), 3), -1);
  EXPECT_EQ(reader.CountBlocks(), 150);

  Error error;
  EXPECT_FALSE(reader.Open(scratch.Write("empty.iso", {}), &error));
  EXPECT_EQ(error.description, "Failed to determine file size.");
  reader.Close();
}
