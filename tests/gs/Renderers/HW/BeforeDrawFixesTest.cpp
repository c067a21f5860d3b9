// The beforeDraw fixes, which may do a draw's work themselves once its targets are known, and the
// moveHandler fixes, which may do a local-to-local move between GPU targets.
#include "gs/Renderers/HW/GameFixesFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSState.h"

#include <vector>

namespace {

constexpr uint16_t kPointListPalette = 0, kDBZBTGames = 1, kRozenMaiden = 2, kBurnoutTable = 5;
constexpr uint16_t kGrowlanser = 0;
constexpr uint32_t kFixTbp = 0x2800;
constexpr uint8_t kColClamp = 0x46;

class BeforeDrawFixes : public GameFixes
{
protected:
  void InstallBeforeDraw(uint16_t index)
  {
    g_gs_active_options.BeforeDrawFunctionId = index;
    hw().ApplyGameFixes();
  }

  uint32_t Pixel32(uint32_t bp, uint32_t bw, int32_t x, int32_t y)
  {
    return g_gs_format_table[GSPsm::C_32].read_pixel(g_active_gs_renderer->mem, x, y, bp, bw);
  }
};

struct QuadScene
{
  const char* name;
  uint16_t fix;
  uint64_t frame, alpha, tex0, prim;
  bool colclamp;
  std::vector<TestVertex> vertices;
};

const uint64_t kTexture16 = Tex0Reg(4, 4) | kFixTbp | 1u << 14;

const QuadScene kQuads[] = {
  {"textured, modulated, (Cs - Cd) x As + Cd", kDBZBTGames, Frame(0x40, 1, GSPsm::C_32), AlphaReg(0, 1, 0, 1),
   kTexture16, GSPrimType::Sprite | kTME | kFST | kABE, true,
   {Uv(0, 0, 0, 0, 0x60A08040), Uv(16, 16, 16, 16, 0x60A08040)}},
  {"untextured 64 x 64, (Cd - 0) x FIX + Cs without clamping", kDBZBTGames, Frame(0x40, 1, GSPsm::C_32),
   AlphaReg(1, 2, 2, 0, 0xC0), 0, GSPrimType::Sprite | kABE, false,
   {{Px(0), Px(0), 0x40E0F020}, {Px(64), Px(64), 0x40E0F020}}},
  {"textured decal without TCC, part masked", kDBZBTGames, Frame(0x40, 1, GSPsm::C_32, 0x00FF00FF), 0,
   Tex0Reg(4, 4, GSPsm::C_32, 0, 1) | kFixTbp | 1u << 14, GSPrimType::Sprite | kTME | kFST, true,
   {Uv(0, 0, 0, 0, 0x30808080), Uv(16, 16, 16, 16, 0x30808080)}},
  {"Burnout's textured quad away from the origin", kBurnoutTable, Frame(0x40, 2, GSPsm::C_32), AlphaReg(0, 1, 0, 1),
   kTexture16, GSPrimType::Sprite | kTME | kFST | kABE, true,
   {Uv(64, 32, 0, 0, 0x80808080), Uv(80, 48, 16, 16, 0x80808080)}},
};

GifStream QuadStream(const QuadScene& c)
{
  GifStream s;
  AppendUpload(s, 0, 16, GSPsm::C_32, 0, 0, 1024, 256, RandomBytes(1024 * 256 * 4, 11));
  s.Writes({{DrawReg::FRAME, c.frame},
            {DrawReg::ZBUF, ZbufReg(0x300, GSPsm::Z_32, true)},
            {DrawReg::TEST, DepthTest(1)},
            {DrawReg::ALPHA, c.alpha},
            {DrawReg::SCISSOR, Scissor(0, 2047, 0, 2047)},
            {DrawReg::XYOFFSET, 0},
            {kColClamp, c.colclamp}});
  if (c.tex0)
    s.Writes({{DrawReg::TEX0, c.tex0}});
  s.Append(Primitives(c.prim, c.vertices));
  return s;
}

} // namespace

TEST_F(BeforeDrawFixes, PointListPaletteWritesItsPointsIntoLocalMemoryAndEndsTheDraw)
{
  InstallBeforeDraw(kPointListPalette);
  driver.SetUp(Frame(0x40, 1, GSPsm::C_32), ZbufReg(0x300, GSPsm::Z_32, true));
  const std::vector<TestVertex> points = {{Px(0), Px(0), 0x11223344},
                                         {Px(3.5), Px(2), 0x55667788},
                                         {Px(15.75), Px(1), 0x99AABBCC},
                                         {Px(2), Px(15), 0x01020304}};
  driver.Draw(GSPrimType::Point, points);
  EXPECT_TRUE(driver.draws.empty());
  EXPECT_EQ(Pixel32(0x800, 1, 0, 0), 0x11223344u);
  EXPECT_EQ(Pixel32(0x800, 1, 3, 2), 0x55667788u);
  EXPECT_EQ(Pixel32(0x800, 1, 15, 1), 0x99AABBCCu);
  EXPECT_EQ(Pixel32(0x800, 1, 2, 15), 0x01020304u);
  EXPECT_EQ(Pixel32(0x800, 1, 1, 1), 0u);

  // Points all at one place are left to the device.
  driver.Draw(GSPrimType::Point, {{Px(5), Px(5), 0x11223344}, {Px(5), Px(5), 0x55667788}});
  EXPECT_EQ(driver.draws.size(), 1u);
  // So are all points once render fixes are off.
  g_gs_active_options.UserHacks_DisableRenderFixes = true;
  hw().ApplyGameFixes();
  driver.Draw(GSPrimType::Point, {{Px(0), Px(0), 0x11223344}, {Px(3), Px(2), 0x55667788}});
  EXPECT_EQ(driver.draws.size(), 2u);
}

TEST_F(BeforeDrawFixes, SmallQuadsBlendInLocalMemoryAsTheSoftwareRendererDoes)
{
  for (const QuadScene& c : kQuads)
  {
    SCOPED_TRACE(c.name);
    const GifStream s = QuadStream(c);
    const std::vector<uint8_t> expected = SoftwareMemory(s);
    g_gs_active_options.BeforeDrawFunctionId = c.fix;
    EXPECT_EQ(HardwareDraws(s), 0u);
    ExpectMemory(expected);
  }
}

TEST_F(BeforeDrawFixes, QuadsThatAreNotSmallEvenBlitsGoToTheDevice)
{
  InstallBeforeDraw(kBurnoutTable);
  driver.SetUp(Frame(0x40, 2, GSPsm::C_32), ZbufReg(0x300, GSPsm::Z_32, true));
  driver.Write({{DrawReg::TEX0, kTexture16}});
  const auto quad = [&](double x0, double y0, double x1, double y1, double u1, double v1) {
    const size_t before = driver.draws.size();
    driver.Draw(GSPrimType::Sprite | kTME | kFST, {Uv(x0, y0, 0, 0, 0x80808080), Uv(x1, y1, u1, v1, 0x80808080)});
    return driver.draws.size() > before;
  };
  EXPECT_FALSE(quad(2, 0, 18, 16, 16, 16));
  EXPECT_TRUE(quad(1, 0, 17, 16, 16, 16));   // odd x
  EXPECT_TRUE(quad(0, 0, 66, 64, 16, 16));   // 66 wide
  EXPECT_TRUE(quad(0, 0, 32, 32, 32, 32));   // more texels than the 16 x 16 texture holds
  driver.Write({{DrawReg::ZBUF, ZbufReg(0x300, GSPsm::Z_32, false)}});
  EXPECT_TRUE(quad(2, 0, 18, 16, 16, 16));   // writes depth
}

TEST_F(BeforeDrawFixes, RozenMaidenGebetGardenClearsInsteadOfDrawingFoundOrNot)
{
  InstallBeforeDraw(kRozenMaiden);
  hw().renderer_rect = GSRect{0, 0, 640, 448};
  driver.SetUp(Frame(0x46, 10, GSPsm::C_32), ZbufReg(0xD2, GSPsm::Z_32, true));
  driver.Sprite(0, 0, 64, 64);
  EXPECT_TRUE(driver.draws.empty());

  GSTextureCache::Target* t = MakeTarget(0x1A40, 10, GSPsm::C_32);
  ASSERT_NE(t, nullptr);
  const size_t drawn = driver.draws.size();
  driver.SetUp(Frame(0x46, 10, GSPsm::C_32), ZbufReg(0xD2, GSPsm::Z_32, true));
  driver.Sprite(0, 0, 64, 64);
  EXPECT_EQ(driver.draws.size(), drawn);
  EXPECT_EQ(t->texture->GetState(), GSTexture::State::Cleared);
  EXPECT_EQ(t->texture->GetClearColor(), 0u);
  EXPECT_EQ(t->alpha_max, 0);

  driver.SetUp(Frame(0, 10, GSPsm::C_32), ZbufReg(0x8C, GSPsm::Z_32, true));
  driver.Sprite(0, 0, 64, 64);
  EXPECT_EQ(driver.draws.size(), drawn);
}

TEST_F(BeforeDrawFixes, ArTonelico2ClearsTheDepthTargetOfItsFullScreenDraw)
{
  GSTexture* depth = g_active_gs_device->GetDepthTargetBySize(GSSize{64, 64}, false, false);
  ASSERT_NE(depth, nullptr);
  driver.Write({{DrawReg::PRIM, GSPrimType::Sprite}});
  GSRendererHW::DrawRegisters regs{};
  regs.FRAME.FBW = 10;
  regs.TEST.ZTST = 1;
  hw().m_draw_regs = regs;
  hw().vertex_queue->buffer[0].Z = 0;
  hw().vertex_queue->tail = 2;
  EXPECT_TRUE(GSGameFixes::BeforeDrawFix(4)(hw(), nullptr, depth, nullptr));
  EXPECT_EQ(depth->GetState(), GSTexture::State::Cleared);
  EXPECT_EQ(depth->GetClearDepth(), 0.0f);
  hw().vertex_queue->tail = 0;
  g_active_gs_device->ReturnToPool(depth);
}

// Without a target for its frame the fix has nothing to copy into and lets the draw go on.
TEST_F(BeforeDrawFixes, SonicUnleashedCopiesColourIntoTheFrameTargetWhenThereIsOne)
{
  GSTextureCache::Target* s = MakeTarget(0x1000, 16, GSPsm::C_16);
  ASSERT_NE(s, nullptr);
  driver.Write({{DrawReg::PRIM, GSPrimType::Sprite | kTME}});
  GSRendererHW::DrawRegisters regs{};
  regs.TEX0.TBP0 = 0x1000;
  regs.TEX0.TBW = 16;
  regs.TEX0.PSM = GSPsm::C_16;
  regs.FRAME.FBP = 0x100;
  regs.FRAME.FBW = 16;
  regs.FRAME.PSM = GSPsm::C_16;
  hw().m_draw_regs = regs;
  const GSRendererHW::BeforeDrawFn fix = GSGameFixes::BeforeDrawFix(3);
  device.ClearCalls();
  EXPECT_TRUE(fix(hw(), s->texture, nullptr, nullptr));
  EXPECT_TRUE(device.CallsOf("DoStretchRectConvert").empty());

  GSTextureCache::Target* d = MakeTarget(0x2000, 16, GSPsm::C_16);
  ASSERT_NE(d, nullptr);
  driver.Write({{DrawReg::PRIM, GSPrimType::Sprite | kTME}});
  hw().m_draw_regs = regs;
  device.ClearCalls();
  EXPECT_FALSE(fix(hw(), d->texture, nullptr, nullptr));
  // The 16-bit frame target became a C32 one, then took the source's colour.
  EXPECT_EQ(static_cast<uint32_t>(d->TEX0.PSM), GSPsm::C_32);
  const std::vector<RecordingDevice::Call> copies = device.CallsOf("DoStretchRectConvert");
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[1].src, s->texture);
  EXPECT_EQ(copies[1].dst, d->texture);
  EXPECT_EQ(copies[1].key.WriteMask(), 7);
}

TEST_F(BeforeDrawFixes, GrowlanserCopiesTheColourTargetIntoDepthOncePerDraw)
{
  GSTextureCache::Target* s = MakeTarget(0x1000, 10, GSPsm::C_32);
  ASSERT_NE(s, nullptr);
  g_gs_active_options.MoveHandlerFunctionId = kGrowlanser;
  hw().ApplyGameFixes();
  SetMove(0x1000, 10, GSPsm::C_32, 0x2000, 4, GSPsm::C_32, 32, 16);
  device.ClearCalls();
  // A draw number of its own: the last move's draw number outlives renderers.
  g_gs_draw_number = 1000;
  const GSRendererHW::FixFn fix = GSGameFixes::MoveHandlerFix(kGrowlanser);
  EXPECT_TRUE(fix(hw()));
  EXPECT_TRUE(fix(hw()));
  EXPECT_EQ(device.CallsOf("DoStretchRectConvert").size(), 1u);
  GSTextureCache::Target* d = hw().TextureCache()->FindTargetAtBase(0x2000, GSPsm::Z_32);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->type, GSTextureCache::Target::DepthStencil);
  EXPECT_EQ(static_cast<uint32_t>(d->TEX0.TBW), 10u);
  EXPECT_EQ(d->valid_rect.right, s->unscaled_size.width);

  // The next draw copies again; a move of another size is left to the renderer.
  g_gs_draw_number++;
  EXPECT_TRUE(fix(hw()));
  EXPECT_EQ(device.CallsOf("DoStretchRectConvert").size(), 2u);
  hw().env.TRXREG.RRW = 64;
  g_gs_draw_number++;
  EXPECT_FALSE(fix(hw()));
}
