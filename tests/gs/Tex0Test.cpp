#include "GSStateFixture.h"

#include "vemux/GS/GSPsm.h"

namespace {

struct Tex0Fields
{
  uint32_t tbp = 0, tbw = 1, psm = 0, tw = 4, th = 4, cbp = 0, cpsm = 0, csm = 0, csa = 0, cld = 0;
};

uint64_t Tex0(const Tex0Fields& f)
{
  return f.tbp | uint64_t{f.tbw} << 14 | uint64_t{f.psm} << 20 | uint64_t{f.tw} << 26 | uint64_t{f.th} << 30 |
         uint64_t{f.cbp} << 37 | uint64_t{f.cpsm} << 51 | uint64_t{f.csm} << 55 | uint64_t{f.csa} << 56 |
         uint64_t{f.cld} << 61;
}

class Tex0Application : public GSStateTest
{
protected:
  // A queued textured sprite in context 1 drawing 16 x 16 pixels at the frame's origin.
  void QueueTexturedDraw(uint64_t tex0)
  {
    SetUpDrawing();
    Write({{0x06, tex0}, {0x00, GSPrimType::Sprite | 0x10}, {0x05, XyzReg(0, 0, 0)}, {0x05, XyzReg(256, 256, 0)}});
  }

  // Half of a 64 x 64 upload, staged and not yet written.
  void StageHalfAnUpload()
  {
    GifStream s;
    AppendUpload(s, 0x3000, 1, GSPsm::C_32, 0, 0, 64, 64, std::vector<uint8_t>(16384, 0x5A), 512);
    gs->TransferPackets(s.data(), 5 + 1 + 512);
  }

  size_t ClutNotices() const
  {
    size_t n = 0;
    for (const RecordingRenderer::Notice& notice : gs->notices)
      n += notice.clut;
    return n;
  }
};

} // namespace

TEST_F(Tex0Application, ColourFormatsNeverLoadOrFlush)
{
  QueueTexturedDraw(Tex0({.psm = GSPsm::P_8, .cld = 0}));
  StageHalfAnUpload();
  gs->notices.clear();
  Write({{0x06, Tex0({.tbp = 7, .psm = GSPsm::C_32, .cpsm = 0xF, .cld = 1})}});
  EXPECT_TRUE(gs->draws.empty());
  EXPECT_EQ(gs->transfer.start, 0);
  EXPECT_TRUE(gs->notices.empty());
  EXPECT_EQ(gs->env.CTXT[0].TEX0.CPSM, 0xAu);
  EXPECT_NE(gs->dirty & GSDirtyRegs::TEX0, 0u);
}

TEST_F(Tex0Application, TextureDirtyBitComparesTheBitsThatMatterToTheFormat)
{
  struct Case
  {
    const char* name;
    Tex0Fields queued, written;
    bool dirty;
  };
  const Case cases[] = {
    {"same value", {.psm = GSPsm::C_32}, {.psm = GSPsm::C_32}, false},
    {"colour format, other CLUT base", {.psm = GSPsm::C_32}, {.psm = GSPsm::C_32, .cbp = 9}, false},
    {"other base", {.psm = GSPsm::C_32}, {.tbp = 1, .psm = GSPsm::C_32}, true},
    {"indexed, other CLUT base, storage mode and load", {.psm = GSPsm::P_8}, {.psm = GSPsm::P_8, .cbp = 9, .csm = 1},
     false},
    {"indexed, other CLUT format", {.psm = GSPsm::P_8}, {.psm = GSPsm::P_8, .cpsm = 2}, true},
    {"indexed, other CLUT offset", {.psm = GSPsm::P_8}, {.psm = GSPsm::P_8, .csa = 3}, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    QueueTexturedDraw(Tex0(c.queued));
    Write({{0x06, Tex0(c.written)}});
    EXPECT_EQ((gs->dirty & GSDirtyRegs::TEX0) != 0, c.dirty);
  }
}

TEST_F(Tex0Application, ClutLoadsDrawQueuedIndexedDrawsFirst)
{
  struct Case
  {
    const char* name;
    uint32_t queued_psm;
    bool flushed;
  };
  const Case cases[] = {{"indexed texture queued", GSPsm::P_4, true}, {"colour texture queued", GSPsm::C_32, false}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    QueueTexturedDraw(Tex0({.psm = c.queued_psm}));
    StageHalfAnUpload();
    Write({{0x07, Tex0({.psm = GSPsm::P_8, .cbp = 0x2000, .cld = 1})}});
    ASSERT_EQ(gs->draws.size(), c.flushed ? 1u : 0u);
    if (c.flushed)
    {
      EXPECT_EQ(gs->draws[0].reason, GSFlushReason::CLUTCHANGE);
    }
    EXPECT_EQ(gs->transfer.start, 8192);  // staged data reach memory before the palette is read
  }
}

TEST_F(Tex0Application, DrawsIntoThePaletteBlocksAreDrawnBeforeTheLoad)
{
  for (uint32_t cbp : {0u, 0x2000u})
  {
    SCOPED_TRACE(cbp);
    Restart();
    SetUpDrawing();
    Write({{0x00, GSPrimType::Sprite}, {0x05, XyzReg(0, 0, 0)}, {0x05, XyzReg(256, 256, 0)}});
    Write({{0x06, Tex0({.psm = GSPsm::P_8, .cbp = cbp, .cld = 1})}});
    EXPECT_EQ(gs->draws.size(), cbp == 0 ? 1u : 0u);
  }
}

TEST_F(Tex0Application, RendererHearsOfThePaletteBlocksBeforeTheLoad)
{
  struct Case
  {
    uint32_t cpsm, psm, cbp;
    std::vector<uint32_t> blocks;
  };
  const Case cases[] = {
    {GSPsm::C_32, GSPsm::P_8, 0x10, {0x10, 0x11, 0x12, 0x13}},
    {GSPsm::C_16, GSPsm::P_8, 0x10, {0x10, 0x11}},
    {GSPsm::C_32, GSPsm::P_4, 0x10, {0x10, 0x11}},
    {GSPsm::C_16, GSPsm::P_4, 0x10, {0x10}},
    {GSPsm::C_32, GSPsm::P_8, 0x3FFF, {0x3FFF, 0, 1, 2}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.cpsm << " " << c.psm << " " << c.cbp);
    Restart();
    Write({{0x06, Tex0({.psm = c.psm, .cbp = c.cbp, .cpsm = c.cpsm, .cld = 1})}});
    std::vector<uint32_t> blocks;
    for (const RecordingRenderer::Notice& n : gs->notices)
    {
      ASSERT_TRUE(n.clut);
      const GIFRegBITBLTBUF blit{.U64 = n.blit};
      blocks.push_back(static_cast<uint32_t>(blit.SBP));
      EXPECT_EQ(blit.SBW, 1u);
      EXPECT_EQ(blit.SPSM, c.cpsm);
      EXPECT_EQ(n.rect.right, c.cpsm == GSPsm::C_32 ? 8 : 16);
      EXPECT_EQ(n.rect.bottom, 8);
    }
    EXPECT_EQ(blocks, c.blocks);
  }

  // The second storage mode reads one row of entries of a buffer of its own width.
  Restart();
  Write({{0x1C, 7 | 2ull << 6 | 5ull << 12}, {0x06, Tex0({.psm = GSPsm::P_4, .cbp = 0x40, .csm = 1, .cld = 1})}});
  ASSERT_EQ(ClutNotices(), 1u);
  const RecordingRenderer::Notice& n = gs->notices[0];
  EXPECT_EQ(GIFRegBITBLTBUF{.U64 = n.blit}.SBW, 7u);
  EXPECT_EQ(n.rect.left, 32);
  EXPECT_EQ(n.rect.top, 5);
  EXPECT_EQ(n.rect.right, 48);
  EXPECT_EQ(n.rect.bottom, 6);
}

TEST_F(Tex0Application, ClutChangedOnlyForANewPaletteBase)
{
  Write({{0x06, Tex0({.psm = GSPsm::P_8, .cbp = 0, .cld = 1})}});
  EXPECT_EQ(gs->clut_changed, 0);
  Write({{0x06, Tex0({.psm = GSPsm::P_8, .cbp = 0x20, .cld = 1})}});
  EXPECT_EQ(gs->clut_changed, 1);
}

TEST_F(Tex0Application, OtherContextLeavesTheQueuedDrawsStateAlone)
{
  QueueTexturedDraw(Tex0({.psm = GSPsm::C_32}));
  gs->texflush_seen = 1;
  Write({{0x07, Tex0({.tbp = 0x100, .psm = GSPsm::C_32})}});
  EXPECT_EQ(gs->texflush_seen, 1);
  EXPECT_EQ(gs->dirty, 0u);
  Write({{0x06, Tex0({.tbp = 0x100, .psm = GSPsm::C_32})}});
  EXPECT_EQ(gs->texflush_seen, 0);
}

TEST(DrawContext, ShrinksLargeTexturesToTheAreaADrawReads)
{
  struct Case
  {
    const char* name;
    uint32_t tw, th, wms, wmt;
    GSRectF rect;
    bool linear, mipmapping;
    uint32_t expected_tw, expected_th;
  };
  const Case cases[] = {
    {"1024 square clamped", 10, 10, 1, 1, {0, 0, 100, 50}, false, false, 7, 6},
    {"512 square is left alone", 9, 9, 1, 1, {0, 0, 100, 50}, false, false, 9, 9},
    {"repeat from a negative u keeps the width", 10, 10, 0, 1, {-4, 0, 100, 50}, false, false, 10, 6},
    {"bilinear reads half a texel more", 10, 10, 1, 1, {0, 0, 63.6f, 32}, true, false, 7, 6},
    {"mipmapping keeps the size", 10, 10, 1, 1, {0, 0, 100, 50}, false, true, 10, 10},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    GSDrawContext ctx;
    ctx.TEX0.TW = c.tw;
    ctx.TEX0.TH = c.th;
    ctx.CLAMP.WMS = c.wms;
    ctx.CLAMP.WMT = c.wmt;
    const GIFRegTEX0 shrunk = ctx.ShrinkTex0ToUsedArea(c.rect, c.linear, c.mipmapping);
    EXPECT_EQ(shrunk.TW, c.expected_tw);
    EXPECT_EQ(shrunk.TH, c.expected_th);
  }
}
