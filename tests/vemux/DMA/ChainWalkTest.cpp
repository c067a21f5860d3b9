// Walking seeded source chains of DMA tags laid out in EE RAM and the scratchpad: the channel's
// tag fetch and chain step give the same blocks and final registers as a plain model of the tag
// rules written here.
#include "GifChannel.h"
#include "vemux/DMA/DmaChannel.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"

#include "common/LogRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kChainRunning = 0x104;
constexpr uint32_t kTte = 1u << 6;
constexpr uint32_t kTie = 1u << 7;
// Tags lie in 4 KiB of RAM and the first 4 KiB of the scratchpad.
constexpr uint32_t kRamArea = 0x100000;
constexpr uint32_t kAreaSize = 0x1000;
constexpr int kTagLimit = 200;

struct Block
{
  uint32_t address;
  uint32_t qwc;
  bool operator==(const Block&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Block& b)
{
  return out << std::hex << "(" << b.address << ", " << b.qwc << ")";
}

struct Walk
{
  std::vector<Block> blocks;
  uint32_t chcr = 0, madr = 0, tadr = 0, asr0 = 0, asr1 = 0;
};

// The host byte of a DMA address as the tag rules place it: bit 31 or the window below 0x10004000
// is the scratchpad, anything else main RAM.
const uint8_t* ModelHost(uint32_t address)
{
  if ((address & 0x80000000) || ((address & 0x1FFFFFF0) >= 0x10000000 && (address & 0x1FFFFFF0) < 0x10004000))
    return eeMemBase + kEeScratchpadOffset + (address & 0x3FF0);
  return eeMemBase + (address & 0x1FFFFFF0);
}

// The tag rules, one tag at a time: where its data lies, where the next tag lies, what the call
// stack does, and whether the chain ends.
Walk ModelWalk(uint32_t tadr, uint32_t chcr_bits)
{
  Walk w;
  uint32_t depth = 0;
  uint32_t stack[2] = {0, 0};
  uint32_t upper = 0;
  uint32_t madr = 0;
  for (int n = 0; n < kTagLimit; n++)
  {
    uint32_t words[2];
    std::memcpy(words, ModelHost(tadr), sizeof(words));
    const uint32_t qwc = words[0] & 0xFFFF;
    const uint32_t id = (words[0] >> 28) & 7;
    const bool irq = words[0] >> 31;
    const uint32_t addr = words[1];
    upper = words[0] >> 16;
    if (chcr_bits & kTte)
      w.blocks.push_back({tadr, 1});
    const uint32_t after_tag = tadr + 16;
    bool ends = false;
    switch (id)
    {
      case 0: madr = addr; tadr = after_tag; ends = true; break;
      case 1: madr = after_tag; tadr = after_tag + 16 * qwc; break;
      case 2: madr = after_tag; tadr = addr; break;
      case 3:
      case 4: madr = addr; tadr = after_tag; break;
      case 5:
        madr = after_tag;
        if (depth == 2)
          ends = true;
        else
        {
          stack[depth++] = after_tag + 16 * qwc;
          tadr = addr;
        }
        break;
      case 6:
        madr = after_tag;
        if (depth == 0)
          ends = true;
        else
        {
          tadr = stack[--depth];
          stack[depth] = 0;
        }
        break;
      default: madr = after_tag; ends = true; break;
    }
    w.blocks.push_back({madr, qwc});
    madr += 16 * qwc;
    if ((chcr_bits & kTie) && irq)
      ends = true;
    if (ends)
      break;
  }
  w.chcr = (upper << 16) | (depth << 4) | chcr_bits | kChainRunning;
  w.madr = madr;
  w.tadr = tadr;
  w.asr0 = stack[0];
  w.asr1 = stack[1];
  return w;
}

class ChainWalkTest : public ::testing::Test
{
protected:
  ChainWalkTest()
  {
    m_memory = static_cast<uint8_t*>(std::calloc(kEeMemorySize, 1));
    eeMemBase = m_memory;
    std::memset(eeHwRegs, 0, sizeof(eeHwRegs));
  }
  ~ChainWalkTest() override
  {
    eeMemBase = nullptr;
    std::free(m_memory);
  }

  // A random address inside one of the two tag areas, as RAM, as the scratchpad by bit 31, or as
  // the scratchpad's window in the register range.
  static uint32_t RandomAddress(std::mt19937& rng)
  {
    const uint32_t offset = (rng() % (kAreaSize / 16)) * 16;
    switch (rng() % 3)
    {
      case 0: return kRamArea + offset;
      case 1: return 0x80000000 | offset;
      default: return 0x10000000 | offset;
    }
  }

  // Fills both areas with random tags: small counts, every ID, an occasional IRQ bit, addresses
  // inside the areas.
  static void FillTags(std::mt19937& rng)
  {
    for (uint8_t* area : {eeMemBase + kRamArea, eeMemBase + kEeScratchpadOffset})
      for (uint32_t offset = 0; offset < kAreaSize; offset += 16)
      {
        const uint32_t id = rng() % 8;
        const uint32_t irq = (rng() % 8 == 0) ? 1u : 0u;
        const uint32_t words[4] = {static_cast<uint32_t>((rng() % 5) | (id << 28) | (irq << 31) | ((rng() % 4) << 26)),
                                   RandomAddress(rng), static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng())};
        std::memcpy(area + offset, words, sizeof(words));
      }
  }

  // The channel walks the chain as a DMA engine does: fetch the tag, take its address into MADR,
  // step, move the block's data, and stop at the end of the chain or at a tag's IRQ.
  Walk ChannelWalk(uint32_t tadr, uint32_t chcr_bits)
  {
    channel = EeDmaChannelRegs{};
    channel.CHCR = chcr_bits | kChainRunning;
    channel.TADR = tadr;
    Walk w;
    for (int n = 0; n < kTagLimit; n++)
    {
      const EeDmaTag* tag = channel.FetchTag(channel.TADR, 2);
      if (!tag)
      {
        ADD_FAILURE() << "bus error at " << std::hex << channel.TADR;
        break;
      }
      if (channel.CHCR & kTte)
        w.blocks.push_back({channel.TADR, 1});
      channel.MADR = tag->Address();
      bool ends = channel.StepChainWithCallStack(tag->Id());
      w.blocks.push_back({channel.MADR, channel.QWC});
      channel.MADR += 16 * channel.QWC;
      channel.QWC = 0;
      channel.SyncTagAddressAfterCnt();
      if ((channel.CHCR & kTie) && tag->Irq())
        ends = true;
      if (ends)
        break;
    }
    w.chcr = channel.CHCR;
    w.madr = channel.MADR;
    w.tadr = channel.TADR;
    w.asr0 = channel.ASR0;
    w.asr1 = channel.ASR1;
    return w;
  }

  EeDmaChannelRegs& channel = eeDmaChannel(kGif);

private:
  uint8_t* m_memory;
};

TEST_F(ChainWalkTest, SeededChainsWalkAsTheTagRulesSay)
{
  LogRecorder log;
  for (uint32_t seed = 1; seed <= 300; seed++)
  {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    FillTags(rng);
    const uint32_t start = RandomAddress(rng);
    const uint32_t bits = (seed % 2 ? kTie : 0) | (seed % 3 == 0 ? kTte : 0);
    const Walk expected = ModelWalk(start, bits);
    const Walk actual = ChannelWalk(start, bits);
    ASSERT_EQ(actual.blocks, expected.blocks);
    EXPECT_EQ(actual.chcr, expected.chcr);
    EXPECT_EQ(actual.madr, expected.madr);
    EXPECT_EQ(actual.tadr, expected.tadr);
    EXPECT_EQ(actual.asr0, expected.asr0);
    EXPECT_EQ(actual.asr1, expected.asr1);
  }
}

} // namespace
