// The questions a renderer asks about the draw it converts, asked from inside real draws.
#include "GSDrawHelpers.h"

#include <limits>
#include <random>

namespace {

class DrawAnalysisTest : public GSDrawQueryTest
{
protected:
  void SetUp() override { SetUpDrawing(); }
};

TEST_F(DrawAnalysisTest, TextureCoverageFollowsWrapModesScissorAndFiltering)
{
  struct Case
  {
    const char* what;
    uint32_t tw;
    uint64_t clamp;
    double x1;        // the sprite spans pixels 0..x1 and 0..16
    uint16_t u0, u1;  // 12.4 texels at its two vertices (v runs 0..16 texels)
    bool linear, clamp_to_size;
    uint32_t scissor_x0;
    GSRect rect;
    uint8_t edges;
  };
  const Case cases[] = {
    {"clamped past the right edge", 8, ClampReg(1, 1), 300, 0, 300 * 16, false, true, 0, {0, 0, 256, 17}, 4},
    {"region repeat", 8, ClampReg(3, 1, 0x0F, 0x30), 100, 0, 100 * 16, false, false, 0, {0x30, 0, 0x40, 17}, 5},
    {"repeat across two repetitions", 8, ClampReg(0, 1), 10, 250 * 16, 260 * 16, false, false, 0, {0, 0, 256, 17}, 4},
    {"repeat inside one repetition", 8, ClampReg(0, 1), 10, 10 * 16, 20 * 16, false, false, 0, {10, 0, 21, 17}, 0},
    {"cut on the left", 6, ClampReg(1, 1), 32, 0, 32 * 16, false, false, 8, {8, 0, 33, 17}, 0},
    // Mirrored: the pixels cut on the left are the high texels.
    {"mirrored, cut on the left", 6, ClampReg(1, 1), 32, 32 * 16, 0, false, false, 8, {0, 0, 25, 17}, 0},
    // The bilinear footprint of texel 0.3125 starts at -0.1875; it stays at 0 unless clamped to size.
    {"bilinear from 0.3", 6, ClampReg(1, 1), 16, 5, 5 + 256, true, false, 0, {0, 0, 17, 17}, 0},
    {"bilinear from 0.3, clamped to size", 6, ClampReg(1, 1), 16, 5, 5 + 256, true, true, 0, {0, 0, 17, 17}, 3},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Restart();
    SetUpDrawing();
    Write({{0x06, Tex0Reg(c.tw, 8)}, {0x08, c.clamp}, {0x40, Scissor(c.scissor_x0, 639, 0, 447)}});
    const GifStream s = Primitives(GSPrimType::Sprite | kTME | kFST,
                                   {{0, 0, 0x80808080, c.u0, 0}, {Px(c.x1), Px(16), 0x80808080, c.u1, 16 * 16}});
    DrawAndAsk(s, [&](RecordingRenderer& r) {
      // The scissor correction applies only to draws known to cover their rectangle.
      r.coverage_kind = kGSCoverageFull;
      GSTexCoverage cov;
      r.ComputeTextureCoverage(cov, r.context->TEX0, r.context->CLAMP, c.linear, c.clamp_to_size);
      EXPECT_EQ(cov.rect.left, c.rect.left);
      EXPECT_EQ(cov.rect.top, c.rect.top);
      EXPECT_EQ(cov.rect.right, c.rect.right);
      EXPECT_EQ(cov.rect.bottom, c.rect.bottom);
      EXPECT_EQ(cov.edges, c.edges);
    });
  }
}

TEST_F(DrawAnalysisTest, TextureCoverageOfCoordinatesThatAreAllNaNIsTheWholeRegion)
{
  Write({{0x06, Tex0Reg(5, 5)}, {0x08, ClampReg(1, 1)}});
  // S and T are NaN at both corners.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const GifStream s = Primitives(GSPrimType::Sprite | kTME, {{0, 0, 0x80808080, 0, 0, nan, nan, 1},
                                                             {Px(8), Px(8), 0x80808080, 0, 0, nan, nan, 1}});
  DrawAndAsk(s, [](RecordingRenderer& r) {
    EXPECT_NE(r.vertex_trace.nan, 0u);
    GSTexCoverage cov;
    r.ComputeTextureCoverage(cov, r.context->TEX0, r.context->CLAMP, false, false);
    EXPECT_EQ(cov.rect.right, 32);
    EXPECT_EQ(cov.rect.bottom, 32);
    EXPECT_EQ(cov.edges, 0xF);
  });
}

// The values (u & mask) | fix takes over an interval, by walking it.
struct Walked
{
  int32_t first, end;
  bool changed;
};
Walked WalkRegionRepeat(uint32_t fix, uint32_t mask, int32_t u0, int32_t u1)
{
  Walked w = {INT32_MAX, INT32_MIN, false};
  for (int64_t u = u0; u <= u1; u++)
  {
    const int32_t mapped = static_cast<int32_t>((static_cast<uint32_t>(u) & mask) | fix);
    w.first = std::min(w.first, mapped);
    w.end = std::max(w.end, mapped + 1);
    w.changed |= mapped != u;
  }
  return w;
}

TEST(RegionRepeatRange, MatchesTheValuesTheIntervalMapsTo)
{
  struct Case
  {
    uint32_t fix, mask;
    int32_t u0, u1;
    int32_t first, end;
    bool changed;
  };
  const Case cases[] = {
    {0, 0x3FF, 5, 9, 5, 10, false},         // identity
    {0x30, 0x0F, 0, 100, 0x30, 0x40, true},
    {0x30, 0x0F, -5, 5, 0x30, 0x40, true},  // crosses from negative to non-negative
  };
  for (const Case& c : cases)
  {
    int32_t first, end;
    EXPECT_EQ(GSState::RegionRepeatRange(c.fix, c.mask, c.u0, c.u1, first, end), c.changed);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(end, c.end);
  }

  std::mt19937 rng(5);
  for (int i = 0; i < 3000; i++)
  {
    const uint32_t fix = rng() & 0x3FF, mask = rng() & 0x3FF;
    // Small intervals anywhere, near the ends of the 32-bit range too.
    const int32_t bases[] = {static_cast<int32_t>(rng() % 4096) - 2048, INT32_MAX - 600, INT32_MIN};
    const int32_t u0 = bases[i % 3] + static_cast<int32_t>(rng() % 64);
    const int32_t u1 = u0 + static_cast<int32_t>(rng() % 500);
    SCOPED_TRACE(testing::Message() << fix << " " << mask << " " << u0 << " " << u1);
    const Walked w = WalkRegionRepeat(fix, mask, u0, u1);
    int32_t first, end;
    EXPECT_EQ(GSState::RegionRepeatRange(fix, mask, u0, u1, first, end), w.changed);
    EXPECT_EQ(first, w.first);
    EXPECT_EQ(end, w.end);
  }
}

TEST_F(DrawAnalysisTest, AlphaRangeComesFromVertexTextureAndFunction)
{
  // PSMCT24 with TCC: the texture's alpha is TA0; MODULATE with vertex alpha 128 keeps it.
  Write({{0x06, Tex0Reg(5, 5, 0x01, 1, 0)}, {0x3B, 0x80}, {0x08, ClampReg(1, 1)}});
  DrawAndAsk(Primitives(GSPrimType::Sprite | kTME | kFST, {{0, 0}, {Px(8), Px(8)}}), [](RecordingRenderer& r) {
    r.UpdateAlphaRange(0, 500);
    EXPECT_EQ(r.vertex_trace.alpha.min, 128);
    EXPECT_EQ(r.vertex_trace.alpha.max, 128);
  });

  // A known texture range is kept for the rest of the draw; asking to derive it recomputes.
  Write({{0x06, Tex0Reg(5, 5, 0x00, 1, 0)}});
  DrawAndAsk(Primitives(GSPrimType::Sprite | kTME | kFST, {{0, 0}, {Px(8), Px(8)}}), [](RecordingRenderer& r) {
    r.UpdateAlphaRange(0, 255);
    EXPECT_EQ(r.vertex_trace.alpha.max, 255);
    r.vertex_trace.max.c[3] = 64;
    r.UpdateAlphaRange(0, 255);
    EXPECT_EQ(r.vertex_trace.alpha.max, 255);
    r.UpdateAlphaRange(0, 500);
    EXPECT_EQ(r.vertex_trace.alpha.max, 127);
  });

  // Edge antialiasing without blending draws coverage as alpha.
  DrawAndAsk(Primitives(GSPrimType::Triangle | kAA1, {{0, 0}, {Px(8), 0}, {0, Px(8)}}), [](RecordingRenderer& r) {
    r.UpdateAlphaRange(0, 500);
    EXPECT_EQ(r.vertex_trace.alpha.min, 128);
    EXPECT_EQ(r.vertex_trace.alpha.max, 128);
    EXPECT_TRUE(r.NeedsCoverageFallback());
    r.coverage_alpha = true;
    EXPECT_FALSE(r.NeedsCoverageFallback());
  });
}

TEST_F(DrawAnalysisTest, AlphaTestNarrowsTheRangeAndKeepsTheRangeBeforeIt)
{
  struct Case
  {
    uint32_t atst;
    int32_t min, max;
  };
  const Case cases[] = {{0, 0, 255}, {1, 0, 255}, {2, 0, 126}, {3, 0, 127},
                        {4, 127, 127}, {5, 127, 255}, {6, 128, 255}, {7, 0, 255}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.atst);
    gs->vertex_trace.alpha = {0, 255, 0, 255};
    gs->vertex_trace.alpha_valid = true;
    gs->AlphaRangeAfterTest(c.atst, 127);
    EXPECT_EQ(gs->vertex_trace.alpha.min, c.min);
    EXPECT_EQ(gs->vertex_trace.alpha.max, c.max);
    EXPECT_EQ(gs->vertex_trace.alpha.min_before_test, 0);
    EXPECT_EQ(gs->vertex_trace.alpha.max_before_test, 255);
  }
}

TEST_F(DrawAnalysisTest, UniformAlphaTestOutcomesFoldIntoTheWriteMasks)
{
  struct Case
  {
    const char* what;
    GSAlphaRange range;
    uint32_t atst, aref, afail, frame_psm;
    uint32_t fbmask_in, zmask_in;
    bool simplified;
    uint32_t fbmask, zmask;
  };
  constexpr uint32_t kAll = 0xFFFFFFFF;
  const Case cases[] = {
    {"all fail, keep", {0, 100, 0, 100}, 5, 128, 0, 0x00, 0, 0, true, kAll, kAll},
    {"all fail, rgb only", {0, 100, 0, 100}, 5, 128, 3, 0x00, 0, 0, true, 0xFF000000, kAll},
    {"all fail, rgb only without alpha bits", {0, 100, 0, 100}, 5, 128, 3, 0x01, 0, 0, true, 0, kAll},
    {"all fail, frame only", {0, 100, 0, 100}, 5, 128, 1, 0x00, 0, 0, true, 0, kAll},
    {"all fail, depth only", {0, 100, 0, 100}, 5, 128, 2, 0x00, 0, 0, true, kAll, 0},
    {"never", {0, 255, 0, 255}, 0, 0, 0, 0x00, 0, 0, true, kAll, kAll},
    {"all pass", {200, 255, 200, 255}, 5, 128, 0, 0x00, 0, 0, true, 0, 0},
    {"always", {0, 255, 0, 255}, 1, 0, 0, 0x00, 0, 0, true, 0, 0},
    {"mixed", {0, 255, 0, 255}, 5, 128, 0, 0x00, 0, 0, false, 0, 0},
    // Mixed after narrowing, but every pixel failed before it: depth is masked.
    {"mixed, failing before the narrowing", {0, 200, 0, 100}, 5, 128, 0, 0x00, 0, 0, false, 0, kAll},
    {"frame only while depth is masked anyway", {0, 255, 0, 255}, 5, 128, 1, 0x00, 0, kAll, true, 0, kAll},
    {"depth only while the frame is masked anyway", {0, 255, 0, 255}, 5, 128, 2, 0x00, kAll, 0, true, kAll, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Write({{0x47, TestReg(c.atst, c.aref, c.afail)}, {0x4C, Frame(0, 10, c.frame_psm)}});
    gs->vertex_trace.alpha = c.range;
    gs->vertex_trace.alpha_valid = true;
    uint32_t fbmask = c.fbmask_in, zmask = c.zmask_in;
    EXPECT_EQ(gs->SimplifyAlphaTest(fbmask, zmask), c.simplified);
    EXPECT_EQ(fbmask, c.fbmask);
    EXPECT_EQ(zmask, c.zmask);
  }
}

TEST_F(DrawAnalysisTest, OpacityColourUniformityAndMipLevels)
{
  struct Case
  {
    const char* what;
    uint64_t prim;
    uint64_t alpha;
    uint32_t frame_psm;
    uint32_t rgba0, rgba2;  // colours of the first and the last vertex
    uint64_t tex1;
    bool opaque, uniform, mip_levels;
  };
  const Case cases[] = {
    {"blend (Cs - Cd) As + Cd, alpha 128", kABE, AlphaReg(0, 1, 0, 1), 0x00, 0x80000000, 0x80000000, 0, true, true, false},
    {"the same with alpha 64", kABE, AlphaReg(0, 1, 0, 1), 0x00, 0x40000000, 0x40000000, 0, false, true, false},
    {"destination alpha of a 24-bit frame", kABE, AlphaReg(0, 2, 1, 2), 0x01, 0, 0, 0, true, true, false},
    {"destination alpha of a 32-bit frame", kABE, AlphaReg(0, 2, 1, 2), 0x00, 0, 0, 0, false, true, false},
    {"no blending", 0, AlphaReg(0, 1, 0, 1), 0x00, 0x40000000, 0x40000000, 0, true, true, false},
    {"antialiased edges", kABE | kAA1, AlphaReg(0, 1, 0, 1), 0x00, 0x80000000, 0x80000000, 0, false, true, false},
    {"Gouraud colours that differ", kIIP, 0, 0x00, 0x80102030, 0x80102031, 0, true, false, false},
    {"flat colours that differ", 0, 0, 0x00, 0x80102030, 0x80102031, 0, true, true, false},
    {"mip levels without a mipmapping filter", kTME | kFST, 0, 0x00, 0, 0, Tex1Reg(1, 2, 0, 1, 16), true, true, false},
    {"mip levels at LOD 1", kTME | kFST, 0, 0x00, 0, 0, Tex1Reg(1, 2, 0, 3, 16), true, true, true},
    {"mip levels at LOD 0", kTME | kFST, 0, 0x00, 0, 0, Tex1Reg(1, 2, 0, 3, 0), true, true, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Write({{0x42, c.alpha}, {0x4C, Frame(0, 10, c.frame_psm)}, {0x14, c.tex1}, {0x06, Tex0Reg(5, 5)}});
    const GifStream s = Primitives(GSPrimType::Triangle | c.prim,
                                   {{0, 0, c.rgba0}, {Px(8), 0, c.rgba0}, {0, Px(8), c.rgba2}});
    DrawAndAsk(s, [&](RecordingRenderer& r) {
      EXPECT_EQ(r.DrawIsOpaque(), c.opaque);
      EXPECT_EQ(r.ColorIsUniform(), c.uniform);
      EXPECT_EQ(r.DrawUsesMipLevels(), c.mip_levels);
      r.mipmap = 0;
      EXPECT_FALSE(r.MipmappingInEffect());
      r.mipmap = 1;
      EXPECT_EQ(r.MipmappingInEffect(), c.mip_levels);
    });
  }
}

} // namespace
