#include "vemux/IOP/MdecDecode.h"

#include "vemux/IOP/IopWrap32.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kEndCode = 0xFE00;

constexpr uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The AAN factors in 14-bit fixed point, by natural index.
constexpr int32_t kScale[64] = {
  16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  22725, 31521, 29692, 26722, 22725,
  17855, 12299, 6270,  21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,  19266, 26722,
  25172, 22654, 19266, 15137, 10426, 5315,  16384, 22725, 21407, 19266, 16384, 12873, 8867,
  4520,  12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,  8867,  12299, 11585, 10426,
  8867,  6967,  4799,  2446,  4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247};

constexpr int32_t kClampLow = -384;
constexpr int32_t kClampHigh = 383;
uint8_t s_clamp[kClampHigh - kClampLow + 1];

int32_t M(int32_t a, int32_t k)
{
  return iopWrap32(static_cast<int64_t>(a) * k) >> 8;
}

int32_t SignExtend10(uint16_t code)
{
  return (static_cast<int32_t>(code & 0x3FF) ^ 0x200) - 0x200;
}

// Values outside the table's range clamp as its ends do.
uint8_t Clamp(int32_t value)
{
  return s_clamp[std::clamp(value, kClampLow, kClampHigh) - kClampLow];
}

// One column (step 8) or row (step 1) of a block, in place; the row pass shifts by 5.
void IdctPass(int32_t* x, int step, int shift)
{
  int32_t v[8];
  for (int i = 0; i < 8; i++)
    v[i] = x[i * step];
  if (!(v[1] | v[2] | v[3] | v[4] | v[5] | v[6] | v[7]))
  {
    for (int i = 0; i < 8; i++)
      x[i * step] = v[0] >> shift;
    return;
  }
  const int32_t t10 = iopWrap32(int64_t{v[0]} + v[4]);
  const int32_t t11 = iopWrap32(int64_t{v[0]} - v[4]);
  const int32_t t13 = iopWrap32(int64_t{v[2]} + v[6]);
  const int32_t t12 = iopWrap32(int64_t{M(iopWrap32(int64_t{v[2]} - v[6]), 362)} - t13);
  const int32_t e0 = iopWrap32(int64_t{t10} + t13);
  const int32_t e3 = iopWrap32(int64_t{t10} - t13);
  const int32_t e1 = iopWrap32(int64_t{t11} + t12);
  const int32_t e2 = iopWrap32(int64_t{t11} - t12);
  const int32_t z13 = iopWrap32(int64_t{v[5]} + v[3]);
  const int32_t z11 = iopWrap32(int64_t{v[1]} + v[7]);
  const int32_t o7 = iopWrap32(int64_t{z11} + z13);
  const int32_t d17 = iopWrap32(int64_t{v[1]} - v[7]);
  const int32_t d35 = iopWrap32(int64_t{v[3]} - v[5]);
  const int32_t z5 = M(iopWrap32(int64_t{d17} - d35), 473);
  const int32_t o6 = iopWrap32(int64_t{M(d35, 669)} - o7 + z5);
  const int32_t o5 = iopWrap32(int64_t{M(iopWrap32(int64_t{z11} - z13), 362)} - o6);
  const int32_t o4 = iopWrap32(int64_t{M(d17, 277)} - z5 + o5);
  const int32_t out[8] = {iopWrap32(int64_t{e0} + o7), iopWrap32(int64_t{e1} + o6), iopWrap32(int64_t{e2} + o5),
                          iopWrap32(int64_t{e3} - o4), iopWrap32(int64_t{e3} + o4), iopWrap32(int64_t{e2} - o5),
                          iopWrap32(int64_t{e1} - o6), iopWrap32(int64_t{e0} - o7)};
  for (int i = 0; i < 8; i++)
    x[i * step] = out[i] >> shift;
}

void Idct(int32_t* block)
{
  for (int column = 0; column < 8; column++)
    IdctPass(block + column, 8, 0);
  for (int row = 0; row < 8; row++)
    IdctPass(block + 8 * row, 1, 5);
}

// The next code; past the end of the data, the end of the block.
uint16_t NextCode(const MdecCodeStream& stream)
{
  if (*stream.position >= stream.size)
    return kEndCode;
  return stream.codes[(*stream.position)++];
}

void DecodeBlock(const MdecCodeStream& stream, const int32_t* table, int32_t* block)
{
  std::fill(block, block + 64, 0);
  if (*stream.position >= stream.size)
    return;
  const uint16_t first = NextCode(stream);
  block[0] = iopWrap32(int64_t{SignExtend10(first)} * table[0]);
  const int32_t q = first >> 10;
  int k = 0;
  for (uint16_t code = NextCode(stream); code != kEndCode; code = NextCode(stream))
  {
    k += (code >> 10) + 1;
    if (k > 63)
      break;
    block[kZigzag[k]] = iopWrap32(int64_t{SignExtend10(code)} * q * table[k]) / 8;
  }
  Idct(block);
}

} // namespace

void mdecBuildTables(const uint8_t* bytes, MdecTables* tables)
{
  for (int k = 0; k < 64; k++)
  {
    tables->luminance[k] = (bytes[k] * kScale[kZigzag[k]]) >> 12;
    tables->chrominance[k] = (bytes[64 + k] * kScale[kZigzag[k]]) >> 12;
  }
}

void mdecBuildClampTable()
{
  for (int32_t v = kClampLow; v <= kClampHigh; v++)
    s_clamp[v - kClampLow] = static_cast<uint8_t>(std::clamp(v + 128, 0, 255));
}

void mdecDecodeMacroblock(const MdecCodeStream& stream, const MdecTables& tables, bool form15, uint8_t* out)
{
  // F, S, Y0, Y1, Y2, Y3.
  int32_t blocks[6][64];
  for (int b = 0; b < 6; b++)
    DecodeBlock(stream, b < 2 ? tables.chrominance : tables.luminance, blocks[b]);
  for (int y = 0; y < 16; y++)
  {
    for (int x = 0; x < 16; x++)
    {
      const int32_t luma = blocks[2 + (y >= 8 ? 2 : 0) + (x >= 8 ? 1 : 0)][(y % 8) * 8 + x % 8];
      const int32_t f = blocks[0][(y / 2) * 8 + x / 2];
      const int32_t s = blocks[1][(y / 2) * 8 + x / 2];
      const int32_t red = iopWrap32(int64_t{s} * 1435) >> 10;
      const int32_t green = iopWrap32(int64_t{iopWrap32(int64_t{f} * -351) >> 10} + (iopWrap32(int64_t{s} * -731) >> 10));
      const int32_t blue = iopWrap32(int64_t{f} * 1814) >> 10;
      const uint8_t r = Clamp(iopWrap32(int64_t{luma} + red));
      const uint8_t g = Clamp(iopWrap32(int64_t{luma} + green));
      const uint8_t b = Clamp(iopWrap32(int64_t{luma} + blue));
      const int pixel = y * 16 + x;
      if (form15)
      {
        const uint16_t word = static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
        std::memcpy(out + 2 * pixel, &word, 2);
      }
      else
      {
        out[3 * pixel] = b;
        out[3 * pixel + 1] = g;
        out[3 * pixel + 2] = r;
      }
    }
  }
}
