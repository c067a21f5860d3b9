#pragma once

#include <cmath>
#include <cstdint>

#include <immintrin.h>

#ifndef VEMUX_ISA
#error "The software renderer is compiled once per vector level."
#endif

// Float to integer conversions of the rasterizer, through the processor's truncating convert:
// a NaN or a value outside the 32-bit range gives -2^31, as the vector code does, where a C++
// cast would be undefined.

namespace VEMUX_ISA {

inline int32_t SWTrunc(float v)
{
  return _mm_cvttss_si32(_mm_set_ss(v));
}

inline int32_t SWTrunc(double v)
{
  return _mm_cvttsd_si32(_mm_set_sd(v));
}

inline int32_t SWFloor(float v)
{
  return SWTrunc(std::floor(v));
}

inline int32_t SWCeil(float v)
{
  return SWTrunc(std::ceil(v));
}

// The vector max and min: the second operand when either is a NaN.
inline float SWMax(float a, float b)
{
  return a > b ? a : b;
}

inline float SWMin(float a, float b)
{
  return a < b ? a : b;
}

inline double SWMax(double a, double b)
{
  return a > b ? a : b;
}

inline double SWMin(double a, double b)
{
  return a < b ? a : b;
}

} // namespace VEMUX_ISA
