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

// Columns of the 8- and 4-bit layouts from the units of rows 0/2 (u) and rows 1/3 (v): lo holds
// the units of pixels 0..3 of u in its low half and of v in its high half, hi those of 4..7.
static inline void StoreQuarters256(uint8_t* col, __m256i lo, __m256i hi)
{
  _mm256_store_si256(reinterpret_cast<__m256i*>(col), _mm256_permute4x64_epi64(lo, 0xD8));
  _mm256_store_si256(reinterpret_cast<__m256i*>(col + 32), _mm256_permute4x64_epi64(hi, 0xD8));
}
#endif

// A column is 64 bytes of a block holding 2 rows (32- and 16-bit) or 4 rows (8- and 4-bit) of
// the block's pixels. Swizzle builds a column from linear rows (pitch bytes apart) and stores
// it; Unswizzle does the reverse. Columns are 64-byte aligned in the storage.

// 32-bit: pixel pairs of the two rows alternate, (0 1) of row 0, (0 1) of row 1, (2 3) of row 0...
struct Codec32
{
  static constexpr int kBlockW = 8, kBlockH = 8, kColumnH = 2, kRowBytes = 32, kBits = 32;

  static void Swizzle(uint8_t* col, const uint8_t* src, int pitch, int)
  {
#if defined(__AVX2__)
    const __m256i r0 = Load256(src), r1 = Load256(src + pitch);
    const __m256i lo = _mm256_unpacklo_epi64(r0, r1), hi = _mm256_unpackhi_epi64(r0, r1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(col), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_store_si256(reinterpret_cast<__m256i*>(col + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
#else
    const __m128i a0 = Load(src), a1 = Load(src + 16), b0 = Load(src + pitch), b1 = Load(src + pitch + 16);
    StoreAligned(col, _mm_unpacklo_epi64(a0, b0));
    StoreAligned(col + 16, _mm_unpackhi_epi64(a0, b0));
    StoreAligned(col + 32, _mm_unpacklo_epi64(a1, b1));
    StoreAligned(col + 48, _mm_unpackhi_epi64(a1, b1));
#endif
  }

  static void Unswizzle(const uint8_t* col, uint8_t* dst, int pitch, int)
  {
#if defined(__AVX2__)
    const __m256i c0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(col));
    const __m256i c1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(col + 32));
    const __m256i lo = _mm256_permute2x128_si256(c0, c1, 0x20), hi = _mm256_permute2x128_si256(c0, c1, 0x31);
    Store256(dst, _mm256_unpacklo_epi64(lo, hi));
    Store256(dst + pitch, _mm256_unpackhi_epi64(lo, hi));
#else
    const __m128i c0 = LoadAligned(col), c1 = LoadAligned(col + 16), c2 = LoadAligned(col + 32), c3 = LoadAligned(col + 48);
    Store(dst, _mm_unpacklo_epi64(c0, c1));
    Store(dst + 16, _mm_unpacklo_epi64(c2, c3));
    Store(dst + pitch, _mm_unpackhi_epi64(c0, c1));
    Store(dst + pitch + 16, _mm_unpackhi_epi64(c2, c3));
#endif
  }
};

// 16-bit: each 32-bit pair holds pixel k and pixel k + 8 of a row; pairs then alternate between
// the two rows as in the 32-bit layout.
struct Codec16
{
  static constexpr int kBlockW = 16, kBlockH = 8, kColumnH = 2, kRowBytes = 32, kBits = 16;

  static void Swizzle(uint8_t* col, const uint8_t* src, int pitch, int)
  {
#if defined(__AVX2__)
    const __m256i interleave = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,
                                                0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i r0 = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(Load256(src), 0xD8), interleave);
    const __m256i r1 = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(Load256(src + pitch), 0xD8), interleave);
    const __m256i lo = _mm256_unpacklo_epi64(r0, r1), hi = _mm256_unpackhi_epi64(r0, r1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(col), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_store_si256(reinterpret_cast<__m256i*>(col + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
#else
    const __m128i l0 = Load(src), r0 = Load(src + 16), l1 = Load(src + pitch), r1 = Load(src + pitch + 16);
    const __m128i a = _mm_unpacklo_epi16(l0, r0), b = _mm_unpackhi_epi16(l0, r0);
    const __m128i c = _mm_unpacklo_epi16(l1, r1), d = _mm_unpackhi_epi16(l1, r1);
    StoreAligned(col, _mm_unpacklo_epi64(a, c));
    StoreAligned(col + 16, _mm_unpackhi_epi64(a, c));
    StoreAligned(col + 32, _mm_unpacklo_epi64(b, d));
    StoreAligned(col + 48, _mm_unpackhi_epi64(b, d));
#endif
  }

  static void Unswizzle(const uint8_t* col, uint8_t* dst, int pitch, int)
  {
#if defined(__AVX2__)
    const __m256i deinterleave = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15,
                                                  0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    const __m256i c0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(col));
    const __m256i c1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(col + 32));
    const __m256i lo = _mm256_permute2x128_si256(c0, c1, 0x20), hi = _mm256_permute2x128_si256(c0, c1, 0x31);
    const __m256i r0 = _mm256_shuffle_epi8(_mm256_unpacklo_epi64(lo, hi), deinterleave);
    const __m256i r1 = _mm256_shuffle_epi8(_mm256_unpackhi_epi64(lo, hi), deinterleave);
    Store256(dst, _mm256_permute4x64_epi64(r0, 0xD8));
    Store256(dst + pitch, _mm256_permute4x64_epi64(r1, 0xD8));
#else
    const __m128i deinterleave = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    const __m128i c0 = LoadAligned(col), c1 = LoadAligned(col + 16), c2 = LoadAligned(col + 32), c3 = LoadAligned(col + 48);
    const __m128i a = _mm_shuffle_epi8(_mm_unpacklo_epi64(c0, c1), deinterleave);
    const __m128i b = _mm_shuffle_epi8(_mm_unpacklo_epi64(c2, c3), deinterleave);
    const __m128i c = _mm_shuffle_epi8(_mm_unpackhi_epi64(c0, c1), deinterleave);
    const __m128i d = _mm_shuffle_epi8(_mm_unpackhi_epi64(c2, c3), deinterleave);
    Store(dst, _mm_unpacklo_epi64(a, b));
    Store(dst + 16, _mm_unpackhi_epi64(a, b));
    Store(dst + pitch, _mm_unpacklo_epi64(c, d));
    Store(dst + pitch + 16, _mm_unpackhi_epi64(c, d));
#endif
  }
};

// Builds the four 16-byte quarters of an 8- or 4-bit column from the 4-byte units of rows 0/2
// (u) and rows 1/3 (v); a quarter holds two units of each.
static inline void StoreQuarters(uint8_t* col, __m128i ulo, __m128i uhi, __m128i vlo, __m128i vhi)
{
  StoreAligned(col, _mm_unpacklo_epi64(ulo, vlo));
  StoreAligned(col + 16, _mm_unpackhi_epi64(ulo, vlo));
  StoreAligned(col + 32, _mm_unpacklo_epi64(uhi, vhi));
  StoreAligned(col + 48, _mm_unpackhi_epi64(uhi, vhi));
}

// Swaps the two halves of every 8 pixels of a row of bytes: the rotation by two quarters that
// two rows of every column carry.
static inline __m128i Rotate8(__m128i row)
{
  return _mm_shuffle_epi32(row, 0xB1);
}

// The same for a row of 32 packed 4-bit pixels.
static inline __m128i Rotate4(__m128i row)
{
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(row, 0xB1), 0xB1);
}

// 8-bit: a unit holds pixels k and k + 8 of rows 0 and 2 (or 1 and 3); rows 2 and 3 of even
// columns and rows 0 and 1 of odd columns are rotated.
struct Codec8
{
  static constexpr int kBlockW = 16, kBlockH = 16, kColumnH = 4, kRowBytes = 16, kBits = 8;

  static void Swizzle(uint8_t* col, const uint8_t* src, int pitch, int column)
  {
#if defined(__AVX2__)
    __m256i r01 = LoadRows(src, src + pitch), r23 = LoadRows(src + 2 * pitch, src + 3 * pitch);
    if (column & 1)
      r01 = _mm256_shuffle_epi32(r01, 0xB1);
    else
      r23 = _mm256_shuffle_epi32(r23, 0xB1);
    const __m256i a = _mm256_unpacklo_epi8(r01, r23), b = _mm256_unpackhi_epi8(r01, r23);
    StoreQuarters256(col, _mm256_unpacklo_epi16(a, b), _mm256_unpackhi_epi16(a, b));
#else
    __m128i r0 = Load(src), r1 = Load(src + pitch), r2 = Load(src + 2 * pitch), r3 = Load(src + 3 * pitch);
    if (column & 1)
    {
      r0 = Rotate8(r0);
      r1 = Rotate8(r1);
    }
    else
    {
      r2 = Rotate8(r2);
      r3 = Rotate8(r3);
    }
    const __m128i a = _mm_unpacklo_epi8(r0, r2), b = _mm_unpackhi_epi8(r0, r2);
    const __m128i c = _mm_unpacklo_epi8(r1, r3), d = _mm_unpackhi_epi8(r1, r3);
    StoreQuarters(col, _mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b), _mm_unpacklo_epi16(c, d),
                  _mm_unpackhi_epi16(c, d));
#endif
  }

  static void Unswizzle(const uint8_t* col, uint8_t* dst, int pitch, int column)
  {
#if defined(__AVX2__)
    const __m256i split = _mm256_setr_epi8(0, 4, 8, 12, 2, 6, 10, 14, 1, 5, 9, 13, 3, 7, 11, 15,
                                           0, 4, 8, 12, 2, 6, 10, 14, 1, 5, 9, 13, 3, 7, 11, 15);
    const __m256i lo = _mm256_load_si256(reinterpret_cast<const __m256i*>(col));
    const __m256i hi = _mm256_load_si256(reinterpret_cast<const __m256i*>(col + 32));
    const __m256i p = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(lo, 0xD8), split);
    const __m256i q = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(hi, 0xD8), split);
    __m256i r01 = _mm256_unpacklo_epi32(p, q), r23 = _mm256_unpackhi_epi32(p, q);
    if (column & 1)
      r01 = _mm256_shuffle_epi32(r01, 0xB1);
    else
      r23 = _mm256_shuffle_epi32(r23, 0xB1);
    StoreRows(dst, dst + pitch, r01);
    StoreRows(dst + 2 * pitch, dst + 3 * pitch, r23);
#else
    const __m128i split = _mm_setr_epi8(0, 4, 8, 12, 2, 6, 10, 14, 1, 5, 9, 13, 3, 7, 11, 15);
    const __m128i c0 = LoadAligned(col), c1 = LoadAligned(col + 16), c2 = LoadAligned(col + 32), c3 = LoadAligned(col + 48);
    const __m128i u0 = _mm_shuffle_epi8(_mm_unpacklo_epi64(c0, c1), split);
    const __m128i u1 = _mm_shuffle_epi8(_mm_unpacklo_epi64(c2, c3), split);
    const __m128i v0 = _mm_shuffle_epi8(_mm_unpackhi_epi64(c0, c1), split);
    const __m128i v1 = _mm_shuffle_epi8(_mm_unpackhi_epi64(c2, c3), split);
    __m128i r0 = _mm_unpacklo_epi32(u0, u1), r2 = _mm_unpackhi_epi32(u0, u1);
    __m128i r1 = _mm_unpacklo_epi32(v0, v1), r3 = _mm_unpackhi_epi32(v0, v1);
    if (column & 1)
    {
      r0 = Rotate8(r0);
      r1 = Rotate8(r1);
    }
    else
    {
      r2 = Rotate8(r2);
      r3 = Rotate8(r3);
    }
    Store(dst, r0);
    Store(dst + pitch, r1);
    Store(dst + 2 * pitch, r2);
    Store(dst + 3 * pitch, r3);
#endif
  }
};

// 4-bit: each byte holds a pixel of row 0 (low nibble) and the same pixel of row 2 (high
// nibble), or of rows 1 and 3; a unit holds pixels k, k + 8, k + 16 and k + 24.
struct Codec4
{
  static constexpr int kBlockW = 32, kBlockH = 16, kColumnH = 4, kRowBytes = 16, kBits = 4;

#if defined(__AVX2__)
  using Vector = __m256i;
  static Vector Set8(char v) { return _mm256_set1_epi8(v); }
  static Vector And(Vector a, Vector b) { return _mm256_and_si256(a, b); }
  static Vector AndNot(Vector a, Vector b) { return _mm256_andnot_si256(a, b); }
  static Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  static Vector ShiftLeft4(Vector a) { return _mm256_slli_epi16(a, 4); }
  static Vector ShiftRight4(Vector a) { return _mm256_srli_epi16(a, 4); }
  static Vector Rotate(Vector row) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(row, 0xB1), 0xB1); }
#else
  using Vector = __m128i;
  static Vector Set8(char v) { return _mm_set1_epi8(v); }
  static Vector And(Vector a, Vector b) { return _mm_and_si128(a, b); }
  static Vector AndNot(Vector a, Vector b) { return _mm_andnot_si128(a, b); }
  static Vector Or(Vector a, Vector b) { return _mm_or_si128(a, b); }
  static Vector ShiftLeft4(Vector a) { return _mm_slli_epi16(a, 4); }
  static Vector ShiftRight4(Vector a) { return _mm_srli_epi16(a, 4); }
  static Vector Rotate(Vector row) { return Rotate4(row); }
#endif

  // Bytes of pixels 2i (even) and 2i + 1 (odd) of two rows, the top row in the low nibbles.
  static void PairNibbles(Vector top, Vector bottom, Vector* even, Vector* odd)
  {
    const Vector m = Set8(0x0F);
    *even = Or(And(top, m), ShiftLeft4(And(bottom, m)));
    *odd = Or(And(ShiftRight4(top), m), AndNot(m, bottom));
  }

  // Units of the pixel pairs of two rows: lo holds k = 0..3, hi k = 4..7 (per 16-byte half).
  static void PairUnits(Vector top, Vector bottom, Vector* lo, Vector* hi)
  {
    Vector even, odd;
    PairNibbles(top, bottom, &even, &odd);
#if defined(__AVX2__)
    const Vector z0 = _mm256_unpacklo_epi8(even, odd), z1 = _mm256_unpackhi_epi8(even, odd);
    const Vector t0 = _mm256_unpacklo_epi8(z0, _mm256_srli_si256(z0, 8));
    const Vector t1 = _mm256_unpacklo_epi8(z1, _mm256_srli_si256(z1, 8));
    *lo = _mm256_unpacklo_epi16(t0, t1);
    *hi = _mm256_unpackhi_epi16(t0, t1);
#else
    const Vector z0 = _mm_unpacklo_epi8(even, odd), z1 = _mm_unpackhi_epi8(even, odd);
    const Vector t0 = _mm_unpacklo_epi8(z0, _mm_srli_si128(z0, 8));
    const Vector t1 = _mm_unpacklo_epi8(z1, _mm_srli_si128(z1, 8));
    *lo = _mm_unpacklo_epi16(t0, t1);
    *hi = _mm_unpackhi_epi16(t0, t1);
#endif
  }

  // The reverse of PairUnits.
  static void SplitUnits(Vector lo, Vector hi, Vector* top, Vector* bottom)
  {
#if defined(__AVX2__)
    const Vector split = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                          0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const Vector even_odd = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15,
                                             0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    const Vector p = _mm256_shuffle_epi8(lo, split), q = _mm256_shuffle_epi8(hi, split);
    const Vector z0 = _mm256_shuffle_epi8(_mm256_unpacklo_epi32(p, q), even_odd);
    const Vector z1 = _mm256_shuffle_epi8(_mm256_unpackhi_epi32(p, q), even_odd);
    const Vector even = _mm256_unpacklo_epi64(z0, z1), odd = _mm256_unpackhi_epi64(z0, z1);
#else
    const Vector split = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const Vector even_odd = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    const Vector p = _mm_shuffle_epi8(lo, split), q = _mm_shuffle_epi8(hi, split);
    const Vector z0 = _mm_shuffle_epi8(_mm_unpacklo_epi32(p, q), even_odd);
    const Vector z1 = _mm_shuffle_epi8(_mm_unpackhi_epi32(p, q), even_odd);
    const Vector even = _mm_unpacklo_epi64(z0, z1), odd = _mm_unpackhi_epi64(z0, z1);
#endif
    // Pairing nibbles is its own inverse.
    PairNibbles(even, odd, top, bottom);
  }

  static void Swizzle(uint8_t* col, const uint8_t* src, int pitch, int column)
  {
#if defined(__AVX2__)
    Vector r01 = LoadRows(src, src + pitch), r23 = LoadRows(src + 2 * pitch, src + 3 * pitch);
    if (column & 1)
      r01 = Rotate(r01);
    else
      r23 = Rotate(r23);
    Vector lo, hi;
    PairUnits(r01, r23, &lo, &hi);
    StoreQuarters256(col, lo, hi);
#else
    Vector r0 = Load(src), r1 = Load(src + pitch), r2 = Load(src + 2 * pitch), r3 = Load(src + 3 * pitch);
    if (column & 1)
    {
      r0 = Rotate(r0);
      r1 = Rotate(r1);
    }
    else
    {
      r2 = Rotate(r2);
      r3 = Rotate(r3);
    }
    Vector ulo, uhi, vlo, vhi;
    PairUnits(r0, r2, &ulo, &uhi);
    PairUnits(r1, r3, &vlo, &vhi);
    StoreQuarters(col, ulo, uhi, vlo, vhi);
#endif
  }

  static void Unswizzle(const uint8_t* col, uint8_t* dst, int pitch, int column)
  {
#if defined(__AVX2__)
    const Vector lo = _mm256_load_si256(reinterpret_cast<const __m256i*>(col));
    const Vector hi = _mm256_load_si256(reinterpret_cast<const __m256i*>(col + 32));
    Vector r01, r23;
    SplitUnits(_mm256_permute4x64_epi64(lo, 0xD8), _mm256_permute4x64_epi64(hi, 0xD8), &r01, &r23);
    if (column & 1)
      r01 = Rotate(r01);
    else
      r23 = Rotate(r23);
    StoreRows(dst, dst + pitch, r01);
    StoreRows(dst + 2 * pitch, dst + 3 * pitch, r23);
#else
    const Vector c0 = LoadAligned(col), c1 = LoadAligned(col + 16), c2 = LoadAligned(col + 32), c3 = LoadAligned(col + 48);
    Vector r0, r1, r2, r3;
    SplitUnits(_mm_unpacklo_epi64(c0, c1), _mm_unpacklo_epi64(c2, c3), &r0, &r2);
    SplitUnits(_mm_unpackhi_epi64(c0, c1), _mm_unpackhi_epi64(c2, c3), &r1, &r3);
    if (column & 1)
    {
      r0 = Rotate(r0);
      r1 = Rotate(r1);
    }
    else
    {
      r2 = Rotate(r2);
      r3 = Rotate(r3);
    }
    Store(dst, r0);
    Store(dst + pitch, r1);
    Store(dst + 2 * pitch, r2);
    Store(dst + 3 * pitch, r3);
#endif
  }
};

// Pages per buffer row of a format: the buffer width in units of 64 pixels over the page width.
static inline uint32_t PagesPerRow(const GSSwizzleGeometry& f, uint32_t bw)
{
  return bw >> (f.page_shift_x - 6);
}

// Stores rows [y, y + rows) of the blocks from x0 to x1 (multiples of the block width) from
// linear rows; src holds pixel x0 of row y. Whole columns and whole blocks are stored without
// reading memory; a column of which only some rows change is read, merged and stored again.
template <class C>
void WriteBand(uint8_t* storage, const GSSwizzleGeometry& f, uint32_t bp, uint32_t bw, int x0, int x1, int y, int rows,
               const uint8_t* src, int pitch)
{
  constexpr int step = C::kBlockW * C::kBits / 8;
  const uint32_t ppr = PagesPerRow(f, bw);
  while (rows > 0)
  {
    if ((y & (C::kBlockH - 1)) == 0 && rows >= C::kBlockH)
    {
      const uint8_t* s = src;
      for (int x = x0; x < x1; x += C::kBlockW, s += step)
      {
        uint8_t* block = storage + BlockAddress(f, x, y, bp, ppr);
        for (int c = 0; c < 4; c++)
          C::Swizzle(block + 64 * c, s + c * C::kColumnH * pitch, pitch, c);
      }
      y += C::kBlockH;
      rows -= C::kBlockH;
      src += C::kBlockH * pitch;
      continue;
    }
    const int first = y & (C::kColumnH - 1);
    const int n = Min(C::kColumnH - first, rows);
    const int column = (y / C::kColumnH) & 3;
    const uint8_t* s = src;
    for (int x = x0; x < x1; x += C::kBlockW, s += step)
    {
      uint8_t* col = storage + BlockAddress(f, x, y, bp, ppr) + 64 * column;
      if (n == C::kColumnH)
      {
        C::Swizzle(col, s, pitch, column);
        continue;
      }
      alignas(32) uint8_t rows_of_column[64];
      C::Unswizzle(col, rows_of_column, C::kRowBytes, column);
      for (int i = 0; i < n; i++)
        std::memcpy(rows_of_column + (first + i) * C::kRowBytes, s + i * pitch, C::kRowBytes);
      C::Swizzle(col, rows_of_column, C::kRowBytes, column);
    }
    y += n;
    rows -= n;
    src += n * pitch;
  }
}

// Reads rows [y, y + rows) of the blocks from x0 to x1 into linear rows; dst receives pixel x0
// of row y.
template <class C>
void ReadBand(const uint8_t* storage, const GSSwizzleGeometry& f, uint32_t bp, uint32_t bw, int x0, int x1, int y,
              int rows, uint8_t* dst, int pitch)
{
  constexpr int step = C::kBlockW * C::kBits / 8;
  const uint32_t ppr = PagesPerRow(f, bw);
  while (rows > 0)
  {
    if ((y & (C::kBlockH - 1)) == 0 && rows >= C::kBlockH)
    {
      uint8_t* d = dst;
      for (int x = x0; x < x1; x += C::kBlockW, d += step)
      {
        const uint8_t* block = storage + BlockAddress(f, x, y, bp, ppr);
        for (int c = 0; c < 4; c++)
          C::Unswizzle(block + 64 * c, d + c * C::kColumnH * pitch, pitch, c);
      }
      y += C::kBlockH;
      rows -= C::kBlockH;
      dst += C::kBlockH * pitch;
      continue;
    }
    const int first = y & (C::kColumnH - 1);
    const int n = Min(C::kColumnH - first, rows);
    const int column = (y / C::kColumnH) & 3;
    uint8_t* d = dst;
    for (int x = x0; x < x1; x += C::kBlockW, d += step)
    {
      const uint8_t* col = storage + BlockAddress(f, x, y, bp, ppr) + 64 * column;
      if (n == C::kColumnH)
      {
        C::Unswizzle(col, d, pitch, column);
        continue;
      }
      alignas(32) uint8_t rows_of_column[64];
      C::Unswizzle(col, rows_of_column, C::kRowBytes, column);
      for (int i = 0; i < n; i++)
        std::memcpy(d + i * pitch, rows_of_column + (first + i) * C::kRowBytes, C::kRowBytes);
    }
    y += n;
    rows -= n;
    dst += n * pitch;
  }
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
int HostBits(PixelKind kind);
int PixelsInBytes(PixelKind kind, int len);

// Stores n pixels of row y from x on (x wraps at 2048), taken from pixel first on of the host
// stream src (for the 4-bit kinds nibble first, low nibble of each byte first).
void WritePixelSpan(uint8_t* storage, uint32_t psm, PixelKind kind, int x, int n, int y, uint32_t bp, uint32_t bw,
                    const uint8_t* src, int first);

// Reads n pixels of row y from x on into dst, packed as WritePixelSpan takes them.
void ReadPixelSpan(const uint8_t* storage, uint32_t psm, PixelKind kind, int x, int n, int y, uint32_t bp,
                   uint32_t bw, uint8_t* dst, int first);

// Walks `pixels` pixels of the rectangle from (tx, ty) along its rows, row after row, and calls
// span(x, n, y, index of the span's first pixel) for each row segment; stops at the rectangle's
// end. Leaves (tx, ty) at the next pixel.
template <class Span>
void WalkRectangle(int& tx, int& ty, int pixels, int left, int width, int bottom, Span span)
{
  const int right = left + width;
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
