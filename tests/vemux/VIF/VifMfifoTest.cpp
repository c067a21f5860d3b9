// VIF1 draining an 8 KiB MFIFO ring filled by hand as the from-scratchpad channel would: one table
// of ring positions, block sizes and fill steps, with the wrap at the ring's end and the stall on
// an empty ring (MEIS) until the next write resumes the drain.
#include "VifDmaFixture.h"

#include "../DMA/ChainLayout.h"

#include "vemux/DMA/MfifoRing.h"

namespace {

using namespace VifDmaTesting;

constexpr uint32_t kMfifoEmpty = 1u << 14;
constexpr uint32_t kRingBase = 0x180000;
constexpr uint32_t kRingBytes = 0x2000;
constexpr uint32_t kMfdVif1 = 2u << 2;

struct RingCase
{
  const char* what;
  // Ring offset of the first tag; the most quadwords per block (0: random sizes up to 9).
  uint32_t start;
  uint32_t block;
  // The quadwords SPR0 has written when the drain starts; the rest follows in one more write.
  // All when 0.
  uint32_t firstFill;
};

const RingCase kCases[] = {
  {"the ring filled at once, no wrap", 0, 8, 0},
  {"random blocks from the middle of the ring", 0x1000, 0, 0},
  {"a block that runs past the ring's end wraps to its start", kRingBytes - 5 * 16, 9, 0},
  {"a tag in the ring's last quadword, its data at the start", kRingBytes - 16, 7, 0},
  {"an empty ring at the start stalls until the write", 0x400, 6, 0xFFFFFFFF},
  {"the ring runs dry inside a block, and again in the wrap", kRingBytes - 9 * 16, 9, 20},
  {"the ring runs dry on a tag", 0x200, 4, 5},
};

TEST_F(VifDmaTest, Vif1DrainsTheMfifoRingAcrossWrapsAndEmptyStalls)
{
  for (const RingCase& c : kCases)
  {
    SCOPED_TRACE(c.what);
    Restart(1 | kMfdVif1);
    eeHwRegister32(kRbor) = kRingBase;
    eeHwRegister32(kRbsr) = kRingBytes - 16;

    std::vector<uint8_t> expected;
    const std::vector<uint32_t> stream = UnpackStream(8, 77, &expected);
    std::mt19937 rng(5);
    const uint32_t end = FillMfifoRing(Bytes(stream), kRingBase, kRingBytes - 16, c.start, c.block ? c.block : 9,
                                       c.block ? nullptr : &rng);
    ASSERT_LT(end - c.start, kRingBytes);
    const uint32_t first = c.firstFill == 0 ? end : c.firstFill == 0xFFFFFFFF ? c.start : c.start + 16 * c.firstFill;
    eeHwRegister32(kSpr0Madr) = mfifoRingWrap(first);
    StartChain(1, mfifoRingWrap(c.start));
    RunEvents();

    if (first != end)
    {
      // The drain waits on the empty ring: MEIS raised, the channel running, its event stalled.
      EXPECT_NE(eeHwRegister32(kDmacStat) & kMfifoEmpty, 0u);
      EXPECT_NE(vif1State.inProgress & kVifInProgressRingEmpty, 0u);
      EXPECT_NE(Channel(1).CHCR & kStr, 0u);
      EXPECT_NE(eeCpuRegs.dmaStalledEvents & (1u << kEeEventVif1Mfifo), 0u);
      EXPECT_EQ(vifRegisters(1).stat.value & VifStat::Fqc, 0u);
      eeHwRegister32(kDmacStat) &= ~kMfifoEmpty;
      eeHwRegister32(kSpr0Madr) = mfifoRingWrap(end);
      mfifoResumeAfterWrite();
      RunEvents();
    }
    EXPECT_EQ(std::memcmp(vu1Regs.dataMem, expected.data(), expected.size()), 0);
    EXPECT_EQ(Channel(1).CHCR & kStr, 0u);
    EXPECT_NE(eeHwRegister32(kDmacStat) & 2u, 0u);
    EXPECT_EQ(Channel(1).TADR, mfifoRingWrap(end));
    // The ring is drained to the write position: the end raises MEIS.
    EXPECT_NE(eeHwRegister32(kDmacStat) & kMfifoEmpty, 0u);
  }
}

} // namespace
