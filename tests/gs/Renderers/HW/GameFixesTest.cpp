// Per-game fixes: their names, how the options install them, the draw skipping they share with
// the skip-draw options, and what each fix does to a draw's skip count, registers and vertices.
#include "gs/Renderers/HW/GameFixesFixture.h"

#include "vemux/GS/Renderers/HW/Fixes/GSRendererHWFixes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint16_t kNFSUndercover = 12, kUltraman = 20;

} // namespace

TEST(GameFixNames, LookupIsExactAndKeepsTheTableIndices)
{
  EXPECT_EQ(GSLookupGetSkipCountFunctionId("GSC_IRem"), 0);
  EXPECT_EQ(GSLookupGetSkipCountFunctionId("GSC_UltramanFightingEvolution"), 20);
  EXPECT_EQ(GSLookupGetSkipCountFunctionId("gsc_irem"), -1);
  EXPECT_EQ(GSLookupGetSkipCountFunctionId("GSC_IRem "), -1);
  EXPECT_EQ(GSLookupBeforeDrawFunctionId("OI_BurnoutGames"), 5);
  EXPECT_EQ(GSLookupMoveHandlerFunctionId("MV_Ico"), 1);
  EXPECT_EQ(GSLookupMoveHandlerFunctionId("MV_ico"), -1);
}

TEST_F(GameFixes, SkipDrawOptionsLetTheFirstDrawsOfARunThroughAndSkipTheRest)
{
  g_gs_active_options.UserHacks_SkipDraw_Start = 3;
  g_gs_active_options.UserHacks_SkipDraw_End = 5;
  driver.SetUp(Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true));
  // A draw that samples its own frame starts a run; one that does not, does not.
  std::string drawn;
  for (int i = 0; i < 10; i++)
    drawn += TexturedDraw(Frame(0, 10, GSPsm::C_32), Tex0Reg(5, 5) | 0x2000) ? 'D' : 'S';
  EXPECT_EQ(drawn, "DDDDDDDDDD");
  drawn.clear();
  for (int i = 0; i < 10; i++)
    drawn += TexturedDraw(Frame(0, 10, GSPsm::C_32), Tex0Reg(5, 5) | 10u << 14) ? 'D' : 'S';
  EXPECT_EQ(drawn, "DDSSSDDSSS");

  // The counters start again at each vsync.
  TexturedDraw(Frame(0, 10, GSPsm::C_32), Tex0Reg(5, 5) | 10u << 14);
  hw().OnVSync(0, true, false);
  EXPECT_EQ(hw().m_skip_remaining, 0);
  EXPECT_EQ(hw().m_skip_delay, 0);
}

TEST_F(GameFixes, OptionsInstallAFixByIndexUnlessRenderFixesAreDisabled)
{
  driver.SetUp(Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true));
  Install(kNFSUndercover);
  // NFSUndercover's draw is drawn and the 79 after it are skipped.
  const uint64_t frame = Frame(0, 10, GSPsm::C_16S, 0xFF);
  const uint64_t tex0 = 0x2800 | 1u << 14 | Tex0Reg(5, 5, GSPsm::Z_16S);
  EXPECT_TRUE(TexturedDraw(frame, tex0));
  int drawn = 0;
  for (int i = 0; i < 79; i++)
    drawn += TexturedDraw(Frame(0, 10, GSPsm::C_32), Tex0Reg(5, 5) | 0x2000);
  EXPECT_EQ(drawn, 0);
  EXPECT_TRUE(TexturedDraw(Frame(0, 10, GSPsm::C_32), Tex0Reg(5, 5) | 0x2000));

  // A fix that answers false leaves the skip-draw options unused for that draw.
  g_gs_active_options.UserHacks_SkipDraw_Start = 1;
  g_gs_active_options.UserHacks_SkipDraw_End = 2;
  EXPECT_TRUE(TexturedDraw(Frame(0, 10, GSPsm::C_32), Tex0Reg(5, 5) | 10u << 14));
  g_gs_active_options.UserHacks_SkipDraw_End = 0;

  for (uint16_t index : {uint16_t{21}, uint16_t{0xFFFF}})
  {
    Install(index);
    EXPECT_EQ(hw().m_skip_count_fn, nullptr) << index;
  }
  Install(kUltraman);
  EXPECT_NE(hw().m_skip_count_fn, nullptr);
  g_gs_active_options.UserHacks_DisableRenderFixes = true;
  Install(kNFSUndercover);
  EXPECT_EQ(hw().m_skip_count_fn, nullptr);
  EXPECT_TRUE(TexturedDraw(frame, tex0));
  EXPECT_TRUE(TexturedDraw(Frame(0, 10, GSPsm::C_32), Tex0Reg(5, 5) | 0x2000));
}

TEST_F(GameFixes, RegisterFixesSetTheirSkipCounts)
{
  struct Case
  {
    const char* what;
    uint16_t fix;
    GSRendererHW::DrawRegisters regs;
    bool tme;
    int32_t skip;
  };
  const Case cases[] = {
    {"Manhunt2", 1, Regs(0x1E1, GSPsm::C_32, 0x1400, GSPsm::P_8), true, 640},
    {"Manhunt2 without TME", 1, Regs(0x1E1, GSPsm::C_32, 0x1400, GSPsm::P_8), false, 0},
    {"MidnightClub3 low end", 2, Regs(0xE9, GSPsm::C_32, 0, GSPsm::P_8H), true, 1},
    {"MidnightClub3 past the end", 2, Regs(0x151, GSPsm::C_32, 0, GSPsm::P_8H), true, 0},
    {"TalesOfLegendia 1", 7, Regs(0x1FD, GSPsm::C_32, 0, GSPsm::P_8), true, 3},
    {"TalesOfLegendia 2", 7, Regs(0x1C0, GSPsm::C_32, 0, GSPsm::Z_32), true, 2},
    {"TalesOfLegendia 1 then 3 overwrites", 7, Regs(0x1FC, GSPsm::C_32, 0x3D80, GSPsm::P_8), true, 1},
    {"TalesOfLegendia 4", 7, Regs(0xE0, GSPsm::C_24, 0x2D80, GSPsm::C_32, 0xFF000000), true, 1},
    {"TalesOfLegendia untextured", 7, Regs(0x150, GSPsm::C_32, 0x1C00, GSPsm::C_32, 0xFFFFFF), false, 1},
    {"TalesofSymphonia low base", 8, Regs(0x10, GSPsm::C_32, 0x200, GSPsm::C_32, 0xFFFFFF), true, 1},
    {"TalesofSymphonia 2", 8, Regs(0x10, GSPsm::C_16, 0x1A40, GSPsm::C_32, 0xFF000000), true, 1},
    {"TalesofSymphonia no match", 8, Regs(0x10, GSPsm::C_32, 0x240, GSPsm::C_32, 0xFFFFFF), true, 0},
    {"Ultraman at native scale", kUltraman, Regs(0x150, GSPsm::Z_24, 0x1C00, GSPsm::Z_24), true, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    bool result = false;
    EXPECT_EQ(RunFix(c.fix, c.regs, c.tme, 0, &result), c.skip);
    EXPECT_TRUE(result);
    // A count already running is left alone.
    EXPECT_EQ(RunFix(c.fix, c.regs, c.tme, 7), 7);
  }
  hw().native_scale = 0;
  EXPECT_EQ(RunFix(kUltraman, Regs(0x150, GSPsm::Z_24, 0x1C00, GSPsm::Z_24), true), 5);
}

TEST_F(GameFixes, UrbanReignPullsInTheClampAndSFEX3MergesItsSprites)
{
  GSRendererHW::DrawRegisters regs = Regs(0x10, GSPsm::C_32, 0x1000, GSPsm::C_32);
  regs.FRAME.FBW = 4;
  regs.TEX0.TBW = 8;
  regs.CLAMP.WMS = regs.CLAMP.WMT = 2;
  regs.CLAMP.MAXU = 64;
  driver.Write({{DrawReg::PRIM, GSPrimType::Sprite | kTME}});
  hw().m_draw_regs = regs;
  hw().vertex_trace.max.t[0] = 64.0f;
  hw().vertex_trace.max.t[1] = 448.0f;
  int32_t skip = 0;
  EXPECT_TRUE(GSGameFixes::SkipCountFix(9)(hw(), &skip));
  EXPECT_EQ(hw().m_draw_regs.CLAMP.MAXU, 63u);
  EXPECT_EQ(skip, 0);

  // Three sprites queued: the first takes the bottom and V of the last.
  driver.Write({{DrawReg::XYOFFSET, 0x100 << 4 | uint64_t{0x100 << 4} << 32}});
  GSDrawVertex* v = hw().vertex_queue->buffer.get();
  uint16_t* index = hw().index_queue->buffer.get();
  for (uint16_t i = 0; i < 6; i++)
  {
    v[i] = GSDrawVertex{};
    v[i].X = Px(256 + (i % 2) * 64);
    v[i].Y = Px(256 + 16 * (i / 2) + (i % 2) * 16);
    v[i].V = Px(16 * (i / 2) + (i % 2) * 16);
    index[i] = i;
  }
  hw().vertex_queue->head = hw().vertex_queue->tail = hw().vertex_queue->next = 6;
  hw().index_queue->count = 6;
  hw().m_draw_regs = Regs(0x28, GSPsm::C_16, 0xF00, GSPsm::C_16);
  EXPECT_TRUE(GSGameFixes::SkipCountFix(5)(hw(), &skip));
  EXPECT_EQ(hw().index_queue->count, 2u);
  EXPECT_EQ(hw().vertex_queue->tail, 2u);
  EXPECT_EQ(v[1].Y, Px(256 + 16) + Px(256 + 48) - Px(256));
  EXPECT_EQ(v[1].V, Px(48));
  hw().index_queue->count = 0;
  hw().vertex_queue->head = hw().vertex_queue->tail = hw().vertex_queue->next = 0;
}

TEST_F(GameFixes, Battlefield2ClearsTheDepthTargetAtTheFrameBase)
{
  const auto regs = [](uint32_t f, uint32_t z) {
    GSRendererHW::DrawRegisters r = Regs(f / 32, GSPsm::C_32, 0, GSPsm::C_32);
    r.FRAME.FBW = 8;
    r.ZBUF.ZBP = z / 32;
    return r;
  };
  driver.SetUp(Frame(0x100, 8, GSPsm::C_32), ZbufReg(0x138, GSPsm::Z_32, false));
  hw().renderer_rect = GSRect{0, 0, 512, 448};
  EXPECT_EQ(RunFix(15, regs(0x1FE0, 0x26E0), false), 0);
  EXPECT_EQ(RunFix(15, regs(0x2000, 0x2800), false), 0);

  hw().vertex_queue->buffer[1].Z = 0x80000000u;
  EXPECT_EQ(RunFix(15, regs(0x2000, 0x2700), false), 7);
  GSTextureCache::Target* t = hw().TextureCache()->FindTargetAtBase(0x2000, GSPsm::Z_32);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->type, GSTextureCache::Target::DepthStencil);
  EXPECT_EQ(t->texture->GetState(), GSTexture::State::Cleared);
  EXPECT_EQ(t->texture->GetClearDepth(), 0.5f);
}
