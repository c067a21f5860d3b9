// The textured specialised draw-scanline functions against the portable function, bit for bit:
// every textured key with random spans over random texture levels, wrap modes, palettes, levels
// of detail and perspective coordinates, odd quotients included.
#include "SWDrawCase.h"
#include "SWLaneSampling.h"
#include "SWTestLevel.h"

#include "vemux/GS/Renderers/SW/GSDrawScanline.h"
#include "vemux/GS/Renderers/SW/GSGenericFunctions.h"
#include "vemux/GS/Renderers/SW/SWPixelTexture.h"
#include "vemux/GS/Renderers/SW/SWSpecialisedFunctions.h"
#include "vemux/GS/Renderers/SW/SWTextureStage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace VEMUX_ISA {
namespace {

std::vector<uint64_t> TexturedKeys()
{
  std::vector<uint64_t> keys;
  for (const uint64_t key : kSWDrawKeys)
  {
    if (SWDrawKeyBuilt(key) && SWKey{key}.tfx() != 4)
      keys.push_back(key);
  }
  return keys;
}

template <typename T>
T PickAny(std::mt19937& rng, std::initializer_list<T> values)
{
  return values.begin()[rng() % values.size()];
}

// Seven texture levels of one row pitch, each a few rows shorter than the one before, so that
// wrapped and repeated coordinates reach past the end of the smaller levels.
struct TextureLevels
{
  std::vector<uint32_t> texels[7];
  uint32_t clut[256];
};

class SW_SUITE(SpecialisedTexture) : public SWDrawFixture
{
protected:
  // The draw's texture constants and the span's texture coordinates, set the way the per-draw
  // preparation and the setup-primitive function set them.
  // Random texels for a selector's row pitch, a few short rows per level.
  void FillLevels(uint64_t key, TextureLevels& levels)
  {
    const uint32_t pitch = 8u << ((key >> 50) & 7);
    for (int l = 0; l < 7; l++)
    {
      const int rows = std::max(1, std::min(static_cast<int>(pitch >> l), 6) - static_cast<int>(rng_() % 3));
      levels.texels[l].resize(pitch * static_cast<uint32_t>(rows));
      for (uint32_t& t : levels.texels[l])
        t = rng_();
    }
    for (uint32_t& t : levels.clut)
      t = rng_();
  }

  // A slanted case keeps q at 1 and the vertical gradient small, so that a step's texels lie on
  // one or two rows; a steep one starts on the first rows and crosses three or more in a step.
  enum class Slant
  {
    kNone,
    kSlanted,
    kSteep,
  };

  void Texture(SWDrawCase& c, TextureLevels& levels, Slant slant = Slant::kNone)
  {
    const bool slanted = slant != Slant::kNone;
    SWDrawConstants& g = c.constants;
    const SWDrawSelector sel = g.sel;
    const uint32_t pitch = 8u << sel.tw;
    for (int l = 0; l < 7; l++)
    {
      g.tex[l] = reinterpret_cast<const uint8_t*>(levels.texels[l].data());
      // With a palette the level holds one index byte per texel.
      g.tex_last[l] = static_cast<uint32_t>(levels.texels[l].size() - 1);
    }
    g.clut = levels.clut;

    // Wrap modes per axis: repeat, clamp, region clamp, region repeat.
    uint16_t minimum[2], maximum[2];
    uint32_t mask[2];
    for (int axis = 0; axis < 2; axis++)
    {
      const uint16_t size_mask = static_cast<uint16_t>(pitch - 1);
      const uint16_t lo = static_cast<uint16_t>(rng_() % pitch), hi = static_cast<uint16_t>(rng_() % (2 * pitch));
      switch (rng_() % 4)
      {
        case 0: minimum[axis] = size_mask; maximum[axis] = 0; mask[axis] = 0xFFFFFFFF; break;
        case 1: minimum[axis] = 0; maximum[axis] = size_mask; mask[axis] = 0; break;
        case 2: minimum[axis] = lo; maximum[axis] = hi; mask[axis] = 0; break;
        default: minimum[axis] = lo & size_mask; maximum[axis] = hi; mask[axis] = 0xFFFFFFFF; break;
      }
    }
    for (int i = 0; i < 4; i++)
    {
      g.t_min[i] = minimum[0];
      g.t_max[i] = maximum[0];
      g.t_min[4 + i] = minimum[1];
      g.t_max[4 + i] = maximum[1];
      g.t_mask[i] = mask[i / 2];
      g.t_invmask[i] = ~g.t_mask[i];
    }
    const uint16_t minmax[8] = {minimum[0], minimum[1], maximum[0], maximum[1]};
    std::copy(std::begin(minmax), std::end(minmax), g.t_minmax);

    // The level of detail: a constant level and fraction, or K, L and the highest level.
    const int32_t level = static_cast<int32_t>(rng_() % 6);
    const uint16_t fraction = static_cast<uint16_t>(rng_());
    std::fill(std::begin(g.lod_i), std::end(g.lod_i), level);
    std::fill(std::begin(g.lod_f), std::end(g.lod_f), fraction);
    const float k = Uniform(rng_, -2.0f, 6.0f) * 65536.0f;
    const float l = -static_cast<float>(0x10000 << (rng_() % 4));
    const float mxl = static_cast<float>(rng_() % 7) * 65536.0f;
    std::fill(std::begin(g.k), std::end(g.k), k);
    std::fill(std::begin(g.l), std::end(g.l), l);
    std::fill(std::begin(g.mxl), std::end(g.mxl), mxl);
    for (int half = 0; half < 2 * kSWStep; half += 8)
    {
      for (int i = 0; i < 4; i++)
      {
        c.local.lod_uv_min[half + i] = static_cast<uint16_t>(minimum[0] >> level);
        c.local.lod_uv_min[half + 4 + i] = static_cast<uint16_t>(minimum[1] >> level);
        c.local.lod_uv_max[half + i] = static_cast<uint16_t>(maximum[0] >> level);
        c.local.lod_uv_max[half + 4 + i] = static_cast<uint16_t>(maximum[1] >> level);
      }
    }

    // Gradients: lane k of the offsets for a span starting in lane i holds gradient x (k - i).
    const float texels = static_cast<float>(pitch) * 65536.0f;
    const float v_gradient = slant == Slant::kSlanted ? 0.25f : 0.7f;
    float d[3] = {Uniform(rng_, -0.7f, 0.7f) * 65536.0f, Uniform(rng_, -v_gradient, v_gradient) * 65536.0f,
                  Uniform(rng_, -0.05f, 0.05f)};
    if (slant == Slant::kSteep)
      d[1] = Uniform(rng_, 0.3f, 0.45f) * 65536.0f;
    if (slanted || rng_() % 8 == 0)
      d[2] = 0.0f;
    for (int j = 0; j < 3; j++)
    {
      c.local.step.stq[j] = sel.fst ? std::bit_cast<float>(static_cast<int32_t>(d[j] * kSWStep)) : d[j] * kSWStep;
      for (int i = 0; i < kSWStep; i++)
      {
        for (int lane = 0; lane < kSWStep; lane++)
        {
          const float v = d[j] * static_cast<float>(lane - i);
          float* out = j == 0 ? c.local.lanes[i].s : j == 1 ? c.local.lanes[i].t : c.local.lanes[i].q;
          out[lane] = sel.fst ? std::bit_cast<float>(static_cast<int32_t>(v)) : v;
        }
      }
    }
    if (sel.fst || slanted)
    {
      c.scan.t[0] = Uniform(rng_, -0.5f, 2.5f) * texels;
      c.scan.t[1] = slant == Slant::kSteep ? Uniform(rng_, 0.0f, 1.5f) * 65536.0f : Uniform(rng_, -0.5f, 2.5f) * texels;
      c.scan.t[2] = 1.0f;
    }
    else
    {
      // q of 0, NaN or a sign change, and coordinates whose quotient leaves the 32-bit range.
      const float q = PickAny<float>(rng_, {1.0f, 0.0f, NAN, -0.5f, 2.0f, 0.125f, Uniform(rng_, 0.01f, 4.0f)});
      c.scan.t[2] = q;
      c.scan.t[0] = rng_() % 10 == 0 ? 3e12f : Uniform(rng_, -0.5f, 2.5f) * texels * std::fabs(q);
      c.scan.t[1] = rng_() % 10 == 0 ? -INFINITY : Uniform(rng_, -0.5f, 2.5f) * texels * std::fabs(q);
    }
  }

  std::mt19937 rng_{1029};
};

TEST_F(SW_SUITE(SpecialisedTexture), EveryTexturedKeyDrawsWhatThePortableFunctionDraws)
{
  memory_->Randomise(rng_);
  const std::vector<uint64_t> keys = TexturedKeys();
  ASSERT_FALSE(keys.empty());
  TextureLevels levels;
  for (const uint64_t key : keys)
  {
    const SWDrawScanlineFn fn = DrawFunctionOf(key);
    ASSERT_NE(fn, GenericDrawScanline) << std::hex << key;
    FillLevels(key, levels);
    for (int n = 0; n < 24; n++)
    {
      SWDrawCase c = MakeDrawCase(*memory_, key, n % 6, rng_);
      Texture(c, levels);
      const SWDrawChanges got = DrawAndCapture(*memory_, c, fn);
      EXPECT_TRUE(got == DrawAndCapture(*memory_, c, GenericDrawScanline))
        << "selector " << std::hex << key << std::dec << " left " << c.left << " pixels " << c.pixels << " top "
        << c.top << " q " << c.scan.t[2];
    }
    // Every alpha test and fail action runs on the texel's alpha too.
    const bool rfb = SWKey{key}.rfb();
    for (const uint64_t atst : {0, 3, 4, 5, 7})
    {
      for (uint64_t afail = 0; afail < (rfb ? 4u : 3u); afail++)
      {
        const uint64_t selector = (key & ~(0x1Full << 6)) | atst << 6 | afail << 9 | 1ull << 33;
        SWDrawCase c = MakeDrawCase(*memory_, selector, static_cast<int>(rng_() % 6), rng_);
        Texture(c, levels);
        EXPECT_TRUE(DrawAndCapture(*memory_, c, fn) == DrawAndCapture(*memory_, c, GenericDrawScanline))
          << "alpha test: selector " << std::hex << selector;
      }
    }
  }
}

// The first step of a span through the vector texture stage and through the portable sampler.
struct ExpectSameTexels
{
  template <uint64_t Key>
  static void Run(const SWDrawCase& c, int lane);
};

template <uint64_t Key>
void ExpectSameTexels::Run(const SWDrawCase& c, int lane)
{
  const SWLaneOffsets& d = c.local.lanes[lane];
  SWLanes::SWTextureCoords<Key> coords;
  coords.Start(c.scan, d, c.local);
  SWLanes::U16 rb, ga;
  coords.Sample(c.local, rb, ga);

  const SWKey key{Key};
  const bool sprite_row = key.prim() == 3 && key.mmin() == 0;
  SWTexCoordLanes tc{};
  for (int k = 0; k < kSWStep; k++)
  {
    tc.si[k] = static_cast<int32_t>(static_cast<uint32_t>(SWTruncate(c.scan.t[0])) + std::bit_cast<uint32_t>(d.s[k]));
    tc.ti[k] = static_cast<int32_t>(static_cast<uint32_t>(SWTruncate(c.scan.t[1])) +
                                    (sprite_row ? 0u : std::bit_cast<uint32_t>(d.t[k])));
    if (!key.fst())
    {
      tc.si[k] = tc.ti[k] = 0;
      tc.s[k] = c.scan.t[0] + d.s[k];
      tc.t[k] = c.scan.t[1] + d.t[k];
      tc.q[k] = c.scan.t[2] + d.q[k];
    }
  }
  if (key.fst() && sprite_row && key.ltf())
    tc.sprite_vf = static_cast<int16_t>((tc.ti[0] & 0xFFFF) >> 12);
  SWColourLanes texel;
  SWSampleTexture(c.local, tc, texel);

  int16_t got_rb[kSWHalves], got_ga[kSWHalves];
  SWLanes::Store(got_rb, rb);
  SWLanes::Store(got_ga, ga);
  EXPECT_TRUE(std::equal(std::begin(got_rb), std::end(got_rb), texel.rb) &&
              std::equal(std::begin(got_ga), std::end(got_ga), texel.ga))
    << "selector " << std::hex << Key << std::dec << " lane " << lane << " q " << c.scan.t[2];
}

TEST_F(SW_SUITE(SpecialisedTexture), TheVectorStageSamplesWhatThePortableSamplerSamplesForEveryTextureChoice)
{
  TextureLevels levels;
  auto c = std::make_unique<SWDrawCase>();
  for (size_t i = 0; i < kSWSamplerKeyCount; i++)
  {
    FillLevels(SWSamplerKey(i, 2), levels);
    for (int n = 0; n < 64; n++)
    {
      *c = SWDrawCase{};
      c->constants.sel.key = SWSamplerKey(i, 2);
      c->local.global = &c->constants;
      Texture(*c, levels);
      SWWithSamplerKey<ExpectSameTexels, 2>(i, *c, n % kSWStep);
    }
  }
}

// Bilinear steps without mip levels whose texels lie on two rows of the texture, as where a
// triangle crosses the texture at a slant, or on more rows where it crosses them steeply.
TEST_F(SW_SUITE(SpecialisedTexture), SlantedBilinearStepsSampleWhatThePortableSamplerSamples)
{
  TextureLevels levels;
  auto c = std::make_unique<SWDrawCase>();
  for (size_t i = 0; i < kSWSamplerKeyCount; i++)
  {
    const SWKey key{SWSamplerKey(i, 2)};
    if (key.mmin() != 0 || !key.ltf())
      continue;
    FillLevels(key.key, levels);
    for (int n = 0; n < 512; n++)
    {
      *c = SWDrawCase{};
      c->constants.sel.key = key.key;
      c->local.global = &c->constants;
      Texture(*c, levels, (n / kSWStep) % 2 ? Slant::kSlanted : Slant::kSteep);
      SWWithSamplerKey<ExpectSameTexels, 2>(i, *c, n % kSWStep);
    }
  }
}

} // namespace
} // namespace VEMUX_ISA
