// The vertex range tracker against a plain walk written from its rules, on every vector level
// this processor runs.
#include "GSStateFixture.h"
#include "GSTestLevels.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <random>

namespace {

struct Bounds
{
  int32_t c[4];
  float p[4];
  float t[4];
};

struct Expected
{
  Bounds min, max;
  uint32_t eq;
  bool nan;
  float lod_min, lod_max;
  uint32_t filter;  // mag, min, lod, linear in bits 0-3
};

float Log2Approximation(float q)
{
  const uint32_t bits = std::bit_cast<uint32_t>(q);
  const float e = static_cast<float>(static_cast<int32_t>((bits >> 23) & 0xFF) - 127);
  const float m = std::bit_cast<float>((bits & 0x7FFFFF) | 0x3F800000);
  return e + (m - 1.0f) * ((std::bit_cast<float>(0x3E515A4Bu) * m + std::bit_cast<float>(0xBF8649E9u)) * m +
                           std::bit_cast<float>(0x401221A2u));
}

// The rules, one vertex at a time.
Expected PlainWalk(const GSState& gs, const std::vector<GSDrawVertex>& v, const std::vector<uint16_t>& idx,
                   uint32_t cls, const Expected& before)
{
  const GIFRegPRIM prim = *gs.prim;
  const GSDrawContext& ctx = *gs.context;
  const bool colour = !(prim.TME && ctx.TEX0.TFX == 1 && ctx.TEX0.TCC == 1);
  uint32_t pmin[4] = {~0u, ~0u, ~0u, ~0u}, pmax[4] = {};
  float tmin[4], tmax[4];
  bool nan[4] = {};
  int32_t cmin[4] = {255, 255, 255, 255}, cmax[4] = {};
  for (int l = 0; l < 4; l++)
    tmin[l] = 3.4028234663852886e38f, tmax[l] = -3.4028234663852886e38f;

  auto position = [&](const GSDrawVertex& xy, const GSDrawVertex& zf) {
    const uint32_t lanes[4] = {xy.X, xy.Y, zf.Z, zf.FOG};
    for (int l = 0; l < 4; l++)
      pmin[l] = std::min(pmin[l], lanes[l]), pmax[l] = std::max(pmax[l], lanes[l]);
  };
  auto texture = [&](const float (&lanes)[4]) {
    for (int l = 0; l < 4; l++)
    {
      if (std::isnan(lanes[l]))
        nan[l] = true;
      else
        tmin[l] = std::min(tmin[l], lanes[l]), tmax[l] = std::max(tmax[l], lanes[l]);
    }
  };
  auto texture_of = [&](const GSDrawVertex& st, const GSDrawVertex& q) {
    if (!prim.TME)
      return;
    if (prim.FST)
    {
      const float lanes[4] = {static_cast<float>(st.U), static_cast<float>(st.V), static_cast<float>(st.U),
                              static_cast<float>(st.V)};
      texture(lanes);
      return;
    }
    const float lanes[4] = {st.S / q.Q, st.T / q.Q, q.Q, q.Q};
    texture(lanes);
  };
  auto colour_of = [&](const GSDrawVertex& c) {
    const int32_t lanes[4] = {c.R, c.G, c.B, c.A};
    for (int l = 0; l < 4; l++)
      cmin[l] = std::min(cmin[l], lanes[l]), cmax[l] = std::max(cmax[l], lanes[l]);
  };

  const uint32_t n = cls == 0 ? 1 : cls == 2 ? 3 : 2;
  for (size_t i = 0; i + n <= idx.size(); i += n)
  {
    if (cls == 3)
    {
      const GSDrawVertex& a = v[idx[i]];
      const GSDrawVertex& b = v[idx[i + 1]];
      position(a, b);
      position(b, b);
      texture_of(a, b);
      texture_of(b, b);
      if (colour)
        colour_of(b);
      continue;
    }
    for (uint32_t k = 0; k < n; k++)
    {
      const GSDrawVertex& x = v[idx[i + k]];
      position(x, x);
      texture_of(x, x);
      if (colour && (prim.IIP || cls == 0 || k == n - 1))
        colour_of(x);
    }
  }

  Expected e = before;
  const float tw = static_cast<float>(1u << ctx.TEX0.TW), th = static_cast<float>(1u << ctx.TEX0.TH);
  auto finish = [&](Bounds& b, const uint32_t (&p)[4], const float (&t)[4], const int32_t (&c)[4]) {
    b.p[0] = static_cast<float>(static_cast<int32_t>(p[0]) - ctx.xyoffset_pair[0]) * 0.0625f;
    b.p[1] = static_cast<float>(static_cast<int32_t>(p[1]) - ctx.xyoffset_pair[1]) * 0.0625f;
    b.p[2] = static_cast<float>(p[2]);
    b.p[3] = static_cast<float>(static_cast<int32_t>(p[3]));
    for (int l = 0; l < 4; l++)
    {
      b.c[l] = colour ? c[l] : 0;
      b.t[l] = prim.TME ? t[l] : 0.0f;
    }
    if (prim.TME && prim.FST)
      b.t[0] /= 16.0f, b.t[1] /= 16.0f;
    if (prim.TME && !prim.FST)
      b.t[0] *= tw, b.t[1] *= th;
  };
  finish(e.min, pmin, tmin, cmin);
  finish(e.max, pmax, tmax, cmax);
  if (!prim.TME)
    e.nan = false;
  else if (!prim.FST)
    e.nan = nan[0] || nan[1] || nan[2] || nan[3];

  if (prim.AA1 && !prim.ABE && (cls == 1 || cls == 2))
    e.min.c[3] = e.max.c[3] = 128;
  e.eq = 0;
  for (int l = 0; l < 4; l++)
  {
    if (e.min.c[l] == e.max.c[l])
      e.eq |= 0xFu << (4 * l);
    if (e.min.p[l] == e.max.p[l])
      e.eq |= 1u << (16 + l);
    if (e.min.t[l] == e.max.t[l])
      e.eq |= 1u << (20 + l);
  }
  if (ctx.TEST.ZTE && (ctx.TEST.ZTST & 2) && (e.eq & (1u << 18)))
  {
    const size_t start = cls == 3 ? 1 : 0, step = cls == 3 ? 2 : 1;
    if (start < v.size())
    {
      const uint32_t h = v[start].Z;
      uint32_t all = h;
      for (size_t i = start; i < v.size(); i += step)
        all = (h & 1) ? all & v[i].Z : all | v[i].Z;
      if (all != h)
        e.eq &= ~(1u << 18);
    }
  }
  if (!prim.TME)
    return e;
  const GIFRegTEX1 tex1 = ctx.TEX1;
  const uint32_t mag = tex1.MMAG, min = tex1.MMIN == 1 || tex1.MMIN >= 4;
  uint32_t lod_linear = mag;
  if (tex1.MXL != 0)
  {
    const float k = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(tex1.K) << 20) >> 20) / 16.0f;
    if (tex1.LCM || prim.FST)
    {
      e.lod_min = e.lod_max = k;
    }
    else
    {
      const float largest = k - static_cast<float>(1u << tex1.L) * Log2Approximation(e.max.t[2]);
      const float smallest = k - static_cast<float>(1u << tex1.L) * Log2Approximation(e.min.t[2]);
      e.lod_min = smallest < largest ? smallest : largest;
      e.lod_max = smallest < largest ? largest : smallest;
    }
    lod_linear = e.lod_max <= 0.0f ? mag : e.lod_min > 0.0f ? min : (mag | min);
  }
  const uint32_t linear = 1;  // the test runs with "filter" 1
  e.filter = mag | min << 1 | lod_linear << 2 | linear << 3;
  return e;
}

Expected Observed(const GSVertexRangeTracker& t)
{
  Expected e;
  std::memcpy(&e.min, &t.min, sizeof(Bounds));
  std::memcpy(&e.max, &t.max, sizeof(Bounds));
  e.eq = t.eq;
  e.nan = t.nan != 0;
  e.lod_min = t.lod_min;
  e.lod_max = t.lod_max;
  e.filter = t.filter.mag_linear | t.filter.min_linear << 1 | t.filter.lod_linear << 2 | t.filter.linear << 3;
  return e;
}

void ExpectSame(const Expected& got, const Expected& want)
{
  EXPECT_EQ(std::memcmp(&got.min, &want.min, sizeof(Bounds)), 0);
  EXPECT_EQ(std::memcmp(&got.max, &want.max, sizeof(Bounds)), 0);
  for (int l = 0; l < 4; l++)
  {
    EXPECT_EQ(got.min.p[l], want.min.p[l]) << "lane " << l;
    EXPECT_EQ(got.max.t[l], want.max.t[l]) << "lane " << l;
  }
  EXPECT_EQ(got.eq, want.eq);
  EXPECT_EQ(got.nan, want.nan);
  EXPECT_EQ(std::bit_cast<uint32_t>(got.lod_min), std::bit_cast<uint32_t>(want.lod_min));
  EXPECT_EQ(std::bit_cast<uint32_t>(got.lod_max), std::bit_cast<uint32_t>(want.lod_max));
  EXPECT_EQ(got.filter, want.filter);
}

// Floats that stress the bounds: ordinary values, zero, NaN, infinities and huge ones.
float AnyFloat(std::mt19937& rng)
{
  switch (rng() % 10)
  {
    case 0: return 0.0f;
    case 1: return std::bit_cast<float>(0x7FC00000u);
    case 2: return -INFINITY;
    case 3: return 3e35f;
    default: return static_cast<float>(static_cast<int32_t>(rng() % 2001) - 1000) / 37.0f;
  }
}

void InstallLevel(GSVertexRangeTracker& t, int build)
{
  switch (build)
  {
    case 0: isa_sse4::GSVertexRangeBuild::InstallMinMaxFunctions(t); break;
    case 1: isa_avx::GSVertexRangeBuild::InstallMinMaxFunctions(t); break;
    default: isa_avx2::GSVertexRangeBuild::InstallMinMaxFunctions(t); break;
  }
}

} // namespace

using VertexRangeTracker = GSStateTest;

TEST_F(VertexRangeTracker, EveryLevelMatchesAPlainWalkOfTheRules)
{
  g_gs_active_options.filter = 1;
  std::mt19937 rng(77);
  GSState& g = *gs;
  for (int round = 0; round < 600; round++)
  {
    const uint32_t cls = round % 4;
    const uint32_t slot = (round / 4) % 64 & ~3u;  // every combination of IIP, TME, FST and colour
    g.env.PRIM.U64 = (slot & 4 ? 0x8 : 0) | (slot & 8 ? 0x10 : 0) | (slot & 16 ? 0x100 : 0) |
                     (rng() % 3 == 0 ? 0x80 : 0) | (rng() % 2 ? 0x40 : 0);
    GSDrawContext& ctx = g.env.CTXT[0];
    // Without the colour bit, a texture that replaces colour and alpha.
    ctx.TEX0.U64 = (rng() % 11) << 26 | (rng() % 11) << 30 | ((slot & 32) ? 0 : 1ull << 34 | 1ull << 35);
    ctx.TEX1.U64 = rng() % 2 | (rng() % 8) << 2 | (rng() % 2) << 5 | (rng() % 8) << 6 | (rng() % 4ull) << 19 |
                   uint64_t(rng() % 4096) << 32;
    ctx.TEST.U64 = rng() % 2 ? 0x50000 : 0;
    ctx.XYOFFSET.U64 = (rng() % 0x10000) | uint64_t(rng() % 0x10000) << 32;
    ctx.RefreshScissorRects();
    g.SelectContext();

    std::vector<GSDrawVertex> v(1 + rng() % 40);
    for (GSDrawVertex& x : v)
    {
      x.S = AnyFloat(rng), x.T = AnyFloat(rng), x.Q = AnyFloat(rng);
      x.R = static_cast<uint8_t>(rng()), x.G = static_cast<uint8_t>(rng()), x.B = static_cast<uint8_t>(rng());
      x.A = static_cast<uint8_t>(rng() % 3 ? 0x80 : rng());
      x.X = static_cast<uint16_t>(rng()), x.Y = static_cast<uint16_t>(rng());
      x.Z = rng() % 2 ? 0x2000000 + rng() % 3 : rng();
      x.U = static_cast<uint16_t>(rng() % 0x4000), x.V = static_cast<uint16_t>(rng() % 0x4000);
      x.FOG = rng() % 2 ? rng() : 0xFF;
    }
    // Whole primitives, as a draw queues them.
    const uint32_t n = cls == 0 ? 1 : cls == 2 ? 3 : 2;
    std::vector<uint16_t> idx(n * (1 + rng() % 20));
    for (uint16_t& i : idx)
      i = static_cast<uint16_t>(rng() % v.size());

    for (int build = 0; build < 3; build++)
    {
      if (!ProcessorRunsBuild(build))
        continue;
      SCOPED_TRACE(testing::Message() << "round " << round << " build " << build);
      InstallLevel(g.vertex_trace, build);
      const Expected before = Observed(g.vertex_trace);
      g.vertex_trace.Update(v.data(), idx.data(), static_cast<int32_t>(v.size()), static_cast<uint32_t>(idx.size()),
                            cls);
      EXPECT_EQ(g.vertex_trace.prim_class, cls);
      ExpectSame(Observed(g.vertex_trace), PlainWalk(g, v, idx, cls, before));
    }
  }
}

TEST_F(VertexRangeTracker, EmptyDrawsChangeNothing)
{
  GSState& g = *gs;
  const GSDrawVertex v{};
  const uint16_t idx = 0;
  g.vertex_trace.Update(&v, &idx, 1, 1, 3);
  const Expected before = Observed(g.vertex_trace);
  g.vertex_trace.Update(&v, &idx, 1, 0, 1);
  EXPECT_EQ(g.vertex_trace.prim_class, 3u);
  ExpectSame(Observed(g.vertex_trace), before);
}

// Depths that are equal as floats but not as integers stay "constant" only when the first depth
// is odd and every depth has its bits, or it is even and holds every depth's bits.
TEST_F(VertexRangeTracker, ExactDepthRuleUnderGreaterOrEqualTests)
{
  struct Case
  {
    const char* name;
    uint64_t test;
    uint32_t cls;
    std::vector<uint32_t> z;
    bool constant;
  };
  const Case cases[] = {
    {"even first depth holding the others", 0x50000, 2, {0x2000002, 0x2000000, 0x2000002}, true},
    {"odd first depth", 0x50000, 2, {0x2000001, 0x2000002, 0x2000001}, false},
    {"greater test", 0x70000, 2, {0x2000001, 0x2000002, 0x2000001}, false},
    {"always-passing test keeps the float answer", 0x30000, 2, {0x2000001, 0x2000002, 0x2000001}, true},
    {"no depth test", 0, 2, {0x2000001, 0x2000002, 0x2000001}, true},
    {"sprites look at their second vertices", 0x50000, 3, {0x7, 0x2000002, 0x7, 0x2000000}, true},
  };
  GSState& g = *gs;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    g.env.PRIM.U64 = 0;
    g.env.CTXT[0].TEST.U64 = c.test;
    g.SelectContext();
    std::vector<GSDrawVertex> v(c.z.size());
    std::vector<uint16_t> idx;
    for (size_t i = 0; i < v.size(); i++)
    {
      v[i].Z = c.z[i];
      idx.push_back(static_cast<uint16_t>(c.cls == 3 ? (i | 1) : i));
    }
    g.vertex_trace.Update(v.data(), idx.data(), static_cast<int32_t>(v.size()), static_cast<uint32_t>(idx.size()),
                          c.cls);
    EXPECT_EQ((g.vertex_trace.eq & GSVertexRangeEq::kZ) != 0, c.constant);
  }
}

TEST_F(VertexRangeTracker, NanCoordinatesAreFlaggedAndLeftOutOfTheBounds)
{
  GSState& g = *gs;
  g.env.PRIM.U64 = GSPrimType::Triangle | 0x10;
  g.env.CTXT[0].TEX0.U64 = 3ull << 26 | 2ull << 30;  // 8 x 4 texels
  g.SelectContext();
  std::vector<GSDrawVertex> v(3);
  v[0].S = 0.5f, v[0].T = 0.5f, v[0].Q = 1.0f;
  v[1].S = 0.0f, v[1].T = 0.25f, v[1].Q = 0.0f;  // S/Q is NaN, T/Q infinite
  v[2].S = 0.25f, v[2].T = 0.0f, v[2].Q = 2.0f;
  const uint16_t idx[3] = {0, 1, 2};
  g.vertex_trace.Update(v.data(), idx, 3, 3, 2);
  EXPECT_NE(g.vertex_trace.nan, 0u);
  EXPECT_EQ(g.vertex_trace.min.t[0], 0.125f * 8);
  EXPECT_EQ(g.vertex_trace.max.t[0], 0.5f * 8);
  EXPECT_EQ(g.vertex_trace.max.t[1], INFINITY);
  EXPECT_EQ(g.vertex_trace.min.t[2], 0.0f);

  // A lane with nothing but NaN keeps its start values.
  v[0].S = v[2].S = 0.0f, v[0].Q = v[2].Q = 0.0f;
  g.vertex_trace.Update(v.data(), idx, 3, 3, 2);
  EXPECT_EQ(g.vertex_trace.min.t[0], 3.4028234663852886e38f * 8);
  EXPECT_EQ(g.vertex_trace.max.t[0], -3.4028234663852886e38f * 8);
}

TEST_F(VertexRangeTracker, LevelOfDetailAndFilterFollowTheOption)
{
  struct Case
  {
    const char* name;
    uint8_t filter;
    uint32_t cls;
    uint64_t tex1;
    float lod;
    uint32_t lod_linear, linear;
  };
  const uint64_t k1 = 16ull << 32, k_minus8 = 0xF80ull << 32;
  const Case cases[] = {
    {"fixed LOD 1, nearest, sprite", 3, 3, 1 | 1 << 2 | k1, 1.0f, 0, 0},
    {"fixed LOD 1, nearest, triangle", 3, 2, 1 | 1 << 2 | k1, 1.0f, 0, 1},
    {"fixed LOD -8 magnifies", 2, 2, 1 | 1 << 2 | 1 << 5 | k_minus8, -8.0f, 1, 1},
    {"nearest option", 0, 2, 1 | 1 << 2 | 1 << 5 | k_minus8, -8.0f, 1, 0},
  };
  GSState& g = *gs;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    g_gs_active_options.filter = c.filter;
    g.env.PRIM.U64 = 0x10;
    g.env.CTXT[0].TEX1.U64 = c.tex1;
    g.SelectContext();
    const GSDrawVertex v[2] = {};
    const uint16_t idx[3] = {0, 1, 0};
    g.vertex_trace.Update(v, idx, 2, c.cls == 2 ? 3 : 2, c.cls);
    EXPECT_EQ(g.vertex_trace.lod_min, c.lod);
    EXPECT_EQ(g.vertex_trace.lod_max, c.lod);
    EXPECT_EQ(g.vertex_trace.filter.lod_linear, c.lod_linear);
    EXPECT_EQ(g.vertex_trace.filter.linear, c.linear);
  }
}
