// PATH3 appended and realigned on this thread while the GS thread reads its packets and releases
// the bytes: every IMAGE data word carries a sequence number, none may be lost or seen twice.
// VEMUX_GIF_PACKETS sets the packet count (100000 when unset).
#include "GifFixture.h"

#include <cstdlib>
#include <random>

namespace {

using GifPathThreadTest = GifTest;

uint32_t PacketCount()
{
  const char* text = std::getenv("VEMUX_GIF_PACKETS");
  return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : 100000;
}

TEST_F(GifPathThreadTest, TheGsThreadSeesEveryImageWordOnceAndInOrder)
{
  std::atomic<uint32_t> next_seen{0};
  std::atomic<uint32_t> faults{0};
  std::atomic<uint32_t> packets_seen{0};
  links.on_transfer = [&](const uint8_t* data, uint32_t quadwords) {
    uint32_t tag[4];
    std::memcpy(tag, data, sizeof(tag));
    if ((tag[0] & 0x7FFF) + 1 != quadwords)
      faults++;
    uint32_t expected = next_seen.load(std::memory_order_relaxed);
    for (uint32_t i = 4; i < quadwords * 4; i++)
    {
      uint32_t word;
      std::memcpy(&word, data + 4 * i, sizeof(word));
      if (word != expected++)
        faults++;
    }
    next_seen.store(expected, std::memory_order_relaxed);
    packets_seen++;
  };

  const uint32_t count = PacketCount();
  std::mt19937 rng(count);
  uint32_t sequence = 0;
  std::vector<uint32_t> words;
  for (uint32_t p = 0; p < count; p++)
  {
    const uint32_t data = 1 + rng() % 600;
    words = GifTag(data, true, 2, 0, 0);
    for (uint32_t i = 0; i < 4 * data; i++)
      words.push_back(sequence++);
    const std::vector<uint8_t> bytes = Bytes(words);
    // In two pieces, so that packets also end in the middle of a block.
    const uint32_t split = 16 * (rng() % (data + 2));
    ASSERT_EQ(gifUnit.TransferPacket(kGifTransferDma, bytes.data(), split), split);
    ASSERT_EQ(gifUnit.TransferPacket(kGifTransferDma, bytes.data() + split, static_cast<uint32_t>(bytes.size()) - split),
              bytes.size() - split);
  }
  MTGS::WaitGS(false);
  EXPECT_EQ(packets_seen.load(), count);
  EXPECT_EQ(next_seen.load(), sequence);
  EXPECT_EQ(faults.load(), 0u);
  EXPECT_EQ(gifUnit.paths[2].pendingReadBytes.load(), 0);
}

} // namespace
