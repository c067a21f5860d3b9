#include "vemux/GS/GSLocalMemoryFunctions.h"
#include "vemux/GS/GSSwizzleIsa.h"

// Texture readers: whole blocks of swizzled local memory to linear texels, as RGBA8 colours
// (16- and 24-bit colours through TEXA, indexed formats through the expanded palette) or as the
// indices of the indexed formats, one byte per texel. Blocks are un-swizzled a column at a time
// and converted a vector at a time; destination stores need no alignment.

namespace VEMUX_ISA::GSLocalMemoryFunctions {

namespace {

using namespace GSSwizzle;

struct Context
{
  const uint32_t* palette;
  GIFRegTEXA texa;
};

// --- Conversions of four texels -----------------------------------------------------------------

// rgb24: alpha 0 when AEM is set and the colour is black, else TA0.
__m128i Rgb24(__m128i e, const GIFRegTEXA& texa)
{
  const __m128i rgb = _mm_and_si128(e, _mm_set1_epi32(0x00FFFFFF));
  __m128i alpha = _mm_set1_epi32(static_cast<int>(texa.TA0 << 24));
  if (texa.AEM)
    alpha = _mm_andnot_si128(_mm_cmpeq_epi32(rgb, _mm_setzero_si128()), alpha);
  return _mm_or_si128(rgb, alpha);
}

// rgb16 colours of a row of 16 halfwords, TEXA's values kept in registers: channels shifted up
// by three; alpha TA1 with bit 15, else 0 when AEM is set and the colour is black, else TA0.
// Worked out in the halfwords as red-green and blue-alpha pairs, then interleaved into colours.
struct Rgb16Colours
{
#if defined(__AVX2__)
  using V = __m256i;
  static V Set(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
#else
  using V = __m128i;
  static V Set(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
#endif

  explicit Rgb16Colours(const GIFRegTEXA& texa)
    : ta0(Set(static_cast<int>(texa.TA0 << 8))), ta1(Set(static_cast<int>(texa.TA1 << 8))), aem(Set(texa.AEM ? -1 : 0))
  {
  }

  // Red in bits 3-7 and green in bits 11-15 of each halfword; blue in bits 3-7, alpha above.
  void Pairs(V h, V* rg, V* ba) const
  {
#if defined(__AVX2__)
    const V black = And(_mm256_cmpeq_epi16(And(h, Set(0x7FFF)), _mm256_setzero_si256()), aem);
    const V alpha = _mm256_blendv_epi8(_mm256_andnot_si256(black, ta0), ta1, _mm256_srai_epi16(h, 15));
    *rg = Or(_mm256_slli_epi16(And(h, Set(0x001F)), 3), _mm256_slli_epi16(And(h, Set(0x03E0)), 6));
    *ba = Or(And(_mm256_srli_epi16(h, 7), Set(0x00F8)), alpha);
#else
    const V black = And(_mm_cmpeq_epi16(And(h, Set(0x7FFF)), _mm_setzero_si128()), aem);
    const V alpha = _mm_blendv_epi8(_mm_andnot_si128(black, ta0), ta1, _mm_srai_epi16(h, 15));
    *rg = Or(_mm_slli_epi16(And(h, Set(0x001F)), 3), _mm_slli_epi16(And(h, Set(0x03E0)), 6));
    *ba = Or(And(_mm_srli_epi16(h, 7), Set(0x00F8)), alpha);
#endif
  }

  void Row(BlockRow halfwords, uint8_t* out) const
  {
#if defined(__AVX2__)
    V rg, ba;
    Pairs(halfwords, &rg, &ba);
    // The interleave works within 128-bit lanes: texels 0-3 and 8-11, then 4-7 and 12-15.
    const V lo = _mm256_unpacklo_epi16(rg, ba), hi = _mm256_unpackhi_epi16(rg, ba);
    Store256(out, _mm256_permute2x128_si256(lo, hi, 0x20));
    Store256(out + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
#else
    for (int i = 0; i < 2; i++)
    {
      V rg, ba;
      Pairs(i == 0 ? halfwords.lo : halfwords.hi, &rg, &ba);
      Store(out + 32 * i, _mm_unpacklo_epi16(rg, ba));
      Store(out + 32 * i + 16, _mm_unpackhi_epi16(rg, ba));
    }
#endif
  }

  V ta0, ta1, aem;
};

// The first 16 palette colours as four planes of 16 bytes (red, green, blue, alpha), so that
// byte shuffles look the channels of 16 indices up at once.
struct PalettePlanes
{
  __m128i r, g, b, a;

  explicit PalettePlanes(const uint32_t* palette)
  {
    const __m128i by_channel = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    __m128i p[4];
    for (int i = 0; i < 4; i++)
      p[i] = _mm_shuffle_epi8(Load(reinterpret_cast<const uint8_t*>(palette + 4 * i)), by_channel);
    const __m128i rg01 = _mm_unpacklo_epi32(p[0], p[1]), rg23 = _mm_unpacklo_epi32(p[2], p[3]);
    const __m128i ba01 = _mm_unpackhi_epi32(p[0], p[1]), ba23 = _mm_unpackhi_epi32(p[2], p[3]);
    r = _mm_unpacklo_epi64(rg01, rg23);
    g = _mm_unpackhi_epi64(rg01, rg23);
    b = _mm_unpacklo_epi64(ba01, ba23);
    a = _mm_unpackhi_epi64(ba01, ba23);
  }

  // Colours of 16 indices (bytes 0..15): the first eight at out, the others at out_hi.
  void Colours16(__m128i idx, uint8_t* out, uint8_t* out_hi) const
  {
    const __m128i cr = _mm_shuffle_epi8(r, idx), cg = _mm_shuffle_epi8(g, idx);
    const __m128i cb = _mm_shuffle_epi8(b, idx), ca = _mm_shuffle_epi8(a, idx);
    const __m128i rg0 = _mm_unpacklo_epi8(cr, cg), rg1 = _mm_unpackhi_epi8(cr, cg);
    const __m128i ba0 = _mm_unpacklo_epi8(cb, ca), ba1 = _mm_unpackhi_epi8(cb, ca);
    Store(out, _mm_unpacklo_epi16(rg0, ba0));
    Store(out + 16, _mm_unpackhi_epi16(rg0, ba0));
    Store(out_hi, _mm_unpacklo_epi16(rg1, ba1));
    Store(out_hi + 16, _mm_unpackhi_epi16(rg1, ba1));
  }
};

// The 32 nibbles of 16 bytes as 32 index bytes, low nibble first.
void Nibbles(__m128i packed, __m128i* first, __m128i* second)
{
  const __m128i m = _mm_set1_epi8(0x0F);
  const __m128i lo = _mm_and_si128(packed, m), hi = _mm_and_si128(_mm_srli_epi16(packed, 4), m);
  *first = _mm_unpacklo_epi8(lo, hi);
  *second = _mm_unpackhi_epi8(lo, hi);
}

// The palette colours of N index bytes, looked up one by one and stored as words: building
// vectors from the colours costs more than the stores.
template <int N>
void LookUp(const uint32_t* palette, const uint8_t* idx, uint8_t* out)
{
#pragma GCC unroll 16
  for (int i = 0; i < N; i++)
    std::memcpy(out + 4 * i, &palette[idx[i]], 4);
}

#if defined(__AVX2__)
// Eight palette colours for eight indices with one gather.
void Gather8(const uint32_t* palette, __m256i idx, uint8_t* out)
{
  Store256(out, _mm256_i32gather_epi32(reinterpret_cast<const int*>(palette), idx, 4));
}
#endif

// --- Block readers --------------------------------------------------------------------------------
//
// Each writes the texels of one block at dst, rows pitch bytes apart. kBlockW x kBlockH is the
// block, kPageW x kPageH the format's page, kOut the bytes per output texel.

// The stored elements as they are, column by column.
template <class C, int PageW, int PageH>
struct Unswizzled
{
  static constexpr int kBlockW = C::kBlockW, kBlockH = C::kBlockH, kPageW = PageW, kPageH = PageH;
  static constexpr int kOut = C::kBits / 8;
  static void Read(const uint8_t* block, uint8_t* dst, int pitch, const Context& = {})
  {
    UnswizzleBlock<C>(block, dst, pitch);
  }
};

using Copy32 = Unswizzled<Codec32, 64, 32>;
// PS24 keeps 24-bit colours packed in 16-bit storage: its blocks are copied unconverted.
using Raw16 = Unswizzled<Codec16, 64, 64>;
using P8Indices = Unswizzled<Codec8, 128, 64>;
// The 32 x 16 nibbles of a P_4 block, 16 bytes per row.
using Nibbles4 = Unswizzled<Codec4, 128, 128>;

// The 32-bit blocks of the other formats are un-swizzled a column at a time and each row is
// converted in registers by a converter made once per block; a converter that takes the column's
// words as they lie gets the column itself.
template <class Convert>
struct Words32
{
  static constexpr int kBlockW = 8, kBlockH = 8, kPageW = 64, kPageH = 32, kOut = Convert::kOut;
  static void Read(const uint8_t* block, uint8_t* dst, int pitch, const Context& ctx)
  {
    const Convert convert(ctx);
    for (int c = 0; c < 4; c++)
    {
      const uint8_t* const col = block + 64 * c;
      uint8_t* const out_a = dst + 2 * c * pitch;
      uint8_t* const out_b = out_a + pitch;
      if constexpr (requires { convert.Column(col, out_a, out_b); })
      {
        convert.Column(col, out_a, out_b);
      }
      else
      {
        BlockRow a, b;
        LoadAlternating(col, &a, &b);
        if constexpr (requires { convert.Rows(a, b, out_a, out_b); })
        {
          convert.Rows(a, b, out_a, out_b);
        }
        else
        {
          convert.Row(a, out_a);
          convert.Row(b, out_b);
        }
      }
    }
  }
};

// Converters of eight words a row, four at a time.
template <class Four>
struct FourByFour
{
  static constexpr int kOut = 4;
  explicit FourByFour(const Context& ctx) : four(ctx) {}
  void Row(BlockRow row, uint8_t* out) const
  {
    __m128i lo, hi;
    Halves(row, &lo, &hi);
    Store(out, four(lo));
    Store(out + 16, four(hi));
  }
  Four four;
};

struct Rgb24Four
{
  explicit Rgb24Four(const Context& ctx) : texa(ctx.texa) {}
  __m128i operator()(__m128i words) const { return Rgb24(words, texa); }
  GIFRegTEXA texa;
};

// P_4HL and P_4HH colours: the index in the top bits of each word looks up the first 16 palette
// colours.
template <PixelKind K>
struct HighNibbleColours
{
  static constexpr int kOut = 4;
#if defined(__AVX2__)
  explicit HighNibbleColours(const Context& ctx)
    : low(Load256(reinterpret_cast<const uint8_t*>(ctx.palette))),
      high(Load256(reinterpret_cast<const uint8_t*>(ctx.palette + 8)))
  {
  }
  void Rows(BlockRow a, BlockRow b, uint8_t* out_a, uint8_t* out_b) const
  {
    Store256(out_a, Colours(a));
    Store256(out_b, Colours(b));
  }
  // The permutes take the low three bits of the index; bit 3 picks the upper eight colours.
  __m256i Colours(__m256i words) const
  {
    const __m256i idx = _mm256_srli_epi32(words, K == PixelKind::k4HL ? 24 : 28);
    const __m256 upper = _mm256_castsi256_ps(_mm256_slli_epi32(idx, 28));
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(low, idx)),
                                                _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(high, idx)), upper));
  }
  __m256i low, high;
#else
  explicit HighNibbleColours(const Context& ctx) : planes(ctx.palette) {}
  void Column(const uint8_t* col, uint8_t* out_a, uint8_t* out_b) const
  {
    planes.Colours16(ColumnIndices<K>(col), out_a, out_b);
  }
  PalettePlanes planes;
#endif
};

// P_8H colours without gathers, the index bytes read straight from the columns: row r of a
// column holds pixel x in word 4 * (x / 2) + x % 2 + 2 * r, its index in the top byte.
struct P8HLookUp
{
  static constexpr int kBlockW = 8, kBlockH = 8, kPageW = 64, kPageH = 32, kOut = 4;
  static void Read(const uint8_t* block, uint8_t* dst, int pitch, const Context& ctx)
  {
    for (int c = 0; c < 4; c++)
    {
      for (int r = 0; r < 2; r++)
      {
        const uint8_t* col = block + 64 * c + 8 * r + 3;
        uint8_t* out = dst + (2 * c + r) * pitch;
#pragma GCC unroll 8
        for (int x = 0; x < 8; x++)
          std::memcpy(out + 4 * x, &ctx.palette[col[16 * (x >> 1) + 4 * (x & 1)]], 4);
      }
    }
  }
};

#if defined(__AVX2__)
struct P8HGatherRow
{
  static constexpr int kOut = 4;
  explicit P8HGatherRow(const Context& ctx) : palette(ctx.palette) {}
  void Row(BlockRow row, uint8_t* out) const { Gather8(palette, _mm256_srli_epi32(row, 24), out); }
  const uint32_t* palette;
};
#endif

struct Rgb16Halfwords
{
  static constexpr int kBlockW = 16, kBlockH = 8, kPageW = 64, kPageH = 64, kOut = 4;
  static void Read(const uint8_t* block, uint8_t* dst, int pitch, const Context& ctx)
  {
    const Rgb16Colours colours(ctx.texa);
    for (int c = 0; c < 4; c++)
    {
      BlockRow a, b;
      LoadAlternating(block + 64 * c, &a, &b);
      colours.Row(SplitHalves(a), dst + 2 * c * pitch);
      colours.Row(SplitHalves(b), dst + (2 * c + 1) * pitch);
    }
  }
};

struct P8Gather
{
  static constexpr int kBlockW = 16, kBlockH = 16, kPageW = 128, kPageH = 64, kOut = 4;
  static void Read(const uint8_t* block, uint8_t* dst, int pitch, const Context& ctx);
};

struct P8NoGather
{
  static constexpr int kBlockW = 16, kBlockH = 16, kPageW = 128, kPageH = 64, kOut = 4;
  static void Read(const uint8_t* block, uint8_t* dst, int pitch, const Context& ctx)
  {
    alignas(32) uint8_t idx[256];
    P8Indices::Read(block, idx, 16);
    for (int y = 0; y < 16; y++)
      LookUp<16>(ctx.palette, idx + 16 * y, dst + y * pitch);
  }
};

void P8Gather::Read(const uint8_t* block, uint8_t* dst, int pitch, const Context& ctx)
{
#if defined(__AVX2__)
  alignas(32) uint8_t idx[256];
  P8Indices::Read(block, idx, 16);
  for (int y = 0; y < 16; y++)
  {
    const __m128i row = LoadAligned(idx + y * 16);
    uint8_t* out = dst + y * pitch;
    Gather8(ctx.palette, _mm256_cvtepu8_epi32(row), out);
    Gather8(ctx.palette, _mm256_cvtepu8_epi32(_mm_srli_si128(row, 8)), out + 32);
  }
#else
  P8NoGather::Read(block, dst, pitch, ctx);
#endif
}

struct P4Colours
{
  static constexpr int kBlockW = 32, kBlockH = 16, kPageW = 128, kPageH = 128, kOut = 4;
  static void Read(const uint8_t* block, uint8_t* dst, int pitch, const Context& ctx)
  {
    alignas(32) uint8_t rows[256];
    Nibbles4::Read(block, rows, 16);
    const PalettePlanes planes(ctx.palette);
    for (int y = 0; y < 16; y++)
    {
      __m128i first, second;
      Nibbles(LoadAligned(rows + y * 16), &first, &second);
      uint8_t* out = dst + y * pitch;
      planes.Colours16(first, out, out + 32);
      planes.Colours16(second, out + 64, out + 96);
    }
  }
};

struct P4Indices
{
  static constexpr int kBlockW = 32, kBlockH = 16, kPageW = 128, kPageH = 128, kOut = 1;
  static void Read(const uint8_t* block, uint8_t* dst, int pitch, const Context&)
  {
    alignas(32) uint8_t rows[256];
    Nibbles4::Read(block, rows, 16);
    for (int y = 0; y < 16; y++)
    {
      __m128i first, second;
      Nibbles(LoadAligned(rows + y * 16), &first, &second);
      Store(dst + y * pitch, first);
      Store(dst + y * pitch + 16, second);
    }
  }
};

// P_8H, P_4HL and P_4HH indices: 8 bytes per block row.
template <PixelKind K>
struct HighIndexBytes
{
  static constexpr int kOut = 1;
  explicit HighIndexBytes(const Context&) {}
  void Column(const uint8_t* col, uint8_t* out_a, uint8_t* out_b) const
  {
    const __m128i rows = ColumnIndices<K>(col);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out_a), rows);
    _mm_storeh_pd(reinterpret_cast<double*>(out_b), _mm_castsi128_pd(rows));
  }
};

// --- Rectangles -------------------------------------------------------------------------------------

// Reads the whole blocks of a rectangle (edges truncated to blocks) block by block, walking the
// pages of the buffer as the format lays them out.
template <class R>
void ReadRect(const GSLocalMemory& mem, const GSSwizzleOffset& off, const GSRect& rect, uint8_t* dst, int pitch,
              const GIFRegTEXA& texa)
{
  const int bx0 = rect.left / R::kBlockW, bx1 = rect.right / R::kBlockW;
  const int by0 = rect.top / R::kBlockH, by1 = rect.bottom / R::kBlockH;
  if (bx1 <= bx0 || by1 <= by0)
    return;
  const Context ctx = {mem.clut.palette32, texa};
  constexpr int blocks_per_page_row = R::kPageW / R::kBlockW, blocks_per_page_column = R::kPageH / R::kBlockH;
  uint32_t row_base = off.bp + (rect.left / R::kPageW) * 32 + (rect.top / R::kPageH) * 32 * off.width_in_pages;
  for (int by = by0; by < by1; by++)
  {
    uint8_t* line = dst + (by - by0) * R::kBlockH * pitch;
    const auto block_at = [&](int bx) {
      const uint32_t base = row_base + 32 * (bx / blocks_per_page_row - bx0 / blocks_per_page_row);
      return mem.storage + (((base + off.block_table[by & 7][bx & 7]) ^ off.block_xor) & 0x3FFF) * 256;
    };
    for (int bx = bx0; bx < bx1; bx++)
    {
      if (bx + 2 < bx1)
        PrefetchBlock(block_at(bx + 2));
      R::Read(block_at(bx), line + (bx - bx0) * R::kBlockW * R::kOut, pitch, ctx);
    }
    if ((by + 1) % blocks_per_page_column == 0)
      row_base += 32 * off.width_in_pages;
  }
}

template <class R>
void ReadBlock(const GSLocalMemory& mem, uint32_t bp, uint8_t* dst, int pitch, const GIFRegTEXA& texa)
{
  R::Read(mem.storage + (bp & 0x3FFF) * 256, dst, pitch, {mem.clut.palette32, texa});
}

using Rgb24Words = Words32<FourByFour<Rgb24Four>>;
#if defined(__AVX2__)
using P8HGather = Words32<P8HGatherRow>;
#else
// Levels without gathers look the colours up one by one.
using P8HGather = P8HLookUp;
#endif
using P8HNoGather = P8HLookUp;
using P4HLColours = Words32<HighNibbleColours<PixelKind::k4HL>>;
using P4HHColours = Words32<HighNibbleColours<PixelKind::k4HH>>;
using P8HIndices = Words32<HighIndexBytes<PixelKind::k8H>>;
using P4HLIndices = Words32<HighIndexBytes<PixelKind::k4HL>>;
using P4HHIndices = Words32<HighIndexBytes<PixelKind::k4HH>>;

} // namespace

#define VEMUX_RECT_ARGS                                                                                              \
  const GSLocalMemory &mem, const GSSwizzleOffset &off, const GSRect &rect, uint8_t *dst, int pitch,              \
    const GIFRegTEXA &texa
#define VEMUX_BLOCK_ARGS const GSLocalMemory &mem, uint32_t bp, uint8_t *dst, int pitch, const GIFRegTEXA &texa
#define VEMUX_TEXTURE_READERS(name, reader)                                                                          \
  void ReadTexture##name(VEMUX_RECT_ARGS) { ReadRect<reader>(mem, off, rect, dst, pitch, texa); }                  \
  void ReadTextureBlock##name(VEMUX_BLOCK_ARGS) { ReadBlock<reader>(mem, bp, dst, pitch, texa); }

VEMUX_TEXTURE_READERS(32, Copy32)
VEMUX_TEXTURE_READERS(24, Rgb24Words)
VEMUX_TEXTURE_READERS(16, Rgb16Halfwords)
VEMUX_TEXTURE_READERS(P8, P8Gather)
VEMUX_TEXTURE_READERS(P8NoGather, P8NoGather)
VEMUX_TEXTURE_READERS(P4, P4Colours)
VEMUX_TEXTURE_READERS(P8H, P8HGather)
VEMUX_TEXTURE_READERS(P8HNoGather, P8HNoGather)
VEMUX_TEXTURE_READERS(P4HL, P4HLColours)
VEMUX_TEXTURE_READERS(P4HH, P4HHColours)
VEMUX_TEXTURE_READERS(P8Indexed, P8Indices)
VEMUX_TEXTURE_READERS(P4Indexed, P4Indices)
VEMUX_TEXTURE_READERS(P8HIndexed, P8HIndices)
VEMUX_TEXTURE_READERS(P4HLIndexed, P4HLIndices)
VEMUX_TEXTURE_READERS(P4HHIndexed, P4HHIndices)

#undef VEMUX_TEXTURE_READERS

// The rectangle's rows are read as 16-bit texels, then each row is widened in place to 32-bit
// texels: texel k takes the three bytes at 3k, with alpha 0. A row of w 16-bit texels holds
// 2w / 3 packed colours. Rows are counted from dst and texels from the row start, and the row is
// widened from its last texel down, so no packed byte is overwritten before it is read.
void ReadTexturePS24(VEMUX_RECT_ARGS)
{
  ReadRect<Raw16>(mem, off, rect, dst, pitch, texa);
  const int width = (rect.right / Raw16::kBlockW - rect.left / Raw16::kBlockW) * Raw16::kBlockW;
  const int height = (rect.bottom / Raw16::kBlockH - rect.top / Raw16::kBlockH) * Raw16::kBlockH;
  if (width <= 0 || height <= 0)
    return;
  const int colours = 2 * width / 3, groups = colours / 4;
  // Four colours at a time below the last whole group of four: the 16 bytes loaded at 3k lie
  // within the 4k + 16 the group stores, and above what the groups below still need.
  constexpr char z = -128;
  const __m128i spread = _mm_setr_epi8(0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z);
  for (int y = 0; y < height; y++)
  {
    uint8_t* row = dst + y * pitch;
    for (int k = colours - 1; k >= 4 * groups; k--)
    {
      const uint32_t colour = row[3 * k] | row[3 * k + 1] << 8 | row[3 * k + 2] << 16;
      std::memcpy(row + 4 * k, &colour, 4);
    }
    for (int k = 4 * (groups - 1); k >= 0; k -= 4)
      Store(row + 4 * k, _mm_shuffle_epi8(Load(row + 3 * k), spread));
  }
}

#undef VEMUX_BLOCK_ARGS
#undef VEMUX_RECT_ARGS

} // namespace VEMUX_ISA::GSLocalMemoryFunctions
