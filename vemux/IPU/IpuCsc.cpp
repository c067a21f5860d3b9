// Colour conversion: YCbCr macroblocks to RGB32 with the threshold alpha rule, RGB32 to RGB16 with
// the ordered dither, and the INDX4 quantiser; and the commands CSC and PACK built on them. Exact
// integer arithmetic, so every vector level gives the same pixels.
#include "vemux/IPU/IpuBitstream.h"
#include "vemux/IPU/IpuFifo.h"
#include "vemux/IPU/IpuState.h"
#include "vemux/IPU/IpuWorker.h"

#include <algorithm>

namespace VEMUX_ISA {

namespace {

constexpr int32_t kDither[4][4] = {{-4, 0, -3, 1}, {2, -2, 3, -1}, {-3, 1, -4, 0}, {3, -1, 2, -2}};

// Arithmetic shifts of signed values round towards minus infinity, as the conversion divides.
int32_t Clamp255(int32_t v)
{
  return std::clamp(v, 0, 255);
}

uint32_t MacroblockCount()
{
  return ipuCommand.command & 0x7FF;
}
bool Dither()
{
  return (ipuCommand.command >> 26) & 1;
}
bool OutputFormat()
{
  return (ipuCommand.command >> 27) & 1;
}

// Sends the rest of `quadwords` from `source`, counting them in resume[1]; false when the output
// FIFO is full first.
bool SendOutput(const void* source, int32_t quadwords)
{
  const auto* bytes = static_cast<const uint8_t*>(source);
  ipuCommand.resume[1] += static_cast<int32_t>(ipuOutFifoWrite(
    bytes + 16 * ipuCommand.resume[1], static_cast<uint32_t>(quadwords - ipuCommand.resume[1])));
  if (ipuCommand.resume[1] < quadwords)
  {
    ipuWaitingForOutput = 1;
    return false;
  }
  return true;
}

// After a macroblock has gone out: the next one, or the end of the command.
bool NextMacroblock()
{
  ipuCommand.resume[0] = 0;
  ipuCommand.resume[1] = 0;
  ipuCommand.doneCount++;
  return static_cast<uint32_t>(ipuCommand.doneCount) < MacroblockCount();
}

} // namespace

void ipuCscToRgb32()
{
  const IpuMacroblock8& mb = ipuDecoder.mb8;
  for (int y = 0; y < 16; y++)
  {
    for (int x = 0; x < 16; x++)
    {
      const int32_t cb = mb.Cb[y / 2][x / 2] - 128;
      const int32_t cr = mb.Cr[y / 2][x / 2] - 128;
      const int32_t yc = (std::max(mb.Y[y][x] - 16, 0) * 596) >> 8;
      const int32_t rc = (cr * 816) >> 8;
      const int32_t gc = ((cr * -416) >> 8) + ((cb * -200) >> 8);
      const int32_t bc = (cb * 1032) >> 8;
      uint8_t* pixel = ipuDecoder.rgb32[y * 16 + x];
      pixel[0] = static_cast<uint8_t>(Clamp255((yc + rc + 1) >> 1));
      pixel[1] = static_cast<uint8_t>(Clamp255((yc + gc + 1) >> 1));
      pixel[2] = static_cast<uint8_t>(Clamp255((yc + bc + 1) >> 1));
      pixel[3] = 0x80;
    }
  }
}

void ipuApplyThresholds()
{
  const uint32_t th0 = ipuThreshold0, th1 = ipuThreshold1;
  if (!th0 && !th1)
    return;
  for (uint8_t* pixel : ipuDecoder.rgb32)
  {
    if (th0 && pixel[0] < th0 && pixel[1] < th0 && pixel[2] < th0)
      std::fill(pixel, pixel + 4, uint8_t{0});
    else if (pixel[0] < th1 && pixel[1] < th1 && pixel[2] < th1)
      pixel[3] = 0x40;
  }
}

void ipuRgb32ToRgb16(bool dither)
{
  for (int y = 0; y < 16; y++)
  {
    for (int x = 0; x < 16; x++)
    {
      const uint8_t* pixel = ipuDecoder.rgb32[y * 16 + x];
      const int32_t d = dither ? kDither[y & 3][x & 3] : 0;
      const auto r = static_cast<uint32_t>(Clamp255(pixel[0] + d));
      const auto g = static_cast<uint32_t>(Clamp255(pixel[1] + d));
      const auto b = static_cast<uint32_t>(Clamp255(pixel[2] + d));
      ipuDecoder.rgb16[y * 16 + x] =
        static_cast<uint16_t>((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10 | (pixel[3] == 0x40 ? 0x8000 : 0));
    }
  }
}

void ipuQuantizeIndx4()
{
  for (int i = 0; i < 256; i++)
  {
    const uint32_t p = ipuDecoder.rgb16[i];
    const int32_t r = p & 31, g = (p >> 5) & 31, b = (p >> 10) & 31;
    uint32_t best = 0;
    int32_t best_distance = INT32_MAX;
    for (uint32_t e = 0; e < 16; e++)
    {
      const uint32_t c = ipuVqClut[e];
      const int32_t dr = r - static_cast<int32_t>(c & 31);
      const int32_t dg = g - static_cast<int32_t>((c >> 5) & 31);
      const int32_t db = b - static_cast<int32_t>((c >> 10) & 31);
      const int32_t distance = dr * dr + dg * dg + db * db;
      if (distance < best_distance)
      {
        best_distance = distance;
        best = e;
      }
    }
    uint8_t& byte = ipuIndx4[i / 2];
    byte = (i & 1) ? static_cast<uint8_t>((byte & 0x0F) | best << 4) : static_cast<uint8_t>((byte & 0xF0) | best);
  }
}

void ipuCsc()
{
  while (static_cast<uint32_t>(ipuCommand.doneCount) < MacroblockCount())
  {
    if (!ipuReadPieces(&ipuDecoder.mb8.Y[0][0], 48))
      return;
    ipuCscToRgb32();
    ipuApplyThresholds();
    if (OutputFormat())
    {
      ipuRgb32ToRgb16(Dither());
      if (!SendOutput(ipuDecoder.rgb16, 32))
        return;
    }
    else if (!SendOutput(ipuDecoder.rgb32, 64))
    {
      return;
    }
    if (!NextMacroblock())
      break;
  }
  ipuEndCommand();
}

void ipuPack()
{
  while (static_cast<uint32_t>(ipuCommand.doneCount) < MacroblockCount())
  {
    if (!ipuReadPieces(&ipuDecoder.rgb32[0][0], 128))
      return;
    ipuRgb32ToRgb16(Dither());
    if (OutputFormat())
    {
      if (!SendOutput(ipuDecoder.rgb16, 32))
        return;
    }
    else
    {
      ipuQuantizeIndx4();
      if (!SendOutput(ipuIndx4, 8))
        return;
    }
    if (!NextMacroblock())
      break;
  }
  ipuEndCommand();
}

} // namespace VEMUX_ISA
