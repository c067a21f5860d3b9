#include "VectorLevelExample.h"

#include <immintrin.h>

namespace VEMUX_ISA {

int CompiledVectorLevel()
{
  return VEMUX_ISA_LEVEL;
}

uint64_t SumBytes(const uint8_t* data, size_t size)
{
  size_t i = 0;
  uint64_t total = 0;
#if defined(__AVX2__)
  __m256i acc = _mm256_setzero_si256();
  for (; i + 32 <= size; i += 32)
  {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    acc = _mm256_add_epi64(acc, _mm256_sad_epu8(v, _mm256_setzero_si256()));
  }
  alignas(32) uint64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc);
  total = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#else
  __m128i acc = _mm_setzero_si128();
  for (; i + 16 <= size; i += 16)
  {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    acc = _mm_add_epi64(acc, _mm_sad_epu8(v, _mm_setzero_si128()));
  }
  total = static_cast<uint64_t>(_mm_cvtsi128_si64(acc)) + static_cast<uint64_t>(_mm_extract_epi64(acc, 1));
#endif
  for (; i < size; i++)
    total += data[i];
  return total;
}

} // namespace VEMUX_ISA
