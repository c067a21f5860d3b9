// Mip-level TEX0 and the rewrite of perspective coordinates too large to sample.
#include "GSKickFixture.h"
#include "vemux/GS/GSFullFrameHooks.h"

#include <bit>
#include <cmath>

namespace {

struct StqVertex
{
  float s, t, q;
  int32_t x, y;
  uint32_t z;
};

class MipLevelAndLargeSt : public KickTest
{
protected:
  // Perspective vertices; distinct depths keep the draw from trimming its coordinates.
  void Stq(const std::vector<StqVertex>& vertices)
  {
    std::vector<std::pair<uint8_t, uint64_t>> writes;
    for (const StqVertex& v : vertices)
    {
      writes.push_back({0x02, std::bit_cast<uint32_t>(v.s) | uint64_t{std::bit_cast<uint32_t>(v.t)} << 32});
      writes.push_back({0x01, uint64_t{std::bit_cast<uint32_t>(v.q)} << 32});
      writes.push_back({0x05, XyzReg(static_cast<uint16_t>(16 * v.x), static_cast<uint16_t>(16 * v.y), v.z)});
    }
    Write(writes);
  }

  // Queues `vertices` as textured primitives of `type` and rewrites them as the renderer draws.
  void DrawRewritten(uint32_t type, uint64_t clamp, const std::vector<StqVertex>& vertices, bool clamp_only)
  {
    Restart();
    SetUpDrawing();
    // An 8 x 4 texture away from the frame: texel coordinates are S/Q x 8 and T/Q x 4.
    Write({{0x06, 0x1000 | 3ull << 26 | 2ull << 30}, {0x08, clamp}, {0x00, type | 0x10}});
    Stq(vertices);
    const float limits[4] = {100.0f, 100.0f, 0.0f, 0.0f};
    gs->on_draw = [limits, clamp_only](RecordingRenderer& r) { r.RewriteLargeSt(limits, clamp_only); };
    Flush();
  }

  std::vector<uint16_t> Identity(size_t n) const
  {
    std::vector<uint16_t> v(n);
    for (size_t i = 0; i < n; i++)
      v[i] = static_cast<uint16_t>(i);
    return v;
  }
};

} // namespace

TEST_F(MipLevelAndLargeSt, MipLevelsTakeTheirBaseAndHalveTheSize)
{
  struct Case
  {
    int level;
    uint32_t tbp, tbw, tw, th;
  };
  // MIPTBP1 holds levels 1-3, MIPTBP2 levels 4-6; level 7 names no register.
  const Case cases[] = {
    {0, 0x100, 4, 8, 7}, {1, 0x111, 1, 7, 6}, {3, 0x333, 3, 5, 4},
    {4, 0x444, 4, 4, 3}, {6, 0x666, 6, 2, 1}, {7, 0x100, 4, 1, 0},
  };
  const uint64_t miptbp1 = 0x111 | 1ull << 14 | 0x222ull << 20 | 2ull << 34 | 0x333ull << 40 | 3ull << 54;
  const uint64_t miptbp2 = 0x444 | 4ull << 14 | 0x555ull << 20 | 5ull << 34 | 0x666ull << 40 | 6ull << 54;
  Write({{0x06, 0x100 | 4ull << 14 | 8ull << 26 | 7ull << 30}, {0x34, miptbp1}, {0x36, miptbp2}});
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.level);
    const GIFRegTEX0 t = gs->MipLevelTex0(c.level);
    EXPECT_EQ(t.TBP0, c.tbp);
    EXPECT_EQ(t.TBW, c.tbw);
    EXPECT_EQ(t.TW, c.tw);
    EXPECT_EQ(t.TH, c.th);
  }
}

TEST_F(MipLevelAndLargeSt, LargeCoordinatesAreClampedPerPrimitive)
{
  // Both axes out of range: Q becomes 1 and each axis its limit.
  DrawRewritten(GSPrimType::Triangle, 0, {{300, 0, 1, 0, 0, 1}, {0, -200, 1, 10, 0, 2}, {1, 1, 1, 0, 10, 3}}, false);
  ASSERT_EQ(gs->draws.size(), 1u);
  for (const GSDrawVertex& v : gs->draws[0].vertices)
  {
    EXPECT_EQ(v.Q, 1.0f);
    EXPECT_EQ(v.S, 100.0f);
    EXPECT_EQ(v.T, -100.0f);
  }

  // One axis out of range: that axis becomes limit x Q on every vertex, the rest stays.
  DrawRewritten(GSPrimType::Triangle, 0, {{300, 0.5f, 2, 0, 0, 1}, {0, 0.25f, 1, 10, 0, 2}, {1, 1, 4, 0, 10, 3}},
                false);
  ASSERT_EQ(gs->draws.size(), 1u);
  const std::vector<GSDrawVertex>& v = gs->draws[0].vertices;
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].S, 200.0f);
  EXPECT_EQ(v[1].S, 100.0f);
  EXPECT_EQ(v[2].S, 400.0f);
  EXPECT_EQ(v[0].T, 0.5f);
  EXPECT_EQ(v[2].Q, 4.0f);
  EXPECT_EQ(gs->vertex_trace.max.t[0], 800.0f);
}

TEST_F(MipLevelAndLargeSt, RepeatingAxesAreRewrittenOnlyForNan)
{
  const std::vector<StqVertex> strip = {
    {900, 0.5f, 1, 0, 0, 1}, {NAN, 0.5f, 1, 10, 0, 2}, {1, 1, 1, 0, 10, 3}, {2, 1, 1, 10, 10, 4}};
  // Without a NaN nothing is considered: the draw stays indexed and unchanged.
  DrawRewritten(GSPrimType::TriangleStrip, 0, {strip[0], {0, 0.5f, 1, 10, 0, 2}, strip[2], strip[3]}, true);
  ASSERT_EQ(gs->draws.size(), 1u);
  EXPECT_EQ(gs->draws[0].indices, (std::vector<uint16_t>{0, 1, 2, 1, 2, 3}));
  EXPECT_EQ(gs->draws[0].vertices[0].S, 900.0f);

  // S of the second vertex is NaN: both triangles holding it lose S, T stays.
  DrawRewritten(GSPrimType::TriangleStrip, 0, strip, true);
  ASSERT_EQ(gs->draws.size(), 1u);
  const RecordedDraw& d = gs->draws[0];
  EXPECT_EQ(d.indices, Identity(6));
  ASSERT_EQ(d.vertices.size(), 6u);
  const uint32_t labels[6] = {1, 2, 3, 2, 3, 4};
  for (size_t i = 0; i < 6; i++)
  {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.vertices[i].Z, labels[i]);
    EXPECT_EQ(d.vertices[i].S, 0.0f);
    EXPECT_EQ(d.vertices[i].T, labels[i] <= 2 ? 0.5f : 1.0f);
  }
  // The strip's last two vertices still carry into the next draw.
  EXPECT_EQ(QueuedLabels(), (std::vector<uint32_t>{3, 4}));
}

TEST_F(MipLevelAndLargeSt, LargeStModeCollapsesClampedTriangles)
{
  g_full_frame_hooks.large_st_mode = 1;
  const uint64_t drops = g_full_frame_hooks.large_st_drops;
  DrawRewritten(GSPrimType::Triangle, 0,
                {{1, 1, 1, 0, 0, 1}, {2, 1, 1, 10, 0, 2}, {1, 2, 1, 0, 10, 3},
                 {1, 1, 1, 20, 20, 4}, {500, 1, 1, 30, 20, 5}, {1, 2, 1, 20, 30, 6}},
                false);
  g_full_frame_hooks.large_st_mode = 0;
  ASSERT_EQ(gs->draws.size(), 1u);
  const std::vector<GSDrawVertex>& v = gs->draws[0].vertices;
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[1].X, 10 * 16);
  EXPECT_EQ(v[2].Y, 10 * 16);
  for (int i = 4; i < 6; i++)
  {
    EXPECT_EQ(v[i].X, v[3].X);
    EXPECT_EQ(v[i].Y, v[3].Y);
    EXPECT_EQ(v[i].Z, 4u);
  }
  EXPECT_EQ(g_full_frame_hooks.large_st_drops, drops + 1);
}

TEST_F(MipLevelAndLargeSt, DrawsWithTooManyIndicesAreLeftAlone)
{
  GSState& g = *gs;
  while (g.vertex_limit < 0x10000)
    g.GrowVertexStorage();
  g.env.PRIM.U64 = GSPrimType::Triangle | 0x10;
  g.vertex_trace.prim_class = 2;
  g.vertex_trace.max.t[0] = 1e9f;
  g.index_queue->count = 0x10000;
  const GSDrawVertex* before = g.vertex_queue->buffer.get();
  const float limits[4] = {100, 100, 0, 0};
  g.RewriteLargeSt(limits, false);
  EXPECT_EQ(g.vertex_queue->buffer.get(), before);
  g.index_queue->count = 0;
}
