// Tagged SIF transfers between EE memory and a test IOP side, in both directions, with block sizes
// drawn from seeded generators (VEMUX_SIF_SEED, the first seed; VEMUX_SIF_SEEDS, how many):
// every word reaches its destination once and in order, whichever side starts first, with and
// without SIF1's tag transfer (TTE), whose 2-word pushes leave the FIFO with 1 to 3 free words.
#include "SifFixture.h"

#include <algorithm>
#include <cstdlib>
#include <random>

namespace {

uint32_t EnvironmentNumber(const char* name, uint32_t otherwise)
{
  const char* text = std::getenv(name);
  return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 0)) : otherwise;
}

std::vector<uint32_t> Seeds()
{
  const uint32_t first = EnvironmentNumber("VEMUX_SIF_SEED", 6810);
  std::vector<uint32_t> seeds(EnvironmentNumber("VEMUX_SIF_SEEDS", 16));
  for (size_t i = 0; i < seeds.size(); i++)
    seeds[i] = first + static_cast<uint32_t>(i);
  return seeds;
}

// A block size in words: mostly small, sometimes up to 4096.
uint32_t BlockWords(std::mt19937& rng)
{
  switch (rng() % 3)
  {
    case 0: return 1 + rng() % 16;
    case 1: return 1 + rng() % 300;
    default: return 1 + rng() % 4096;
  }
}

uint32_t EndFlag(std::mt19937& rng)
{
  static constexpr uint32_t kFlags[] = {0x40000000, 0x80000000, 0xC0000000};
  return kFlags[rng() % 3];
}

struct Packet
{
  uint32_t iopAddress;
  uint32_t eeAddress;
  std::vector<uint32_t> words;
};

// SIF0's FIFO stream, written from the rule: per IOP tag record the 4 words from its third word
// on, then the block, then padding to whole quadwords, each padding word repeating the word four
// before it. Returns where each block's quadwords start in the stream.
std::vector<size_t> Sif0Stream(const TestIopSide& iop, uint32_t tadr, const std::vector<Packet>& packets,
                               std::vector<uint32_t>& stream)
{
  std::vector<size_t> starts;
  for (size_t i = 0; i < packets.size(); i++)
  {
    for (uint32_t w = 2; w < 6; w++)
      stream.push_back(iop.Word(tadr + 16 * static_cast<uint32_t>(i) + 4 * w));
    starts.push_back(stream.size());
    stream.insert(stream.end(), packets[i].words.begin(), packets[i].words.end());
    while ((stream.size() - starts.back()) % 4 != 0)
      stream.push_back(stream[stream.size() - 4]);
  }
  return starts;
}

TEST_F(SifTest, Sif0BlocksOfAnySizeArriveInEeMemoryInOrder)
{
  for (uint32_t seed : Seeds())
  {
    SCOPED_TRACE(::testing::Message() << "VEMUX_SIF_SEED=" << seed);
    std::mt19937 rng(seed);
    const uint32_t tadr = 0x1000;
    std::vector<Packet> packets(1 + rng() % 6);
    uint32_t iop_next = 0x10000, ee_next = 0x100000;
    for (size_t i = 0; i < packets.size(); i++)
    {
      Packet& p = packets[i];
      p.words.resize(BlockWords(rng));
      for (uint32_t& w : p.words)
        w = static_cast<uint32_t>(rng());
      p.iopAddress = iop_next;
      p.eeAddress = ee_next;
      iop_next += 4 * static_cast<uint32_t>(p.words.size()) + 16 * (rng() % 8);
      ee_next += 16 * static_cast<uint32_t>((p.words.size() + 3) / 4) + 16 * (rng() % 8);
      for (size_t w = 0; w < p.words.size(); w++)
        iop->SetWord(p.iopAddress + 4 * static_cast<uint32_t>(w), p.words[w]);
      const bool last = i + 1 == packets.size();
      const uint32_t record = tadr + 16 * static_cast<uint32_t>(i);
      const uint32_t qwc = static_cast<uint32_t>((p.words.size() + 3) / 4);
      const uint32_t id = last ? 7 : rng() % 2;
      iop->SetWord(record, p.iopAddress | (last ? EndFlag(rng) : 0));
      iop->SetWord(record + 4, static_cast<uint32_t>(p.words.size()));
      iop->SetWord(record + 8, qwc | id << 28);
      iop->SetWord(record + 12, p.eeAddress);
    }
    iop->SetWord(tadr + 16 * static_cast<uint32_t>(packets.size()), static_cast<uint32_t>(rng()));
    iop->SetWord(tadr + 16 * static_cast<uint32_t>(packets.size()) + 4, static_cast<uint32_t>(rng()));
    std::vector<uint32_t> stream;
    const std::vector<size_t> starts = Sif0Stream(*iop, tadr, packets, stream);

    if (rng() % 2)
    {
      StartIop0(tadr);
      StartEe(0, 0x104, 0, 0);
    }
    else
    {
      StartEe(0, 0x104, 0, 0);
      StartIop0(tadr);
    }
    RunUntilIdle();

    for (size_t i = 0; i < packets.size(); i++)
    {
      const size_t words = 4 * ((packets[i].words.size() + 3) / 4);
      for (size_t w = 0; w < words; w++)
      {
        ASSERT_EQ(EeWord(packets[i].eeAddress + 4 * static_cast<uint32_t>(w)), stream[starts[i] + w])
          << "block " << i << " word " << w;
      }
    }
    EXPECT_EQ(sif0State.fifo.size, 0);
    EXPECT_EQ(EeChannel(0).CHCR & 0x100, 0u);
    EXPECT_NE(eeHwRegister32(EeReg::DmacStat) & (1u << 5), 0u);
    EXPECT_EQ(iop->HwRegister(0x1F801528) & 0x01000000, 0u);
    EXPECT_EQ(iop->icr2Flags, std::vector<uint32_t>{2});
    EXPECT_EQ(eeHwRegister32(EeReg::SubBusControl) & 0x2020, 0u);
    Restart();
  }
}

// The IOP packets of a SIF1 stream: tag (address with the end flag on the last, word count, two
// spare words) and a block of a multiple of 4 words.
std::vector<uint32_t> Sif1Stream(std::mt19937& rng, std::vector<Packet>& packets)
{
  std::vector<uint32_t> stream;
  uint32_t iop_next = 0x10000;
  for (size_t i = 0; i < packets.size(); i++)
  {
    Packet& p = packets[i];
    p.words.resize(4 * ((BlockWords(rng) + 3) / 4));
    for (uint32_t& w : p.words)
      w = static_cast<uint32_t>(rng());
    p.iopAddress = iop_next;
    iop_next += 4 * static_cast<uint32_t>(p.words.size()) + 16 * (rng() % 8);
    const bool last = i + 1 == packets.size();
    stream.push_back(p.iopAddress | (last ? EndFlag(rng) : 0));
    stream.push_back(static_cast<uint32_t>(p.words.size()));
    stream.push_back(static_cast<uint32_t>(rng()));
    stream.push_back(static_cast<uint32_t>(rng()));
    stream.insert(stream.end(), p.words.begin(), p.words.end());
  }
  return stream;
}

// Lays the stream out as an EE source chain from `tadr`: cnt tags with their data behind them and
// ref tags with the data elsewhere, the last an end tag. With TTE each block's first 2 words
// travel in its tag's upper half, so blocks are 2 + 4n words (an even number of them).
void LayOutChain(std::mt19937& rng, const std::vector<uint32_t>& stream, bool tte, uint32_t tadr)
{
  std::vector<size_t> lengths;
  size_t left = stream.size();
  while (left != 0)
  {
    size_t length;
    if (!tte)
      length = 4 * (1 + rng() % std::min<size_t>(left / 4, 600));
    else if (left % 4 == 2 && rng() % 3 == 0)
      length = left;
    else
    {
      const size_t most = left % 4 == 2 ? left : left - 2;
      length = 2 + 4 * (rng() % std::min<size_t>((most - 2) / 4 + 1, 600));
    }
    lengths.push_back(length);
    left -= length;
  }
  size_t at = 0;
  uint32_t tag = tadr;
  uint32_t data_next = 0x800000;
  for (size_t i = 0; i < lengths.size(); i++)
  {
    const size_t skip = tte ? 2 : 0;
    const uint32_t qwc = static_cast<uint32_t>((lengths[i] - skip) / 4);
    const bool last = i + 1 == lengths.size();
    const bool behind = last || rng() % 2;
    const uint32_t id = last ? 7 : behind ? 1 : 3;
    const uint32_t data = behind ? tag + 16 : data_next;
    if (!behind)
      data_next += 16 * qwc + 16;
    SifTest::SetEeWordAt(tag, qwc | id << 28);
    SifTest::SetEeWordAt(tag + 4, data);
    SifTest::SetEeWordAt(tag + 8, tte ? stream[at] : 0xDEAD0000);
    SifTest::SetEeWordAt(tag + 12, tte ? stream[at + 1] : 0xDEAD0001);
    for (uint32_t w = 0; w < 4 * qwc; w++)
      SifTest::SetEeWordAt(data + 4 * w, stream[at + skip + w]);
    at += lengths[i];
    tag = behind ? data + 16 * qwc : tag + 16;
  }
}

TEST_F(SifTest, Sif1BlocksArriveInIopMemoryInOrderWithAndWithoutTagTransfer)
{
  for (uint32_t seed : Seeds())
  {
    for (bool tte : {false, true})
    {
      SCOPED_TRACE(::testing::Message() << "VEMUX_SIF_SEED=" << seed << (tte ? " TTE" : ""));
      std::mt19937 rng(seed);
      std::vector<Packet> packets(1 + rng() % 6);
      const std::vector<uint32_t> stream = Sif1Stream(rng, packets);
      LayOutChain(rng, stream, tte, 0x10000);

      const uint32_t chcr = 0x105 | (tte ? 0x40 : 0);
      if (rng() % 2)
      {
        StartIop1();
        StartEe(1, chcr, 0, 0, 0x10000);
      }
      else
      {
        // The EE side alone fills the FIFO and must stop there.
        StartEe(1, chcr, 0, 0, 0x10000);
        StartIop1();
      }
      RunUntilIdle();

      uint32_t cleared = 0;
      for (const TestIopSide::Range& range : iop->cleared)
        cleared += range.words;
      uint32_t total = 0;
      for (size_t i = 0; i < packets.size(); i++)
      {
        total += static_cast<uint32_t>(packets[i].words.size());
        for (size_t w = 0; w < packets[i].words.size(); w++)
        {
          ASSERT_EQ(iop->Word(packets[i].iopAddress + 4 * static_cast<uint32_t>(w)), packets[i].words[w])
            << "block " << i << " word " << w;
        }
      }
      EXPECT_EQ(cleared, total);
      EXPECT_EQ(sif1State.fifo.size, 0);
      EXPECT_EQ(EeChannel(1).CHCR & 0x100, 0u);
      EXPECT_NE(eeHwRegister32(EeReg::DmacStat) & (1u << 6), 0u);
      EXPECT_EQ(iop->HwRegister(0x1F801538) & 0x01000000, 0u);
      EXPECT_EQ(iop->icr2Flags, std::vector<uint32_t>{3});
      Restart();
    }
  }
}

// A TTE push leaves 2 free words while QWC is still non-zero: with the IOP side idle, the EE side
// stops instead of counting the empty pass as progress, and goes on once the IOP side reads.
TEST_F(SifTest, Sif1WithTwoFreeWordsWaitsForTheIopSide)
{
  std::vector<uint32_t> stream = {0x20000 | 0x40000000, 160, 0, 0};
  for (uint32_t w = 0; w < 160; w++)
    stream.push_back(0x5100 + w);
  // A cnt tag carrying the IOP tag's first 2 words with 40 quadwords behind it, then an end tag
  // that carries the last 2 words.
  SetEeWordAt(0x10000, 40 | 1u << 28);
  SetEeWordAt(0x10008, stream[0]);
  SetEeWordAt(0x1000C, stream[1]);
  for (uint32_t w = 0; w < 160; w++)
    SetEeWordAt(0x10010 + 4 * w, stream[2 + w]);
  SetEeWordAt(0x10290, 7u << 28);
  SetEeWordAt(0x10298, stream[162]);
  SetEeWordAt(0x1029C, stream[163]);

  StartEe(1, 0x145, 0, 0, 0x10000);
  EXPECT_EQ(sif1State.fifo.size, 126);
  EXPECT_EQ(EeChannel(1).QWC, 9u);
  EXPECT_EQ(eeHwRegister32(EeReg::SubBusControl) & 0x4000, 0u);
  EXPECT_EQ(eeCpuRegs.pendingEvents & (1u << kEeEventSif1Dma), 0u);

  StartIop1();
  RunUntilIdle();
  for (uint32_t w = 0; w < 160; w++)
    ASSERT_EQ(iop->Word(0x20000 + 4 * w), 0x5100 + w) << w;
  EXPECT_EQ(EeChannel(1).CHCR & 0x100, 0u);
  EXPECT_EQ(sif1State.fifo.size, 0);
}

} // namespace
