#include "vemux/IPU/IpuDctTables.h"

#include "vemux/IPU/IpuVlc.h"

#include <array>

namespace {

struct DctCodeDef
{
  const char* bits; // without the sign bit; spaces are ignored
  uint8_t run;
  uint8_t level;
};

constexpr uint8_t kEob = kIpuDctEndOfBlock;
constexpr uint8_t kEsc = kIpuDctEscape;

// DCT coefficients table zero (with 11 as run 0, level 1 and 10 as end of block).
constexpr DctCodeDef kTableZero[] = {
  {"10", kEob, 0}, {"11", 0, 1}, {"011", 1, 1}, {"0100", 0, 2}, {"0101", 2, 1}, {"0010 1", 0, 3}, {"0011 1", 3, 1},
  {"0011 0", 4, 1}, {"0001 10", 1, 2}, {"0001 11", 5, 1}, {"0001 01", 6, 1}, {"0001 00", 7, 1}, {"0000 110", 0, 4},
  {"0000 100", 2, 2}, {"0000 111", 8, 1}, {"0000 101", 9, 1}, {"0000 01", kEsc, 0}, {"0010 0110", 0, 5},
  {"0010 0001", 0, 6}, {"0010 0101", 1, 3}, {"0010 0100", 3, 2}, {"0010 0111", 10, 1}, {"0010 0011", 11, 1},
  {"0010 0010", 12, 1}, {"0010 0000", 13, 1}, {"0000 0010 10", 0, 7}, {"0000 0011 00", 1, 4},
  {"0000 0010 11", 2, 3}, {"0000 0011 11", 4, 2}, {"0000 0010 01", 5, 2}, {"0000 0011 10", 14, 1},
  {"0000 0011 01", 15, 1}, {"0000 0010 00", 16, 1}, {"0000 0001 1101", 0, 8}, {"0000 0001 1000", 0, 9},
  {"0000 0001 0011", 0, 10}, {"0000 0001 0000", 0, 11}, {"0000 0001 1011", 1, 5}, {"0000 0001 0100", 2, 4},
  {"0000 0001 1100", 3, 3}, {"0000 0001 0010", 4, 3}, {"0000 0001 1110", 6, 2}, {"0000 0001 0101", 7, 2},
  {"0000 0001 0001", 8, 2}, {"0000 0001 1111", 17, 1}, {"0000 0001 1010", 18, 1}, {"0000 0001 1001", 19, 1},
  {"0000 0001 0111", 20, 1}, {"0000 0001 0110", 21, 1}, {"0000 0000 1101 0", 0, 12}, {"0000 0000 1100 1", 0, 13},
  {"0000 0000 1100 0", 0, 14}, {"0000 0000 1011 1", 0, 15}, {"0000 0000 1011 0", 1, 6}, {"0000 0000 1010 1", 1, 7},
  {"0000 0000 1010 0", 2, 5}, {"0000 0000 1001 1", 3, 4}, {"0000 0000 1001 0", 5, 3}, {"0000 0000 1000 1", 9, 2},
  {"0000 0000 1000 0", 10, 2}, {"0000 0000 1111 1", 22, 1}, {"0000 0000 1111 0", 23, 1},
  {"0000 0000 1110 1", 24, 1}, {"0000 0000 1110 0", 25, 1}, {"0000 0000 1101 1", 26, 1},
  {"0000 0000 0111 11", 0, 16}, {"0000 0000 0111 10", 0, 17}, {"0000 0000 0111 01", 0, 18},
  {"0000 0000 0111 00", 0, 19}, {"0000 0000 0110 11", 0, 20}, {"0000 0000 0110 10", 0, 21},
  {"0000 0000 0110 01", 0, 22}, {"0000 0000 0110 00", 0, 23}, {"0000 0000 0101 11", 0, 24},
  {"0000 0000 0101 10", 0, 25}, {"0000 0000 0101 01", 0, 26}, {"0000 0000 0101 00", 0, 27},
  {"0000 0000 0100 11", 0, 28}, {"0000 0000 0100 10", 0, 29}, {"0000 0000 0100 01", 0, 30},
  {"0000 0000 0100 00", 0, 31}, {"0000 0000 0011 000", 0, 32}, {"0000 0000 0010 111", 0, 33},
  {"0000 0000 0010 110", 0, 34}, {"0000 0000 0010 101", 0, 35}, {"0000 0000 0010 100", 0, 36},
  {"0000 0000 0010 011", 0, 37}, {"0000 0000 0010 010", 0, 38}, {"0000 0000 0010 001", 0, 39},
  {"0000 0000 0010 000", 0, 40}, {"0000 0000 0011 111", 1, 8}, {"0000 0000 0011 110", 1, 9},
  {"0000 0000 0011 101", 1, 10}, {"0000 0000 0011 100", 1, 11}, {"0000 0000 0011 011", 1, 12},
  {"0000 0000 0011 010", 1, 13}, {"0000 0000 0011 001", 1, 14}, {"0000 0000 0001 0011", 1, 15},
  {"0000 0000 0001 0010", 1, 16}, {"0000 0000 0001 0001", 1, 17}, {"0000 0000 0001 0000", 1, 18},
  {"0000 0000 0001 0100", 6, 3}, {"0000 0000 0001 1010", 11, 2}, {"0000 0000 0001 1001", 12, 2},
  {"0000 0000 0001 1000", 13, 2}, {"0000 0000 0001 0111", 14, 2}, {"0000 0000 0001 0110", 15, 2},
  {"0000 0000 0001 0101", 16, 2}, {"0000 0000 0001 1111", 27, 1}, {"0000 0000 0001 1110", 28, 1},
  {"0000 0000 0001 1101", 29, 1}, {"0000 0000 0001 1100", 30, 1}, {"0000 0000 0001 1011", 31, 1},
};

// DCT coefficients table one, the codes of 10 bits and less; longer codes are table zero's.
constexpr DctCodeDef kTableOne[] = {
  {"0110", kEob, 0}, {"10", 0, 1}, {"010", 1, 1}, {"110", 0, 2}, {"0010 1", 2, 1}, {"0111", 0, 3},
  {"0011 1", 3, 1}, {"0001 10", 4, 1}, {"0011 0", 1, 2}, {"0001 11", 5, 1}, {"0000 110", 6, 1},
  {"0000 100", 7, 1}, {"1110 0", 0, 4}, {"0000 111", 2, 2}, {"0000 101", 8, 1}, {"1111 000", 9, 1},
  {"0000 01", kEsc, 0}, {"1110 1", 0, 5}, {"0001 01", 0, 6}, {"1111 001", 1, 3}, {"0010 0110", 3, 2},
  {"1111 010", 10, 1}, {"0010 0001", 11, 1}, {"0010 0101", 12, 1}, {"0010 0100", 13, 1}, {"0001 00", 0, 7},
  {"0010 0111", 1, 4}, {"1111 1100", 2, 3}, {"1111 1101", 4, 2}, {"0000 0010 0", 5, 2}, {"0000 0010 1", 14, 1},
  {"0000 0011 1", 15, 1}, {"0000 0011 01", 16, 1}, {"1111 011", 0, 8}, {"1111 100", 0, 9}, {"0010 0011", 0, 10},
  {"0010 0010", 0, 11}, {"0010 0000", 1, 5}, {"0000 0011 00", 2, 4}, {"1111 1010", 0, 12}, {"1111 1011", 0, 13},
  {"1111 1110", 0, 14}, {"1111 1111", 0, 15},
};

constexpr uint32_t CodeBits(const char* bits, uint32_t* length)
{
  uint32_t value = 0;
  *length = 0;
  for (const char* c = bits; *c; c++)
  {
    if (*c == ' ')
      continue;
    value = (value << 1) | static_cast<uint32_t>(*c == '1');
    (*length)++;
  }
  return value;
}

// A group indexed by `width` bits less `base`: each entry holds the code its index bits begin
// with.
template <size_t N, size_t M>
constexpr std::array<IpuDctCode, N> Group(const DctCodeDef (&codes)[M], uint32_t width, uint32_t base)
{
  std::array<IpuDctCode, N> group{};
  for (const DctCodeDef& code : codes)
  {
    uint32_t length = 0;
    const uint32_t prefix = CodeBits(code.bits, &length);
    if (length > width)
      continue;
    const uint32_t free_bits = width - length;
    for (uint32_t low = 0; low < (1u << free_bits); low++)
    {
      const uint32_t index = (prefix << free_bits) | low;
      if (index >= base && index - base < N)
        group[index - base] = {code.run, code.level, static_cast<uint8_t>(length)};
    }
  }
  return group;
}

constexpr auto kGroup4 = Group<12>(kTableZero, 4, 4);
// The first coefficient of a non-intra block: the codes that begin with 1 are 1s, run 0, level 1.
constexpr auto kFirstGroup4 = [] {
  auto group = kGroup4;
  for (size_t i = 4; i < 12; i++)
    group[i] = {0, 1, 1};
  return group;
}();
constexpr auto kGroup8Zero = Group<60>(kTableZero, 8, 4);
constexpr auto kGroup8One = Group<252>(kTableOne, 8, 4);
constexpr auto kGroup10Zero = Group<8>(kTableZero, 10, 8);
constexpr auto kGroup10One = Group<8>(kTableOne, 10, 8);
constexpr auto kGroup12 = Group<16>(kTableZero, 12, 16);
constexpr auto kGroup13 = Group<16>(kTableZero, 13, 16);
constexpr auto kGroup14 = Group<16>(kTableZero, 14, 16);
constexpr auto kGroup15 = Group<16>(kTableZero, 15, 16);
constexpr auto kGroup16 = Group<16>(kTableZero, 16, 16);

constexpr IpuVlcCode kLumaDcCodes[] = {
  {"100", 0},       {"00", 1},         {"01", 2},          {"101", 3},          {"110", 4},          {"1110", 5},
  {"1111 0", 6},    {"1111 10", 7},    {"1111 110", 8},    {"1111 1110", 9},    {"1111 1111 0", 10}, {"1111 1111 1", 11},
};
constexpr IpuVlcCode kChromaDcCodes[] = {
  {"00", 0},         {"01", 1},          {"10", 2},           {"110", 3},           {"1110", 4},           {"1111 0", 5},
  {"1111 10", 6},    {"1111 110", 7},    {"1111 1110", 8},    {"1111 1111 0", 9},   {"1111 1111 10", 10},  {"1111 1111 11", 11},
};
constexpr auto kLumaDc = ipuBuildVlcTable<10>(kLumaDcCodes);
constexpr auto kChromaDc = ipuBuildVlcTable<10>(kChromaDcCodes);

constexpr uint8_t kZigzagNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                        12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                        35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                        58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
constexpr uint8_t kAlternateNatural[64] = {0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49,
                                           41, 33, 26, 18, 3,  11, 4,  12, 19, 27, 34, 42, 50, 58, 35, 43,
                                           51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44, 52, 60, 37, 45,
                                           53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63};

// Frequency 0-7 to its storage row or column: storage holds 0, 2, 4, 6, 1, 3, 5, 7.
constexpr uint8_t kStoragePosition[8] = {0, 4, 1, 5, 2, 6, 3, 7};

constexpr std::array<uint8_t, 64> ToStorage(const uint8_t (&natural)[64])
{
  std::array<uint8_t, 64> scan{};
  for (int i = 0; i < 64; i++)
    scan[i] = static_cast<uint8_t>(8 * kStoragePosition[natural[i] / 8] + kStoragePosition[natural[i] % 8]);
  return scan;
}

template <size_t N>
constexpr bool EveryEntryFilled(const std::array<IpuDctCode, N>& group)
{
  for (const IpuDctCode& e : group)
  {
    if (e.length == 0)
      return false;
  }
  return true;
}
static_assert(EveryEntryFilled(kGroup4) && EveryEntryFilled(kFirstGroup4) && EveryEntryFilled(kGroup8Zero) &&
              EveryEntryFilled(kGroup8One) && EveryEntryFilled(kGroup10Zero) && EveryEntryFilled(kGroup10One) &&
              EveryEntryFilled(kGroup12) && EveryEntryFilled(kGroup13) && EveryEntryFilled(kGroup14) &&
              EveryEntryFilled(kGroup15) && EveryEntryFilled(kGroup16));

} // namespace

const std::array<uint8_t, 64> ipuScanZigzag = ToStorage(kZigzagNatural);
const std::array<uint8_t, 64> ipuScanAlternate = ToStorage(kAlternateNatural);

const IpuDctCode* ipuDctEntry = &kGroup4[8];

const IpuDctCode* ipuLookupDctCode(uint32_t c, bool table_one, bool first)
{
  if (c >= 0x4000 && !table_one)
    return first ? &kFirstGroup4[(c >> 12) - 4] : &kGroup4[(c >> 12) - 4];
  if (c >= 0x0400)
    return table_one ? &kGroup8One[(c >> 8) - 4] : &kGroup8Zero[(c >> 8) - 4];
  if (c >= 0x0200)
    return table_one ? &kGroup10One[(c >> 6) - 8] : &kGroup10Zero[(c >> 6) - 8];
  if (c >= 0x0100)
    return &kGroup12[(c >> 4) - 16];
  if (c >= 0x0080)
    return &kGroup13[(c >> 3) - 16];
  if (c >= 0x0040)
    return &kGroup14[(c >> 2) - 16];
  if (c >= 0x0020)
    return &kGroup15[(c >> 1) - 16];
  if (c >= 0x0010)
    return &kGroup16[c - 16];
  return nullptr;
}

IpuDcSize ipuLookupDcSize(uint32_t next10, bool chrominance)
{
  const IpuVlcEntry e = chrominance ? kChromaDc[next10] : kLumaDc[next10];
  return {static_cast<uint8_t>(e.value), e.length};
}
