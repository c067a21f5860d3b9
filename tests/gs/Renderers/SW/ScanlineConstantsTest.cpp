// The per-draw constants the drawing functions read, and the texture levels of a draw.
#include "SWTestSupport.h"

#include <cstring>

namespace VEMUX_ISA {
namespace {

using SW_SUITE(ScanlineConstants) = SWRendererTest;

uint64_t AlphaDepthTest(uint32_t ate, uint32_t atst, uint32_t aref, uint32_t date, uint32_t zte, uint32_t ztst)
{
  return ate | atst << 1 | aref << 4 | date << 14 | zte << 16 | uint64_t{ztst} << 17;
}

uint64_t SizedTex0(uint32_t tw, uint32_t th, uint32_t psm = 0)
{
  return 0x2000 | 4ull << 14 | uint64_t{psm} << 20 | uint64_t{tw} << 26 | uint64_t{th} << 30 | 1ull << 35;
}

uint64_t Clamp(uint32_t wms, uint32_t wmt, uint32_t minu, uint32_t maxu, uint32_t minv, uint32_t maxv)
{
  return wms | wmt << 2 | minu << 4 | uint64_t{maxu} << 14 | uint64_t{minv} << 24 | uint64_t{maxv} << 34;
}

Vtx StqVertex(float x, float y, float s, float t, float q)
{
  Vtx v{x, y};
  v.s = s;
  v.t = t;
  v.q = q;
  return v;
}

TEST_F(SW_SUITE(ScanlineConstants), MasksTakeTheFormatsOfFrameAndDepth)
{
  struct Case
  {
    const char* name;
    uint32_t frame_psm, fbmsk, zbuf_psm;
    uint64_t test;
    uint32_t fm, zm;
  };
  const Case cases[] = {
    {"16-bit frame wholly masked but tested", 2, 0x80F8F8F8, 0x30, AlphaDepthTest(0, 0, 0, 1, 1, 1), 0xFFFFFFFF, 0},
    {"16-bit frame, red masked", 2, 0x000000F8, 0x31, AlphaDepthTest(0, 0, 0, 0, 1, 1), 0xFFFF001F, 0xFF000000},
    {"24-bit frame", 1, 0x00000012, 0x32, AlphaDepthTest(0, 0, 0, 0, 1, 1), 0xFF000012, 0xFFFF0000},
    {"32-bit frame, depth not written", 0, 0x12345678, 0x32, 0, 0x12345678, 0xFFFFFFFF},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    SetUpDrawing();
    Write({{0x4C, Frame(0, 10, c.frame_psm, c.fbmsk)},
           {0x4E, 0x100 | uint64_t{c.zbuf_psm} << 24},
           {0x47, c.test},
           {0x00, kTriangle}});
    Vertices({{0, 0}, {16, 0}, {0, 16}});
    Flush();
    ASSERT_EQ(gs->made.size(), 1u);
    ASSERT_TRUE(gs->made[0].built);
    EXPECT_EQ(Last().global.fm, c.fm);
    EXPECT_EQ(Last().global.zm, c.zm);
  }
}

TEST_F(SW_SUITE(ScanlineConstants), AlphaReferenceMovesWithTheStrictComparisons)
{
  struct Case
  {
    uint32_t atst, aref;
    uint32_t sel_atst;
    int32_t expected;
  };
  for (const Case& c : {Case{6, 0x40, 5, 0x41}, Case{2, 0x40, 3, 0x3F}, Case{4, 0x40, 4, 0x40}})
  {
    SCOPED_TRACE(c.atst);
    Restart();
    SetUpDrawing();
    Write({{0x47, AlphaDepthTest(1, c.atst, c.aref, 0, 0, 0)}, {0x00, kTriangle | 1 << 3}});
    Vtx a{0, 0}, b{16, 0}, d{0, 16};
    a.a = 0x20;
    b.a = d.a = 0x60;
    Vertices({a, b, d});
    Flush();
    ASSERT_EQ(gs->made.size(), 1u);
    EXPECT_EQ(LastSelector().atst, c.sel_atst);
    for (int32_t aref : Last().global.aref)
      EXPECT_EQ(aref, c.expected);
  }
}

TEST_F(SW_SUITE(ScanlineConstants), FogColourSplitsIntoRedBlueAndGreen)
{
  SetUpDrawing();
  Write({{0x3D, 0x00332211}, {0x00, kTriangle | kFge}});
  Vertices({{0, 0}, {16, 0}, {0, 16}});
  Flush();
  ASSERT_EQ(gs->made.size(), 1u);
  EXPECT_EQ(Last().global.frb, 0x00330011u);
  EXPECT_EQ(Last().global.fga, 0x00000022u);
}

// The dither table from its rule: row r, entry c is the 3-bit field at bit 16r + 4c, signed.
std::vector<uint8_t> DitherReference(uint64_t dimx)
{
  std::vector<uint8_t> table(128);
  for (int r = 0; r < 4; r++)
  {
    for (int c = 0; c < 4; c++)
    {
      int v = static_cast<int>((dimx >> (16 * r + 4 * c)) & 7);
      if (v >= 4)
        v -= 8;
      const uint16_t h = static_cast<uint16_t>(v);
      std::memcpy(&table[32 * r + 4 * c], &h, 2);
      std::memcpy(&table[32 * r + 4 * c + 2], &h, 2);
      const uint32_t w = h;
      std::memcpy(&table[32 * r + 16 + 4 * c], &w, 4);
    }
  }
  return table;
}

TEST_F(SW_SUITE(ScanlineConstants), DitherTableFollowsDimxAndIsCopiedPerDraw)
{
  // DM00 = 7 (-1), DM01 = 3, DM12 = 4 (-4), DM33 = 1.
  const uint64_t dimxs[] = {0x1000000004000037, 0x0000000000000007};
  SetUpDrawing();
  for (uint64_t dimx : dimxs)
  {
    SCOPED_TRACE(dimx);
    Write({{0x44, dimx}, {0x45, 1}, {0x00, kTriangle}});
    Vertices({{0, 0}, {16, 0}, {0, 16}});
    Flush();
    ASSERT_FALSE(gs->made.empty());
    const uint8_t* copy = Last().global.dimx;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(copy, copy + 128), DitherReference(dimx));
    EXPECT_NE(copy, gs->dither.table);
  }
  const uint8_t* entry = Last().global.dimx;
  uint16_t first;
  uint32_t first_word;
  std::memcpy(&first, entry, 2);
  std::memcpy(&first_word, entry + 16, 4);
  EXPECT_EQ(first, 0xFFFF);
  EXPECT_EQ(first_word, 0x0000FFFFu);
}

TEST_F(SW_SUITE(ScanlineConstants), WrapConstantsFollowTheModes)
{
  struct Case
  {
    const char* name;
    uint64_t clamp;
    uint16_t min_u, max_u, min_v, max_v;
    uint32_t mask_u, mask_v;
  };
  // A 256 x 64 texture.
  const Case cases[] = {
    {"repeat", Clamp(0, 0, 0, 0, 0, 0), 255, 0, 63, 0, 0xFFFFFFFF, 0xFFFFFFFF},
    {"clamp", Clamp(1, 1, 0, 0, 0, 0), 0, 255, 0, 63, 0, 0},
    {"region clamp", Clamp(2, 2, 10, 100, 3, 40), 10, 100, 3, 40, 0, 0},
    {"region repeat", Clamp(3, 3, 0x3F0, 0, 0x2F, 0x10), 0xF0, 0, 0x2F, 0x10, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    SetUpDrawing();
    Write({{0x06, SizedTex0(8, 6)}, {0x08, c.clamp}, {0x00, kSprite | kTme | kFst}});
    Vertices({{0, 0}, {8, 8}});
    Flush();
    ASSERT_EQ(gs->made.size(), 1u);
    const SWDrawConstants& g = Last().global;
    for (int i = 0; i < 4; i++)
    {
      EXPECT_EQ(g.t_min[i], c.min_u);
      EXPECT_EQ(g.t_min[i + 4], c.min_v);
      EXPECT_EQ(g.t_max[i], c.max_u);
      EXPECT_EQ(g.t_max[i + 4], c.max_v);
    }
    EXPECT_EQ(g.t_minmax[0], c.min_u);
    EXPECT_EQ(g.t_minmax[1], c.min_v);
    EXPECT_EQ(g.t_minmax[2], c.max_u);
    EXPECT_EQ(g.t_minmax[3], c.max_v);
    EXPECT_EQ(g.t_mask[0], c.mask_u);
    EXPECT_EQ(g.t_mask[1], c.mask_u);
    EXPECT_EQ(g.t_mask[2], c.mask_v);
    EXPECT_EQ(g.t_mask[3], c.mask_v);
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(g.t_invmask[i], ~g.t_mask[i]);
    EXPECT_EQ(LastSelector().wms, c.clamp & 3);
    EXPECT_EQ(LastSelector().wmt, (c.clamp >> 2) & 3);
  }
}

TEST_F(SW_SUITE(ScanlineConstants), TexturedDrawsTakeTheirLevelAndPalette)
{
  SetUpDrawing();
  // A palette texture: 64 x 32 indices at 0x2000, read through UV with bilinear filtering.
  Write({{0x06, SizedTex0(6, 5, 0x13)}, {0x14, 1 << 5}, {0x00, kSprite | kTme | kFst}});
  Vtx a{0, 0}, b{16, 16};
  b.u = 16 * 16;
  b.v = 8 * 16;
  Vertices({a, b});
  Flush();
  ASSERT_EQ(gs->made.size(), 1u);
  const GSRendererSW::SharedData& p = Last();
  ASSERT_NE(p.tex[0].t, nullptr);
  EXPECT_EQ(p.tex[1].t, nullptr);
  EXPECT_EQ(p.tex[0].t->TEX0.U64 & 0x3FFFFFFFF, SizedTex0(6, 5, 0x13) & 0x3FFFFFFFF);
  EXPECT_EQ(p.tex[0].t->tw, 6u);
  GSTexCoverage coverage;
  gs->ComputeTextureCoverage(coverage, p.tex[0].t->TEX0, gs->context->CLAMP, true, true);
  EXPECT_EQ(p.tex[0].r.right, coverage.rect.right);
  EXPECT_EQ(p.tex[0].r.bottom, coverage.rect.bottom);
  // The palette is copied for the packet.
  ASSERT_NE(p.global.clut, nullptr);
  EXPECT_EQ(std::memcmp(p.global.clut, gs->mem.clut.palette32, 1024), 0);
  // Bilinear filtering of integer coordinates samples around texel centres.
  EXPECT_TRUE(LastSelector().ltf);
  EXPECT_EQ(p.vertex[0].t[0], -32768.0f);
  EXPECT_EQ(p.vertex[1].t[0], 16 * 16 * 4096.0f - 32768.0f);
  EXPECT_EQ(p.vertex[1].t[1], 8 * 16 * 4096.0f - 32768.0f);
}

TEST_F(SW_SUITE(ScanlineConstants), MipLevelsAndTheirLevelOfDetail)
{
  struct Case
  {
    const char* name;
    uint8_t filter;  // the texture filtering option
    uint64_t tex1;
    std::vector<Vtx> vertices;
    uint32_t levels, mmin, lcm, ltf;
    // Constant level, or the per-pixel constants.
    int32_t lod_i;
    uint16_t lod_f;
    float mxl, k, l;
  };
  // TEX1: LCM bit 0, MXL bits 2-4, MMAG 5, MMIN 6-8, L 19-20, K 32-43 (1/16 units).
  const auto tex1 = [](uint32_t lcm, uint32_t mxl, uint32_t mmin, uint32_t l, int32_t k16) {
    return lcm | mxl << 2 | mmin << 6 | uint64_t{l} << 19 | (uint64_t{static_cast<uint32_t>(k16)} & 0xFFF) << 32;
  };
  const std::vector<Vtx> near_and_far = {StqVertex(0, 0, 0, 0, 0.25f), StqVertex(32, 0, 0.5f, 0, 1.0f), StqVertex(0, 32, 0, 0.5f, 1.0f)};
  const std::vector<Vtx> constant_q = {StqVertex(0, 0, 0, 0, 1.0f), StqVertex(32, 0, 0.5f, 0, 1.0f), StqVertex(0, 32, 0, 0.5f, 1.0f)};
  const Case cases[] = {
    {"level of detail past the last level is constant", 2, tex1(1, 3, 4, 0, 56), constant_q, 3, 1, 1, 1, 3, 0, 0,
     0, 0},
    {"between levels per pixel", 2, tex1(0, 2, 5, 1, -24), near_and_far, 2, 2, 0, 1, 0, 0, 2 * 65536.0f - 1.0f,
     -98304.0f, -131072.0f},
    {"seven levels make six", 2, tex1(1, 7, 2, 0, 8), constant_q, 6, 1, 1, 0, 1, 0, 0, 0, 0},
    // Above level 0 the minifying filter decides, whatever the filtering option says.
    {"constant level between levels keeps its fraction", 1, tex1(1, 4, 3, 0, 40), constant_q, 4, 2, 1, 0, 2, 0x8000,
     0, 0, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    g_gs_active_options.filter = c.filter;
    gs->mipmap = 1;
    SetUpDrawing();
    Write({{0x06, SizedTex0(8, 8)}, {0x14, c.tex1}, {0x34, 0x3000 | 0x3400ull << 20 | 0x3800ull << 40},
           {0x36, 0x3C00 | 0x3D00ull << 20 | 0x3E00ull << 40}, {0x00, kTriangle | kTme}});
    Vertices(c.vertices);
    Flush();
    ASSERT_EQ(gs->made.size(), 1u);
    ASSERT_TRUE(gs->MipmappingInEffect());
    const GSRendererSW::SharedData& p = Last();
    const SWDrawSelector sel = p.global.sel;
    EXPECT_EQ(sel.mmin, c.mmin);
    EXPECT_EQ(sel.lcm, c.lcm);
    EXPECT_EQ(sel.ltf, c.ltf);
    for (uint32_t i = 0; i <= c.levels; i++)
      EXPECT_NE(p.tex[i].t, nullptr) << "level " << i;
    EXPECT_EQ(p.tex[c.levels + 1].t, nullptr);
    EXPECT_EQ(p.tex[1].t->TEX0.TBP0, 0x3000u);
    EXPECT_EQ(p.tex[1].t->tw, p.tex[0].t->tw);  // every level has the base level's rows
    if (c.lcm)
    {
      for (int i = 0; i < kSWStep; i++)
        EXPECT_EQ(p.global.lod_i[i], c.lod_i);
      for (int i = 0; i < 2 * kSWStep; i++)
        EXPECT_EQ(p.global.lod_f[i], c.lod_f);
    }
    else
    {
      for (int i = 0; i < kSWStep; i++)
      {
        EXPECT_EQ(p.global.mxl[i], c.mxl);
        EXPECT_EQ(p.global.k[i], c.k);
        EXPECT_EQ(p.global.l[i], c.l);
      }
    }
  }
}

} // namespace
} // namespace VEMUX_ISA
