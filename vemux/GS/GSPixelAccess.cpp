#include "vemux/GS/GSPixelAccess.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSSwizzleTables.h"

// Per-pixel reads and writes of every format. The address of pixel (x, y) is a base from the
// page row, reduced modulo the memory, plus two table lookups; the sum is not reduced again, as
// the mirrored storage absorbs the overrun.

namespace {

const GSSwizzleTables& T = g_gs_swizzle_tables;

constexpr uint32_t kZ32Xor = 0x600;
constexpr uint32_t kZ16Xor = 0xC00;

uint32_t PageRowBase(int y, uint32_t page_shift_y, uint32_t pages_per_row, uint32_t bp, uint32_t block_shift,
                     uint32_t element_mask)
{
  const uint32_t page_row = (static_cast<uint32_t>(y) >> page_shift_y) & 511;
  return ((page_row * pages_per_row * 32 + bp) << block_shift) & element_mask;
}

uint32_t Address32(int x, int y, uint32_t bp, uint32_t bw)
{
  return PageRowBase(y, 5, bw, bp, 6, 0xFFFFF) + T.row32[y & 31] + T.column32[x];
}

uint32_t Address16(int x, int y, uint32_t bp, uint32_t bw)
{
  return PageRowBase(y, 6, bw, bp, 7, 0x1FFFFF) + T.row16[y & 63] + T.column16[x];
}

uint32_t Address16S(int x, int y, uint32_t bp, uint32_t bw)
{
  return PageRowBase(y, 6, bw, bp, 7, 0x1FFFFF) + T.row16s[y & 63] + T.column16s[x];
}

uint32_t Address8(int x, int y, uint32_t bp, uint32_t bw)
{
  return PageRowBase(y, 6, bw >> 1, bp, 8, 0x3FFFFF) + T.row8[y & 63] + g_gs_column_tables8[y & 7][x];
}

uint32_t Address4(int x, int y, uint32_t bp, uint32_t bw)
{
  return PageRowBase(y, 7, bw >> 1, bp, 9, 0x7FFFFF) + T.row4[y & 127] + g_gs_column_tables4[y & 7][x];
}

uint32_t* Words(const GSLocalMemory& mem)
{
  return reinterpret_cast<uint32_t*>(mem.storage);
}

uint16_t* Halfwords(const GSLocalMemory& mem)
{
  return reinterpret_cast<uint16_t*>(mem.storage);
}

uint32_t Nibble(const GSLocalMemory& mem, uint32_t element)
{
  return (mem.storage[element >> 1] >> ((element & 1) * 4)) & 0xF;
}

void SetNibble(GSLocalMemory& mem, uint32_t element, uint32_t value)
{
  uint8_t& byte = mem.storage[element >> 1];
  const int shift = (element & 1) * 4;
  byte = static_cast<uint8_t>((byte & ~(0xF << shift)) | ((value & 0xF) << shift));
}

void StoreMasked(GSLocalMemory& mem, uint32_t element, uint32_t value, uint32_t owned)
{
  uint32_t& word = Words(mem)[element];
  word = (word & ~owned) | (value & owned);
}

// Colour rules of the 24-bit and 16-bit formats, and the 16-bit frame write.
uint32_t ExpandRgb24(uint32_t word, const GIFRegTEXA& texa)
{
  const uint32_t rgb = word & 0xFFFFFF;
  const uint32_t alpha = (texa.AEM && rgb == 0) ? 0 : static_cast<uint32_t>(texa.TA0);
  return rgb | alpha << 24;
}

uint32_t ExpandRgb16(uint32_t c, const GIFRegTEXA& texa)
{
  const uint32_t rgb = ((c & 0x1F) << 3) | (((c >> 5) & 0x1F) << 11) | (((c >> 10) & 0x1F) << 19);
  uint32_t alpha = static_cast<uint32_t>(texa.TA0);
  if (c & 0x8000)
    alpha = static_cast<uint32_t>(texa.TA1);
  else if (texa.AEM && c == 0)
    alpha = 0;
  return rgb | alpha << 24;
}

uint32_t PackRgba16(uint32_t rgba)
{
  return ((rgba >> 3) & 0x1F) | (((rgba >> 11) & 0x1F) << 5) | (((rgba >> 19) & 0x1F) << 10) | ((rgba >> 31) << 15);
}

uint32_t Palette(const GSLocalMemory& mem, uint32_t index)
{
  return mem.clut.palette32[index];
}

// C_32, and the word-form slots of the formats that share them.
uint32_t ReadPixel32(const GSLocalMemory& m, int x, int y, uint32_t bp, uint32_t bw) { return Words(m)[Address32(x, y, bp, bw)]; }
uint32_t ReadPixelAt32(const GSLocalMemory& m, uint32_t e) { return Words(m)[e]; }
void WritePixel32(GSLocalMemory& m, int x, int y, uint32_t v, uint32_t bp, uint32_t bw) { Words(m)[Address32(x, y, bp, bw)] = v; }
void WritePixelAt32(GSLocalMemory& m, uint32_t e, uint32_t v) { Words(m)[e] = v; }
uint32_t ReadTexel32(const GSLocalMemory& m, int x, int y, const GIFRegTEX0& t, const GIFRegTEXA&) { return Words(m)[Address32(x, y, t.TBP0, t.TBW)]; }
uint32_t ReadTexelAt32(const GSLocalMemory& m, uint32_t e, const GIFRegTEXA&) { return Words(m)[e]; }

// C_24
uint32_t ReadPixel24(const GSLocalMemory& m, int x, int y, uint32_t bp, uint32_t bw) { return Words(m)[Address32(x, y, bp, bw)] & 0xFFFFFF; }
uint32_t ReadPixelAt24(const GSLocalMemory& m, uint32_t e) { return Words(m)[e] & 0xFFFFFF; }
void WritePixel24(GSLocalMemory& m, int x, int y, uint32_t v, uint32_t bp, uint32_t bw) { StoreMasked(m, Address32(x, y, bp, bw), v, 0xFFFFFF); }
void WritePixelAt24(GSLocalMemory& m, uint32_t e, uint32_t v) { StoreMasked(m, e, v, 0xFFFFFF); }
uint32_t ReadTexel24(const GSLocalMemory& m, int x, int y, const GIFRegTEX0& t, const GIFRegTEXA& a) { return ExpandRgb24(Words(m)[Address32(x, y, t.TBP0, t.TBW)], a); }
uint32_t ReadTexelAt24(const GSLocalMemory& m, uint32_t e, const GIFRegTEXA& a) { return ExpandRgb24(Words(m)[e], a); }

// C_16 and C_16S
uint32_t ReadPixel16(const GSLocalMemory& m, int x, int y, uint32_t bp, uint32_t bw) { return Halfwords(m)[Address16(x, y, bp, bw)]; }
uint32_t ReadPixel16S(const GSLocalMemory& m, int x, int y, uint32_t bp, uint32_t bw) { return Halfwords(m)[Address16S(x, y, bp, bw)]; }
uint32_t ReadPixelAt16(const GSLocalMemory& m, uint32_t e) { return Halfwords(m)[e]; }
void WritePixel16(GSLocalMemory& m, int x, int y, uint32_t v, uint32_t bp, uint32_t bw) { Halfwords(m)[Address16(x, y, bp, bw)] = static_cast<uint16_t>(v); }
void WritePixel16S(GSLocalMemory& m, int x, int y, uint32_t v, uint32_t bp, uint32_t bw) { Halfwords(m)[Address16S(x, y, bp, bw)] = static_cast<uint16_t>(v); }
void WritePixelAt16(GSLocalMemory& m, uint32_t e, uint32_t v) { Halfwords(m)[e] = static_cast<uint16_t>(v); }
uint32_t ReadTexel16(const GSLocalMemory& m, int x, int y, const GIFRegTEX0& t, const GIFRegTEXA& a) { return ExpandRgb16(Halfwords(m)[Address16(x, y, t.TBP0, t.TBW)], a); }
uint32_t ReadTexel16S(const GSLocalMemory& m, int x, int y, const GIFRegTEX0& t, const GIFRegTEXA& a) { return ExpandRgb16(Halfwords(m)[Address16S(x, y, t.TBP0, t.TBW)], a); }
uint32_t ReadTexelAt16(const GSLocalMemory& m, uint32_t e, const GIFRegTEXA& a) { return ExpandRgb16(Halfwords(m)[e], a); }
void WriteFrameAt16(GSLocalMemory& m, uint32_t e, uint32_t c) { Halfwords(m)[e] = static_cast<uint16_t>(PackRgba16(c)); }

// P_8
uint32_t ReadPixel8(const GSLocalMemory& m, int x, int y, uint32_t bp, uint32_t bw) { return m.storage[Address8(x, y, bp, bw)]; }
uint32_t ReadPixelAt8(const GSLocalMemory& m, uint32_t e) { return m.storage[e]; }
void WritePixel8(GSLocalMemory& m, int x, int y, uint32_t v, uint32_t bp, uint32_t bw) { m.storage[Address8(x, y, bp, bw)] = static_cast<uint8_t>(v); }
void WritePixelAt8(GSLocalMemory& m, uint32_t e, uint32_t v) { m.storage[e] = static_cast<uint8_t>(v); }
uint32_t ReadTexel8(const GSLocalMemory& m, int x, int y, const GIFRegTEX0& t, const GIFRegTEXA&) { return Palette(m, m.storage[Address8(x, y, t.TBP0, t.TBW)]); }
uint32_t ReadTexelAt8(const GSLocalMemory& m, uint32_t e, const GIFRegTEXA&) { return Palette(m, m.storage[e]); }

// P_4
uint32_t ReadPixel4(const GSLocalMemory& m, int x, int y, uint32_t bp, uint32_t bw) { return Nibble(m, Address4(x, y, bp, bw)); }
uint32_t ReadPixelAt4(const GSLocalMemory& m, uint32_t e) { return Nibble(m, e); }
void WritePixel4(GSLocalMemory& m, int x, int y, uint32_t v, uint32_t bp, uint32_t bw) { SetNibble(m, Address4(x, y, bp, bw), v); }
void WritePixelAt4(GSLocalMemory& m, uint32_t e, uint32_t v) { SetNibble(m, e, v); }
uint32_t ReadTexel4(const GSLocalMemory& m, int x, int y, const GIFRegTEX0& t, const GIFRegTEXA&) { return Palette(m, Nibble(m, Address4(x, y, t.TBP0, t.TBW))); }
uint32_t ReadTexelAt4(const GSLocalMemory& m, uint32_t e, const GIFRegTEXA&) { return Palette(m, Nibble(m, e)); }

// P_8H, P_4HL and P_4HH keep their index in the top bits of a C_32 word: Bits bits from Shift on.
template <int Shift, uint32_t Bits>
struct HighBits
{
  static constexpr uint32_t kMask = ((1u << Bits) - 1) << Shift;
  static uint32_t Index(uint32_t word) { return (word & kMask) >> Shift; }

  static uint32_t ReadPixel(const GSLocalMemory& m, int x, int y, uint32_t bp, uint32_t bw) { return Index(Words(m)[Address32(x, y, bp, bw)]); }
  static uint32_t ReadPixelAt(const GSLocalMemory& m, uint32_t e) { return Index(Words(m)[e]); }
  static void WritePixel(GSLocalMemory& m, int x, int y, uint32_t v, uint32_t bp, uint32_t bw) { StoreMasked(m, Address32(x, y, bp, bw), v << Shift, kMask); }
  static void WritePixelAt(GSLocalMemory& m, uint32_t e, uint32_t v) { StoreMasked(m, e, v << Shift, kMask); }
  static uint32_t ReadTexel(const GSLocalMemory& m, int x, int y, const GIFRegTEX0& t, const GIFRegTEXA&) { return Palette(m, Index(Words(m)[Address32(x, y, t.TBP0, t.TBW)])); }
  static uint32_t ReadTexelAt(const GSLocalMemory& m, uint32_t e, const GIFRegTEXA&) { return Palette(m, Index(Words(m)[e])); }
  static constexpr GSPixelFunctions kFunctions = {ReadPixel, ReadPixelAt, WritePixel, WritePixelAt, ReadTexel, ReadTexelAt, WritePixelAt32};
};

// Depth formats: the coordinate forms XOR the element address; the element forms take it as is.
uint32_t ReadPixel32Z(const GSLocalMemory& m, int x, int y, uint32_t bp, uint32_t bw) { return Words(m)[Address32(x, y, bp, bw) ^ kZ32Xor]; }
void WritePixel32Z(GSLocalMemory& m, int x, int y, uint32_t v, uint32_t bp, uint32_t bw) { Words(m)[Address32(x, y, bp, bw) ^ kZ32Xor] = v; }
uint32_t ReadTexel32Z(const GSLocalMemory& m, int x, int y, const GIFRegTEX0& t, const GIFRegTEXA&) { return Words(m)[Address32(x, y, t.TBP0, t.TBW) ^ kZ32Xor]; }

uint32_t ReadPixel24Z(const GSLocalMemory& m, int x, int y, uint32_t bp, uint32_t bw) { return Words(m)[Address32(x, y, bp, bw) ^ kZ32Xor] & 0xFFFFFF; }
void WritePixel24Z(GSLocalMemory& m, int x, int y, uint32_t v, uint32_t bp, uint32_t bw) { StoreMasked(m, Address32(x, y, bp, bw) ^ kZ32Xor, v, 0xFFFFFF); }
uint32_t ReadTexel24Z(const GSLocalMemory& m, int x, int y, const GIFRegTEX0& t, const GIFRegTEXA& a) { return ExpandRgb24(Words(m)[Address32(x, y, t.TBP0, t.TBW) ^ kZ32Xor], a); }

uint32_t ReadPixel16Z(const GSLocalMemory& m, int x, int y, uint32_t bp, uint32_t bw) { return Halfwords(m)[Address16(x, y, bp, bw) ^ kZ16Xor]; }
uint32_t ReadPixel16SZ(const GSLocalMemory& m, int x, int y, uint32_t bp, uint32_t bw) { return Halfwords(m)[Address16S(x, y, bp, bw) ^ kZ16Xor]; }
void WritePixel16Z(GSLocalMemory& m, int x, int y, uint32_t v, uint32_t bp, uint32_t bw) { Halfwords(m)[Address16(x, y, bp, bw) ^ kZ16Xor] = static_cast<uint16_t>(v); }
void WritePixel16SZ(GSLocalMemory& m, int x, int y, uint32_t v, uint32_t bp, uint32_t bw) { Halfwords(m)[Address16S(x, y, bp, bw) ^ kZ16Xor] = static_cast<uint16_t>(v); }
uint32_t ReadTexel16Z(const GSLocalMemory& m, int x, int y, const GIFRegTEX0& t, const GIFRegTEXA& a) { return ExpandRgb16(Halfwords(m)[Address16(x, y, t.TBP0, t.TBW) ^ kZ16Xor], a); }
uint32_t ReadTexel16SZ(const GSLocalMemory& m, int x, int y, const GIFRegTEX0& t, const GIFRegTEXA& a) { return ExpandRgb16(Halfwords(m)[Address16S(x, y, t.TBP0, t.TBW) ^ kZ16Xor], a); }

struct PixelSlots
{
  uint32_t psm;
  GSPixelFunctions functions;
};

// Formats with slots of their own; every other code (PS24 included) takes the C_32 slots.
constexpr PixelSlots kSlots[] = {
  {GSPsm::C_24, {ReadPixel24, ReadPixelAt24, WritePixel24, WritePixelAt24, ReadTexel24, ReadTexelAt24, WritePixelAt24}},
  {GSPsm::C_16, {ReadPixel16, ReadPixelAt16, WritePixel16, WritePixelAt16, ReadTexel16, ReadTexelAt16, WriteFrameAt16}},
  {GSPsm::C_16S, {ReadPixel16S, ReadPixelAt16, WritePixel16S, WritePixelAt16, ReadTexel16S, ReadTexelAt16, WriteFrameAt16}},
  {GSPsm::P_8, {ReadPixel8, ReadPixelAt8, WritePixel8, WritePixelAt8, ReadTexel8, ReadTexelAt8, WritePixelAt32}},
  {GSPsm::P_4, {ReadPixel4, ReadPixelAt4, WritePixel4, WritePixelAt4, ReadTexel4, ReadTexelAt4, WritePixelAt32}},
  {GSPsm::P_8H, HighBits<24, 8>::kFunctions},
  {GSPsm::P_4HL, HighBits<24, 4>::kFunctions},
  {GSPsm::P_4HH, HighBits<28, 4>::kFunctions},
  {GSPsm::Z_32, {ReadPixel32Z, ReadPixelAt32, WritePixel32Z, WritePixelAt32, ReadTexel32Z, ReadTexelAt32, WritePixelAt32}},
  {GSPsm::Z_24, {ReadPixel24Z, ReadPixelAt24, WritePixel24Z, WritePixelAt24, ReadTexel24Z, ReadTexelAt24, WritePixelAt24}},
  {GSPsm::Z_16, {ReadPixel16Z, ReadPixelAt16, WritePixel16Z, WritePixelAt16, ReadTexel16Z, ReadTexelAt16, WriteFrameAt16}},
  {GSPsm::Z_16S, {ReadPixel16SZ, ReadPixelAt16, WritePixel16SZ, WritePixelAt16, ReadTexel16SZ, ReadTexelAt16, WriteFrameAt16}},
};

} // namespace

void GSInstallPixelFunctions(GSFormatInfo (&table)[64])
{
  constexpr GSPixelFunctions c32 = {ReadPixel32, ReadPixelAt32, WritePixel32, WritePixelAt32, ReadTexel32, ReadTexelAt32, WritePixelAt32};
  for (GSFormatInfo& f : table)
    static_cast<GSPixelFunctions&>(f) = c32;
  for (const PixelSlots& s : kSlots)
    static_cast<GSPixelFunctions&>(table[s.psm]) = s.functions;
}
