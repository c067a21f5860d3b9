// The fixed-point inverse DCT of the Chen-Wang kind: a scalar pass over the rows that wraps to 16
// bits, then a pass over all eight columns at once in 32-bit lanes that saturates. Exact integer
// arithmetic, so every vector level gives the same samples.
#include "vemux/IPU/IpuState.h"
#include "vemux/IPU/IpuWorker.h"

#include <algorithm>
#include <cstring>

namespace VEMUX_ISA {

namespace {

constexpr int32_t C1 = 1108;
constexpr int32_t C2 = 1568;
constexpr int32_t C3 = 3784;
constexpr int32_t C4 = 565;
constexpr int32_t C5 = 2276;
constexpr int32_t C6 = 3406;
constexpr int32_t C7 = 2408;
constexpr int32_t C8 = 799;
constexpr int32_t C9 = 4017;
constexpr int32_t C10 = 181;

// A value computed in 64 bits, wrapped to 32 as the transform's 32-bit arithmetic wraps.
int32_t Wrap32(int64_t value)
{
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// One row in storage order (frequencies 0, 2, 4, 6, 1, 3, 5, 7) to samples in natural order. The
// arithmetic is 32-bit and wraps (extreme coefficients can pass 2^31 in the rotation); sums and
// products are taken in 64 bits and wrapped before each shift, which gives the same bits. The
// outputs keep their low 16 bits.
void RowPass(int16_t* row)
{
  const int64_t s0 = row[0], s1 = row[1], s2 = row[2], s3 = row[3];
  const int64_t s4 = row[4], s5 = row[5], s6 = row[6], s7 = row[7];
  if (!(s1 | s2 | s3 | s4 | s5 | s6 | s7))
  {
    const auto dc = static_cast<int16_t>(s0 * 8);
    std::fill(row, row + 8, dc);
    return;
  }
  const int64_t a = (s0 << 11) + 128;
  const int64_t b = s2 << 11;
  const int64_t t = a + b, u = a - b;
  const int64_t k = C1 * (s1 + s3);
  const int64_t e3c = k + C2 * s1, e2c = k - C3 * s3;
  const int64_t x7 = t + e3c, x8 = t - e3c, x3 = u + e2c, x0 = u - e2c;
  const int64_t m = C4 * (s4 + s7);
  const int64_t p4 = m + C5 * s4, p5 = m - C6 * s7;
  const int64_t n = C7 * (s5 + s6);
  const int64_t p6 = n - C8 * s6, p7 = n - C9 * s5;
  const int64_t x1 = p4 + p6, x6 = p5 + p7, d4 = p4 - p6, d5 = p5 - p7;
  const int64_t x2 = Wrap32(C10 * (d4 + d5)) >> 8, x4 = Wrap32(C10 * (d4 - d5)) >> 8;
  const int64_t out[8] = {x7 + x1, x3 + x2, x0 + x4, x8 + x6, x8 - x6, x0 - x4, x3 - x2, x7 - x1};
  for (int i = 0; i < 8; i++)
    row[i] = static_cast<int16_t>(Wrap32(out[i]) >> 8);
}

int16_t SaturateSample(int32_t v)
{
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// All eight columns at once, one 32-bit lane per column; rows in storage order in, natural out.
void ColumnPass(int16_t* block)
{
  int32_t r[8][8];
  for (int row = 0; row < 8; row++)
  {
    for (int col = 0; col < 8; col++)
      r[row][col] = block[row * 8 + col];
  }
  int32_t out[8][8];
  for (int c = 0; c < 8; c++)
  {
    const int32_t a = (r[0][c] << 11) + 65536;
    const int32_t b = r[2][c] << 11;
    const int32_t t = a + b, u = a - b;
    const int32_t k = C1 * (r[1][c] + r[3][c]);
    const int32_t e3c = k + C2 * r[1][c], e2c = k - C3 * r[3][c];
    const int32_t x7 = t + e3c, x8 = t - e3c, x3 = u + e2c, x0 = u - e2c;
    const int32_t m = C4 * (r[4][c] + r[7][c]);
    const int32_t p4 = m + C5 * r[4][c], p5 = m - C6 * r[7][c];
    const int32_t n = C7 * (r[5][c] + r[6][c]);
    const int32_t p6 = n - C8 * r[6][c], p7 = n - C9 * r[5][c];
    const int32_t x1 = p4 + p6, x6 = p5 + p7;
    const int32_t d4 = (p4 - p6) >> 8, d5 = (p5 - p7) >> 8;
    const int32_t x2 = C10 * (d4 + d5), x4 = C10 * (d4 - d5);
    out[0][c] = x7 + x1;
    out[1][c] = x3 + x2;
    out[2][c] = x0 + x4;
    out[3][c] = x8 + x6;
    out[4][c] = x8 - x6;
    out[5][c] = x0 - x4;
    out[6][c] = x3 - x2;
    out[7][c] = x7 - x1;
  }
  for (int row = 0; row < 8; row++)
  {
    for (int col = 0; col < 8; col++)
      block[row * 8 + col] = SaturateSample(out[row][col] >> 17);
  }
}

} // namespace

void ipuIdct8x8()
{
  int16_t* block = ipuDecoder.dctBlock;
  for (int row = 0; row < 8; row++)
    RowPass(block + row * 8);
  ColumnPass(block);
}

void ipuIdctStoreBytes(uint8_t* destination, uint32_t stride)
{
  ipuIdct8x8();
  int16_t* block = ipuDecoder.dctBlock;
  for (uint32_t row = 0; row < 8; row++)
  {
    for (uint32_t col = 0; col < 8; col++)
      destination[row * stride + col] = static_cast<uint8_t>(std::clamp<int32_t>(block[row * 8 + col], 0, 255));
    std::memset(block + row * 8, 0, 8 * sizeof(int16_t));
  }
}

void ipuIdctStoreWords(int16_t* destination, uint32_t stride)
{
  ipuIdct8x8();
  int16_t* block = ipuDecoder.dctBlock;
  for (uint32_t row = 0; row < 8; row++)
  {
    std::memcpy(destination + row * stride, block + row * 8, 8 * sizeof(int16_t));
    std::memset(block + row * 8, 0, 8 * sizeof(int16_t));
  }
}

} // namespace VEMUX_ISA
