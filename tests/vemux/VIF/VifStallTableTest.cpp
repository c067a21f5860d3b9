// VIF1 as a stall drain (D_CTRL.STD 1) and as the MFIFO drain (D_CTRL.MFD 2) against VIF1's rows
// of the scratchpad model's stall table: a refs tag in chain mode whose block would cross D_STADR
// stops before moving it and raises SIS; a drain that needs a tag where the ring holds none waits
// and raises MEIS.
#include "VifDmaFixture.h"

#include "../DMA/StallCases.h"

#include "vemux/DMA/MfifoRing.h"

namespace {

using namespace VifDmaTesting;

constexpr uint32_t kTagAt = 0x1000;
// Where the MFIFO rows' tag points its block: outside the ring, so only the tag needs ring data.
constexpr uint32_t kOutsideBlock = 0x700000;

bool MfifoRow(const StallRow& r)
{
  return ((r.dCtrl >> 2) & 3) == 2;
}

// Puts a tag of `id` for `qwc` quadwords at `madr` into EE memory at `at`, with a block of VIF
// NOPs wherever the tag's data lies.
void PlaceTag(uint32_t at, uint32_t id, uint32_t qwc, uint32_t madr)
{
  const uint32_t words[4] = {qwc | id << 28, madr, 0, 0};
  std::memcpy(dmaTranslateAddress(at, true), words, sizeof(words));
  std::memset(dmaTranslateAddress(at + 16, true), 0, 16 * qwc);
  std::memset(dmaTranslateAddress(madr, true), 0, 16 * qwc);
}

TEST_F(VifDmaTest, Vif1StallsAsTheModelStallTable)
{
  const std::vector<StallRow> rows = LoadStallRows();
  ASSERT_FALSE(rows.empty()) << "no rows in " << SPR_STALL_CASES;
  int checked = 0;
  for (const StallRow& r : rows)
  {
    if (r.channel != 1)
      continue;
    SCOPED_TRACE(r.name);
    checked++;
    Restart(r.dCtrl);
    eeHwRegister32(kStadr) = r.stadr;
    EeDmaChannelRegs& vif1 = Channel(1);
    const bool chain = ((r.chcr >> 2) & 3) == 1;
    bool stalled;
    if (MfifoRow(r))
    {
      eeHwRegister32(kRbor) = r.rbor;
      eeHwRegister32(kRbsr) = r.rbsr;
      eeHwRegister32(kSpr0Madr) = r.spr0Madr;
      PlaceTag(mfifoRingWrap(r.tadr), kDmaTagRef, 1, kOutsideBlock);
      vif1.TADR = r.tadr;
      vif1.QWC = 0;
      WriteChcr(1, r.chcr);
      // The decision: the tag read, or MEIS raised at the event after the ring was found empty.
      for (int i = 0; i < 4 && mfifoRingWrap(vif1.TADR) == mfifoRingWrap(r.tadr) &&
                      !(eeHwRegister32(kDmacStat) & 0x4000);
           i++)
        RunEvents(1);
      stalled = mfifoRingWrap(vif1.TADR) == mfifoRingWrap(r.tadr);
    }
    else if (chain)
    {
      PlaceTag(kTagAt, r.tagId, r.qwc, r.madr);
      vif1.TADR = kTagAt;
      vif1.QWC = 0;
      WriteChcr(1, r.chcr);
      RunEvents(1);
      stalled = vif1.TADR == kTagAt;
    }
    else
    {
      std::memset(dmaTranslateAddress(r.madr, true), 0, 16 * r.qwc);
      vif1.MADR = r.madr;
      vif1.QWC = r.qwc;
      WriteChcr(1, r.chcr);
      RunEvents(1);
      stalled = vif1.QWC == r.qwc;
    }
    EXPECT_EQ(stalled, r.stalls != 0);
    EXPECT_EQ(eeHwRegister32(kDmacStat) & 0x6000, r.bits);
    vif1.CHCR = 0;
    eeCpuRegs.pendingEvents = 0;
    eeCpuRegs.dmaStalledEvents = 0;
  }
  EXPECT_GT(checked, 20);
}

} // namespace
