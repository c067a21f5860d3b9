// VIF1 draining an 8 KiB MFIFO ring: first filled by hand as the from-scratchpad channel would,
// then filled by that channel (SPR0) while VIF1 drains it, each as one table of ring positions,
// block sizes and fill steps, with the wrap at the ring's end and the stall on an empty ring
// (MEIS) until the next write resumes the drain.
#include "VifDmaFixture.h"

#include "../DMA/ChainLayout.h"

#include "vemux/DMA/DmaCopy.h"
#include "vemux/DMA/MfifoRing.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/Vtlb.h"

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

constexpr uint32_t kSpr0 = 0x1000D000;
constexpr uint32_t kSpr0Sadr = 0x1000D080;
constexpr uint32_t kScratchpadBytes = 0x4000;
constexpr uint32_t kVu1DataBytes = 0x4000;

struct FillCase
{
  const char* what;
  uint32_t blocks;    // UNPACK blocks in the stream
  uint32_t start;     // ring offset of the first tag
  uint32_t sadr;      // where SPR0's first write starts in the scratchpad
  uint32_t chunk;     // the most quadwords per SPR0 write
  uint32_t gap;       // EE cycles from the end of one write to the start of the next
  bool chain;         // SPR0 in chain mode: each write behind a destination end tag
  bool vifFirst;      // VIF1 starts on the empty ring before the first write
  bool stalls;        // VIF1 finds the ring empty before the stream's end
  bool longerThanRing; // the stream holds more quadwords than the ring
};

const FillCase kFillCases[] = {
  {"one write of the whole stream before VIF1 starts", 20, 0, 0, 0xFFFF, 0, false, false, false, false},
  {"VIF1 first on the empty ring waits for SPR0's first write", 20, 0x400, 0, 48, 100, false, true, true, false},
  {"writes of 3 quadwords: the drain runs dry inside blocks", 40, 0x100, 0, 3, 40, false, true, true, false},
  {"a stream longer than the ring wraps both sides", 110, 0x1800, 0, 64, 0, false, false, true, true},
  {"writes from the ring's last quadword on", 30, kRingBytes - 16, 0, 5, 30, false, true, true, false},
  {"SPR0 writes split at the scratchpad's end", 40, 0x200, kScratchpadBytes - 0x80, 40, 0, false, false, true, false},
  {"SPR0 in chain mode, a destination tag per write", 60, 0x1F00, 0x3000, 29, 0, true, true, true, true},
};

// The drain's read position in the ring: inside a block MADR, between blocks TADR.
uint32_t RingReadPosition()
{
  const EeDmaChannelRegs& vif1 = Channel(1);
  const bool in_block = (vif1State.inProgress & kVifInProgressTagData) && vif1.MADR >= kRingBase &&
                        vif1.MADR < kRingBase + kRingBytes;
  return mfifoRingWrap(in_block ? vif1.MADR : vif1.TADR);
}

// The stream of a case as the ring should hold it: cnt tags with blocks of at most 13 quadwords,
// the last one an end tag.
std::vector<uint8_t> RingStream(const std::vector<uint32_t>& stream)
{
  const std::vector<uint8_t> bytes = Bytes(stream);
  const uint32_t total = static_cast<uint32_t>(bytes.size() / 16);
  std::mt19937 rng(11);
  std::vector<uint8_t> ring;
  for (uint32_t at = 0; at < total;)
  {
    const uint32_t qwc = std::min<uint32_t>(total - at, 1 + rng() % 13);
    const uint32_t tag[4] = {qwc | ((at + qwc == total ? kDmaTagEnd : kDmaTagCnt) << 28), 0, 0, 0};
    const uint8_t* tag_bytes = reinterpret_cast<const uint8_t*>(tag);
    ring.insert(ring.end(), tag_bytes, tag_bytes + 16);
    ring.insert(ring.end(), bytes.begin() + 16 * at, bytes.begin() + 16 * (at + qwc));
    at += qwc;
  }
  return ring;
}

// Bytes into the scratchpad from `offset` on, wrapping at its end.
void PutInScratchpad(uint32_t offset, const uint8_t* bytes, uint32_t size)
{
  for (uint32_t i = 0; i < size; i += 16)
    std::memcpy(dmaScratchpad((offset + i) & (kScratchpadBytes - 16)), bytes + i, 16);
}

// The from-scratchpad channel writes the ring as a program feeding the MFIFO would drive it: a
// write of the next quadwords `gap` cycles after the last one ended, as far as the ring has room
// beyond what VIF1 has not read yet, both channels running as their events come due.
TEST_F(VifDmaTest, Vif1DrainsTheMfifoRingWhileSpr0FillsIt)
{
  for (const FillCase& c : kFillCases)
  {
    SCOPED_TRACE(c.what);
    Restart(1 | kMfdVif1);
    vtlbResetTables();
    vtlbMapPhysicalToHost(eeMemBase, 0, eeRamSize, 0);
    eeHwRegister32(kRbor) = kRingBase;
    eeHwRegister32(kRbsr) = kRingBytes - 16;
    std::memset(eeMemBase + kRingBase, 0xCD, kRingBytes);

    std::vector<uint8_t> written;
    const std::vector<uint8_t> ring = RingStream(UnpackStream(c.blocks, 300 + c.blocks, &written));
    // VU1 data memory after the stream: later blocks over earlier ones once it wraps.
    std::vector<uint8_t> expected(kVu1DataBytes, 0);
    for (size_t i = 0; i < written.size(); i++)
      expected[i % kVu1DataBytes] = written[i];
    const uint32_t total = static_cast<uint32_t>(ring.size() / 16);
    if (c.longerThanRing)
    {
      EXPECT_GT(total, kRingBytes / 16);
    }

    eeDmaChannel(kSpr0).MADR = kRingBase + c.start;
    eeHwRegister32(kSpr0Sadr) = c.sadr;
    uint32_t sent = 0;
    auto write_next = [&]() {
      const uint32_t used = (eeDmaChannel(kSpr0).MADR - RingReadPosition()) & (kRingBytes - 16);
      const uint32_t n = std::min({c.chunk, total - sent, (kRingBytes - 16 - used) / 16});
      if (n == 0)
        return false;
      uint32_t sadr = eeHwRegister32(kSpr0Sadr);
      if (c.chain)
      {
        const uint32_t tag[4] = {n | (kDmaTagEnd << 28), eeDmaChannel(kSpr0).MADR, 0, 0};
        PutInScratchpad(sadr, reinterpret_cast<const uint8_t*>(tag), 16);
        sadr += 16;
      }
      PutInScratchpad(sadr, ring.data() + 16 * sent, 16 * n);
      eeDmaChannel(kSpr0).QWC = c.chain ? 0 : n;
      sent += n;
      uint32_t chcr = kStr | (c.chain ? kChain : 0);
      if (dmacRegisterWrite(kSpr0, chcr))
        eeDmaChannel(kSpr0).CHCR = chcr;
      return true;
    };

    if (!c.vifFirst)
      write_next();
    StartChain(1, kRingBase + c.start);
    int empty_stalls = 0;
    bool spr0_running = eeDmaChannel(kSpr0).CHCR & kStr;
    uint64_t next_write = c.vifFirst ? eeCpuRegs.cycle + c.gap : 0;
    for (int step = 0; step < 100000; step++)
    {
      const bool running = eeDmaChannel(kSpr0).CHCR & kStr;
      if (spr0_running && !running)
        next_write = eeCpuRegs.cycle + c.gap;
      spr0_running = running;
      if (!running && sent < total && eeCpuRegs.cycle >= next_write && write_next())
      {
        spr0_running = true;
        continue;
      }
      if (RunEvents(1, kVifEvents | (1u << kEeEventScratchpadOutDma)) == 0)
      {
        // Nothing due: the EE runs on until the program writes again.
        if (sent == total || eeCpuRegs.cycle >= next_write)
          break;
        eeCpuRegs.cycle = next_write;
        continue;
      }
      // The program's interrupt handler acknowledges MEIS while the drain still runs.
      if ((eeHwRegister32(kDmacStat) & kMfifoEmpty) && (Channel(1).CHCR & kStr))
      {
        empty_stalls++;
        eeHwRegister32(kDmacStat) &= ~kMfifoEmpty;
      }
    }
    EXPECT_EQ(sent, total);
    EXPECT_EQ(Channel(1).CHCR & kStr, 0u);
    EXPECT_EQ(eeDmaChannel(kSpr0).CHCR & kStr, 0u);
    EXPECT_EQ(eeHwRegister32(kDmacStat) & 0x102u, 0x102u);
    EXPECT_EQ(std::memcmp(vu1Regs.dataMem, expected.data(), expected.size()), 0);
    // Both sides end at the same ring position, SPR0's MADR wrapped into the ring.
    EXPECT_EQ(eeDmaChannel(kSpr0).MADR, kRingBase + ((c.start + 16 * total) & (kRingBytes - 16)));
    EXPECT_EQ(Channel(1).TADR, eeDmaChannel(kSpr0).MADR);
    EXPECT_EQ(empty_stalls > 0, c.stalls);
  }
}

} // namespace
