// The GIF channel as a stall drain (D_CTRL.STD 2) against the rows of the scratchpad model's stall
// table: a refs tag in chain mode whose block would cross D_STADR stops before moving it and raises
// SIS; other tags, other drains and normal mode run.
#include "GifFixture.h"
#include "StallCases.h"

#include "vemux/DMA/DmaChannel.h"

namespace {

using GifStallTableTest = GifTest;

constexpr uint32_t kGif = 0x1000A000;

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
    gif.CHCR = 0;
    eeCpuRegs.pendingEvents = 0;
    eeCpuRegs.dmaStalledEvents = 0;
    Packets();
    gifUnit.Reset(false);
    gifResetDma();
  }
  EXPECT_GT(checked, 10);
}

} // namespace
