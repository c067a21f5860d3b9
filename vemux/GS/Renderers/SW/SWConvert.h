#pragma once

#include <emmintrin.h>

#include <cstdint>

// Float-to-integer conversions with the processor's own results: a NaN or a value outside the
// target range gives the lowest value (-2^31, or -2^63 for 64 bits) instead of undefined
// behaviour. The rounding forms use the current rounding mode, nearest with ties to even by
// default.

namespace VEMUX_ISA {

inline int32_t SWTruncate(float v)
{
  return _mm_cvttss_si32(_mm_set_ss(v));
}

inline int32_t SWRound(float v)
{
  return _mm_cvtss_si32(_mm_set_ss(v));
}

inline int32_t SWTruncate(double v)
{
  return _mm_cvttsd_si32(_mm_set_sd(v));
}

inline int32_t SWRound(double v)
{
  return _mm_cvtsd_si32(_mm_set_sd(v));
}

inline int64_t SWTruncate64(double v)
{
  return _mm_cvttsd_si64(_mm_set_sd(v));
}

// The low 16 bits of a truncated float.
inline uint16_t SWTruncateLow16(float v)
{
  return static_cast<uint16_t>(SWTruncate(v));
}

} // namespace VEMUX_ISA
