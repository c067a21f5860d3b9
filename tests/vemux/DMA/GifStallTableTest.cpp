// The GIF channel as a stall drain (D_CTRL.STD 2) against the rows of the scratchpad model's stall
// table: a refs tag in chain mode whose block would cross D_STADR stops before moving it and raises
// SIS; other tags, other drains and normal mode run.
#include "GifFixture.h"

#include "common/CaseReader.h"
#include "vemux/DMA/DmaChannel.h"

#include <string>

namespace {

using GifStallTableTest = GifTest;

constexpr uint32_t kGif = 0x1000A000;

struct StallRow
{
  std::string name;
  uint32_t channel, dCtrl, chcr, tagId, madr, qwc, stadr, stalls, bits;
};

std::vector<StallRow> LoadGifRows()
{
  CaseReader in(SPR_STALL_CASES);
  char magic[4];
  in.Bytes(magic, 4);
  const uint32_t version = in.Word();
  const uint32_t count = in.Word();
  std::vector<StallRow> rows;
  if (!in.Ok() || std::memcmp(magic, "SPRS", 4) != 0 || version != 1)
    return rows;
  for (uint32_t i = 0; i < count && in.Ok(); i++)
  {
    const std::vector<uint8_t> name = in.Block(in.Word());
    uint32_t f[15];
    for (uint32_t& v : f)
      v = in.Word();
    // The GIF's rows outside MFIFO mode.
    if (f[0] == 2 && ((f[1] >> 2) & 3) != 3)
      rows.push_back({std::string(name.begin(), name.end()), f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[13], f[14]});
  }
  if (!in.Ok())
    rows.clear();
  return rows;
}

TEST_F(GifStallTableTest, RefsBlocksCrossingTheStallAddressStopAsTheModelTable)
{
  const std::vector<StallRow> rows = LoadGifRows();
  ASSERT_GT(rows.size(), 10u);
  for (const StallRow& r : rows)
  {
    SCOPED_TRACE(r.name);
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
}

} // namespace
