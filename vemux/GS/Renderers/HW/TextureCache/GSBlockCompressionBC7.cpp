#include "vemux/GS/Renderers/HW/TextureCache/GSBlockCompression.h"

#include <array>
#include <cstring>
#include <utility>

// BC7 as Direct3D 11 defines it: eight modes with one to three subsets, each subset two
// endpoints, interpolated by 2-, 3- or 4-bit indices.

namespace {

struct ModeInfo
{
  uint8_t subsets;
  uint8_t partition_bits;
  uint8_t rotation_bits;
  uint8_t index_selection_bits;
  uint8_t colour_bits;
  uint8_t alpha_bits;
  uint8_t endpoint_pbits;  // one p-bit per endpoint
  uint8_t shared_pbits;    // one p-bit per subset
  uint8_t index_bits;
  uint8_t second_index_bits;
};

constexpr ModeInfo kModes[8] = {
  {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
  {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
  {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

// Subset of each pixel, pixel 0 in bit 0.
constexpr uint16_t kTwoSubsetPartitions[64] = {
  0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
  0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
  0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
  0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
  0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};

// Subset of each pixel, two bits per pixel, pixel 0 in bits 0-1.
constexpr uint32_t Pack3(const char (&s)[17])
{
  uint32_t v = 0;
  for (int i = 0; i < 16; i++)
    v |= static_cast<uint32_t>(s[i] - '0') << (2 * i);
  return v;
}

constexpr uint32_t kThreeSubsetPartitions[64] = {
  Pack3("0011001102212222"), Pack3("0001001122112221"), Pack3("0000200122112211"), Pack3("0222002200110111"),
  Pack3("0000000011221122"), Pack3("0011001100220022"), Pack3("0022002211111111"), Pack3("0011001122112211"),
  Pack3("0000000011112222"), Pack3("0000111111112222"), Pack3("0000111122222222"), Pack3("0012001200120012"),
  Pack3("0112011201120112"), Pack3("0122012201220122"), Pack3("0011011211221222"), Pack3("0011200122002220"),
  Pack3("0001001101121122"), Pack3("0111001120012200"), Pack3("0000112211221122"), Pack3("0022002200221111"),
  Pack3("0111011102220222"), Pack3("0001000122212221"), Pack3("0000001101220122"), Pack3("0000110022102210"),
  Pack3("0122012200110000"), Pack3("0012001211222222"), Pack3("0110122112210110"), Pack3("0000011012211221"),
  Pack3("0022110211020022"), Pack3("0110011020022222"), Pack3("0011012201220011"), Pack3("0000200022112221"),
  Pack3("0000000211221222"), Pack3("0222002200120011"), Pack3("0011001200220222"), Pack3("0120012001200120"),
  Pack3("0000111122220000"), Pack3("0120120120120120"), Pack3("0120201212010120"), Pack3("0011220011220011"),
  Pack3("0011112222000011"), Pack3("0101010122222222"), Pack3("0000000021212121"), Pack3("0022112200221122"),
  Pack3("0022001100220011"), Pack3("0220122102201221"), Pack3("0101222222220101"), Pack3("0000212121212121"),
  Pack3("0101010101012222"), Pack3("0222011102220111"), Pack3("0002111200021112"), Pack3("0000211221122112"),
  Pack3("0222011101110222"), Pack3("0002111211120002"), Pack3("0110011001102222"), Pack3("0000000021122112"),
  Pack3("0110011022222222"), Pack3("0022001100110022"), Pack3("0022112211220022"), Pack3("0000000000002112"),
  Pack3("0002000100020001"), Pack3("0222122202221222"), Pack3("0101222222222222"), Pack3("0111201122012220"),
};

// The pixel whose index drops its top bit, for the second subset of a two-subset partition and
// the second and third subsets of a three-subset one (the first subset's is always pixel 0).
constexpr uint8_t kTwoSubsetAnchors[64] = {
  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8,  2,  2,  8,
  8,  15, 2,  8,  2,  2,  8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,
  2,  15, 15, 6,  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2,  15,
};
constexpr uint8_t kThreeSubsetAnchors2[64] = {
  3, 3,  15, 15, 8, 3,  15, 15, 8, 8,  6,  6,  6,  5,  3,  3,  3,  3,  8,  15, 3, 3,
  6, 10, 5,  8,  8, 6,  8,  5,  15, 15, 8,  15, 3,  5,  6,  10, 8,  15, 15, 3, 15, 5,
  15, 15, 15, 15, 3, 15, 5,  5,  5,  8,  5,  10, 5,  10, 8,  13, 15, 12, 3,  3,
};
constexpr uint8_t kThreeSubsetAnchors3[64] = {
  15, 8,  8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3,  15, 8,
  15, 8,  3,  15, 6,  10, 15, 15, 10, 8,  15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15,
  3,  6,  6,  8,  15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,
};

constexpr uint8_t kWeights2[4] = {0, 21, 43, 64};
constexpr uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// The mode is the position of the lowest set bit of byte 0; 8 when none is set.
constexpr auto kModeOfFirstByte = [] {
  std::array<uint8_t, 256> t{};
  t[0] = 8;
  for (int v = 1; v < 256; v++)
  {
    int m = 0;
    while (!(v & (1 << m)))
      m++;
    t[v] = static_cast<uint8_t>(m);
  }
  return t;
}();

class BitReader
{
public:
  explicit BitReader(const uint8_t* block) : m_block(block) {}

  uint32_t Read(uint32_t count)
  {
    uint32_t v = 0;
    for (uint32_t i = 0; i < count; i++, m_position++)
      v |= ((m_block[m_position >> 3] >> (m_position & 7)) & 1u) << i;
    return v;
  }

private:
  const uint8_t* m_block;
  uint32_t m_position = 0;
};

const uint8_t* WeightsFor(uint32_t bits)
{
  return bits == 2 ? kWeights2 : bits == 3 ? kWeights3 : kWeights4;
}

uint8_t Interpolate(uint32_t e0, uint32_t e1, uint32_t w)
{
  return static_cast<uint8_t>(((64 - w) * e0 + w * e1 + 32) >> 6);
}

// Shifts a value of `bits` bits up to 8 and repeats its top bits in the freed low bits.
uint32_t Unquantise(uint32_t v, uint32_t bits)
{
  v <<= 8 - bits;
  return v | (v >> bits);
}

void DecodeMode(const uint8_t* block, uint8_t* dest, uint32_t mode)
{
  const ModeInfo& m = kModes[mode];
  BitReader bits(block);
  bits.Read(mode + 1);
  const uint32_t partition = bits.Read(m.partition_bits);
  const uint32_t rotation = bits.Read(m.rotation_bits);
  const uint32_t index_selection = bits.Read(m.index_selection_bits);

  // endpoints[subset * 2 + end][channel]
  uint32_t endpoints[6][4] = {};
  const uint32_t ends = m.subsets * 2u;
  for (uint32_t c = 0; c < 3; c++)
  {
    for (uint32_t e = 0; e < ends; e++)
      endpoints[e][c] = bits.Read(m.colour_bits);
  }
  for (uint32_t e = 0; e < ends; e++)
    endpoints[e][3] = m.alpha_bits ? bits.Read(m.alpha_bits) : 255;

  uint32_t colour_bits = m.colour_bits;
  uint32_t alpha_bits = m.alpha_bits;
  if (m.endpoint_pbits || m.shared_pbits)
  {
    uint32_t pbits[6];
    if (m.endpoint_pbits)
    {
      for (uint32_t e = 0; e < ends; e++)
        pbits[e] = bits.Read(1);
    }
    else
    {
      for (uint32_t s = 0; s < m.subsets; s++)
        pbits[2 * s] = pbits[2 * s + 1] = bits.Read(1);
    }
    for (uint32_t e = 0; e < ends; e++)
    {
      for (uint32_t c = 0; c < 3; c++)
        endpoints[e][c] = (endpoints[e][c] << 1) | pbits[e];
      if (m.alpha_bits)
        endpoints[e][3] = (endpoints[e][3] << 1) | pbits[e];
    }
    colour_bits++;
    alpha_bits += m.alpha_bits ? 1 : 0;
  }
  for (uint32_t e = 0; e < ends; e++)
  {
    for (uint32_t c = 0; c < 3; c++)
      endpoints[e][c] = Unquantise(endpoints[e][c], colour_bits);
    if (m.alpha_bits)
      endpoints[e][3] = Unquantise(endpoints[e][3], alpha_bits);
  }

  uint32_t subset_of[16] = {};
  bool anchor[16] = {};
  anchor[0] = true;
  if (m.subsets == 2)
  {
    for (uint32_t i = 0; i < 16; i++)
      subset_of[i] = (kTwoSubsetPartitions[partition] >> i) & 1;
    anchor[kTwoSubsetAnchors[partition]] = true;
  }
  else if (m.subsets == 3)
  {
    for (uint32_t i = 0; i < 16; i++)
      subset_of[i] = (kThreeSubsetPartitions[partition] >> (2 * i)) & 3;
    anchor[kThreeSubsetAnchors2[partition]] = true;
    anchor[kThreeSubsetAnchors3[partition]] = true;
  }

  uint32_t index[16];
  for (uint32_t i = 0; i < 16; i++)
    index[i] = bits.Read(anchor[i] ? m.index_bits - 1u : m.index_bits);
  uint32_t second_index[16] = {};
  if (m.second_index_bits)
  {
    for (uint32_t i = 0; i < 16; i++)
      second_index[i] = bits.Read(i == 0 ? m.second_index_bits - 1u : m.second_index_bits);
  }

  for (uint32_t i = 0; i < 16; i++)
  {
    const uint32_t* e0 = endpoints[subset_of[i] * 2];
    const uint32_t* e1 = endpoints[subset_of[i] * 2 + 1];
    uint8_t* p = dest + i * 4;
    uint32_t colour_weight, alpha_weight;
    if (!m.second_index_bits)
    {
      colour_weight = alpha_weight = WeightsFor(m.index_bits)[index[i]];
    }
    else if (index_selection)
    {
      colour_weight = WeightsFor(m.second_index_bits)[second_index[i]];
      alpha_weight = WeightsFor(m.index_bits)[index[i]];
    }
    else
    {
      colour_weight = WeightsFor(m.index_bits)[index[i]];
      alpha_weight = WeightsFor(m.second_index_bits)[second_index[i]];
    }
    for (uint32_t c = 0; c < 3; c++)
      p[c] = Interpolate(e0[c], e1[c], colour_weight);
    p[3] = Interpolate(e0[3], e1[3], alpha_weight);
    if (rotation)
      std::swap(p[3], p[rotation - 1]);
  }
}

uint32_t ModeOf(const uint8_t* block)
{
  return kModeOfFirstByte[block[0]];
}

} // namespace

void DecodeBC7ThreeSubsetBlock(const uint8_t* block, uint8_t* dest)
{
  DecodeMode(block, dest, ModeOf(block));
}

void DecodeBC7TwoSubsetBlock(const uint8_t* block, uint8_t* dest)
{
  DecodeMode(block, dest, ModeOf(block));
}

void DecodeBC7RotatedAlphaBlock(const uint8_t* block, uint8_t* dest)
{
  DecodeMode(block, dest, ModeOf(block));
}

void DecodeBC7Mode6Block(const uint8_t* block, uint8_t* dest)
{
  DecodeMode(block, dest, 6);
}

bool DecodeBC7Block(const uint8_t* block, uint8_t* dest)
{
  switch (ModeOf(block))
  {
    case 0:
    case 2:
      DecodeBC7ThreeSubsetBlock(block, dest);
      return true;
    case 1:
    case 3:
    case 7:
      DecodeBC7TwoSubsetBlock(block, dest);
      return true;
    case 4:
    case 5:
      DecodeBC7RotatedAlphaBlock(block, dest);
      return true;
    case 6:
      DecodeBC7Mode6Block(block, dest);
      return true;
    default:
      std::memset(dest, 0, 64);
      return false;
  }
}
