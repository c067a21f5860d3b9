// The quadword routines of the unpack tables, written once as templates over the format, USN,
// MODE and mask row. Included by the two files that fill the tables.
#pragma once

#include "vemux/VIF/VifState.h"
#include "vemux/VIF/VifUnpack.h"

#include "common/Logger.h"

#include <algorithm>
#include <cstring>
#include <smmintrin.h>

namespace VifUnpackRoutines {

// Format = VN x 4 + VL; VL 3 is defined for VN 3 only (V4-5).
constexpr bool Undefined(int format)
{
  return (format & 3) == 3 && format != 15;
}

template <typename T>
inline T Load(const uint8_t* src)
{
  T v;
  std::memcpy(&v, src, sizeof(v));
  return v;
}

// 16- or 8-bit components in the low lanes, sign- or zero-extended to 32 bits.
template <int Width, bool Usn>
inline __m128i Widen(__m128i packed)
{
  if constexpr (Width == 2)
    return Usn ? _mm_cvtepu16_epi32(packed) : _mm_cvtepi16_epi32(packed);
  else
    return Usn ? _mm_cvtepu8_epi32(packed) : _mm_cvtepi8_epi32(packed);
}

// The converted lane values of one element: the format's components at their width, extended
// by USN, spread over the lanes by the component count; V4-5 expands its colour.
template <int Format, bool Usn>
inline __m128i ReadElement(const uint8_t* src)
{
  if constexpr (Format == 15)
  {
    const uint32_t h = Load<uint16_t>(src);
    return _mm_setr_epi32(static_cast<int>((h & 0x1Fu) << 3), static_cast<int>(((h >> 5) & 0x1Fu) << 3),
                          static_cast<int>(((h >> 10) & 0x1Fu) << 3), static_cast<int>(((h >> 15) & 1u) << 7));
  }
  else
  {
    constexpr int width = 4 >> (Format & 3);
    constexpr int vn = Format >> 2;
    __m128i lanes;
    if constexpr (width == 4)
    {
      lanes = vn >= 2 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(src))
              : vn == 1 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src))
                        : _mm_cvtsi32_si128(static_cast<int>(Load<uint32_t>(src)));
    }
    else
    {
      const __m128i packed = vn >= 2 ? (width == 2 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src))
                                                   : _mm_cvtsi32_si128(static_cast<int>(Load<uint32_t>(src))))
                             : vn == 1 ? (width == 2 ? _mm_cvtsi32_si128(static_cast<int>(Load<uint32_t>(src)))
                                                     : _mm_cvtsi32_si128(Load<uint16_t>(src)))
                                       : (width == 2 ? _mm_cvtsi32_si128(Load<uint16_t>(src))
                                                     : _mm_cvtsi32_si128(src[0]));
      lanes = Widen<width, Usn>(packed);
    }
    if constexpr (vn == 0)
      return _mm_shuffle_epi32(lanes, 0x00);
    else if constexpr (vn == 1)
      return _mm_shuffle_epi32(lanes, 0x44);
    else
      return lanes;
  }
}

inline void WarnInvalid()
{
  LogWarning("Vpu/Vif: Invalid Unpack");
}

// The table entry of MODE `Mode`: with M, the lane controls come from MASK at the cycle row of
// the target's write cycle; data lanes go through MODE (V4-5 ignores it).
template <int Mode, bool Usn, int Kind>
void Quad(const VifUnpackTarget& t, uint32_t* dest, const uint8_t* src)
{
  constexpr int format = Kind & 15;
  constexpr bool masked = (Kind & 16) != 0;
  if constexpr (Undefined(format))
  {
    WarnInvalid();
  }
  else
  {
    alignas(16) uint32_t d[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(d), ReadElement<format, Usn>(src));
    uint32_t* row = t.state->row;
    const uint32_t cycle_row = masked ? std::min<uint32_t>(t.state->writeCycle, 3) : 0;
    const uint32_t mask = masked ? t.regs->mask.value : 0;
    for (int j = 0; j < 4; j++)
    {
      const uint32_t control = (mask >> (2 * (4 * cycle_row + j))) & 3;
      switch (control)
      {
        case 0:
          if constexpr (Mode == 0 || format == 15)
            dest[j] = d[j];
          else if constexpr (Mode == 1)
            dest[j] = d[j] + row[j];
          else if constexpr (Mode == 2)
            dest[j] = row[j] = row[j] + d[j];
          else
            dest[j] = row[j] = d[j];
          break;
        case 1: dest[j] = row[j]; break;
        case 2: dest[j] = t.state->col[cycle_row]; break;
        default: break;
      }
    }
  }
}

// One cycle row of the mask table as vectors.
struct MaskRow
{
  __m128i data;
  __m128i protect;
  __m128i fill;
};

inline MaskRow LoadMaskRow(const VifUnpackMasks& m, uint32_t row)
{
  return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(m.data[row])),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.protect[row])),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.fill[row]))};
}

// MODE 0: without M the data quadword; with M, per lane (data AND data mask) OR (old AND protect
// mask) OR fill, from the cycle row's part of the VIF's mask table.
template <bool Usn, int Kind>
inline void Mode0Quad(const MaskRow& m, uint32_t* dest, const uint8_t* src)
{
  constexpr int format = Kind & 15;
  if constexpr (Undefined(format))
  {
    WarnInvalid();
  }
  else
  {
    const __m128i d = ReadElement<format, Usn>(src);
    __m128i* out = reinterpret_cast<__m128i*>(dest);
    if constexpr ((Kind & 16) == 0)
    {
      _mm_storeu_si128(out, d);
    }
    else
    {
      const __m128i old = _mm_loadu_si128(out);
      _mm_storeu_si128(out, _mm_or_si128(_mm_or_si128(_mm_and_si128(d, m.data), _mm_and_si128(old, m.protect)), m.fill));
    }
  }
}

} // namespace VifUnpackRoutines
