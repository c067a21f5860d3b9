#include "vemux/GS/GSAlphaRange.h"

#include <smmintrin.h>

#include <algorithm>
#include <cstring>

void GSScanRgba8AlphaRange(uint8_t range[2], const void* pixels, uint32_t width, uint32_t height, uint32_t pitch)
{
  __m128i lo = _mm_set1_epi32(255);
  __m128i hi = _mm_setzero_si128();
  uint32_t tail_lo = 255, tail_hi = 0;
  const uint32_t whole = width & ~3u;
  for (uint32_t y = 0; y < height; y++)
  {
    const uint8_t* row = static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitch;
    for (uint32_t x = 0; x < whole; x += 4)
    {
      const __m128i alpha = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x * 4)), 24);
      lo = _mm_min_epu32(lo, alpha);
      hi = _mm_max_epu32(hi, alpha);
    }
    // The last pixels of a row one by one: nothing past the row is read.
    for (uint32_t x = whole; x < width; x++)
    {
      const uint32_t a = row[x * 4 + 3];
      tail_lo = std::min(tail_lo, a);
      tail_hi = std::max(tail_hi, a);
    }
  }
  uint32_t l[4], h[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(l), lo);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), hi);
  range[0] = static_cast<uint8_t>(std::min({l[0], l[1], l[2], l[3], tail_lo}));
  range[1] = static_cast<uint8_t>(std::max({h[0], h[1], h[2], h[3], tail_hi}));
}
