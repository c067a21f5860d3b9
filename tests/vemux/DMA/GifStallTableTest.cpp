// The GIF channel as a stall drain (D_CTRL.STD 2) and as the MFIFO drain (D_CTRL.MFD 3) against
// the rows of the scratchpad model's stall table: a refs tag in chain mode whose block would cross
// D_STADR stops before moving it and raises SIS; other tags, other drains and normal mode run; a
// drain that needs a tag where the ring holds none waits and raises MEIS.
#include "GifChannel.h"
#include "GifFixture.h"
#include "StallCases.h"

#include "vemux/DMA/DmaChannel.h"
#include "vemux/DMA/MfifoRing.h"

namespace {


class GifStallTableTest : public GifTest
{
protected:
  // Stops the channel and puts the unit back for the next row.
  void EndRow()
  {
    eeDmaChannel(kGif).CHCR = 0;
    eeCpuRegs.pendingEvents = 0;
    eeCpuRegs.dmaStalledEvents = 0;
    Packets();
    gifUnit.Reset(false);
    gifResetDma();
  }
};

TEST_F(GifStallTableTest, RefsBlocksCrossingTheStallAddressStopAsTheModelTable)
{
  const std::vector<StallRow> rows = LoadStallRows();
  ASSERT_FALSE(rows.empty()) << "no rows in " << SPR_STALL_CASES;
  int checked = 0;
  for (const StallRow& r : rows)
  {
    // The GIF's rows outside MFIFO mode.
    if (r.channel != 2 || ((r.dCtrl >> 2) & 3) == 3)
      continue;
    SCOPED_TRACE(r.name);
    checked++;
    eeHwRegister32(EeReg::DmacCtrl) = r.dCtrl;
    eeHwRegister32(EeReg::DmacStat) = 0;
    eeHwRegister32(0x1000E060) = r.stadr;
    EeDmaChannelRegs& gif = eeDmaChannel(kGif);
    const bool chain = ((r.chcr >> 2) & 3) == 1;
    // An empty GIF tag with EOP fills the block, so whatever runs ends its packet.
    for (uint32_t q = 0; q < r.qwc; q++)
    {
      const std::vector<uint32_t> tag = GifTag(0, true, 0, 0, 0);
      std::memcpy(eeMemBase + r.madr + 16 * q, tag.data(), 16);
    }
    if (chain)
    {
      const uint32_t words[4] = {r.qwc | r.tagId << 28, r.madr, 0, 0};
      std::memcpy(eeMemBase + 0x1000, words, sizeof(words));
      gif.TADR = 0x1000;
      gif.QWC = 0;
    }
    else
    {
      gif.MADR = r.madr;
      gif.QWC = r.qwc;
    }
    uint32_t chcr = r.chcr;
    dmacRegisterWrite(kGif, chcr);
    const bool stalled = chain && gif.TADR == 0x1000;
    EXPECT_EQ(stalled, r.stalls != 0);
    EXPECT_EQ(eeHwRegister32(EeReg::DmacStat) & 0x6000, r.bits);
    EndRow();
  }
  EXPECT_GT(checked, 10);
}

TEST_F(GifStallTableTest, TheMfifoDrainWaitsOnAnEmptyRingAsTheModelTable)
{
  const std::vector<StallRow> rows = LoadStallRows();
  ASSERT_FALSE(rows.empty()) << "no rows in " << SPR_STALL_CASES;
  int checked = 0;
  for (const StallRow& r : rows)
  {
    if (r.channel != 2 || ((r.dCtrl >> 2) & 3) != 3)
      continue;
    SCOPED_TRACE(r.name);
    checked++;
    eeHwRegister32(EeReg::DmacCtrl) = r.dCtrl;
    eeHwRegister32(EeReg::DmacStat) = 0;
    eeHwRegister32(0x1000E050) = r.rbor;
    eeHwRegister32(0x1000E040) = r.rbsr;
    eeHwRegister32(0x1000D010) = r.spr0Madr;
    // A ref tag whose block, an empty GIF packet, lies outside the ring.
    const uint32_t block = 0x700000;
    const uint32_t words[4] = {1 | kDmaTagRef << 28, block, 0, 0};
    std::memcpy(eeMemBase + mfifoRingWrap(r.tadr), words, sizeof(words));
    const std::vector<uint32_t> packet = GifTag(0, true, 0, 0, 0);
    std::memcpy(eeMemBase + block, packet.data(), 16);
    EeDmaChannelRegs& gif = eeDmaChannel(kGif);
    gif.TADR = r.tadr;
    gif.QWC = 0;
    uint32_t chcr = r.chcr;
    dmacRegisterWrite(kGif, chcr);
    // The decision: the tag read, or MEIS raised at an event after the ring was found empty.
    for (int i = 0; i < 4 && mfifoRingWrap(gif.TADR) == mfifoRingWrap(r.tadr) &&
                    !(eeHwRegister32(EeReg::DmacStat) & 0x4000);
         i++)
      RunGifEvents(1);
    EXPECT_EQ(mfifoRingWrap(gif.TADR) == mfifoRingWrap(r.tadr), r.stalls != 0);
    EXPECT_EQ(eeHwRegister32(EeReg::DmacStat) & 0x6000, r.bits);
    EndRow();
  }
  EXPECT_EQ(checked, 5);
}

} // namespace
