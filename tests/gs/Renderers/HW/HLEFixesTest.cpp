// The per-game fixes that do their work with the renderer's own full-rectangle draws: which draws
// reach the recording device, with which shader bits, over which targets, and what is skipped.
#include "gs/Renderers/HW/GameFixesFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSState.h"

#include <vector>

namespace {

constexpr uint16_t kIRem = 0, kDTGames = 6, kPolyphony = 13, kSandGrain = 18;
constexpr uint16_t kIco = 1;

class HLEFixes : public GameFixes
{
protected:
  HLEFixes() { driver.Write({{DrawReg::SCISSOR, Scissor(0, 2047, 0, 2047)}}); }

  // The device draws since the last call.
  std::vector<GSHWDrawDesc> TakeDraws()
  {
    std::vector<GSHWDrawDesc> draws = std::move(device.hw_draws);
    device.hw_draws.clear();
    return draws;
  }
};

GSRendererHW::DrawRegisters Working(uint32_t fbp, uint32_t fbw, uint32_t fpsm, uint32_t tbp, uint32_t tbw,
                                    uint32_t tpsm)
{
  GSRendererHW::DrawRegisters r = Regs(fbp, fpsm, tbp, tpsm);
  r.FRAME.FBW = fbw;
  r.TEX0.TBW = tbw;
  return r;
}

} // namespace

TEST_F(HLEFixes, DTGamesMovesColourIntoAlphaOnTheTargetAndSkipsTheDrawsAfter)
{
  GSTextureCache::Target* t = MakeTarget(0x1000, 10, GSPsm::C_32);
  ASSERT_NE(t, nullptr);
  driver.Write({{DrawReg::PRIM, GSPrimType::Sprite | kTME}});
  GSRendererHW::DrawRegisters regs = Working(0x80, 10, GSPsm::C_32, 0x1000, 10, GSPsm::C_16);
  regs.FRAME.FBMSK = 0xFFFFFF;
  regs.TEST.U64 = 0x1001;  // ATE, NEVER, FB_ONLY
  TakeDraws();
  device.ClearCalls();
  EXPECT_EQ(Run(kDTGames, regs), 69);

  const std::vector<GSHWDrawDesc> draws = TakeDraws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].render_target, t->texture);
  EXPECT_EQ(draws[0].source_texture, nullptr);
  EXPECT_EQ(draws[0].colormask, 0x8);
  // The second reads a copy of the target it writes.
  EXPECT_EQ(draws[1].render_target, t->texture);
  EXPECT_NE(draws[1].source_texture, nullptr);
  EXPECT_NE(draws[1].source_texture, t->texture);
  EXPECT_EQ(device.CallsOf("CopyTextureRegion").size(), 1u);
  EXPECT_EQ(draws[1].colormask, 0x8);
  const GSHWDrawDesc::PixelShaderKey& ps = draws[1].ps;
  EXPECT_EQ(ps.shuffle + ps.shuffle_across + ps.rta_correction + ps.tcc, 4u);
  EXPECT_EQ(ps.process_ba, 2u);
  EXPECT_EQ(ps.process_rg, 1u);
  EXPECT_EQ(ps.tfx, 1u);
  EXPECT_EQ(t->alpha_min, 0);
  EXPECT_EQ(t->alpha_max, 255);

  // While skipping, 16-bit draws stay skipped and any other ends the run.
  EXPECT_EQ(Run(kDTGames, regs, nullptr, 5), 5);
  GSRendererHW::DrawRegisters other = regs;
  other.TEX0.PSM = GSPsm::C_32;
  EXPECT_EQ(Run(kDTGames, other, nullptr, 5), 0);

  // Without the target nothing is drawn and the draw goes on.
  bool result = true;
  GSRendererHW::DrawRegisters elsewhere = Working(0x100, 10, GSPsm::C_32, 0x2000, 10, GSPsm::C_16);
  elsewhere.FRAME.FBMSK = 0xFFFFFF;
  elsewhere.TEST.U64 = 0x1001;
  EXPECT_EQ(Run(kDTGames, elsewhere, &result), 0);
  EXPECT_FALSE(result);
  EXPECT_TRUE(TakeDraws().empty());
}

TEST_F(HLEFixes, IRemCopiesPagesItsDrawsWouldShuffle)
{
  GSTextureCache::Target* t = MakeTarget(0x1000, 10, GSPsm::C_32);
  ASSERT_NE(t, nullptr);
  // An 8-bit draw whose next draw reads the following 32 blocks into the same frame: this one is
  // drawn, the next skipped.
  driver.Write({{DrawReg::TEX0, 0x1020}, {DrawReg::FRAME, Frame(0x80, 10, GSPsm::C_32)},
                {DrawReg::SCANMSK, 2}, {DrawReg::PRIM, GSPrimType::Sprite | kTME}});
  bool result = true;
  EXPECT_EQ(Run(kIRem, Working(0x80, 10, GSPsm::C_32, 0x1000, 10, GSPsm::P_8), &result), 2);
  EXPECT_FALSE(result);
  EXPECT_EQ(hw().active_env->SCANMSK.MSK, 0u);
  EXPECT_EQ(Run(kIRem, Working(0x80, 10, GSPsm::C_32, 0x1000, 10, GSPsm::P_8), &result, 2), 1);
  EXPECT_TRUE(result);

  // A 64 x 34 copy from the page before the frame: one 64 x 32 sprite, and the page's red and blue
  // moved on the target.
  driver.Write({{DrawReg::PRIM, GSPrimType::Sprite}});
  Queue({{0, 2}, {64, 34}});
  Range(0, 2, 64, 34);
  TakeDraws();
  const GSRendererHW::DrawRegisters copy = Working(0x81, 10, GSPsm::C_32, 0x1000, 10, GSPsm::C_32);
  EXPECT_EQ(Run(kIRem, copy, &result), 0);
  EXPECT_TRUE(result);
  EXPECT_EQ(hw().index_queue->count, 2u);
  EXPECT_EQ(hw().vertex_trace.max.p[1], 32.0f);
  std::vector<GSHWDrawDesc> draws = TakeDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].render_target, t->texture);
  EXPECT_EQ(draws[0].colormask, 0x5);
  EXPECT_EQ(draws[0].ps.process_ba, 3u);
  EXPECT_EQ(draws[0].ps.process_rg, 3u);
  EXPECT_EQ(draws[0].ps.shuffle_across, 1u);
  EXPECT_EQ(draws[0].ps.tex_is_fb, 1u);  // it reads the target it writes in the shader

  // The draw after the next one owes the same copy and is skipped.
  EXPECT_EQ(Run(kIRem, copy, &result, 2), 1);
  EXPECT_TRUE(TakeDraws().empty());
  EXPECT_EQ(Run(kIRem, copy, &result, 1), 1);
  EXPECT_TRUE(result);
  EXPECT_EQ(TakeDraws().size(), 1u);
  EXPECT_EQ(Run(kIRem, copy, &result, 1), 0);
  EXPECT_TRUE(TakeDraws().empty());
}

TEST_F(HLEFixes, PolyphonyDigitalGamesLooksUpItsPaletteShufflesOnTheTargets)
{
  GSTextureCache::Target* t = MakeTarget(0x1000, 10, GSPsm::C_32);
  ASSERT_NE(t, nullptr);
  // Two 8-pixel sprites reading an 8-bit texture that the target holds.
  const auto shuffle = [&](uint32_t fbmsk, uint32_t prim_class) {
    driver.Write({{DrawReg::PRIM, GSPrimType::Sprite | kTME}});
    Queue({{0, 0}, {8, 32}, {8, 0}, {16, 32}});
    Range(0, 0, 16, 32);
    hw().vertex_trace.prim_class = prim_class;
    GSRendererHW::DrawRegisters regs = Working(0x200, 10, GSPsm::C_32, 0x1000, 10, GSPsm::P_8);
    regs.FRAME.FBMSK = fbmsk;
    bool result = false;
    const int32_t skip = Run(kPolyphony, regs, &result);
    return result ? skip : -1;
  };
  TakeDraws();
  EXPECT_EQ(shuffle(0, 3), 1);
  std::vector<GSHWDrawDesc> draws = TakeDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].render_target, t->texture);
  EXPECT_NE(draws[0].palette_texture, nullptr);
  EXPECT_EQ(draws[0].ps.channel, 5u);
  EXPECT_EQ(draws[0].colormask, 0x7);
  EXPECT_EQ(t->last_draw, g_gs_draw_number);
  // The same mask again is skipped without a draw; a draw that is no shuffle ends the run.
  EXPECT_EQ(shuffle(0, 3), 1);
  EXPECT_TRUE(TakeDraws().empty());
  EXPECT_EQ(shuffle(0, 2), -1);

  // Writing alpha only: each colour channel into the alpha of a target of its own.
  EXPECT_EQ(shuffle(0xFFFFFF, 3), 1);
  draws = TakeDraws();
  ASSERT_EQ(draws.size(), 3u);
  const uint32_t step = (hw().display.OutputResolution().height / 2 + 31) / 32 * 10 * 32;
  for (uint32_t k = 1; k <= 3; k++)
  {
    SCOPED_TRACE(k);
    GSTextureCache::Target* c = hw().TextureCache()->FindTargetAtBase((k - 1) * step & 0x3FE0, GSPsm::C_32);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(draws[k - 1].render_target, c->texture);
    EXPECT_EQ(draws[k - 1].ps.channel, k);
    EXPECT_EQ(draws[k - 1].colormask, 0x8);
    EXPECT_EQ(c->alpha_max, 255);
    EXPECT_TRUE(c->alpha_range);
  }
}

TEST_F(HLEFixes, SandGrainGamesTurnsDepthIntoAlphaThroughThePalette)
{
  GSTextureCache::Target* t = MakeTarget(0x1000, 10, GSPsm::C_16S);
  GSTextureCache::Target* s = MakeDepthTarget(0x2000, 10, GSPsm::Z_16S);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(s, nullptr);
  driver.Write({{DrawReg::TEX0, 0x1000 | 10u << 14 | uint64_t{GSPsm::P_8H} << 20 | uint64_t{0x3000} << 37},
                {DrawReg::PRIM, GSPrimType::Sprite | kTME}});
  TakeDraws();
  // The alpha correction at the end gives the target a new texture.
  GSTexture* const frame = t->texture;
  bool result = false;
  const int32_t skip = Run(kSandGrain, Working(0x80, 10, GSPsm::C_16S, 0x2000, 10, GSPsm::Z_16S), &result);
  EXPECT_TRUE(result);
  EXPECT_EQ(skip, t->valid_rect.bottom / 32 * 10);
  EXPECT_GT(skip, 0);
  const std::vector<GSHWDrawDesc> draws = TakeDraws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].render_target, frame);
  EXPECT_EQ(draws[1].render_target, frame);
  EXPECT_EQ(draws[0].source_texture, s->texture);
  EXPECT_EQ(draws[0].ps.channel, 6u);
  EXPECT_EQ(draws[0].ps.depth_fmt, 2u);
  EXPECT_EQ(draws[0].cb_ps.ChannelShuffle[2], 255);
  EXPECT_EQ(draws[1].ps.pal_fmt, 3u);
  EXPECT_NE(draws[1].palette_texture, nullptr);
  EXPECT_NE(draws[1].source_texture, frame);  // a copy of the target it writes
  for (const GSHWDrawDesc& d : draws)
    EXPECT_EQ(d.colormask, 0x8);
  EXPECT_EQ(t->alpha_max, 128);

  // Without the depth target nothing is drawn or skipped.
  EXPECT_EQ(Run(kSandGrain, Working(0x80, 10, GSPsm::C_16S, 0x3800, 10, GSPsm::Z_16S), &result), 0);
  EXPECT_FALSE(result);
  EXPECT_TRUE(TakeDraws().empty());
}

TEST_F(HLEFixes, IcoDrawsDepthIntoTheColourTargetsAlphaOncePerDraw)
{
  GSTextureCache::Target* s = MakeDepthTarget(0x2000, 10, GSPsm::Z_32);
  ASSERT_NE(s, nullptr);
  SetMove(0x2000, 10, GSPsm::Z_32, 0x1000, 10, GSPsm::C_32, 640, 448);
  TakeDraws();
  const GSRendererHW::FixFn fix = GSGameFixes::MoveHandlerFix(kIco);
  // A draw number of its own: the last move's draw number outlives renderers.
  g_gs_draw_number = 2000;
  EXPECT_TRUE(fix(hw()));
  const std::vector<GSHWDrawDesc> draws = TakeDraws();
  ASSERT_EQ(draws.size(), 1u);
  GSTextureCache::Target* d = hw().TextureCache()->FindTargetAtBase(0x1000, GSPsm::C_32);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(draws[0].render_target, d->texture);
  EXPECT_EQ(draws[0].source_texture, s->texture);
  EXPECT_NE(draws[0].palette_texture, nullptr);
  EXPECT_EQ(draws[0].ps.channel, 3u);
  EXPECT_EQ(draws[0].ps.depth_fmt, 1u);
  EXPECT_GE(d->unscaled_size.width, 640);
  EXPECT_GE(d->unscaled_size.height, 448);
  EXPECT_EQ(d->valid_rect, (GSRect{0, 0, 640, 448}));

  // A 4-bit move in the same draw is taken as done; a smaller depth move is left alone.
  SetMove(0x2000, 10, GSPsm::P_4, 0x1000, 10, GSPsm::P_4, 640, 448);
  EXPECT_TRUE(fix(hw()));
  SetMove(0x2000, 10, GSPsm::Z_32, 0x1000, 10, GSPsm::C_32, 256, 448);
  EXPECT_FALSE(fix(hw()));
  EXPECT_TRUE(TakeDraws().empty());
}
