#pragma once

#include "vemux/GS/Renderers/SW/SWConvert.h"
#include "vemux/GS/Renderers/SW/SWDrawConstants.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

// The lane vectors of the specialised drawing functions: one 32-bit lane per pixel of a step
// (kSWStep lanes), as the compiler's vector types of this build's width. Integer arithmetic runs
// on the unsigned types so that it wraps; the signed types serve comparisons and products.
// Every float-to-integer conversion goes through the truncating instructions, which turn NaN and
// out-of-range values into 0x80000000 (0x8000000000000000 for 64 bits).

namespace VEMUX_ISA::SWLanes {

constexpr int N = kSWStep;

typedef int32_t I32 __attribute__((vector_size(4 * N)));
typedef uint32_t U32 __attribute__((vector_size(4 * N)));
typedef int16_t I16 __attribute__((vector_size(4 * N)));
typedef uint16_t U16 __attribute__((vector_size(4 * N)));
typedef uint64_t U64 __attribute__((vector_size(4 * N)));
typedef float F32 __attribute__((vector_size(4 * N)));
typedef double F64Half __attribute__((vector_size(4 * N)));

// A step's lanes in double precision, lanes 0 to N/2 - 1 in lo.
struct F64
{
  F64Half lo, hi;
};

template <typename V>
inline V Load(const void* p)
{
  V v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

template <typename V>
inline void Store(void* p, V v)
{
  std::memcpy(p, &v, sizeof(v));
}

inline U32 Splat(uint32_t x)
{
  return U32{} + x;
}

inline I32 LaneIndex()
{
  I32 v;
  for (int i = 0; i < N; i++)
    v[i] = i;
  return v;
}

// True when every lane of the mask is set (all ones); lanes are all ones or zero.
inline bool AllSet(U32 mask)
{
#if VEMUX_ISA_LEVEL == 2
  return _mm256_movemask_ps(reinterpret_cast<__m256>(mask)) == 0xFF;
#else
  return _mm_movemask_ps(reinterpret_cast<__m128>(mask)) == 0xF;
#endif
}

// One bit per lane (bit i for lane i): the lanes whose mask is not all ones.
constexpr uint32_t kAllLanes = (1u << N) - 1;

inline uint32_t WrittenLanes(U32 mask)
{
  const U32 kept = reinterpret_cast<U32>(mask == 0xFFFFFFFF);
#if VEMUX_ISA_LEVEL == 2
  return ~static_cast<uint32_t>(_mm256_movemask_ps(reinterpret_cast<__m256>(kept))) & 0xFF;
#else
  return ~static_cast<uint32_t>(_mm_movemask_ps(reinterpret_cast<__m128>(kept))) & 0xF;
#endif
}

inline I32 TruncToI32(F32 v)
{
#if VEMUX_ISA_LEVEL == 2
  return reinterpret_cast<I32>(_mm256_cvttps_epi32(reinterpret_cast<__m256>(Opaque(v))));
#else
  return reinterpret_cast<I32>(_mm_cvttps_epi32(reinterpret_cast<__m128>(Opaque(v))));
#endif
}

inline I32 TruncToI32(F64 v)
{
  v.lo = Opaque(v.lo);
  v.hi = Opaque(v.hi);
#if VEMUX_ISA_LEVEL == 2
  return reinterpret_cast<I32>(_mm256_set_m128i(_mm256_cvttpd_epi32(reinterpret_cast<__m256d>(v.hi)),
                                                _mm256_cvttpd_epi32(reinterpret_cast<__m256d>(v.lo))));
#else
  return reinterpret_cast<I32>(_mm_unpacklo_epi64(_mm_cvttpd_epi32(reinterpret_cast<__m128d>(v.lo)),
                                                  _mm_cvttpd_epi32(reinterpret_cast<__m128d>(v.hi))));
#endif
}

// Rounded to the nearest integer under the current rounding mode.
inline I32 RoundToI32(F32 v)
{
#if VEMUX_ISA_LEVEL == 2
  return reinterpret_cast<I32>(_mm256_cvtps_epi32(reinterpret_cast<__m256>(Opaque(v))));
#else
  return reinterpret_cast<I32>(_mm_cvtps_epi32(reinterpret_cast<__m128>(Opaque(v))));
#endif
}

// x plus each lane of v, widened exactly.
inline F64 AddWidened(double x, F32 v)
{
  F64 r;
#if VEMUX_ISA_LEVEL == 2
  const __m256 f = reinterpret_cast<__m256>(v);
  r.lo = reinterpret_cast<F64Half>(_mm256_cvtps_pd(_mm256_castps256_ps128(f)));
  r.hi = reinterpret_cast<F64Half>(_mm256_cvtps_pd(_mm256_extractf128_ps(f, 1)));
#else
  const __m128 f = reinterpret_cast<__m128>(v);
  r.lo = reinterpret_cast<F64Half>(_mm_cvtps_pd(f));
  r.hi = reinterpret_cast<F64Half>(_mm_cvtps_pd(_mm_movehl_ps(f, f)));
#endif
  r.lo += x;
  r.hi += x;
  return r;
}

inline void AddToEach(F64& v, double x)
{
  v.lo += x;
  v.hi += x;
}

// The high 16 bits of each signed 16 x 16-bit product.
inline U16 MulHi(U16 a, U16 b)
{
#if VEMUX_ISA_LEVEL == 2
  return reinterpret_cast<U16>(_mm256_mulhi_epi16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
#else
  return reinterpret_cast<U16>(_mm_mulhi_epi16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
#endif
}

// Each signed 16-bit word raised to at least 0.
inline U16 MaxZero(U16 v)
{
  const I16 s = reinterpret_cast<I16>(v);
  return reinterpret_cast<U16>(s < 0 ? I16{} : s);
}

// Each signed 16-bit word limited to 0..255.
inline U16 Clamp255(U16 v)
{
  const I16 s = reinterpret_cast<I16>(MaxZero(v));
  return reinterpret_cast<U16>(s > 255 ? I16{} + 255 : s);
}

// Scalar conversions through the same instructions.
inline int32_t TruncToI32(float x)
{
  return _mm_cvttss_si32(_mm_set_ss(Opaque(x)));
}

inline int32_t TruncToI32(double x)
{
  return _mm_cvttsd_si32(_mm_set_sd(Opaque(x)));
}

inline int64_t TruncToI64(double x)
{
  return _mm_cvttsd_si64(_mm_set_sd(Opaque(x)));
}

// Nearest single-precision value (ties to even under the default rounding mode).
inline float RoundToF32(double x)
{
  return _mm_cvtss_f32(_mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(Opaque(x))));
}

// The low 16 bits of two values as one 32-bit lane: lo in the low word.
inline uint32_t PairWords(int32_t lo, int32_t hi)
{
  return (static_cast<uint32_t>(lo) & 0xFFFF) | static_cast<uint32_t>(hi) << 16;
}

// The 32-bit pixels or depth words of one step: lanes 2j and 2j + 1 are the 64-bit pair j,
// 16 bytes after pair j - 1. At the AVX2 level the step's 64 bytes are read in two loads, the
// words between the pairs included, and the pairs gathered from them.
inline U32 LoadPairs(const uint8_t* p)
{
#if VEMUX_ISA_LEVEL == 2
  const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  // Pairs 0 and 2 in the low half, 1 and 3 in the high one, then put in order.
  return reinterpret_cast<U32>(_mm256_permute4x64_epi64(_mm256_unpacklo_epi64(first, second), 0xD8));
#else
  return reinterpret_cast<U32>(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16))));
#endif
}

// Pair j of a step stored from its half of the vector, so that no lane goes through memory first.
inline void StorePair(uint8_t* p, int j, U32 v)
{
#if VEMUX_ISA_LEVEL == 2
  const __m256i all = reinterpret_cast<__m256i>(v);
  const __m128i half = j < 2 ? _mm256_castsi256_si128(all) : _mm256_extracti128_si256(all, 1);
#else
  const __m128i half = reinterpret_cast<__m128i>(v);
#endif
  if (j & 1)
    _mm_storeh_pd(reinterpret_cast<double*>(p + 16 * j), _mm_castsi128_pd(half));
  else
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16 * j), half);
}

// Every pair of a step stored.
inline void StorePairs(uint8_t* p, U32 v)
{
  for (int j = 0; j < N / 2; j++)
    StorePair(p, j, v);
}

// Byte offset of lane i of a step from the step's address.
constexpr int LaneByteOffset(int i)
{
  return (i >> 1) * 16 + (i & 1) * 4;
}

} // namespace VEMUX_ISA::SWLanes
