// The per-game fixes that draw on the CPU: the draw they take leaves local memory as the software
// renderer leaves it and never reaches the device; the flags they ask the CPU draw with, and the
// sprite columns one of them rewrites.
#include "gs/Renderers/HW/GameFixesFixture.h"

#include "vemux/GS/GSPsm.h"

#include <vector>

namespace {

constexpr uint16_t kSacredBlaze = 3, kGuitarHero = 4, kBlackAndBurnoutSky = 10, kBlueTongueGames = 11;
constexpr uint32_t kTbp = 0x2800, kCbp = 0x3000;
constexpr uint8_t kTex1 = 0x14;

struct CpuCall
{
  bool invalidate, record;
};
std::vector<CpuCall> g_cpu_calls;

bool RecordCpuDraw(GSRendererHW&, bool invalidate, bool record)
{
  g_cpu_calls.push_back({invalidate, record});
  return true;
}

TestVertex Stq(double x, double y, float s, float t, uint32_t rgba)
{
  TestVertex v{Px(x), Px(y), rgba};
  v.s = s;
  v.t = t;
  return v;
}

struct Scene
{
  const char* name;
  uint16_t fix;
  std::vector<std::pair<uint8_t, uint64_t>> regs;
  uint64_t prim;
  std::vector<TestVertex> vertices;
  // The Z32 buffer (base block, width) and rectangle the fix clears, or an empty rectangle.
  uint32_t cleared_zbp, cleared_zbw;
  GSRect cleared;
};

const uint64_t kNoDepth = ZbufReg(0x80, GSPsm::Z_32, true);

const Scene kScenes[] = {
  {"SacredBlaze, untextured", kSacredBlaze,
   {{DrawReg::FRAME, Frame(0x134, 2, GSPsm::C_32)}, {DrawReg::TEX0, Tex0Reg(6, 6)}},
   GSPrimType::Sprite,
   {{Px(4), Px(4), 0x40302010}, {Px(100), Px(40), 0x40302010}},
   0, 0, {}},
  {"GuitarHero, depth under the draw cleared", kGuitarHero,
   {{DrawReg::FRAME, Frame(0x40, 4, GSPsm::C_32)}, {DrawReg::TEX0, Tex0Reg(6, 6) | kTbp | 1u << 14}, {kTex1, 0}},
   GSPrimType::Sprite | kTME | kFST,
   {Uv(8, 8, 0, 0), Uv(72, 56, 64, 48)},
   0x1000, 4, {8, 8, 72, 56}},
  {"BlackAndBurnoutSky, 8-bit sky into alpha", kBlackAndBurnoutSky,
   {{DrawReg::FRAME, Frame(0x40, 2, GSPsm::C_32, 0xFFFFFF)},
    {DrawReg::ALPHA, AlphaReg(0, 0, 0, 0)},
    {DrawReg::TEX0, Tex0Reg(7, 6, GSPsm::P_8) | kTbp | 2u << 14 | uint64_t{kCbp} << 37 | uint64_t{1} << 61}},
   GSPrimType::Sprite | kTME | kABE,
   {Stq(0, 0, 0.0f, 0.0f, 0x80604020), Stq(128, 64, 1.0f, 1.0f, 0x80604020)},
   0, 0, {}},
  {"BlueTongueGames, narrow 16-bit frame", kBlueTongueGames,
   {{DrawReg::FRAME, Frame(0x40, 4, GSPsm::C_16S)}, {DrawReg::TEX0, Tex0Reg(6, 6)}},
   GSPrimType::Sprite,
   {{Px(2), Px(2), 0x80F08010}, {Px(250), Px(30), 0x80F08010}},
   0, 0, {}},
};

class CpuDrawFixes : public GameFixes
{
protected:
  ~CpuDrawFixes() override { g_cpu_calls.clear(); }

  // Random memory everywhere, then the scene when one is given.
  static GifStream Stream(const Scene* c)
  {
    GifStream s;
    AppendUpload(s, 0, 16, GSPsm::C_32, 0, 0, 1024, 1024, RandomBytes(1024 * 1024 * 4, 7));
    if (!c)
      return s;
    s.Writes({{DrawReg::ZBUF, kNoDepth},
              {DrawReg::TEST, DepthTest(1)},
              {DrawReg::SCISSOR, Scissor(0, 2047, 0, 2047)},
              {DrawReg::XYOFFSET, 0},
              {DrawReg::TEXA, 0x80 | uint64_t{0x40} << 32}});
    s.Writes(c->regs);
    s.Append(Primitives(c->prim, c->vertices));
    return s;
  }

  // The fix called directly on the working registers `regs` (PRIM already written), with the
  // CPU draws recorded instead of drawn.
  int32_t RunRecorded(uint16_t fix, const GSRendererHW::DrawRegisters& regs, bool* result)
  {
    hw().m_cpu_draw_fn = RecordCpuDraw;
    hw().m_draw_regs = regs;
    int32_t skip = 0;
    *result = GSGameFixes::SkipCountFix(fix)(hw(), &skip);
    return skip;
  }
};

GSRendererHW::DrawRegisters Textured(uint32_t fbp, uint32_t fbw, uint32_t tbp, uint32_t tbw, uint64_t tex0 = 0)
{
  GSRendererHW::DrawRegisters r{};
  r.TEX0.U64 = tex0;
  r.FRAME.FBP = fbp;
  r.FRAME.FBW = fbw;
  r.TEX0.TBP0 = tbp;
  r.TEX0.TBW = tbw;
  return r;
}

} // namespace

TEST_F(CpuDrawFixes, TheirDrawLeavesMemoryAsTheSoftwareRendererDoesAndSkipsTheDevice)
{
  const std::vector<uint8_t> background = SoftwareMemory(Stream(nullptr));
  for (const Scene& c : kScenes)
  {
    SCOPED_TRACE(c.name);
    const GifStream s = Stream(&c);
    std::vector<uint8_t> expected = SoftwareMemory(s);
    EXPECT_NE(expected, background);
    const GSFormatInfo& z32 = g_gs_format_table[GSPsm::Z_32];
    GSLocalMemory& mem = g_active_gs_renderer->mem;
    for (int32_t y = c.cleared.top; y < c.cleared.bottom; y++)
    {
      for (int32_t x = c.cleared.left; x < c.cleared.right; x++)
      {
        EXPECT_NE(z32.read_pixel(mem, x, y, c.cleared_zbp, c.cleared_zbw), 0u);
        z32.write_pixel(mem, x, y, 0, c.cleared_zbp, c.cleared_zbw);
      }
    }
    expected.assign(mem.storage, mem.storage + kGSLocalMemorySize);

    g_gs_active_options.GetSkipCountFunctionId = c.fix;
    EXPECT_EQ(HardwareDraws(s), 0u);
    ExpectMemory(expected);
  }
}

TEST_F(CpuDrawFixes, AskForTheCpuDrawWithTheirFlags)
{
  struct Case
  {
    const char* what;
    uint16_t fix;
    GSRendererHW::DrawRegisters regs;
    uint64_t prim;
    uint64_t tex1;
    std::vector<CpuCall> calls;
    int32_t skip;
  };
  const uint64_t sprite = GSPrimType::Sprite, textured = GSPrimType::Sprite | kTME;
  const uint64_t sky1 = Tex0Reg(10, 7, GSPsm::P_8, 1, 0) | 16u << 14;
  const Case cases[] = {
    {"SacredBlaze reading above 0x1000", kSacredBlaze, Textured(0x13C, 2, 0x3E00, 1), textured, 0, {{true, false}}, 1},
    {"SacredBlaze reading at 0", kSacredBlaze, Textured(0x134, 1, 0, 1), textured, 0, {{false, false}}, 1},
    {"SacredBlaze reading elsewhere", kSacredBlaze, Textured(0x134, 1, 0x1000, 1), textured, 0, {}, 0},
    {"SacredBlaze frame too wide", kSacredBlaze, Textured(0x134, 3, 0, 1), sprite, 0, {}, 0},
    {"SacredBlaze other frame", kSacredBlaze, Textured(0x135, 2, 0, 1), sprite, 0, {}, 0},
    {"GuitarHero into 0x16E", kGuitarHero, Textured(0x16E, 4, 0, 4), textured, 0, {{false, false}}, 1},
    {"GuitarHero elsewhere", kGuitarHero, Textured(0x100, 4, 0, 4), textured, 0, {{true, false}}, 1},
    {"GuitarHero with MMIN bit 0", kGuitarHero, Textured(0x100, 4, 0, 4), textured, 0x40, {}, 0},
    {"GuitarHero texture too wide", kGuitarHero, Textured(0x100, 4, 0, 5), textured, 0, {}, 0},
    {"BlackAndBurnoutSky wide sky", kBlackAndBurnoutSky, Textured(0, 16, 0, 16, sky1), textured | kABE, 0,
     {{true, false}}, 1},
    {"BlackAndBurnoutSky wide sky, TH 6", kBlackAndBurnoutSky,
     Textured(0, 16, 0, 16, (sky1 & ~(uint64_t{15} << 30)) | uint64_t{6} << 30),
     textured | kABE, 0, {}, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    driver.Write({{kTex1, c.tex1}, {DrawReg::PRIM, c.prim}});
    g_cpu_calls.clear();
    bool result = false;
    EXPECT_EQ(RunRecorded(c.fix, c.regs, &result), c.skip);
    EXPECT_TRUE(result);
    ASSERT_EQ(g_cpu_calls.size(), c.calls.size());
    for (size_t i = 0; i < c.calls.size(); i++)
    {
      EXPECT_EQ(g_cpu_calls[i].invalidate, c.calls[i].invalidate);
      EXPECT_EQ(g_cpu_calls[i].record, c.calls[i].record);
    }
  }
}

TEST_F(CpuDrawFixes, BlueTongueGamesDrawsNarrowFramesOnTheCpuAndLetsItsSpriteDrawsThrough)
{
  bool result = true;
  // A narrow 32-bit frame: drawn on the CPU and skipped.
  driver.Write({{DrawReg::FRAME, Frame(0, 5, GSPsm::C_32)}, {DrawReg::PRIM, GSPrimType::Sprite}});
  EXPECT_EQ(RunRecorded(kBlueTongueGames, Textured(0, 5, 0, 1), &result), 1);
  EXPECT_TRUE(result);
  ASSERT_EQ(g_cpu_calls.size(), 1u);
  EXPECT_TRUE(g_cpu_calls[0].invalidate);

  // Sixteen sprites 8 pages wide reading a one-page texture: drawn on the CPU without touching
  // the texture cache, and on the device as well.
  g_cpu_calls.clear();
  driver.Write({{DrawReg::FRAME, Frame(0, 8, GSPsm::C_32)},
                {DrawReg::TEX0, Tex0Reg(5, 5) | 1u << 14},
                {DrawReg::PRIM, GSPrimType::Sprite | kTME}});
  hw().index_queue->count = 32;
  EXPECT_EQ(RunRecorded(kBlueTongueGames, Textured(0, 8, 0, 1), &result), 0);
  EXPECT_FALSE(result);
  ASSERT_EQ(g_cpu_calls.size(), 1u);
  EXPECT_FALSE(g_cpu_calls[0].invalidate);
  hw().index_queue->count = 0;
}

TEST_F(CpuDrawFixes, BlueTongueGamesWidensItsSpriteColumnsToTheOutput)
{
  const GSDisplaySize out = hw().display.OutputResolution();
  ASSERT_GT(out.width, 512);
  driver.Write({{DrawReg::FRAME, Frame(0, 8, GSPsm::C_32)},
                {DrawReg::XYOFFSET, 0x100 << 4 | uint64_t{0x100 << 4} << 32},
                {DrawReg::SCISSOR, Scissor(0, 511, 0, 447)},
                {DrawReg::PRIM, GSPrimType::Sprite | kTME}});
  GSRendererHW::DrawRegisters regs{};
  regs.TEX0.TW = regs.TEX0.TH = 3;
  regs.FRAME.FBMSK = 0xFFFFFF;
  regs.FRAME.FBW = 8;
  // Twenty sprites of 32 pixels side by side.
  GSDrawVertex* v = hw().vertex_queue->buffer.get();
  uint16_t* index = hw().index_queue->buffer.get();
  const auto queue = [&](int32_t last_width) {
    for (uint16_t i = 0; i < 40; i++)
    {
      v[i] = GSDrawVertex{};
      const int32_t x = 32 * (i / 2) + (i % 2) * (i == 39 ? last_width : 32);
      v[i].X = static_cast<uint16_t>(Px(256 + x));
      v[i].Y = Px(256 + (i % 2) * 16);
      index[i] = i;
    }
    hw().vertex_queue->head = hw().vertex_queue->tail = hw().vertex_queue->next = 40;
    hw().index_queue->count = 40;
  };

  bool result = true;
  queue(31);
  RunRecorded(kBlueTongueGames, regs, &result);
  EXPECT_FALSE(result);
  EXPECT_EQ(hw().m_draw_regs.FRAME.FBW, 8u);
  EXPECT_EQ(v[32].X, Px(256 + 32 * 16));

  queue(32);
  RunRecorded(kBlueTongueGames, regs, &result);
  EXPECT_EQ(hw().m_draw_regs.FRAME.FBW, 10u);
  EXPECT_EQ(hw().context->scissor.right, out.width);
  EXPECT_EQ(hw().context->scissor.bottom, out.height);
  EXPECT_EQ(hw().vertex_trace.max.p[0], static_cast<float>(out.width));
  for (uint32_t k = 0; k < 4; k++)
  {
    SCOPED_TRACE(k);
    EXPECT_EQ(v[32 + 2 * k].X, 0x1000 + 8184 + 512 * k);
    EXPECT_EQ(v[33 + 2 * k].X, 0x1000 + 8696 + 512 * k);
    EXPECT_EQ(v[33 + 2 * k].Y, 0x1000 + 16 * out.height + 8);
    EXPECT_EQ(v[32 + 2 * k].U, 8192 + 512 * k);
    EXPECT_EQ(v[33 + 2 * k].V, 16 * out.height);
  }
  hw().index_queue->count = 0;
  hw().vertex_queue->head = hw().vertex_queue->tail = hw().vertex_queue->next = 0;
}
