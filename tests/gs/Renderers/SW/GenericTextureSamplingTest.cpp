// The portable pipeline's texture stage: wrap modes, bilinear filtering, the perspective divide,
// palettes and mip levels, seen through decal drawing (the frame pixel is the sampled texel) and
// checked against a plain sampler written from the GS rules. The vector texture stage of the
// specialised functions samples the same spans and is checked against the same sampler.
#include "SWLaneSampling.h"
#include "SWPipelineFixture.h"

#include "vemux/GS/Renderers/SW/GSDrawScanline.h"
#include "vemux/GS/Renderers/SW/GSRasterizerData.h"
#include "vemux/GS/Renderers/SW/SWTextureStage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace VEMUX_ISA {
namespace {

constexpr int kPitch = 16;  // texels per row in every level buffer (tw 1)

// One level: texels in rows of kPitch, read no further than the buffer goes.
struct RefLevel
{
  const uint32_t* texels;
  int count;
  uint32_t At(int u, int v) const { return texels[std::min(v * kPitch + u, count - 1)]; }
};

// One axis of CLAMP: mode 0 REPEAT, 1 CLAMP, 2 REGION_CLAMP, 3 REGION_REPEAT.
struct RefAxis
{
  int mode, size, lo, hi;
  int Wrap(int c) const
  {
    switch (mode)
    {
      case 0: return c & (size - 1);
      case 1: return std::clamp(c, 0, size - 1);
      case 2: return std::clamp(c, lo, hi);
      default: return (c & lo) | hi;
    }
  }
  RefAxis Level(int l) const { return {mode, size >> l, lo >> l, hi >> l}; }
};

// The texel at 16.16 position (u, v), bilinear over the four texels from (u, v) down and right
// with weights of four bits.
uint32_t RefSample(const RefLevel& level, const RefAxis& au, const RefAxis& av, int32_t u, int32_t v, bool bilinear)
{
  const int u0 = u >> 16, v0 = v >> 16;
  const uint32_t c00 = level.At(au.Wrap(u0), av.Wrap(v0));
  if (!bilinear)
    return c00;
  const uint32_t c01 = level.At(au.Wrap(u0 + 1), av.Wrap(v0)), c10 = level.At(au.Wrap(u0), av.Wrap(v0 + 1)),
                 c11 = level.At(au.Wrap(u0 + 1), av.Wrap(v0 + 1));
  const int uf = (u & 0xFFFF) >> 12, vf = (v & 0xFFFF) >> 12;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
  {
    const int a00 = (c00 >> shift) & 0xFF, a01 = (c01 >> shift) & 0xFF, a10 = (c10 >> shift) & 0xFF,
              a11 = (c11 >> shift) & 0xFF;
    const int top = a00 + ((uf * (a01 - a00)) >> 4), bottom = a10 + ((uf * (a11 - a10)) >> 4);
    out |= static_cast<uint32_t>(top + ((vf * (bottom - top)) >> 4)) << shift;
  }
  return out;
}

// The texels of a span as the vector texture stage samples them, a step at a time from the step
// that holds the span's first pixel, in the shape of a draw-scanline function.
uint32_t g_lane_texels[SWPipelineTest::kWidth];

template <uint64_t Key>
void LaneTexelSpan(int32_t pixels, int32_t left, int32_t, const GSVertexSW& scan, SWScanlineLocals& local)
{
  const int k = left & (kSWStep - 1);
  SWLanes::SWTextureCoords<Key> coords;
  coords.Start(scan, local.lanes[k], local);
  for (int x = -k; x < pixels; x += kSWStep)
  {
    SWLanes::U16 rb, ga;
    coords.Sample(local, rb, ga);
    for (int j = 0; j < kSWStep; j++)
    {
      if (x + j >= 0 && x + j < pixels)
        g_lane_texels[x + j] = static_cast<uint32_t>(rb[2 * j] | ga[2 * j] << 8 | rb[2 * j + 1] << 16 | ga[2 * j + 1] << 24);
    }
    coords.Next(local);
  }
}

struct LaneTexelSpanOf
{
  template <uint64_t Key>
  static void Run(SWDrawScanlineFn& fn)
  {
    fn = LaneTexelSpan<Key>;
  }
};

class SW_SUITE(GenericTextureSampling) : public SWPipelineTest
{
public:
  void SetUp() override
  {
    SWPipelineTest::SetUp();
    if (IsSkipped())
      return;
    for (int l = 0; l < 4; l++)
    {
      levels[l].resize(kPitch * 16);
      for (size_t i = 0; i < levels[l].size(); i++)
        levels[l][i] = 0x01000000u * static_cast<uint32_t>(i) ^ (0x00357911u * (l + 1) + static_cast<uint32_t>(i) * 0x9E3779B1u);
    }
  }

  // Decal drawing with the alpha of the texture, nothing else.
  void ConfigureDecal(const RefAxis& au, const RefAxis& av, bool ltf, uint32_t prim = 2)
  {
    gsref::PixelState s;
    s.tme = true;
    s.tfx = 1;
    Configure(s, prim, true, ltf);
    const auto wrap = [](const RefAxis& a, uint16_t& minimum, uint16_t& maximum) {
      const uint16_t mask = static_cast<uint16_t>(a.size - 1);
      switch (a.mode)
      {
        case 0: minimum = mask; maximum = 0; break;
        case 1: minimum = 0; maximum = mask; break;
        case 2: minimum = static_cast<uint16_t>(a.lo); maximum = static_cast<uint16_t>(a.hi); break;
        default: minimum = static_cast<uint16_t>(a.lo & mask); maximum = static_cast<uint16_t>(a.hi); break;
      }
      return a.mode == 0 || a.mode == 3 ? 0xFFFFFFFFu : 0u;
    };
    global.t_mask[0] = global.t_mask[1] = wrap(au, global.t_min[0], global.t_max[0]);
    global.t_mask[2] = global.t_mask[3] = wrap(av, global.t_min[4], global.t_max[4]);
    for (int i = 1; i < 4; i++)
    {
      global.t_min[i] = global.t_min[0];
      global.t_max[i] = global.t_max[0];
      global.t_min[4 + i] = global.t_min[4];
      global.t_max[4 + i] = global.t_max[4];
    }
    for (int l = 0; l < 4; l++)
    {
      global.tex[l] = reinterpret_cast<const uint8_t*>(levels[l].data());
      global.tex_last[l] = static_cast<uint32_t>(levels[l].size() - 1);
    }
  }

  // A constant level of detail, with the clamp vectors of the per-draw preparation.
  void ConstantLevel(uint32_t mmin, int32_t level, uint16_t fraction)
  {
    global.sel.mmin = mmin;
    global.sel.lcm = 1;
    std::fill(std::begin(global.lod_i), std::end(global.lod_i), level);
    std::fill(std::begin(global.lod_f), std::end(global.lod_f), fraction);
    const uint16_t minmax[4] = {global.t_min[0], global.t_min[4], global.t_max[0], global.t_max[4]};
    std::copy(std::begin(minmax), std::end(minmax), global.t_minmax);
    GSRasterizerData data;
    data.global = global;
    GSDrawScanline().PrepareLocalData(data, local);
    local.global = &global;
  }

  // Draws the span and expects sampled(x) at each of its pixels, then samples it through the
  // vector texture stage and expects the same texels.
  template <typename Fn>
  void ExpectSpan(const SWTestSpan& span, Fn sampled)
  {
    Draw(span);
    for (int x = span.left; x < span.left + span.pixels; x++)
    {
      SCOPED_TRACE(x);
      EXPECT_EQ(Frame(x, span.y), sampled(x - span.left));
    }
    ASSERT_EQ(global.sel.tw, 1u);
    SWDrawScanlineFn lanes = nullptr;
    SWWithSamplerKey<LaneTexelSpanOf, 1>(SWSamplerKeyIndex(global.sel), lanes);
    ASSERT_NE(lanes, nullptr);
    DrawWith(span, lanes);
    for (int x = span.left; x < span.left + span.pixels; x++)
    {
      SCOPED_TRACE(x);
      EXPECT_EQ(g_lane_texels[x - span.left], sampled(x - span.left)) << "vector texture stage";
    }
  }

  std::vector<uint32_t> levels[4];
};

TEST_F(SW_SUITE(GenericTextureSampling), WrapModesPointAndBilinear)
{
  struct Case
  {
    const char* name;
    RefAxis u, v;
    bool ltf;
    float t;
    uint32_t prim = 2;
  };
  const Case cases[] = {
    {"repeat", {0, 16, 0, 0}, {0, 16, 0, 0}, false, 20.25f},
    {"clamp", {1, 16, 0, 0}, {1, 16, 0, 0}, false, -3.5f},
    {"region clamp", {2, 16, 3, 9}, {2, 16, 2, 5}, false, 7.0f},
    {"region repeat", {3, 16, 3, 8}, {3, 16, 1, 4}, false, 6.0f},
    {"repeat bilinear", {0, 16, 0, 0}, {0, 16, 0, 0}, true, 15.6f},
    {"clamp bilinear", {1, 16, 0, 0}, {1, 16, 0, 0}, true, 0.3f},
    {"region repeat bilinear", {3, 16, 7, 0}, {3, 16, 3, 8}, true, 2.9f},
    // A sprite's row has one t, whatever the gradient says, and one vertical weight.
    {"sprite bilinear", {0, 16, 0, 0}, {0, 16, 0, 0}, true, 4.45f, 3},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ConfigureDecal(c.u, c.v, c.ltf, c.prim);
    // From five texels left of the texture to well past its right edge, 0.75 texel a pixel.
    SWTestSpan span{0, 3, 40};
    span.s = -5.0f * 65536 + 1234;
    span.ds = 0.75f * 65536;
    span.t = c.t * 65536;
    if (c.prim == 3)
      span.dt = 3.0f * 65536;
    const RefLevel level{levels[0].data(), static_cast<int>(levels[0].size())};
    ExpectSpan(span, [&](int dx) {
      return RefSample(level, c.u, c.v, static_cast<int32_t>(span.s + span.ds * static_cast<float>(dx)),
                       static_cast<int32_t>(span.t), c.ltf);
    });
  }
}

TEST_F(SW_SUITE(GenericTextureSampling), RegionRepeatPastASmallLevelReadsItsLastTexel)
{
  // A 16 x 4 level whose region repeat sets every row above 1000: every read lands on the
  // buffer's last texel instead of past it.
  std::vector<uint32_t> small(levels[1].begin(), levels[1].begin() + kPitch * 4);
  const RefAxis u{0, 16, 0, 0}, v{3, 4, 3, 0x3F0};
  ConfigureDecal(u, v, true);
  global.tex[0] = reinterpret_cast<const uint8_t*>(small.data());
  global.tex_last[0] = static_cast<uint32_t>(small.size() - 1);
  SWTestSpan span{1, 0, 24};
  span.s = 0.5f * 65536;
  span.ds = 65536;
  span.t = 2.5f * 65536;
  ExpectSpan(span, [&](int) { return small.back(); });
}

TEST_F(SW_SUITE(GenericTextureSampling), PerspectiveDivideAndPalette)
{
  const RefAxis axis{0, 16, 0, 0};
  ConfigureDecal(axis, axis, false);
  global.sel.fst = 0;
  SWTestSpan span{2, 5, 30};
  span.s = 3.0f * 65536;
  span.ds = 0.75f * 65536;
  span.t = 9.0f * 65536;
  span.dt = -0.5f * 65536;
  span.q = 1.0f;
  span.dq = 1.0f / 64;
  const RefLevel level{levels[0].data(), static_cast<int>(levels[0].size())};
  const auto at = [&](int dx, const RefLevel& l) {
    const float q = span.q + span.dq * static_cast<float>(dx);
    const int32_t u = static_cast<int32_t>((span.s + span.ds * static_cast<float>(dx)) / q);
    const int32_t v = static_cast<int32_t>((span.t + span.dt * static_cast<float>(dx)) / q);
    return RefSample(l, axis, axis, u, v, false);
  };
  ExpectSpan(span, [&](int dx) { return at(dx, level); });

  // 8-bit indices looked up in the palette.
  std::vector<uint8_t> indices(kPitch * 16);
  std::vector<uint32_t> as_words(indices.size());
  alignas(32) uint32_t clut[256];
  for (int i = 0; i < 256; i++)
    clut[i] = 0x10203040u * static_cast<uint32_t>(i) + 0x01u;
  for (size_t i = 0; i < indices.size(); i++)
  {
    indices[i] = static_cast<uint8_t>(i * 37 + 11);
    as_words[i] = clut[indices[i]];
  }
  global.sel.tlu = 1;
  global.clut = clut;
  global.tex[0] = indices.data();
  global.tex_last[0] = static_cast<uint32_t>(indices.size() - 1);
  const RefLevel palette_level{as_words.data(), static_cast<int>(as_words.size())};
  ExpectSpan(span, [&](int dx) { return at(dx, palette_level); });
}

TEST_F(SW_SUITE(GenericTextureSampling), MipLevelsConstantAndFromQ)
{
  const RefAxis axis{0, 16, 0, 0};
  const auto level = [&](int l) { return RefLevel{levels[l].data(), static_cast<int>(levels[l].size())}; };

  // A constant level 1: coordinates halved, the level's own wrap.
  ConfigureDecal(axis, axis, false);
  ConstantLevel(1, 1, 0);
  SWTestSpan span{0, 2, 33};
  span.s = 1.0f * 65536;
  span.ds = 1.5f * 65536;
  span.t = 21.0f * 65536;
  ExpectSpan(span, [&](int dx) {
    const int32_t u = static_cast<int32_t>(span.s + span.ds * static_cast<float>(dx)) >> 1;
    return RefSample(level(1), axis.Level(1), axis.Level(1), u, static_cast<int32_t>(span.t) >> 1, false);
  });

  // Between constant levels 1 and 2 halfway: each channel half the way from the first sample
  // to the second.
  ConfigureDecal(axis, axis, false);
  ConstantLevel(2, 1, 0x8000);
  span.y = 1;
  ExpectSpan(span, [&](int dx) {
    const int32_t u = static_cast<int32_t>(span.s + span.ds * static_cast<float>(dx)) >> 1;
    const int32_t v = static_cast<int32_t>(span.t) >> 1;
    const uint32_t c0 = RefSample(level(1), axis.Level(1), axis.Level(1), u, v, false);
    const uint32_t c1 = RefSample(level(2), axis.Level(2), axis.Level(2), u >> 1, v >> 1, false);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
      const int a = (c0 >> shift) & 0xFF, b = (c1 >> shift) & 0xFF;
      out |= static_cast<uint32_t>(a + ((b - a) * 0x8000 >> 16)) << shift;
    }
    return out;
  });

  // The level from q: K = 2 levels, L = 0, so q = 2^n gives level 2 - n, within 0..mxl.
  for (float q : {0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f})
  {
    SCOPED_TRACE(q);
    ConfigureDecal(axis, axis, false);
    global.sel.fst = 0;
    global.sel.mmin = 1;
    std::fill(std::begin(global.l), std::end(global.l), -65536.0f);
    std::fill(std::begin(global.k), std::end(global.k), 2.0f * 65536);
    std::fill(std::begin(global.mxl), std::end(global.mxl), 3.0f * 65536);
    SWTestSpan qspan{2, 4, 20};
    qspan.s = 2.0f * 65536 * q;
    qspan.ds = 0.5f * 65536 * q;
    qspan.t = 3.0f * 65536 * q;
    qspan.q = q;
    const int l = std::clamp(2 - static_cast<int>(std::log2(q)), 0, 3);
    ExpectSpan(qspan, [&](int dx) {
      const int32_t u = static_cast<int32_t>((qspan.s + qspan.ds * static_cast<float>(dx)) / q) >> l;
      return RefSample(level(l), axis.Level(l), axis.Level(l), u, static_cast<int32_t>(qspan.t / q) >> l, false);
    });
  }
}

} // namespace
} // namespace VEMUX_ISA
