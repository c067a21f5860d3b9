// The per-game fixes that rewrite a draw before the draw path sees it: moved across its buffer,
// collapsed into one sprite, or nudged by half a pixel, and the draw sequence one of them follows.
#include "gs/Renderers/HW/GameFixesFixture.h"

#include "vemux/GS/GSPsm.h"

namespace {

constexpr uint16_t kMetalGearSolid3 = 14, kTurok = 16, kNamcoGames = 17, kBurnoutGames = 19;

using RewriteFixes = GameFixes;

GSRendererHW::DrawRegisters DepthAsColour(uint32_t fbp, uint32_t fbw)
{
  GSRendererHW::DrawRegisters r = Regs(fbp, GSPsm::Z_24, 0x2000, GSPsm::Z_24);
  r.FRAME.FBW = fbw;
  r.ZBUF.ZMSK = 1;
  return r;
}

} // namespace

TEST_F(RewriteFixes, MetalGearSolid3MovesItsDrawIntoTheRightHalfOfTheBuffer)
{
  driver.Write({{DrawReg::PRIM, GSPrimType::Sprite | kTME}});
  Queue({{600, 0}, {640, 32}});
  Range(600, 0, 640, 32);
  bool result = false;
  Run(kMetalGearSolid3, DepthAsColour(0x100, 8), &result);
  EXPECT_TRUE(result);
  EXPECT_EQ(hw().m_draw_regs.FRAME.FBP, 0x104u);
  EXPECT_EQ(hw().context->frame_offset.bp, 0x104u * 32);
  EXPECT_EQ(hw().vertex_queue->buffer[0].X, Px(600 - 256));
  EXPECT_EQ(hw().vertex_queue->buffer[1].X, Px(640 - 256));
  EXPECT_EQ(hw().vertex_trace.min.p[0], 600.0f - 256);
  EXPECT_EQ(hw().vertex_trace.max.p[0], 640.0f - 256);

  // The frame base wraps at the end of memory.
  Run(kMetalGearSolid3, DepthAsColour(0x1FE, 8));
  EXPECT_EQ(hw().m_draw_regs.FRAME.FBP, 2u);

  // Otherwise nothing moves and the fix answers false.
  const uint16_t x = hw().vertex_queue->buffer[0].X;
  GSRendererHW::DrawRegisters colour = DepthAsColour(0x100, 8);
  colour.TEX0.PSM = GSPsm::C_32;
  Run(kMetalGearSolid3, colour, &result);
  EXPECT_FALSE(result);
  GSRendererHW::DrawRegisters writes_depth = DepthAsColour(0x100, 8);
  writes_depth.ZBUF.ZMSK = 0;
  Run(kMetalGearSolid3, writes_depth, &result);
  EXPECT_FALSE(result);
  EXPECT_EQ(hw().m_draw_regs.FRAME.FBP, 0x100u);
  EXPECT_EQ(hw().vertex_queue->buffer[0].X, x);

  // A depth write that the alpha test always stops counts as masked.
  driver.Write({{DrawReg::TEST, TestReg(0, 0, 1)}});
  writes_depth.TEST.U64 = TestReg(0, 0, 1);
  Run(kMetalGearSolid3, writes_depth, &result);
  EXPECT_TRUE(result);
  EXPECT_EQ(hw().m_draw_regs.FRAME.FBP, 0x104u);
}

TEST_F(RewriteFixes, NamcoGamesSnapsUpscaledSpritesToWholePixels)
{
  GSRendererHW::DrawRegisters regs = Regs(0, GSPsm::C_32, 0x1000, GSPsm::C_32, 0xFF000000);
  regs.TEX0.TFX = 1;
  driver.Write({{DrawReg::PRIM, GSPrimType::Sprite | kTME}});
  hw().native_scale = 0;

  // Whole-pixel sprites: each first corner moves up half a pixel.
  Queue({{0, 16}, {32, 48}, {32, 16}, {64, 48}});
  Run(kNamcoGames, regs);
  EXPECT_EQ(hw().vertex_queue->buffer[0].Y, Px(16) - 8);
  EXPECT_EQ(hw().vertex_queue->buffer[1].Y, Px(48));
  EXPECT_EQ(hw().vertex_queue->buffer[2].Y, Px(16) - 8);
  EXPECT_EQ(hw().index_queue->count, 4u);

  // A first corner at a pixel fraction: one sprite over the whole pixels.
  Queue({{0.5, 16}, {32.5, 48}, {32.5, 16}, {64.5, 48}});
  Range(0.5f, 16.0f, 64.5f, 48.0f);
  Run(kNamcoGames, regs);
  EXPECT_EQ(hw().index_queue->count, 2u);
  EXPECT_EQ(hw().vertex_queue->buffer[0].X, Px(0));
  EXPECT_EQ(hw().vertex_queue->buffer[1].X, Px(65));
  EXPECT_EQ(hw().vertex_queue->buffer[1].Y, Px(49));

  // At native scale nothing changes.
  hw().native_scale = 1;
  Queue({{0, 16}, {32, 48}, {32, 16}, {64, 48}});
  Run(kNamcoGames, regs);
  EXPECT_EQ(hw().vertex_queue->buffer[0].Y, Px(16));
}

TEST_F(RewriteFixes, TurokWidensItsStripIntoWholePagesOfTheNextFrame)
{
  driver.Write({{DrawReg::PRIM, GSPrimType::TriangleStrip}, {DrawReg::FRAME, Frame(0, 10, GSPsm::C_32)}});
  hw().draw_context = 0;
  GSRendererHW::DrawRegisters regs = Regs(0, GSPsm::C_32, 0, GSPsm::C_32, 0xFFFFFF);
  regs.FRAME.FBW = 8;
  regs.TEST.U64 = 0xB;
  Queue({{0, 0}, {512, 0}, {0, 447}, {512, 447}, {0, 447}, {512, 447}});
  Range(0, 0, 512, 447);
  Run(kTurok, regs);
  EXPECT_EQ(hw().m_draw_regs.FRAME.FBW, 10u);
  // (447 + 31) / 4 rows of pages rounded up to tens: 120 pages, 12 page rows of 10.
  EXPECT_EQ(hw().index_queue->count, 2u);
  EXPECT_EQ(hw().vertex_trace.max.p[0], 640.0f);
  EXPECT_EQ(hw().vertex_trace.max.p[1], 12.0f * 32);

  // The next frame is not ten pages wide: nothing changes.
  driver.Write({{DrawReg::FRAME, Frame(0, 8, GSPsm::C_32)}});
  Queue({{0, 0}, {512, 0}, {0, 447}, {512, 447}, {0, 447}, {512, 447}});
  Range(0, 0, 512, 447);
  hw().draw_context = 0;
  Run(kTurok, regs);
  EXPECT_EQ(hw().m_draw_regs.FRAME.FBW, 8u);
  EXPECT_EQ(hw().index_queue->count, 6u);
}

TEST_F(RewriteFixes, BurnoutGamesFollowsItsPostProcessingSequence)
{
  GSTextureCache::Target* t = nullptr;
  driver.SetUp(Frame(0x80, 10, GSPsm::C_32), ZbufReg(0x300, GSPsm::Z_32, true));
  driver.Sprite(0, 0, 640, 448);
  t = hw().TextureCache()->FindTargetAtBase(0x1000, GSPsm::C_32);
  ASSERT_NE(t, nullptr);
  const GSSize size = t->unscaled_size;

  // An untextured draw into a 2-page frame whose depth shares its base, while the next draw
  // reads the target: it covers the whole target.
  driver.Write({{DrawReg::TEX0, Tex0Reg(10, 9) | 0x1000 | 10u << 14}, {DrawReg::PRIM, GSPrimType::Sprite}});
  hw().draw_context = 0;
  GSRendererHW::DrawRegisters regs = Regs(0x40, GSPsm::C_32, 0, GSPsm::C_32);
  regs.FRAME.FBW = 2;
  regs.ZBUF.ZBP = 0x40;
  Queue({{0, 0}, {8, 8}});
  EXPECT_EQ(Run(kBurnoutGames, regs), 0);
  EXPECT_EQ(hw().m_draw_regs.FRAME.FBW, 10u);
  EXPECT_EQ(hw().m_draw_regs.ZBUF.ZMSK, 1u);
  EXPECT_EQ(hw().vertex_trace.max.p[0], static_cast<float>(size.width));

  // The next draw covers it again, the one after covers half of it reading all of it.
  Queue({{0, 0}, {8, 8}});
  EXPECT_EQ(Run(kBurnoutGames, Regs(0x40, GSPsm::C_32, 0, GSPsm::C_32)), 0);
  EXPECT_EQ(hw().vertex_trace.max.p[0], static_cast<float>(size.width));
  Queue({{0, 0}, {8, 8}});
  GSRendererHW::DrawRegisters half = Regs(0x200, GSPsm::C_32, 0, GSPsm::C_32);
  half.FRAME.FBW = 5;
  EXPECT_EQ(Run(kBurnoutGames, half), 0);
  EXPECT_EQ(hw().vertex_trace.max.p[0], static_cast<float>(size.width / 2));
  EXPECT_EQ(hw().vertex_trace.max.t[0], static_cast<float>(size.width));
  EXPECT_EQ(hw().m_draw_regs.TEX0.TBW, 10u);

  // Then draws are skipped until one reads the half-size buffer.
  Unqueue();
  EXPECT_EQ(Run(kBurnoutGames, half), 1);
  driver.Write({{DrawReg::PRIM, GSPrimType::Sprite | kTME}});
  EXPECT_EQ(Run(kBurnoutGames, Regs(0, GSPsm::C_32, 0x1000, GSPsm::C_32)), 1);
  EXPECT_EQ(Run(kBurnoutGames, Regs(0, GSPsm::C_32, 0x4000, GSPsm::C_32)), 0);

  // Back at the start, a draw that does not open the sequence goes to the sky fix.
  bool result = false;
  EXPECT_EQ(Run(kBurnoutGames, Regs(0, GSPsm::C_32, 0x4000, GSPsm::C_32), &result), 0);
  EXPECT_TRUE(result);
}
