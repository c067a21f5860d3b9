// The MFIFO ring write against a plain copy made from the rule over seeded rings, and the drains'
// resumption after a write.
#include "vemux/EE/EeTestSupport.h"

#include "common/LogRecorder.h"
#include "vemux/DMA/DmaChannel.h"
#include "vemux/DMA/GifDma.h"
#include "vemux/DMA/MfifoRing.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/VIF/VifState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kRbsr = 0x1000E040;
constexpr uint32_t kRbor = 0x1000E050;
// 64 KiB of RAM at physical 0, then 64 KiB of host memory that no physical page shows.
constexpr uint32_t kRamSize = 0x10000;
constexpr uint32_t kHostSize = 0x20000;

class MfifoRingTest : public VtlbTest
{
protected:
  MfifoRingTest() : m_host(AllocatePages(kHostSize))
  {
    std::memset(eeHwRegs, 0, sizeof(eeHwRegs));
    std::memset(m_host.get(), 0xEE, kHostSize);
    vtlbMapPhysicalToHost(m_host.get(), 0, kRamSize, 0);
  }

  void SetRing(uint32_t base, uint32_t mask)
  {
    eeHwRegister32(kRbor) = base;
    eeHwRegister32(kRbsr) = mask;
  }

  uint8_t* Host() { return m_host.get(); }

private:
  PageBuffer m_host;
};

// `count` quadwords of data to write into a ring, numbered from `first`.
std::vector<uint8_t> RingData(uint32_t count, uint8_t first)
{
  std::vector<uint8_t> data(16 * static_cast<size_t>(count));
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(first + i / 16 * 7 + i % 16);
  return data;
}

// The rule, quadword by quadword on a copy of the ring: from madr's quadword on to the ring's end,
// then once more from its start, as far as the count reaches past the end.
void ReferenceWrite(std::vector<uint8_t>& ring, uint32_t ring_quadwords, uint32_t start, const std::vector<uint8_t>& data,
                    uint32_t qwc)
{
  uint32_t taken = 0;
  for (uint32_t q = start; q < ring_quadwords && taken < qwc; ++q, ++taken)
    std::memcpy(&ring[16 * q], &data[16 * taken], 16);
  if (static_cast<uint64_t>(start) + qwc < ring_quadwords)
    return;
  const uint32_t again = static_cast<uint32_t>((static_cast<uint64_t>(start) + qwc) % ring_quadwords);
  for (uint32_t q = 0; q < again; ++q, ++taken)
    std::memcpy(&ring[16 * q], &data[16 * taken], 16);
}

TEST_F(MfifoRingTest, A16KiBRingWrapsTenQuadwordsFromQuadword1020)
{
  SetRing(0x4000, 0x3FF0);
  const std::vector<uint8_t> data = RingData(10, 1);
  EXPECT_TRUE(mfifoRingWrite(0x4000 + 1020 * 16, data.data(), 10));
  EXPECT_EQ(std::memcmp(Host() + 0x4000 + 1020 * 16, data.data(), 4 * 16), 0);
  EXPECT_EQ(std::memcmp(Host() + 0x4000, data.data() + 4 * 16, 6 * 16), 0);
  EXPECT_EQ(Host()[0x4000 + 6 * 16], 0xEE);
  EXPECT_EQ(Host()[0x4000 + 1020 * 16 - 1], 0xEE);
}

TEST_F(MfifoRingTest, SeededRingsMatchTheRule)
{
  std::mt19937 random(59);
  for (int round = 0; round < 200; ++round)
  {
    const uint32_t ring_bytes = 16u << (random() % 12);
    const uint32_t base = (random() % ((kRamSize - ring_bytes) / 16 + 1)) * 16;
    const uint32_t ring_quadwords = ring_bytes / 16;
    const uint32_t start = random() % ring_quadwords;
    // Counts up to twice the ring: a count larger than the ring wraps once and loses the rest.
    const uint32_t qwc = 1 + random() % (2 * ring_quadwords);
    // Bits of the registers and of madr outside the masks do not matter.
    const uint32_t junk = random() & 0xF;
    const uint32_t madr = 0x80000000 | (random() & ~(ring_bytes - 1)) | (start * 16) | junk;
    SCOPED_TRACE(testing::Message() << "base " << base << " ring " << ring_bytes << " start " << start << " qwc "
                                    << qwc);
    SetRing(base | 0xE0000000, (ring_bytes - 16) | 0x80000000);

    std::vector<uint8_t> expected(Host(), Host() + kHostSize);
    std::vector<uint8_t> ring(expected.begin() + base, expected.begin() + base + ring_bytes);
    const std::vector<uint8_t> data = RingData(qwc, static_cast<uint8_t>(round));
    ReferenceWrite(ring, ring_quadwords, start, data, qwc);
    std::copy(ring.begin(), ring.end(), expected.begin() + base);

    LogRecorder log(4);
    EXPECT_TRUE(mfifoRingWrite(madr, data.data(), qwc));
    EXPECT_EQ(std::memcmp(Host(), expected.data(), kHostSize), 0);
    EXPECT_EQ(log.Text().find("MFIFO Write bigger than MFIFO!") != std::string::npos, qwc > ring_quadwords);
  }
}

TEST_F(MfifoRingTest, ARingBaseWithoutMemoryWritesNothing)
{
  // 0x10000000 is a handler page, 0x30000 lies past the mapped RAM.
  for (uint32_t base : {0x10000000u, 0x30000u})
  {
    SetRing(base, 0xFF0);
    const std::vector<uint8_t> data = RingData(4, 9);
    EXPECT_FALSE(mfifoRingWrite(0, data.data(), 4));
  }
  EXPECT_TRUE(std::all_of(Host(), Host() + kHostSize, [](uint8_t b) { return b == 0xEE; }));
}

TEST_F(MfifoRingTest, ARingRunningPastTheMemoryOfItsBaseWritesOnlyThatMemory)
{
  // The ring starts 0x1000 before the end of the RAM and is 16 KiB long: the host memory after the
  // RAM stays untouched.
  SetRing(kRamSize - 0x1000, 0x3FF0);
  const std::vector<uint8_t> data = RingData(0x400, 3);
  EXPECT_TRUE(mfifoRingWrite(0, data.data(), 0x400));
  EXPECT_EQ(std::memcmp(Host() + kRamSize - 0x1000, data.data(), 0x1000), 0);
  EXPECT_TRUE(std::all_of(Host() + kRamSize, Host() + kHostSize, [](uint8_t b) { return b == 0xEE; }));
}

struct ResumeCase
{
  const char* what;
  uint32_t mfd;
  uint32_t gif_state;
  uint32_t vif1_flags;
  uint32_t vif1_chcr;
  bool vif1_mfifo_pending;
  uint32_t vif1_stat;
  bool gif_scheduled;
  bool vif1_scheduled;
  uint32_t gif_state_after;
  uint32_t vif1_flags_after;
};

const ResumeCase kResumeCases[] = {
  {"GIF waiting for ring data is resumed", 3, 0x10, 0x10, 0x100, false, 0, true, false, 0, 0x10},
  {"GIF not waiting stays as it is", 3, 0x01, 0x10, 0x100, false, 0, false, false, 0x01, 0x10},
  {"VIF1 waiting and running is resumed", 2, 0x10, 0x11, 0x100, false, 0, false, true, 0x10, 0x01},
  {"VIF1 stopped: the wait ends without an event", 2, 0, 0x10, 0x000, false, 0, false, false, 0, 0},
  {"VIF1 with its event pending: no second event", 2, 0, 0x10, 0x100, true, 0, false, false, 0, 0},
  {"VIF1 with its interrupt bit set: no event", 2, 0, 0x10, 0x100, false, 1u << 11, false, false, 0, 0},
  {"VIF1 not waiting", 2, 0, 0x01, 0x100, false, 0, false, false, 0, 0x01},
  {"no drain", 0, 0x10, 0x10, 0x100, false, 0, false, false, 0x10, 0x10},
  {"the scratchpad itself drains", 1, 0x10, 0x10, 0x100, false, 0, false, false, 0x10, 0x10},
};

TEST_F(MfifoRingTest, TheWaitingDrainIsResumedWithTheWritersDelay)
{
  for (const ResumeCase& c : kResumeCases)
  {
    SCOPED_TRACE(c.what);
    eeResetCpu();
    std::memset(eeHwRegs, 0, sizeof(eeHwRegs));
    eeHwRegister32(EeReg::DmacCtrl) = 1 | (c.mfd << 2);
    eeDmaChannel(0x10009000).CHCR = c.vif1_chcr;
    eeHwRegister32(EeReg::Vif1Stat) = c.vif1_stat;
    eeCpuRegs.cycle = 1000;
    eeCpuRegs.nextEventAt = 5000;
    eeCpuRegs.eventDelay[kEeEventScratchpadOutDma] = 77;
    if (c.vif1_mfifo_pending)
    {
      eeCpuRegs.pendingEvents = 1u << kEeEventVif1Mfifo;
      eeCpuRegs.eventStart[kEeEventVif1Mfifo] = 900;
      eeCpuRegs.eventDelay[kEeEventVif1Mfifo] = 500;
    }
    gifDmaState.ringState = c.gif_state;
    vif1State.inProgress = static_cast<uint8_t>(c.vif1_flags);

    mfifoResumeAfterWrite();
    EXPECT_EQ((eeCpuRegs.pendingEvents >> kEeEventGifMfifo) & 1, c.gif_scheduled ? 1u : 0u);
    if (c.gif_scheduled)
    {
      EXPECT_EQ(eeCpuRegs.eventDelay[kEeEventGifMfifo], 77);
    }
    if (c.vif1_scheduled)
    {
      EXPECT_EQ(eeCpuRegs.eventStart[kEeEventVif1Mfifo], 1000u);
      EXPECT_EQ(eeCpuRegs.eventDelay[kEeEventVif1Mfifo], 77);
    }
    else if (c.vif1_mfifo_pending)
    {
      EXPECT_EQ(eeCpuRegs.eventStart[kEeEventVif1Mfifo], 900u);
    }
    else
    {
      EXPECT_EQ((eeCpuRegs.pendingEvents >> kEeEventVif1Mfifo) & 1, 0u);
    }
    EXPECT_EQ(eeCpuRegs.nextEventAt, c.gif_scheduled || c.vif1_scheduled ? 1077u : 5000u);
    EXPECT_EQ(gifDmaState.ringState, c.gif_state_after);
    EXPECT_EQ(vif1State.inProgress, c.vif1_flags_after);
  }
}

} // namespace
