#pragma once

#include "vemux/GS/Renderers/SW/SWLaneVector.h"
#include "vemux/GS/Renderers/SW/SWScanlineLocals.h"
#include "vemux/GS/Renderers/SW/SWSpecialisedKeys.h"

#include <cstdint>
#include <cstring>

// Level of detail, wrapping, texel fetch and filtering of one step in lane vectors, for the
// specialised draw-scanline functions. The rules are those of the portable sampler, bit for bit:
// 16.16 texel positions whose integer part is wrapped per axis by a clamp or a region repeat, an
// index clamped to the level buffer's last texel, the fraction's top four bits as bilinear
// weights, and two levels mixed by the level's fraction.
//
// Wrap limits and integer coordinates are kept as sign-extended 16-bit values in 32-bit lanes:
// signed comparisons, ands and ors of such values give the sign-extension of the 16-bit result,
// so the 16-bit wrap rules hold unchanged.

namespace VEMUX_ISA::SWLanes {

// The wrap limits of each lane and its choice of repeat (per byte of the 16-bit value); clamp
// says that no byte of any lane repeats.
struct SWWrapLanes
{
  I32 umin, umax, vmin, vmax;
  I32 umask, vmask;
  bool clamp;
};

// The low 16 bits of each lane, sign-extended.
inline I32 SignExtend16(U32 v)
{
  return reinterpret_cast<I32>(v << 16) >> 16;
}

// Four 16-bit constants sign-extended to the lanes, repeated in each 128-bit half.
inline I32 WrapLimitLanes(const uint16_t* four)
{
  const __m128i words = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(four)));
#if VEMUX_ISA_LEVEL == 2
  return reinterpret_cast<I32>(_mm256_broadcastsi128_si256(words));
#else
  return reinterpret_cast<I32>(words);
#endif
}

#if VEMUX_ISA_LEVEL == 2
typedef __m256i SWRegister;
#define SW_VECTOR(name) _mm256_##name
#else
typedef __m128i SWRegister;
#define SW_VECTOR(name) _mm_##name
#endif

inline SWRegister Reg(U32 v)
{
  return reinterpret_cast<SWRegister>(v);
}

// The draw's wrap limits per lane: lanes repeat the four horizontal and four vertical constants,
// and a byte of the repeat mask chooses repeat when its top bit is set.
inline SWWrapLanes DrawWrapLanes(const SWDrawConstants& g)
{
  // A repeat byte becomes 0xFF, so each 16-bit word of the mask is the per-byte choice.
  alignas(16) uint16_t mask[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(mask),
                  _mm_cmplt_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(g.t_mask)), _mm_setzero_si128()));
  const bool clamp = _mm_movemask_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(g.t_mask))) == 0;
  return {WrapLimitLanes(g.t_min), WrapLimitLanes(g.t_max), WrapLimitLanes(g.t_min + 4),
          WrapLimitLanes(g.t_max + 4), WrapLimitLanes(mask), WrapLimitLanes(mask + 4), clamp};
}

// The clamp limits of a constant level of detail: each 128-bit half of the prepared vectors
// holds u of its four lanes, then v.
inline void ConstantLevelLimits(const SWScanlineLocals& local, SWWrapLanes& wrap)
{
  int32_t umin[N], umax[N], vmin[N], vmax[N];
  for (int k = 0; k < N; k++)
  {
    const int p = (k / 4) * 8 + k % 4;
    umin[k] = static_cast<int16_t>(local.lod_uv_min[p]);
    vmin[k] = static_cast<int16_t>(local.lod_uv_min[p + 4]);
    umax[k] = static_cast<int16_t>(local.lod_uv_max[p]);
    vmax[k] = static_cast<int16_t>(local.lod_uv_max[p + 4]);
  }
  wrap.umin = Load<I32>(umin);
  wrap.umax = Load<I32>(umax);
  wrap.vmin = Load<I32>(vmin);
  wrap.vmax = Load<I32>(vmax);
}

// Each limit's 16-bit value shifted right by n (0 from 16 on).
inline SWWrapLanes ShiftLimits(const SWWrapLanes& w, U32 n)
{
  const auto shift = [n](I32 x) { return SignExtend16((reinterpret_cast<U32>(x) & 0xFFFF) >> n); };
  return {shift(w.umin), shift(w.umax), shift(w.vmin), shift(w.vmax), w.umask, w.vmask, w.clamp};
}

// A clamp to [minimum, maximum] or a region repeat ((x & minimum) | maximum), per byte; Clamp
// says that no byte repeats.
template <bool Clamp = false>
inline I32 WrapCoordinate(I32 x, I32 minimum, I32 maximum, I32 mask)
{
  const I32 clamped = SWMin(SWMax(x, minimum), maximum);
  if constexpr (Clamp)
    return clamped;
  const I32 repeated = (x & minimum) | maximum;
  const auto reg = [](I32 v) { return Reg(reinterpret_cast<U32>(v)); };
  return reinterpret_cast<I32>(SW_VECTOR(blendv_epi8)(reg(clamped), reg(repeated), reg(mask)));
}

// The texels at wrapped coordinates (u, v) of each lane's level (0..6): the index is clamped to
// the level buffer's last texel, so no read leaves the buffer; with a palette the buffer holds
// one index byte per texel. Levels the same in every lane are read with a gather where the
// vector level has one.
template <uint32_t Tw, bool Tlu, bool OneLevel>
inline U32 FetchTexels(const SWDrawConstants& g, U32 level, I32 u, I32 v)
{
  U32 index = ((reinterpret_cast<U32>(v) & 0xFFFF) << (Tw + 3)) + (reinterpret_cast<U32>(u) & 0xFFFF);
  const bool one_level = OneLevel || AllSet(reinterpret_cast<U32>(level == level[0]));
#if VEMUX_ISA_LEVEL == 2
  if (one_level)
  {
    const uint32_t l = OneLevel ? 0 : level[0];
    index = SWMin(index, Splat(g.tex_last[l]));
    if constexpr (Tlu)
    {
      // Index bytes are gathered as the 32-bit words they start when every such word ends
      // inside the buffer, one lane at a time otherwise.
      U32 entry;
      const uint32_t last = g.tex_last[l];
      if (last >= 3 && AllSet(reinterpret_cast<U32>(index <= last - 3)))
      {
        entry = reinterpret_cast<U32>(_mm256_i32gather_epi32(reinterpret_cast<const int*>(g.tex[l]),
                                                             reinterpret_cast<__m256i>(index), 1)) &
                0xFF;
      }
      else
      {
        for (int k = 0; k < N; k++)
          entry[k] = g.tex[l][index[k]];
      }
      return reinterpret_cast<U32>(_mm256_i32gather_epi32(reinterpret_cast<const int*>(g.clut),
                                                          reinterpret_cast<__m256i>(entry), 4));
    }
    else
    {
      return reinterpret_cast<U32>(_mm256_i32gather_epi32(reinterpret_cast<const int*>(g.tex[l]),
                                                          reinterpret_cast<__m256i>(index), 4));
    }
  }
#endif
  U32 texel;
  for (int k = 0; k < N; k++)
  {
    const uint32_t l = OneLevel ? 0 : one_level ? level[0] : level[k];
    const uint32_t i = index[k] < g.tex_last[l] ? index[k] : g.tex_last[l];
    if constexpr (Tlu)
    {
      texel[k] = g.clut[g.tex[l][i]];
    }
    else
    {
      uint32_t t;
      std::memcpy(&t, g.tex[l] + size_t{i} * 4, sizeof(t));
      texel[k] = t;
    }
  }
  return texel;
}

// Two texels of every lane with their bytes interleaved (first texel's byte, then the second's),
// lo for lanes 0, 1 (and 4, 5 at the AVX2 level), hi for lanes 2, 3 (and 6, 7): the order of the
// byte unpacks, whose words the packing puts back in lane order.
struct SWTexelPairs
{
  U32 lo, hi;
};

inline SWTexelPairs InterleaveTexels(U32 a, U32 b)
{
  return {reinterpret_cast<U32>(SW_VECTOR(unpacklo_epi8)(Reg(a), Reg(b))),
          reinterpret_cast<U32>(SW_VECTOR(unpackhi_epi8)(Reg(a), Reg(b)))};
}

// The byte shuffle that repeats the low word of lanes 0 and 1 of each 128-bit half four times
// each; 8 more in every byte takes lanes 2 and 3.
alignas(32) inline constexpr uint8_t kFirstLanesWords[32] = {0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5,
                                                              0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5};

// Each channel of the two texels mixed by weight f (0..15) of the second: a + ((b - a) f >> 4),
// rounded down, equals (a (16 - f) + b f) >> 4, which fits in a word and is never negative, so
// the unsigned-by-signed byte multiply-add works out all four channels at once.
inline U32 FilterPairs(const SWTexelPairs& p, U32 f)
{
  // Each lane's two weights repeated over its four channels, in the unpacks' lane order.
  const SWRegister pair = Reg((16 - f) | f << 8);
  const U32 first_lanes = Load<U32>(kFirstLanesWords);
  const SWRegister w_lo = SW_VECTOR(shuffle_epi8)(pair, Reg(first_lanes));
  const SWRegister w_hi = SW_VECTOR(shuffle_epi8)(pair, Reg(first_lanes + 0x08080808));
  const SWRegister lo = SW_VECTOR(srli_epi16)(SW_VECTOR(maddubs_epi16)(Reg(p.lo), w_lo), 4);
  const SWRegister hi = SW_VECTOR(srli_epi16)(SW_VECTOR(maddubs_epi16)(Reg(p.hi), w_hi), 4);
  return reinterpret_cast<U32>(SW_VECTOR(packus_epi16)(lo, hi));
}

#undef SW_VECTOR

#if VEMUX_ISA_LEVEL == 2
// The four texels of every lane's square, read together where the next u is the next texel of
// the lane's row and the next v the row below in every lane (next), and every read lies inside the level
// buffer, so that no clamp to the buffer's last texel applies; false leaves the reads to
// FetchTexels. Lanes whose pairs lie in short runs of the buffer from the leftmost of the first
// and last lane's columns, on the upper of those lanes' rows or the one below it (a step along a
// row, or across the rows at a slant), load one run per row, the row below the lower one
// included, and pick from them; the lanes of a sprite row (OneRow) all lie on one row. Otherwise
// a direct texture reads each pair as one 64-bit word and a palette texture each index pair in
// one 32-bit gather.
template <uint32_t Tw, bool Tlu, bool OneRow>
inline bool FetchSquares(const SWDrawConstants& g, I32 u, I32 v, U32 next, SWTexelPairs& top, SWTexelPairs& bottom)
{
  constexpr uint32_t stride = 1u << (Tw + 3);
  // Entries of a run: 16 index bytes, or 8 texels.
  constexpr uint32_t run = Tlu ? 16 : 8;
  // Rows of runs: the lanes' rows and the one below the lowest.
  constexpr uint32_t rows = OneRow ? 2 : 3;
  const uint8_t* tex = g.tex[0];
  const uint32_t last = g.tex_last[0];
  const U32 x = reinterpret_cast<U32>(u) & 0xFFFF;
  const U32 y = reinterpret_cast<U32>(v) & 0xFFFF;
  const auto texels = [&](U32 entries) {
    if constexpr (Tlu)
      return reinterpret_cast<U32>(
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(g.clut), reinterpret_cast<__m256i>(entries), 4));
    else
      return entries;
  };

  // Indices stay below 2^27, so no run's end wraps.
  const uint32_t left = x[0] < x[N - 1] ? x[0] : x[N - 1];
  const uint32_t top_row = OneRow || y[0] < y[N - 1] ? y[0] : y[N - 1];
  const uint32_t run_start = (top_row << (Tw + 3)) + left;
  const U32 column = x - left;
  // Each lane's row below the upper one: 0 or 1 (a lane above it wraps far past 1).
  const U32 below = y - top_row;
  U32 inside = next & reinterpret_cast<U32>(column <= run - 2);
  if constexpr (!OneRow)
    inside &= reinterpret_cast<U32>(below <= 1);
  if (run_start + (rows - 1) * stride + run - 1 <= last && AllSet(inside))
  {
    const auto load = [tex, run_start](uint32_t row) {
      const uint32_t at = run_start + row * stride;
      if constexpr (Tlu)
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tex + at)));
      else
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tex + size_t{at} * 4));
    };
    // Each lane's entry at `at` in the run, in the lane's low byte for index bytes.
    const auto pick = [](__m256i entries, U32 at) {
      if constexpr (Tlu)
        return reinterpret_cast<U32>(_mm256_shuffle_epi8(entries, reinterpret_cast<__m256i>(at | 0x80808000)));
      else
        return reinterpret_cast<U32>(_mm256_permutevar8x32_epi32(entries, reinterpret_cast<__m256i>(at)));
    };
    if constexpr (OneRow)
    {
      const __m256i upper = load(0), lower = load(1);
      top = InterleaveTexels(texels(pick(upper, column)), texels(pick(upper, column + 1)));
      bottom = InterleaveTexels(texels(pick(lower, column)), texels(pick(lower, column + 1)));
    }
    else
    {
      const __m256i run_rows[3] = {load(0), load(1), load(2)};
      const auto choose = [](U32 a, U32 b, U32 mask) {
        return reinterpret_cast<U32>(_mm256_blendv_epi8(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b),
                                                        reinterpret_cast<__m256i>(mask)));
      };
      const U32 second = reinterpret_cast<U32>(below != 0);
      // Each lane's entries at `at` on its own row (upper) and on the row below (lower); the
      // middle row serves both.
      const auto entries = [&](U32 at, U32& upper, U32& lower) {
        const U32 middle = pick(run_rows[1], at);
        upper = choose(pick(run_rows[0], at), middle, second);
        lower = choose(middle, pick(run_rows[2], at), second);
      };
      U32 upper0, lower0, upper1, lower1;
      entries(column, upper0, lower0);
      entries(column + 1, upper1, lower1);
      top = InterleaveTexels(texels(upper0), texels(upper1));
      bottom = InterleaveTexels(texels(lower0), texels(lower1));
    }
    return true;
  }

  const U32 index = (y << (Tw + 3)) + x;
  if constexpr (Tlu)
  {
    // Four index bytes from each lane's index on both rows, the last of them inside the buffer.
    if (!AllSet(next & reinterpret_cast<U32>(index + (stride + 3) <= last)))
      return false;
    const auto row = [&](const uint8_t* start) {
      const U32 entries = reinterpret_cast<U32>(
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(start), reinterpret_cast<__m256i>(index), 1));
      return InterleaveTexels(texels(entries & 0xFF), texels((entries >> 8) & 0xFF));
    };
    top = row(tex);
    bottom = row(tex + stride);
    return true;
  }
  else
  {
    if (!AllSet(next & reinterpret_cast<U32>(index + stride < last)))
      return false;
    // Lanes 0, 1, 4, 5 in one read and 2, 3, 6, 7 in the other give the unpacks' lane order;
    // each 64-bit pair's bytes are then interleaved in place.
    const __m256i ordered = _mm256_permutevar8x32_epi32(reinterpret_cast<__m256i>(index),
                                                        _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
    const __m128i lo = _mm256_castsi256_si128(ordered), hi = _mm256_extracti128_si256(ordered, 1);
    const __m256i bytes = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,
                                           0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const auto row = [&](const uint8_t* start) {
      const long long* words = reinterpret_cast<const long long*>(start);
      return SWTexelPairs{reinterpret_cast<U32>(_mm256_shuffle_epi8(_mm256_i32gather_epi64(words, lo, 4), bytes)),
                          reinterpret_cast<U32>(_mm256_shuffle_epi8(_mm256_i32gather_epi64(words, hi, 4), bytes))};
    };
    top = row(tex);
    bottom = row(tex + size_t{stride} * 4);
    return true;
  }
}
#endif

// A step's wrapped texel positions at one level.
struct SWSampleLanes
{
  I32 u, v;  // 16.16
  U32 level; // 0..6
};

// One sample: wrapping, fetch and, with bilinear filtering, the four texels mixed by the top four
// bits of each fraction (the vertical one fixed along a sprite row when KeepVf). OneRow says that
// every lane has the same v. The colour comes back as rb and ga words of 0..255.
template <uint32_t Tw, bool Tlu, bool Ltf, bool OneLevel, bool Offset, bool KeepVf, bool OneRow>
inline void SampleLevel(const SWDrawConstants& g, const SWSampleLanes& in, const SWWrapLanes& wrap,
                        int16_t sprite_vf, U16& rb, U16& ga)
{
  I32 u = in.u, v = in.v;
  // Half a texel up and left, wrapping.
  if constexpr (Ltf && Offset)
  {
    u = reinterpret_cast<I32>(reinterpret_cast<U32>(u) - 0x8000);
    v = reinterpret_cast<I32>(reinterpret_cast<U32>(v) - 0x8000);
  }
  const I32 u0 = u >> 16, v0 = v >> 16;
  // The wrapped coordinates of the next texel on each axis.
  const auto u_next = [&] {
    return WrapCoordinate(SignExtend16(reinterpret_cast<U32>(u0 + 1)), wrap.umin, wrap.umax, wrap.umask);
  };
  const auto v_next = [&] {
    return WrapCoordinate(SignExtend16(reinterpret_cast<U32>(v0 + 1)), wrap.vmin, wrap.vmax, wrap.vmask);
  };
  // Where a step's squares are read together (SquaresTogether), next marks the lanes whose next
  // texels follow their wrapped ones on both axes. A clamped draw skips the repeat choice and
  // tests them on the coordinates themselves: one from 0 to one below its maximum is its own wrap
  // and the next one's less one, a conservative test that leaves the lanes it misses to the reads
  // by wrapped coordinates.
#if VEMUX_ISA_LEVEL == 2
  constexpr bool SquaresTogether = Ltf && OneLevel;
#else
  constexpr bool SquaresTogether = false;
#endif
  I32 uw, vw, u1{}, v1{};
  [[maybe_unused]] U32 next{};
  bool have_next = false;
  if (SquaresTogether && wrap.clamp)
  {
    uw = WrapCoordinate<true>(u0, wrap.umin, wrap.umax, wrap.umask);
    vw = WrapCoordinate<true>(v0, wrap.vmin, wrap.vmax, wrap.vmask);
    const auto inside = [](I32 x, I32 wrapped, I32 maximum) { return (wrapped == x) & (x >= 0) & (x < maximum); };
    next = reinterpret_cast<U32>(inside(u0, uw, wrap.umax) & inside(v0, vw, wrap.vmax));
  }
  else
  {
    uw = WrapCoordinate(u0, wrap.umin, wrap.umax, wrap.umask);
    vw = WrapCoordinate(v0, wrap.vmin, wrap.vmax, wrap.vmask);
    if constexpr (SquaresTogether)
    {
      const auto follows = [](I32 wrapped, I32 wrapped_next) {
        return (reinterpret_cast<U32>(wrapped_next) & 0xFFFF) == (reinterpret_cast<U32>(wrapped) & 0xFFFF) + 1;
      };
      u1 = u_next();
      v1 = v_next();
      have_next = true;
      next = reinterpret_cast<U32>(follows(uw, u1) & follows(vw, v1));
    }
  }
  U32 colour;
  if constexpr (!Ltf)
  {
    colour = FetchTexels<Tw, Tlu, OneLevel>(g, in.level, uw, vw);
  }
  else
  {
    const U32 uf = (reinterpret_cast<U32>(u) & 0xFFFF) >> 12;
    U32 vf;
    if constexpr (KeepVf)
      vf = Splat(static_cast<uint16_t>(sprite_vf));
    else
      vf = (reinterpret_cast<U32>(v) & 0xFFFF) >> 12;
    SWTexelPairs top, bottom;
    bool fetched = false;
#if VEMUX_ISA_LEVEL == 2
    // With mip levels each lane reads its own level, lane by lane.
    if constexpr (SquaresTogether)
      fetched = FetchSquares<Tw, Tlu, OneRow>(g, uw, vw, next, top, bottom);
#endif
    if (!fetched)
    {
      if (!have_next)
      {
        u1 = u_next();
        v1 = v_next();
      }
      top = InterleaveTexels(FetchTexels<Tw, Tlu, OneLevel>(g, in.level, uw, vw),
                             FetchTexels<Tw, Tlu, OneLevel>(g, in.level, u1, vw));
      bottom = InterleaveTexels(FetchTexels<Tw, Tlu, OneLevel>(g, in.level, uw, v1),
                                FetchTexels<Tw, Tlu, OneLevel>(g, in.level, u1, v1));
    }
    colour = FilterPairs(InterleaveTexels(FilterPairs(top, uf), FilterPairs(bottom, uf)), vf);
  }
  rb = reinterpret_cast<U16>(colour & 0x00FF00FF);
  ga = reinterpret_cast<U16>((colour >> 8) & 0x00FF00FF);
}

// The texel colour of a step from its texel positions (16.16) or its s, t and q: the level of
// detail per pixel from log2(q) or constant for the draw, then one level sampled, or two mixed.
template <uint64_t CodeKey>
class SWTextureSampler
{
  static constexpr SWKey key{CodeKey};
  static constexpr uint32_t kTw = key.Bits(50, 3);
  static constexpr bool kLcm = key.Bits(53, 1);
  static constexpr bool kSpriteRow = key.prim() == 3 && key.mmin() == 0;
  // Without mip levels integer coordinates were already moved by half a texel in the set-up.
  static constexpr bool kOffset = key.mmin() != 0 || !key.fst();

public:
  void Start(const SWScanlineLocals& local)
  {
    const SWDrawConstants& g = *local.global;
    wrap_ = DrawWrapLanes(g);
    if constexpr (key.mmin() != 0 && kLcm)
    {
      ConstantLevelLimits(local, wrap_);
      level_ = reinterpret_cast<U32>(Load<I32>(g.lod_i));
      frac_ = Load<U16>(g.lod_f);
    }
  }

  void Sample(const SWScanlineLocals& local, I32 u, I32 v, F32 q, int16_t sprite_vf, U16& rb, U16& ga) const
  {
    const SWDrawConstants& g = *local.global;
    if constexpr (key.mmin() == 0)
    {
      SampleLevel<kTw, key.tlu(), key.ltf(), true, kOffset, kSpriteRow, kSpriteRow && key.fst()>(g, {u, v, U32{}}, wrap_,
                                                                                            sprite_vf, rb, ga);
      return;
    }
    else
    {
      SWWrapLanes wrap = wrap_;
      U32 level = level_;
      U16 frac = frac_;
      if constexpr (!kLcm)
      {
        // log2(q) from q's exponent and a polynomial of its mantissa.
        const U32 bits = reinterpret_cast<U32>(q);
        const I32 e = reinterpret_cast<I32>((bits >> 23) & 0xFF) - 127;
        const F32 m = reinterpret_cast<F32>((bits & 0x007FFFFF) | 0x3F800000);
        const F32 log2q = (m - 1.0f) * ((m * 0.204446f + -1.0491306f) * m + 2.2833028f) + __builtin_convertvector(e, F32);
        F32 lod = log2q * Load<F32>(g.l) + Load<F32>(g.k);
        // The vector max and min: lod itself when it is a NaN.
        lod = lod < 0.0f ? F32{} : lod;
        const F32 mxl = Load<F32>(g.mxl);
        lod = mxl < lod ? mxl : lod;
        U32 ilod = reinterpret_cast<U32>(RoundToI32(lod));
        if constexpr (key.mmin() == 1)
          ilod += 0x8000;
        level = ilod >> 16;
        frac = reinterpret_cast<U16>((ilod & 0xFFFF) * 0x10001);
        wrap = ShiftLimits(wrap, SWMin(level, Splat(16)));
      }
      const U32 shift = SWMin(level, Splat(31));
      level = SWMin(level, Splat(6));
      const I32 u_level = u >> reinterpret_cast<I32>(shift);
      const I32 v_level = v >> reinterpret_cast<I32>(shift);
      SampleLevel<kTw, key.tlu(), key.ltf(), false, true, false, false>(g, {u_level, v_level, level}, wrap, 0, rb, ga);
      if constexpr (key.mmin() == 2)
      {
        // The next level at half the coordinates and half the limits, mixed by the fraction.
        // A level past the last reads the last.
        const SWSampleLanes next{u_level >> 1, v_level >> 1, SWMin(level + 1, Splat(6))};
        U16 next_rb, next_ga;
        SampleLevel<kTw, key.tlu(), key.ltf(), false, true, false, false>(g, next, ShiftLimits(wrap, Splat(1)), 0, next_rb,
                                                                   next_ga);
        const U16 weight = frac >> 1;
        rb += MulHi((next_rb - rb) * 2, weight);
        ga += MulHi((next_ga - ga) * 2, weight);
      }
    }
  }

private:
  SWWrapLanes wrap_{};
  U32 level_{};
  U16 frac_{};
};

} // namespace VEMUX_ISA::SWLanes
