#include "vemux/GS/Renderers/SW/GSSolidRectFill.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/Renderers/SW/SWConvert.h"
#include "vemux/GS/Renderers/SW/SWScanlineLocals.h"

#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace VEMUX_ISA {

namespace {

// Element addressing of one buffer. The page part of a row's address wraps at the end of local
// memory; the in-page and column offsets added after it may reach past the end, so the whole
// index is wrapped again, and every access stays inside the first mapping of the memory.
template <typename T>
class FillAddressing
{
public:
  static constexpr uint32_t kElements = kGSLocalMemorySize / sizeof(T);

  FillAddressing(uint8_t* vm, const GSSwizzleOffset& o)
    : m_vm(reinterpret_cast<T*>(vm))
    , m_o(o)
    , m_shift(o.page_shift_x + o.page_shift_y)
  {
  }

  uint32_t RowBase(int32_t y) const
  {
    const uint32_t s = m_shift;
    const uint32_t yy = static_cast<uint32_t>(y);
    const uint32_t pages = ((m_o.bp << ((s - 5) & 31)) + (((yy & ~m_o.page_mask.y) * m_o.width_in_pages)
                                                          << (m_o.page_shift_x & 31))) &
                           ((512u << (s & 31)) - 1);
    return pages + m_o.row_offsets[yy & m_o.page_mask.y];
  }

  const uint32_t* Columns(int32_t y) const { return m_o.column_offsets[static_cast<uint32_t>(y) & m_o.column_row_mask]; }

  T* At(uint32_t row_base, const uint32_t* columns, int32_t x) const
  {
    return m_vm + (((row_base + columns[x]) ^ m_o.element_xor) & (kElements - 1));
  }

private:
  T* m_vm;
  const GSSwizzleOffset& m_o;
  uint32_t m_shift;
};

template <typename T, bool Masked>
void FillPixels(const FillAddressing<T>& a, int32_t left, int32_t top, int32_t right, int32_t bottom, T v, T m)
{
  for (int32_t y = top; y < bottom; y++)
  {
    const uint32_t base = a.RowBase(y);
    const uint32_t* columns = a.Columns(y);
    for (int32_t x = left; x < right; x++)
    {
      T* p = a.At(base, columns, x);
      *p = Masked ? static_cast<T>((*p & m) | (v & ~m)) : v;
    }
  }
}

// One 256-byte block with aligned vector stores: (old AND m) OR (v AND NOT m) when masked.
template <bool Masked>
void FillBlock(uint8_t* block, uint32_t v, uint32_t m)
{
#if VEMUX_ISA_LEVEL == 2
  const __m256i vv = _mm256_set1_epi32(static_cast<int>(v));
  const __m256i vm = _mm256_set1_epi32(static_cast<int>(m));
  __m256i* p = reinterpret_cast<__m256i*>(block);
  for (int i = 0; i < 8; i++)
    _mm256_store_si256(p + i, Masked ? _mm256_or_si256(_mm256_and_si256(_mm256_load_si256(p + i), vm),
                                                       _mm256_andnot_si256(vm, vv))
                                     : vv);
#else
  const __m128i vv = _mm_set1_epi32(static_cast<int>(v));
  const __m128i vm = _mm_set1_epi32(static_cast<int>(m));
  __m128i* p = reinterpret_cast<__m128i*>(block);
  for (int i = 0; i < 16; i++)
    _mm_store_si128(p + i, Masked ? _mm_or_si128(_mm_and_si128(_mm_load_si128(p + i), vm), _mm_andnot_si128(vm, vv))
                                  : vv);
#endif
}

template <typename T, bool Masked>
void FillBuffer(uint8_t* vm, const GSSwizzleOffset& o, const GSRect& r, T v, T m)
{
  constexpr int32_t kBlockWidth = sizeof(T) == 4 ? 8 : 16;
  const FillAddressing<T> a(vm, o);
  const int32_t bl = (r.left + kBlockWidth - 1) & ~(kBlockWidth - 1);
  const int32_t bt = (r.top + 7) & ~7;
  const int32_t br = r.right & ~(kBlockWidth - 1);
  const int32_t bb = r.bottom & ~7;
  if (br <= bl || bb <= bt)
  {
    FillPixels<T, Masked>(a, r.left, r.top, r.right, r.bottom, v, m);
    return;
  }
  FillPixels<T, Masked>(a, r.left, r.top, r.right, bt, v, m);
  FillPixels<T, Masked>(a, r.left, bb, r.right, r.bottom, v, m);
  FillPixels<T, Masked>(a, r.left, bt, bl, bb, v, m);
  FillPixels<T, Masked>(a, br, bt, r.right, bb, v, m);

  // A block's 256 bytes follow its first pixel's element, which is 256-byte aligned.
  const uint32_t v32 = sizeof(T) == 4 ? v : (static_cast<uint32_t>(v) | static_cast<uint32_t>(v) << 16);
  const uint32_t m32 = sizeof(T) == 4 ? m : (static_cast<uint32_t>(m) | static_cast<uint32_t>(m) << 16);
  for (int32_t y = bt; y < bb; y += 8)
  {
    const uint32_t base = a.RowBase(y);
    const uint32_t* columns = a.Columns(y);
    for (int32_t x = bl; x < br; x += kBlockWidth)
      FillBlock<Masked>(reinterpret_cast<uint8_t*>(a.At(base, columns, x)), v32, m32);
  }
}

// A fill of value v under mask m (set bits keep memory): 16-bit elements take the low halves.
void Fill(uint8_t* vm, const GSSwizzleOffset& o, const GSRect& r, bool sixteen, uint32_t v, uint32_t m)
{
  if (sixteen)
  {
    const uint16_t v16 = static_cast<uint16_t>(v), m16 = static_cast<uint16_t>(m);
    if (m16 == 0)
      FillBuffer<uint16_t, false>(vm, o, r, v16, m16);
    else
      FillBuffer<uint16_t, true>(vm, o, r, v16, m16);
  }
  else if (m == 0)
  {
    FillBuffer<uint32_t, false>(vm, o, r, v, m);
  }
  else
  {
    FillBuffer<uint32_t, true>(vm, o, r, v, m);
  }
}

uint32_t Channel(float c)
{
  const int32_t v = SWTruncate(c) >> 7;
  return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace

void FillSolidRect(const GSRect& rect, const GSVertexSW& scan, const SWScanlineLocals& local)
{
  const SWDrawConstants& g = *local.global;
  // Pixel columns and rows of a buffer lie in [0, 2048); the column tables cover no more.
  GSRect r = rect;
  r.left = r.left < 0 ? 0 : r.left;
  r.top = r.top < 0 ? 0 : r.top;
  r.right = r.right > kGSRowWrap ? kGSRowWrap : r.right;
  r.bottom = r.bottom > kGSRowWrap ? kGSRowWrap : r.bottom;
  if (r.right <= r.left || r.bottom <= r.top)
    return;

  // A buffer in a format that is no frame or depth format (class 3, the palette formats among
  // them) takes no writes, as in the per-pixel path; its layout has no 32-bit blocks to fill.
  if (g.zm != 0xFFFFFFFF && g.sel.zpsm != 3)
    Fill(g.vm, g.zbo, r, g.sel.zpsm == 2, scan.SpriteDepthBits(), g.zm);

  if (g.fm != 0xFFFFFFFF && g.sel.fpsm != 3)
  {
    uint32_t c = Channel(scan.c[0]) | Channel(scan.c[1]) << 8 | Channel(scan.c[2]) << 16 | Channel(scan.c[3]) << 24;
    if (g.sel.fba)
      c |= 0x80000000;
    if (g.sel.fpsm == 2)
    {
      const uint32_t c16 = ((c >> 3) & 0x1F) | ((c >> 6) & 0x3E0) | ((c >> 9) & 0x7C00) | ((c >> 16) & 0x8000);
      Fill(g.vm, g.fbo, r, true, c16, g.fm);
    }
    else
    {
      Fill(g.vm, g.fbo, r, false, c, g.fm);
    }
  }
}

} // namespace VEMUX_ISA
