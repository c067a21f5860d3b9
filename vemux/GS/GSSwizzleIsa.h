#pragma once

// Helpers of the local-memory functions compiled once per vector level. Include this header only
// from such sources: everything here lives in the level's own namespace, so no code is shared
// between levels.

#include "vemux/GS/GSLocalMemory.h"

#include <immintrin.h>

#include <cstring>

namespace VEMUX_ISA::GSSwizzle {

static inline int Min(int a, int b)
{
  return a < b ? a : b;
}

static inline int Max(int a, int b)
{
  return a > b ? a : b;
}

// Byte offset in the storage of the block that holds pixel (x, y) of a buffer. x wraps at 2048,
// as it does for single pixels, so a rectangle that passes the edge continues at x = 0; the block
// number wraps at the end of the memory.
static inline uint32_t BlockAddress(const GSSwizzleGeometry& f, int x, int y, uint32_t bp, uint32_t pages_per_row)
{
  const uint32_t ux = static_cast<uint32_t>(x) & 2047, uy = static_cast<uint32_t>(y);
  const uint32_t page = (ux >> f.page_shift_x) + (uy >> f.page_shift_y) * pages_per_row;
  const uint32_t block = bp + page * 32 + f.block_table[(uy >> f.block_shift_y) & 7][(ux >> f.block_shift_x) & 7];
  return ((block & 0x3FFF) ^ f.block_xor) << 8;
}

static inline __m128i Load(const uint8_t* p)
{
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

static inline void Store(uint8_t* p, __m128i v)
{
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

static inline __m128i LoadAligned(const uint8_t* p)
{
  return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

static inline void StoreAligned(uint8_t* p, __m128i v)
{
  _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
}

#if defined(__AVX2__)
static inline __m256i Load256(const uint8_t* p)
{
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

static inline void Store256(uint8_t* p, __m256i v)
{
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Two 16-byte rows in the two halves of one register, and back.
static inline __m256i LoadRows(const uint8_t* first, const uint8_t* second)
{
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Load(first)), Load(second), 1);
}

static inline void StoreRows(uint8_t* first, uint8_t* second, __m256i v)
{
  Store(first, _mm256_castsi256_si128(v));
  Store(second, _mm256_extracti128_si256(v, 1));
}
#endif

// The 32- and 16-bit layouts: a column holds two rows of 32 bytes whose 8-byte groups alternate,
// group 0 of row 0, group 0 of row 1, group 1 of row 0, and so on.
#if defined(__AVX2__)
using BlockRow = __m256i;

static inline BlockRow LoadBlockRow(const uint8_t* p)
{
  return Load256(p);
}

static inline void StoreBlockRow(uint8_t* p, BlockRow v)
{
  Store256(p, v);
}

// The 64 bytes of a column in registers.
struct Column
{
  __m256i v[2];
};

static inline Column LoadColumn(const uint8_t* col)
{
  return {{_mm256_load_si256(reinterpret_cast<const __m256i*>(col)),
           _mm256_load_si256(reinterpret_cast<const __m256i*>(col + 32))}};
}

static inline void StoreColumn(uint8_t* col, const Column& c)
{
  _mm256_store_si256(reinterpret_cast<__m256i*>(col), c.v[0]);
  _mm256_store_si256(reinterpret_cast<__m256i*>(col + 32), c.v[1]);
}

// Memory bits outside `keep` replaced by those of c, which has no bits inside it.
static inline Column MergeColumn(const Column& memory, const Column& c, uint32_t keep)
{
  const __m256i k = _mm256_set1_epi32(static_cast<int>(keep));
  return {{_mm256_or_si256(_mm256_and_si256(memory.v[0], k), c.v[0]),
           _mm256_or_si256(_mm256_and_si256(memory.v[1], k), c.v[1])}};
}

static inline Column Alternate(BlockRow a, BlockRow b)
{
  const __m256i lo = _mm256_unpacklo_epi64(a, b), hi = _mm256_unpackhi_epi64(a, b);
  return {{_mm256_permute2x128_si256(lo, hi, 0x20), _mm256_permute2x128_si256(lo, hi, 0x31)}};
}

static inline void Separate(const Column& c, BlockRow* a, BlockRow* b)
{
  const __m256i lo = _mm256_permute2x128_si256(c.v[0], c.v[1], 0x20);
  const __m256i hi = _mm256_permute2x128_si256(c.v[0], c.v[1], 0x31);
  *a = _mm256_unpacklo_epi64(lo, hi);
  *b = _mm256_unpackhi_epi64(lo, hi);
}

// 16-bit rows: pixel k and pixel k + 8 side by side, and back.
static inline BlockRow PairHalves(BlockRow row)
{
  const __m256i interleave = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,
                                              0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  return _mm256_shuffle_epi8(_mm256_permute4x64_epi64(row, 0xD8), interleave);
}

static inline BlockRow SplitHalves(BlockRow row)
{
  const __m256i deinterleave = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15,
                                                0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
  return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(row, deinterleave), 0xD8);
}
#else
struct BlockRow
{
  __m128i lo, hi;
};

static inline BlockRow LoadBlockRow(const uint8_t* p)
{
  return {Load(p), Load(p + 16)};
}

static inline void StoreBlockRow(uint8_t* p, BlockRow v)
{
  Store(p, v.lo);
  Store(p + 16, v.hi);
}

struct Column
{
  __m128i v[4];
};

static inline Column LoadColumn(const uint8_t* col)
{
  return {{LoadAligned(col), LoadAligned(col + 16), LoadAligned(col + 32), LoadAligned(col + 48)}};
}

static inline void StoreColumn(uint8_t* col, const Column& c)
{
  StoreAligned(col, c.v[0]);
  StoreAligned(col + 16, c.v[1]);
  StoreAligned(col + 32, c.v[2]);
  StoreAligned(col + 48, c.v[3]);
}

static inline Column MergeColumn(const Column& memory, const Column& c, uint32_t keep)
{
  const __m128i k = _mm_set1_epi32(static_cast<int>(keep));
  return {{_mm_or_si128(_mm_and_si128(memory.v[0], k), c.v[0]), _mm_or_si128(_mm_and_si128(memory.v[1], k), c.v[1]),
           _mm_or_si128(_mm_and_si128(memory.v[2], k), c.v[2]), _mm_or_si128(_mm_and_si128(memory.v[3], k), c.v[3])}};
}

static inline Column Alternate(BlockRow a, BlockRow b)
{
  return {{_mm_unpacklo_epi64(a.lo, b.lo), _mm_unpackhi_epi64(a.lo, b.lo), _mm_unpacklo_epi64(a.hi, b.hi),
           _mm_unpackhi_epi64(a.hi, b.hi)}};
}

static inline void Separate(const Column& c, BlockRow* a, BlockRow* b)
{
  *a = {_mm_unpacklo_epi64(c.v[0], c.v[1]), _mm_unpacklo_epi64(c.v[2], c.v[3])};
  *b = {_mm_unpackhi_epi64(c.v[0], c.v[1]), _mm_unpackhi_epi64(c.v[2], c.v[3])};
}

static inline BlockRow PairHalves(BlockRow row)
{
  return {_mm_unpacklo_epi16(row.lo, row.hi), _mm_unpackhi_epi16(row.lo, row.hi)};
}

static inline BlockRow SplitHalves(BlockRow row)
{
  const __m128i deinterleave = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
  const __m128i a = _mm_shuffle_epi8(row.lo, deinterleave), b = _mm_shuffle_epi8(row.hi, deinterleave);
  return {_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)};
}
#endif

// The two 16-byte halves of a block row.
static inline void Halves(BlockRow row, __m128i* lo, __m128i* hi)
{
#if defined(__AVX2__)
  *lo = _mm256_castsi256_si128(row);
  *hi = _mm256_extracti128_si256(row, 1);
#else
  *lo = row.lo;
  *hi = row.hi;
#endif
}

static inline void StoreAlternating(uint8_t* col, BlockRow a, BlockRow b)
{
  StoreColumn(col, Alternate(a, b));
}

static inline void LoadAlternating(const uint8_t* col, BlockRow* a, BlockRow* b)
{
  Separate(LoadColumn(col), a, b);
}

// A column is 64 bytes of a block holding 2 rows (32- and 16-bit) or 4 rows (8- and 4-bit) of
// the block's pixels. Swizzle builds a column from linear rows (pitch bytes apart) and stores
// it; Unswizzle does the reverse. Columns are 64-byte aligned in the storage.

// 32-bit: the groups are pixel pairs.
struct Codec32
{
  static constexpr int kBlockW = 8, kBlockH = 8, kColumnH = 2, kRowBytes = 32, kBits = 32;

  static void Swizzle(uint8_t* col, const uint8_t* src, int pitch, int)
  {
    StoreAlternating(col, LoadBlockRow(src), LoadBlockRow(src + pitch));
  }

  static void Unswizzle(const uint8_t* col, uint8_t* dst, int pitch, int)
  {
    BlockRow a, b;
    LoadAlternating(col, &a, &b);
    StoreBlockRow(dst, a);
    StoreBlockRow(dst + pitch, b);
  }
};

// 16-bit: each 32-bit pair holds pixel k and pixel k + 8 of a row; pairs of pairs alternate.
struct Codec16
{
  static constexpr int kBlockW = 16, kBlockH = 8, kColumnH = 2, kRowBytes = 32, kBits = 16;

  static void Swizzle(uint8_t* col, const uint8_t* src, int pitch, int)
  {
    StoreAlternating(col, PairHalves(LoadBlockRow(src)), PairHalves(LoadBlockRow(src + pitch)));
  }

  static void Unswizzle(const uint8_t* col, uint8_t* dst, int pitch, int)
  {
    BlockRow a, b;
    LoadAlternating(col, &a, &b);
    StoreBlockRow(dst, SplitHalves(a));
    StoreBlockRow(dst + pitch, SplitHalves(b));
  }
};

// The 8- and 4-bit layouts build a column from 4-byte units: rows 0 and 2 make the units u,
// rows 1 and 3 the units v, and each 16-byte quarter holds two units of u, then two of v. Rows
// 2 and 3 of even columns and rows 0 and 1 of odd columns are rotated by two quarters first.
#if defined(__AVX2__)
// Holds two rows, or the units of two row pairs, one per 16-byte half.
using ColumnVector = __m256i;
#else
using ColumnVector = __m128i;
#endif

// 8-bit units: pixels k and k + 8 of the two rows, interleaved byte by byte.
struct Units8
{
  static constexpr int kBlockW = 16, kBits = 8;

  // lo holds the units of pixels 0..3 (per half), hi those of pixels 4..7.
  static void Pair(ColumnVector top, ColumnVector bottom, ColumnVector* lo, ColumnVector* hi)
  {
#if defined(__AVX2__)
    const __m256i a = _mm256_unpacklo_epi8(top, bottom), b = _mm256_unpackhi_epi8(top, bottom);
    *lo = _mm256_unpacklo_epi16(a, b);
    *hi = _mm256_unpackhi_epi16(a, b);
#else
    const __m128i a = _mm_unpacklo_epi8(top, bottom), b = _mm_unpackhi_epi8(top, bottom);
    *lo = _mm_unpacklo_epi16(a, b);
    *hi = _mm_unpackhi_epi16(a, b);
#endif
  }

  static void Split(ColumnVector lo, ColumnVector hi, ColumnVector* top, ColumnVector* bottom)
  {
#if defined(__AVX2__)
    const __m256i split = _mm256_setr_epi8(0, 4, 8, 12, 2, 6, 10, 14, 1, 5, 9, 13, 3, 7, 11, 15,
                                           0, 4, 8, 12, 2, 6, 10, 14, 1, 5, 9, 13, 3, 7, 11, 15);
    const __m256i p = _mm256_shuffle_epi8(lo, split), q = _mm256_shuffle_epi8(hi, split);
    *top = _mm256_unpacklo_epi32(p, q);
    *bottom = _mm256_unpackhi_epi32(p, q);
#else
    const __m128i split = _mm_setr_epi8(0, 4, 8, 12, 2, 6, 10, 14, 1, 5, 9, 13, 3, 7, 11, 15);
    const __m128i p = _mm_shuffle_epi8(lo, split), q = _mm_shuffle_epi8(hi, split);
    *top = _mm_unpacklo_epi32(p, q);
    *bottom = _mm_unpackhi_epi32(p, q);
#endif
  }

  // Swaps the two halves of every 8 pixels.
  static ColumnVector Rotate(ColumnVector row)
  {
#if defined(__AVX2__)
    return _mm256_shuffle_epi32(row, 0xB1);
#else
    return _mm_shuffle_epi32(row, 0xB1);
#endif
  }
};

// 4-bit units: each byte holds a pixel of the top row (low nibble) and the same pixel of the
// bottom row (high nibble); a unit holds pixels k, k + 8, k + 16 and k + 24.
struct Units4
{
  static constexpr int kBlockW = 32, kBits = 4;

  // Bytes of pixels 2i (even) and 2i + 1 (odd) of two rows, the top row in the low nibbles.
  // Applied to (even, odd) it gives the two rows back.
  static void PairNibbles(ColumnVector top, ColumnVector bottom, ColumnVector* even, ColumnVector* odd)
  {
#if defined(__AVX2__)
    const __m256i m = _mm256_set1_epi8(0x0F);
    *even = _mm256_or_si256(_mm256_and_si256(top, m), _mm256_slli_epi16(_mm256_and_si256(bottom, m), 4));
    *odd = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(top, 4), m), _mm256_andnot_si256(m, bottom));
#else
    const __m128i m = _mm_set1_epi8(0x0F);
    *even = _mm_or_si128(_mm_and_si128(top, m), _mm_slli_epi16(_mm_and_si128(bottom, m), 4));
    *odd = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(top, 4), m), _mm_andnot_si128(m, bottom));
#endif
  }

  // Byte i of even holds pixel 2i, of odd pixel 2i + 1: gathering bytes i, i + 4, i + 8 and
  // i + 12 of each gives the units of even and of odd pixels, which then alternate.
  static void Pair(ColumnVector top, ColumnVector bottom, ColumnVector* lo, ColumnVector* hi)
  {
    ColumnVector even, odd;
    PairNibbles(top, bottom, &even, &odd);
#if defined(__AVX2__)
    const __m256i gather = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                            0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i e = _mm256_shuffle_epi8(even, gather), o = _mm256_shuffle_epi8(odd, gather);
    *lo = _mm256_unpacklo_epi32(e, o);
    *hi = _mm256_unpackhi_epi32(e, o);
#else
    const __m128i gather = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m128i e = _mm_shuffle_epi8(even, gather), o = _mm_shuffle_epi8(odd, gather);
    *lo = _mm_unpacklo_epi32(e, o);
    *hi = _mm_unpackhi_epi32(e, o);
#endif
  }

  // The reverse of Pair: the units of even and odd pixels taken apart, each regathered (the
  // gather is its own inverse), then the nibbles paired back into rows.
  static void Split(ColumnVector lo, ColumnVector hi, ColumnVector* top, ColumnVector* bottom)
  {
#if defined(__AVX2__)
    const __m256i gather = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                            0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i l = _mm256_shuffle_epi32(lo, 0xD8), h = _mm256_shuffle_epi32(hi, 0xD8);
    const __m256i even = _mm256_shuffle_epi8(_mm256_unpacklo_epi64(l, h), gather);
    const __m256i odd = _mm256_shuffle_epi8(_mm256_unpackhi_epi64(l, h), gather);
#else
    const __m128i gather = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m128i l = _mm_shuffle_epi32(lo, 0xD8), h = _mm_shuffle_epi32(hi, 0xD8);
    const __m128i even = _mm_shuffle_epi8(_mm_unpacklo_epi64(l, h), gather);
    const __m128i odd = _mm_shuffle_epi8(_mm_unpackhi_epi64(l, h), gather);
#endif
    PairNibbles(even, odd, top, bottom);
  }

  // Swaps the two halves of every 8 pixels (2 bytes each).
  static ColumnVector Rotate(ColumnVector row)
  {
#if defined(__AVX2__)
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(row, 0xB1), 0xB1);
#else
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(row, 0xB1), 0xB1);
#endif
  }
};

template <class Units>
struct QuarterColumnCodec
{
  static constexpr int kBlockW = Units::kBlockW, kBlockH = 16, kColumnH = 4, kRowBytes = 16, kBits = Units::kBits;

  // The column's parity picks the rows to rotate; the whole-block paths pass it as a constant,
  // so that the rows stay in registers.
  [[gnu::always_inline]] static void Swizzle(uint8_t* col, const uint8_t* src, int pitch, int column)
  {
    if (column & 1)
      SwizzleColumn<1>(col, src, pitch);
    else
      SwizzleColumn<0>(col, src, pitch);
  }

  [[gnu::always_inline]] static void Unswizzle(const uint8_t* col, uint8_t* dst, int pitch, int column)
  {
    if (column & 1)
      UnswizzleColumn<1>(col, dst, pitch);
    else
      UnswizzleColumn<0>(col, dst, pitch);
  }

  template <int Odd>
  [[gnu::always_inline]] static void SwizzleColumn(uint8_t* col, const uint8_t* src, int pitch)
  {
#if defined(__AVX2__)
    // Rows 0 and 1 in one register, rows 2 and 3 in the other: one Pair builds u and v at once.
    __m256i r01 = LoadRows(src, src + pitch), r23 = LoadRows(src + 2 * pitch, src + 3 * pitch);
    if constexpr (Odd)
      r01 = Units::Rotate(r01);
    else
      r23 = Units::Rotate(r23);
    __m256i lo, hi;
    Units::Pair(r01, r23, &lo, &hi);
    _mm256_store_si256(reinterpret_cast<__m256i*>(col), _mm256_permute4x64_epi64(lo, 0xD8));
    _mm256_store_si256(reinterpret_cast<__m256i*>(col + 32), _mm256_permute4x64_epi64(hi, 0xD8));
#else
    __m128i r0 = Load(src), r1 = Load(src + pitch), r2 = Load(src + 2 * pitch), r3 = Load(src + 3 * pitch);
    Rotate<Odd>(&r0, &r1, &r2, &r3);
    __m128i ulo, uhi, vlo, vhi;
    Units::Pair(r0, r2, &ulo, &uhi);
    Units::Pair(r1, r3, &vlo, &vhi);
    StoreAligned(col, _mm_unpacklo_epi64(ulo, vlo));
    StoreAligned(col + 16, _mm_unpackhi_epi64(ulo, vlo));
    StoreAligned(col + 32, _mm_unpacklo_epi64(uhi, vhi));
    StoreAligned(col + 48, _mm_unpackhi_epi64(uhi, vhi));
#endif
  }

  template <int Odd>
  [[gnu::always_inline]] static void UnswizzleColumn(const uint8_t* col, uint8_t* dst, int pitch)
  {
#if defined(__AVX2__)
    const __m256i lo = _mm256_load_si256(reinterpret_cast<const __m256i*>(col));
    const __m256i hi = _mm256_load_si256(reinterpret_cast<const __m256i*>(col + 32));
    __m256i r01, r23;
    Units::Split(_mm256_permute4x64_epi64(lo, 0xD8), _mm256_permute4x64_epi64(hi, 0xD8), &r01, &r23);
    if constexpr (Odd)
      r01 = Units::Rotate(r01);
    else
      r23 = Units::Rotate(r23);
    StoreRows(dst, dst + pitch, r01);
    StoreRows(dst + 2 * pitch, dst + 3 * pitch, r23);
#else
    const __m128i c0 = LoadAligned(col), c1 = LoadAligned(col + 16), c2 = LoadAligned(col + 32), c3 = LoadAligned(col + 48);
    __m128i r0, r1, r2, r3;
    Units::Split(_mm_unpacklo_epi64(c0, c1), _mm_unpacklo_epi64(c2, c3), &r0, &r2);
    Units::Split(_mm_unpackhi_epi64(c0, c1), _mm_unpackhi_epi64(c2, c3), &r1, &r3);
    Rotate<Odd>(&r0, &r1, &r2, &r3);
    Store(dst, r0);
    Store(dst + pitch, r1);
    Store(dst + 2 * pitch, r2);
    Store(dst + 3 * pitch, r3);
#endif
  }

#if !defined(__AVX2__)
  template <int Odd>
  static void Rotate(__m128i* r0, __m128i* r1, __m128i* r2, __m128i* r3)
  {
    if constexpr (Odd)
    {
      *r0 = Units::Rotate(*r0);
      *r1 = Units::Rotate(*r1);
    }
    else
    {
      *r2 = Units::Rotate(*r2);
      *r3 = Units::Rotate(*r3);
    }
  }
#endif
};

using Codec8 = QuarterColumnCodec<Units8>;
using Codec4 = QuarterColumnCodec<Units4>;

// The four columns of a whole block, rows pitch bytes apart, with constant column numbers.
template <class C>
void SwizzleBlock(uint8_t* block, const uint8_t* src, int pitch)
{
  C::Swizzle(block, src, pitch, 0);
  C::Swizzle(block + 64, src + C::kColumnH * pitch, pitch, 1);
  C::Swizzle(block + 128, src + 2 * C::kColumnH * pitch, pitch, 2);
  C::Swizzle(block + 192, src + 3 * C::kColumnH * pitch, pitch, 3);
}

template <class C>
void UnswizzleBlock(const uint8_t* block, uint8_t* dst, int pitch)
{
  C::Unswizzle(block, dst, pitch, 0);
  C::Unswizzle(block + 64, dst + C::kColumnH * pitch, pitch, 1);
  C::Unswizzle(block + 128, dst + 2 * C::kColumnH * pitch, pitch, 2);
  C::Unswizzle(block + 192, dst + 3 * C::kColumnH * pitch, pitch, 3);
}

// Asks for the four cache lines of a block ahead of its use: the blocks of a row lie apart in
// their pages, where the hardware does not see a stream.
static inline void PrefetchBlock(const uint8_t* block)
{
  for (int i = 0; i < 256; i += 64)
    _mm_prefetch(reinterpret_cast<const char*>(block + i), _MM_HINT_T0);
}

// Pages per buffer row of a format: the buffer width in units of 64 pixels over the page width.
static inline uint32_t PagesPerRow(const GSSwizzleGeometry& f, uint32_t bw)
{
  return bw >> (f.page_shift_x - 6);
}

// Walks rows [y, y + rows) of the blocks from x0 to x1 (multiples of the block width) of a
// buffer. Where the rows cover whole blocks it calls whole(block, line) for each block, else
// part(column, line, index, first, n) for the column of each block that holds rows first to
// first + n - 1 of it. block and column are byte offsets in the storage; line is the byte offset
// of the block's first pixel in the linear rows, which are pitch bytes apart. With Prefetch the
// block after next is asked for ahead.
template <class C, bool Prefetch, class Whole, class Part>
void WalkBand(const uint8_t* storage, const GSSwizzleGeometry& f, uint32_t bp, uint32_t bw, int x0, int x1, int y,
              int rows, int pitch, Whole whole, Part part)
{
  constexpr int step = C::kBlockW * C::kBits / 8;
  const uint32_t ppr = PagesPerRow(f, bw);
  // The block addresses of a stretch of a row are worked out before its blocks move, so that the
  // stores of the pixels do not hold up the loads of the geometry.
  constexpr int kStretch = 128;
  uint32_t blocks[kStretch];
  const auto walk_row = [&](int line, auto visit) {
    for (int x = x0, at = line; x < x1;)
    {
      const int n = Min(kStretch, (x1 - x) / C::kBlockW);
      for (int i = 0; i < n; i++)
        blocks[i] = BlockAddress(f, x + i * C::kBlockW, y, bp, ppr);
      for (int i = 0; i < n; i++, at += step)
      {
        if (Prefetch && i + 2 < n)
          PrefetchBlock(storage + blocks[i + 2]);
        visit(blocks[i], at);
      }
      x += n * C::kBlockW;
    }
  };
  int line = 0;
  while (rows > 0)
  {
    if ((y & (C::kBlockH - 1)) == 0 && rows >= C::kBlockH)
    {
      walk_row(line, whole);
      y += C::kBlockH;
      rows -= C::kBlockH;
      line += C::kBlockH * pitch;
      continue;
    }
    const int first = y & (C::kColumnH - 1);
    const int n = Min(C::kColumnH - first, rows);
    const int index = (y / C::kColumnH) & 3;
    walk_row(line, [&](uint32_t block, int at) { part(block + 64 * index, at, index, first, n); });
    y += n;
    rows -= n;
    line += n * pitch;
  }
}

// Stores rows [y, y + rows) of the blocks from x0 to x1 from linear rows; src holds pixel x0 of
// row y. Whole columns and whole blocks are stored as C::Swizzle stores them (without reading
// memory, but for the formats that keep bits they do not own); a column of which only some rows
// change is read, merged and stored again.
template <class C>
void WriteBand(uint8_t* storage, const GSSwizzleGeometry& f, uint32_t bp, uint32_t bw, int x0, int x1, int y, int rows,
               const uint8_t* src, int pitch)
{
  WalkBand<C, false>(
    storage, f, bp, bw, x0, x1, y, rows, pitch,
    [&](uint32_t block, int at) { SwizzleBlock<C>(storage + block, src + at, pitch); },
    [&](uint32_t column, int at, int index, int first, int n) {
      uint8_t* col = storage + column;
      if (n == C::kColumnH)
      {
        C::Swizzle(col, src + at, pitch, index);
        return;
      }
      alignas(32) uint8_t rows_of_column[64];
      C::Unswizzle(col, rows_of_column, C::kRowBytes, index);
      for (int i = 0; i < n; i++)
        std::memcpy(rows_of_column + (first + i) * C::kRowBytes, src + at + i * pitch, C::kRowBytes);
      C::Swizzle(col, rows_of_column, C::kRowBytes, index);
    });
}

// Reads rows [y, y + rows) of the blocks from x0 to x1 into linear rows; dst receives pixel x0
// of row y. The 8- and 4-bit reads ask for blocks ahead, which they gain by; the 32- and 16-bit
// reads lose by it about as much as they gain, and stores need no asking ahead.
template <class C>
void ReadBand(const uint8_t* storage, const GSSwizzleGeometry& f, uint32_t bp, uint32_t bw, int x0, int x1, int y,
              int rows, uint8_t* dst, int pitch)
{
  WalkBand<C, C::kColumnH == 4>(
    storage, f, bp, bw, x0, x1, y, rows, pitch,
    [&](uint32_t block, int at) { UnswizzleBlock<C>(storage + block, dst + at, pitch); },
    [&](uint32_t column, int at, int index, int first, int n) {
      if (n == C::kColumnH)
      {
        C::Unswizzle(storage + column, dst + at, pitch, index);
        return;
      }
      alignas(32) uint8_t rows_of_column[64];
      C::Unswizzle(storage + column, rows_of_column, C::kRowBytes, index);
      for (int i = 0; i < n; i++)
        std::memcpy(dst + at + i * pitch, rows_of_column + (first + i) * C::kRowBytes, C::kRowBytes);
    });
}

// The columns [left, right) and the end row of a transfer rectangle that starts at (x, y).
struct TransferArea
{
  int left, width, right, bottom;
};

static inline TransferArea AreaOf(uint32_t x, uint32_t y, const GIFRegTRXREG& reg)
{
  const int left = static_cast<int>(x), width = static_cast<int>(reg.RRW);
  return {left, width, left + width, static_cast<int>(y + reg.RRH)};
}

// How the pixel-by-pixel paths store a format's pixel and pack it on the host side.
enum class PixelKind
{
  k32,   // C_32, Z_32: the word, 4 bytes
  k24,   // C_24, Z_24: the low 24 bits, 3 bytes
  k16,   // 16-bit formats: the halfword, 2 bytes
  k8,    // P_8: the byte
  k8H,   // P_8H: bits 24-31 of the word, 1 byte
  k4,    // P_4: the nibble, two pixels per byte
  k4HL,  // P_4HL: bits 24-27 of the word, two pixels per byte
  k4HH,  // P_4HH: bits 28-31 of the word, two pixels per byte
};

// False for a PSM that is not one of the 13 transferable formats.
bool TransferPixelKind(uint32_t psm, PixelKind* kind);

// Bits per pixel on the host side, and the whole pixels that len host bytes hold.
static constexpr int HostBits(PixelKind kind)
{
  switch (kind)
  {
    case PixelKind::k32: return 32;
    case PixelKind::k24: return 24;
    case PixelKind::k16: return 16;
    case PixelKind::k8:
    case PixelKind::k8H: return 8;
    case PixelKind::k4:
    case PixelKind::k4HL:
    case PixelKind::k4HH: break;
  }
  return 4;
}
int PixelsInBytes(PixelKind kind, int len);

// Stores n pixels of row y from x on (x wraps at 2048), taken from pixel first on of the host
// stream src (for the 4-bit kinds nibble first, low nibble of each byte first).
void WritePixelSpan(uint8_t* storage, uint32_t psm, PixelKind kind, int x, int n, int y, uint32_t bp, uint32_t bw,
                    const uint8_t* src, int first);

// Reads n pixels of row y from x on into dst, packed as WritePixelSpan takes them.
void ReadPixelSpan(const uint8_t* storage, uint32_t psm, PixelKind kind, int x, int n, int y, uint32_t bp,
                   uint32_t bw, uint8_t* dst, int first);

// The formats that own only some bits of 32-bit elements laid out as C_32: C_24 and Z_24 the low
// 24 bits, P_8H bits 24-31, P_4HL bits 24-27 and P_4HH bits 28-31.
template <PixelKind K>
constexpr uint32_t OwnedBits()
{
  static_assert(K == PixelKind::k24 || K == PixelKind::k8H || K == PixelKind::k4HL || K == PixelKind::k4HH);
  return K == PixelKind::k24 ? 0x00FFFFFFu : K == PixelKind::k8H ? 0xFF000000u : K == PixelKind::k4HL ? 0x0F000000u : 0xF0000000u;
}

// Eight host pixels of 24 bits from p on as elements that hold them in their low 24 bits and
// zero above.
static inline BlockRow Expand24(const uint8_t* p)
{
  constexpr char z = -128;  // a shuffle index that gives a zero byte
#if defined(__AVX2__)
  // Pixels 0-3 are bytes 0-11 of the low half, pixels 4-7 bytes 4-15 of the high half.
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z,
                                          4, 5, 6, z, 7, 8, 9, z, 10, 11, 12, z, 13, 14, 15, z);
  return _mm256_shuffle_epi8(LoadRows(p, p + 8), spread);
#else
  const __m128i low = _mm_setr_epi8(0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z);
  const __m128i high = _mm_setr_epi8(4, 5, 6, z, 7, 8, 9, z, 10, 11, 12, z, 13, 14, 15, z);
  return {_mm_shuffle_epi8(Load(p), low), _mm_shuffle_epi8(Load(p + 8), high)};
#endif
}

// The low 24 bits of the eight elements of a block row, packed as the host side holds them.
static inline void Pack24(BlockRow row, uint8_t* out)
{
  constexpr char z = -128;
  __m128i lo, hi;
  Halves(row, &lo, &hi);
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, z, z, z, z);
  const __m128i a = _mm_shuffle_epi8(lo, pack), b = _mm_shuffle_epi8(hi, pack);
  Store(out, _mm_or_si128(a, _mm_slli_si128(b, 12)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_srli_si128(b, 4));
}

// The values that P_8H, P_4HL or P_4HH keep in the 16 elements of a column, one per byte: the
// column's first row in bytes 0-7, its second in bytes 8-15. The elements are shifted down to
// their values and narrowed twice; the narrowing leaves the pixels in pairs that one byte
// shuffle puts in row order.
template <PixelKind K>
__m128i ColumnIndices(const uint8_t* col)
{
  static_assert(K == PixelKind::k8H || K == PixelKind::k4HL || K == PixelKind::k4HH);
  constexpr int shift = K == PixelKind::k4HH ? 28 : 24;
#if defined(__AVX2__)
  // The words of pixels 0, 1 and 4, 5 of both rows in the low lane, 2, 3 and 6, 7 in the high.
  const __m256i words = _mm256_packus_epi32(_mm256_srli_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(col)), shift),
                                            _mm256_srli_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(col + 32)), shift));
  const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
  const __m128i rows = _mm_shuffle_epi8(bytes, _mm_setr_epi8(0, 1, 8, 9, 4, 5, 12, 13, 2, 3, 10, 11, 6, 7, 14, 15));
#else
  const __m128i lo = _mm_packus_epi32(_mm_srli_epi32(LoadAligned(col), shift), _mm_srli_epi32(LoadAligned(col + 16), shift));
  const __m128i hi = _mm_packus_epi32(_mm_srli_epi32(LoadAligned(col + 32), shift), _mm_srli_epi32(LoadAligned(col + 48), shift));
  const __m128i rows = _mm_shuffle_epi8(_mm_packus_epi16(lo, hi), _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15));
#endif
  if constexpr (K == PixelKind::k4HL)
    return _mm_and_si128(rows, _mm_set1_epi8(0x0F));
  else
    return rows;
}

// The reverse of ColumnIndices without the shift: the 16 bytes of a column's two rows, each in
// the top byte of its element and zero elsewhere.
static inline Column ColumnOfTopBytes(__m128i rows)
{
  constexpr char z = -128;
#if defined(__AVX2__)
  const __m256i both = _mm256_broadcastsi128_si256(rows);
  return {{_mm256_shuffle_epi8(both, _mm256_setr_epi8(z, z, z, 0, z, z, z, 1, z, z, z, 8, z, z, z, 9,
                                                      z, z, z, 2, z, z, z, 3, z, z, z, 10, z, z, z, 11)),
           _mm256_shuffle_epi8(both, _mm256_setr_epi8(z, z, z, 4, z, z, z, 5, z, z, z, 12, z, z, z, 13,
                                                      z, z, z, 6, z, z, z, 7, z, z, z, 14, z, z, z, 15))}};
#else
  return {{_mm_shuffle_epi8(rows, _mm_setr_epi8(z, z, z, 0, z, z, z, 1, z, z, z, 8, z, z, z, 9)),
           _mm_shuffle_epi8(rows, _mm_setr_epi8(z, z, z, 2, z, z, z, 3, z, z, z, 10, z, z, z, 11)),
           _mm_shuffle_epi8(rows, _mm_setr_epi8(z, z, z, 4, z, z, z, 5, z, z, z, 12, z, z, z, 13)),
           _mm_shuffle_epi8(rows, _mm_setr_epi8(z, z, z, 6, z, z, z, 7, z, z, z, 14, z, z, z, 15))}};
#endif
}

// A column of a format that owns only some bits of the 32-bit elements: Swizzle stores the owned
// bits of two host rows and keeps the other bits of memory; Unswizzle packs the owned bits of the
// column's two rows as host rows.
template <PixelKind K>
struct CodecOwned
{
  static constexpr int kBlockW = 8, kBlockH = 8, kColumnH = 2, kBits = HostBits(K), kRowBytes = kBlockW * kBits / 8;

  static void Swizzle(uint8_t* col, const uint8_t* src, int pitch, int)
  {
    if constexpr (K == PixelKind::k24)
    {
      const Column c = Alternate(Expand24(src), Expand24(src + pitch));
      StoreColumn(col, MergeColumn(LoadColumn(col), c, ~OwnedBits<K>()));
    }
    else
    {
      StoreColumn(col, MergeColumn(LoadColumn(col), ColumnOfTopBytes(TopBytes(src, pitch)), ~OwnedBits<K>()));
    }
  }

  static void Unswizzle(const uint8_t* col, uint8_t* dst, int pitch, int)
  {
    if constexpr (K == PixelKind::k24)
    {
      BlockRow a, b;
      LoadAlternating(col, &a, &b);
      Pack24(a, dst);
      Pack24(b, dst + pitch);
    }
    else if constexpr (K == PixelKind::k8H)
    {
      const __m128i rows = ColumnIndices<K>(col);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), rows);
      _mm_storeh_pd(reinterpret_cast<double*>(dst + pitch), _mm_castsi128_pd(rows));
    }
    else
    {
      // Pixel 2i in the low nibble of byte i, pixel 2i + 1 in its high nibble.
      const __m128i pairs = _mm_maddubs_epi16(ColumnIndices<K>(col), _mm_set1_epi16(0x1001));
      const __m128i packed = _mm_packus_epi16(pairs, pairs);
      const int32_t first = _mm_cvtsi128_si32(packed), second = _mm_extract_epi32(packed, 1);
      std::memcpy(dst, &first, 4);
      std::memcpy(dst + pitch, &second, 4);
    }
  }

private:
  // Two host rows of P_8H, P_4HL or P_4HH as the top bytes of their 16 elements, the first row in
  // bytes 0-7: P_4HL's nibbles in the low half of the byte, P_4HH's in the high half.
  static __m128i TopBytes(const uint8_t* src, int pitch)
  {
    if constexpr (K == PixelKind::k8H)
    {
      return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)),
                                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + pitch)));
    }
    else
    {
      int32_t first, second;
      std::memcpy(&first, src, 4);
      std::memcpy(&second, src + pitch, 4);
      const __m128i x = _mm_unpacklo_epi32(_mm_cvtsi32_si128(first), _mm_cvtsi32_si128(second));
      // Even pixels from the low nibbles, odd pixels from the high nibbles, interleaved.
      if constexpr (K == PixelKind::k4HL)
      {
        const __m128i m = _mm_set1_epi8(0x0F);
        return _mm_unpacklo_epi8(_mm_and_si128(x, m), _mm_and_si128(_mm_srli_epi16(x, 4), m));
      }
      else
      {
        const __m128i m = _mm_set1_epi8(static_cast<char>(0xF0));
        return _mm_unpacklo_epi8(_mm_and_si128(_mm_slli_epi16(x, 4), m), _mm_and_si128(x, m));
      }
    }
  }
};

// Walks `pixels` pixels of the rectangle from (tx, ty) along its rows, row after row, and calls
// span(x, n, y, index of the span's first pixel) for each row segment; stops at the rectangle's
// end. Leaves (tx, ty) at the next pixel.
template <class Span>
void WalkRectangle(int& tx, int& ty, int pixels, const TransferArea& area, Span span)
{
  const int left = area.left, right = area.right, bottom = area.bottom;
  int x = tx, y = ty, done = 0;
  while (done < pixels && y < bottom)
  {
    if (x >= right)
    {
      x = left;
      y++;
      continue;
    }
    const int n = Min(right - x, pixels - done);
    span(x, n, y, done);
    x += n;
    done += n;
    if (x >= right)
    {
      x = left;
      y++;
    }
  }
  tx = x;
  ty = y;
}

} // namespace VEMUX_ISA::GSSwizzle
