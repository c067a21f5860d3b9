#include "vemux/GS/Renderers/HW/TextureCache/GSBlockCompression.h"

#include <cstring>

namespace {

uint32_t Expand5(uint32_t v)
{
  const uint32_t t = v * 255;
  return (t + ((t + 16) >> 5) + 16) >> 5;
}

uint32_t Expand6(uint32_t v)
{
  const uint32_t t = v * 255;
  return (t + ((t + 32) >> 6) + 32) >> 6;
}

uint32_t Read16(const uint8_t* p)
{
  return p[0] | (uint32_t{p[1]} << 8);
}

uint32_t Read32(const uint8_t* p)
{
  return Read16(p) | (Read16(p + 2) << 16);
}

struct Colour
{
  uint32_t r, g, b;
};

Colour Endpoint(uint32_t c)
{
  return {Expand5(c >> 11), Expand6((c >> 5) & 0x3F), Expand5(c & 0x1F)};
}

// BC1 and BC2 pick between four and three colours by endpoint order; BC3 always uses four.
void DecodeColours(const uint8_t* block, uint8_t* dest, uint32_t pitch, const uint8_t* alpha, bool four_always)
{
  const uint32_t c0 = Read16(block);
  const uint32_t c1 = Read16(block + 2);
  const Colour e0 = Endpoint(c0);
  const Colour e1 = Endpoint(c1);
  Colour palette[4] = {e0, e1};
  if (four_always || c0 > c1)
  {
    palette[2] = {(2 * e0.r + e1.r) / 3, (2 * e0.g + e1.g) / 3, (2 * e0.b + e1.b) / 3};
    palette[3] = {(e0.r + 2 * e1.r) / 3, (e0.g + 2 * e1.g) / 3, (e0.b + 2 * e1.b) / 3};
  }
  else
  {
    // The fourth colour is black; it takes the alpha table like the others, so it is not
    // transparent.
    palette[2] = {(e0.r + e1.r) / 2, (e0.g + e1.g) / 2, (e0.b + e1.b) / 2};
    palette[3] = {0, 0, 0};
  }
  const uint32_t indices = Read32(block + 4);
  for (uint32_t i = 0; i < 16; i++)
  {
    const Colour& c = palette[(indices >> (2 * i)) & 3];
    uint8_t* p = dest + (i / 4) * pitch + (i % 4) * 4;
    p[0] = static_cast<uint8_t>(c.r);
    p[1] = static_cast<uint8_t>(c.g);
    p[2] = static_cast<uint8_t>(c.b);
    p[3] = alpha[i];
  }
}

uint8_t* BlockOrigin(uint32_t x, uint32_t y, uint32_t pitch, uint8_t* dest)
{
  return dest + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4;
}

} // namespace

void DecodeBC1ColorBlock(const uint8_t* block, uint8_t* dest, uint32_t pitch, const uint8_t* alpha)
{
  DecodeColours(block, dest, pitch, alpha, false);
}

void DecodeBC1Block(uint32_t x, uint32_t y, uint32_t pitch, const uint8_t* block, uint8_t* dest)
{
  uint8_t alpha[16];
  std::memset(alpha, 0xFF, sizeof(alpha));
  DecodeBC1ColorBlock(block, BlockOrigin(x, y, pitch, dest), pitch, alpha);
}

void DecodeBC2Block(uint32_t x, uint32_t y, uint32_t pitch, const uint8_t* block, uint8_t* dest)
{
  uint8_t alpha[16];
  for (uint32_t i = 0; i < 16; i++)
    alpha[i] = static_cast<uint8_t>(((block[i / 2] >> (4 * (i & 1))) & 0xF) * 17);
  DecodeBC1ColorBlock(block + 8, BlockOrigin(x, y, pitch, dest), pitch, alpha);
}

void DecodeBC3Block(uint32_t x, uint32_t y, uint32_t pitch, const uint8_t* block, uint8_t* dest)
{
  const uint32_t a0 = block[0];
  const uint32_t a1 = block[1];
  uint8_t table[8] = {static_cast<uint8_t>(a0), static_cast<uint8_t>(a1)};
  if (a0 > a1)
  {
    for (uint32_t i = 2; i < 8; i++)
      table[i] = static_cast<uint8_t>(((8 - i) * a0 + (i - 1) * a1) / 7);
  }
  else
  {
    for (uint32_t i = 2; i < 6; i++)
      table[i] = static_cast<uint8_t>(((6 - i) * a0 + (i - 1) * a1) / 5);
    table[6] = 0;
    table[7] = 255;
  }
  uint64_t indices = 0;
  for (uint32_t i = 0; i < 6; i++)
    indices |= uint64_t{block[2 + i]} << (8 * i);
  uint8_t alpha[16];
  for (uint32_t i = 0; i < 16; i++)
    alpha[i] = table[(indices >> (3 * i)) & 7];
  DecodeColours(block + 8, BlockOrigin(x, y, pitch, dest), pitch, alpha, true);
}
