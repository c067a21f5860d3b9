// DMA-driven input of the VIF channels: seeded random tags, counts, modes and addresses inside and
// outside every memory region, in normal, chain, reverse and MFIFO mode; a ring whose tag address
// does not translate; and "VIF0dma"/"VIF1dma" saved in the middle of a transfer going on to the
// same end. Run under the sanitizers as well.
#include "VifDmaFixture.h"

#include "../DMA/ChainLayout.h"

#include "vemux/State/SaveState.h"

#include <memory>

namespace {

using namespace VifDmaTesting;

constexpr uint32_t kArea = 0x100000;
constexpr uint32_t kAreaBytes = 0x8000;

class VifDmaHostileTest : public VifDmaTest
{
protected:
  void SetUp() override
  {
    VifDmaTest::SetUp();
    links.on_transfer = [](const uint8_t*, uint32_t) {};
    m_gs_thread = std::make_unique<GifGsThread>(links);
  }
  void TearDown() override
  {
    m_gs_thread.reset();
    VifDmaTest::TearDown();
  }

  GifPathLinks links;

private:
  std::unique_ptr<GifGsThread> m_gs_thread;
};

uint32_t RandomAddress(std::mt19937& rng)
{
  switch (rng() % 8)
  {
    case 0: return 0x1FFFFF0;  // the last quadword of 32 MiB of RAM
    case 1: return 0x80000000 | (rng() & 0x3FF0);
    case 2: return 0x0A000000 + (rng() & 0xFFF0);  // between RAM and the registers
    case 3: return 0x10004000 + (rng() & 0xFFF0);  // no memory at all
    case 4: return rng() & ~15u;
    case 5: return 0xFFFFFFF0;
    default: return kArea + (rng() % kAreaBytes & ~15u);
  }
}

TEST_F(VifDmaHostileTest, SeededRandomChannelsStayInsideMemory)
{
  for (uint32_t seed = 1; seed <= 120; seed++)
  {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    ResetUnits();
    vif0Reset();
    vif1Reset();
    uint32_t* area = reinterpret_cast<uint32_t*>(dmaTranslateAddress(kArea, true));
    for (uint32_t i = 0; i < kAreaBytes / 4; i++)
      area[i] = rng() % 3 == 0 ? (rng() & 0xF000FFFF) : rng();

    const uint32_t unit = rng() & 1;
    const bool mfifo = unit == 1 && rng() % 3 == 0;
    eeHwRegister32(EeReg::DmacCtrl) = 1 | (mfifo ? 2u << 2 : 0) | ((rng() & 3) << 6);
    eeHwRegister32(kRbor) = rng() % 4 ? kArea : RandomAddress(rng);
    eeHwRegister32(kRbsr) = rng() % 4 ? kAreaBytes - 16 : rng() & 0x7FFFFFF0;
    eeHwRegister32(kSpr0Madr) = rng() % 2 ? RandomAddress(rng) : kArea + (rng() % kAreaBytes & ~15u);
    eeHwRegister32(kStadr) = rng();
    if (unit == 1 && rng() % 4 == 0)
    {
      vif1State.gsDownloadSize = rng() % 40;
      WriteRegister(1, 0, VifStat::Fdr);
    }
    EeDmaChannelRegs& channel = Channel(unit);
    channel.MADR = RandomAddress(rng);
    channel.TADR = RandomAddress(rng);
    channel.QWC = rng() % 4 == 0 ? rng() & 0xFFFF : rng() % 40;
    WriteChcr(unit, kStr | (rng() & 0xF00000CD));
    RunEvents(800);

    // Whatever ran, the units stop here.
    vpuStat() = 0;
    channel.CHCR &= ~kStr;
    eeCpuRegs.pendingEvents = 0;
    eeCpuRegs.dmaStalledEvents = 0;
    MTGS::WaitGS(false);
    gifUnit.Reset(false);
  }
}

// The mended bus error of an MFIFO tag read: BEIS set and the channel ended, instead of the same
// untranslatable address read at every event.
TEST_F(VifDmaHostileTest, MfifoRingTagOutsideMemoryIsABusErrorThatEndsTheChannel)
{
  eeHwRegister32(EeReg::DmacCtrl) = 1 | (2u << 2);
  eeHwRegister32(kRbor) = 0x10004000;
  eeHwRegister32(kRbsr) = 0x1FF0;
  eeHwRegister32(kSpr0Madr) = 0x10004100;
  StartChain(1, 0x10004000);
  EXPECT_LT(RunEvents(), 10);
  EXPECT_NE(eeHwRegister32(kDmacStat) & (1u << 15), 0u);
  EXPECT_EQ(Channel(1).CHCR & kStr, 0u);
  EXPECT_EQ(eeCpuRegs.pendingEvents & kVifEvents, 0u);
  EXPECT_EQ(eeCpuRegs.dmaStalledEvents & (1u << kEeEventVif1Mfifo), 0u);
}

struct Snapshot
{
  std::vector<uint8_t> section, hwRegs, vuMemory;
  EeCpuRegisters cpu;
};

// A chain whose UNPACKs are split over its blocks, saved after a few events (an UNPACK open, its
// data partly gathered) and loaded into a machine put back to that point: the transfer goes on to
// the same VU memory as without the break.
TEST_F(VifDmaHostileTest, StateSavedMidTransferGoesOnToTheSameEnd)
{
  int saved_inside_a_command = 0;
  for (uint32_t unit : {0u, 1u})
    for (int events : {2, 5, 9})
    {
      SCOPED_TRACE(testing::Message() << "unit " << unit << " events " << events);
      Restart();
      std::vector<uint8_t> expected;
      const std::vector<uint32_t> stream = UnpackStream(8, 90 + unit, &expected);
      StartChain(unit, LayOutChain(Bytes(stream), 13));
      ASSERT_EQ(RunEvents(events), events);

      saved_inside_a_command += vifStates[unit].cmd != 0;
      Snapshot saved;
      memSavingState saving(saved.section);
      ASSERT_TRUE(unit == 0 ? vif0Freeze(saving) : vif1Freeze(saving));
      saved.hwRegs.assign(eeHwRegs, eeHwRegs + sizeof(eeHwRegs));
      saved.vuMemory.assign(vuRegisterFiles[unit].dataMem, vuRegisterFiles[unit].dataMem + 0x1000);
      saved.cpu = eeCpuRegs;

      RunEvents();
      ASSERT_EQ(std::memcmp(vuRegisterFiles[unit].dataMem, expected.data(), expected.size()), 0);
      const uint32_t end_tadr = Channel(unit).TADR;

      // Back to the saved point on a reset unit.
      (unit == 0 ? vif0Reset : vif1Reset)();
      std::memcpy(eeHwRegs, saved.hwRegs.data(), saved.hwRegs.size());
      std::memcpy(vuRegisterFiles[unit].dataMem, saved.vuMemory.data(), saved.vuMemory.size());
      eeCpuRegs = saved.cpu;
      memLoadingState loading(saved.section);
      ASSERT_TRUE(unit == 0 ? vif0Freeze(loading) : vif1Freeze(loading));
      RunEvents();
      EXPECT_EQ(std::memcmp(vuRegisterFiles[unit].dataMem, expected.data(), expected.size()), 0);
      EXPECT_EQ(Channel(unit).TADR, end_tadr);
      EXPECT_EQ(Channel(unit).CHCR & kStr, 0u);
    }
  EXPECT_GT(saved_inside_a_command, 0);
}

} // namespace
