#include "common/ShiftJis.h"

#include "common/TextUtil.h"

#include <array>
#include <cstring>

namespace {

enum ByteKind : uint8_t
{
  kOwnValue = 0, // the code point equal to the byte
  kSingleByte = 1, // mapped through the single-byte table
  kLeadByte = 2, // first byte of a two-byte character
};

constexpr uint16_t kUndefined = 0xFFFD;
constexpr size_t kRowCount = 39;

constexpr bool InRange(unsigned value, unsigned first, unsigned last)
{
  return value >= first && value <= last;
}

constexpr std::array<uint8_t, 256> MakeByteKinds()
{
  std::array<uint8_t, 256> kinds{};
  for (unsigned b = 0; b < 256; b++)
  {
    if (b < 0x80 || InRange(b, 0xA1, 0xDF))
      kinds[b] = kSingleByte;
    else if (InRange(b, 0x81, 0x84) || InRange(b, 0x88, 0x9F) || InRange(b, 0xE0, 0xEA))
      kinds[b] = kLeadByte;
    else
      kinds[b] = kOwnValue;
  }
  return kinds;
}

constexpr std::array<uint16_t, 256> MakeSingleByteMap()
{
  std::array<uint16_t, 256> map{};
  for (unsigned b = 0; b < 0x80; b++)
    map[b] = static_cast<uint16_t>(b);
  map[0x5C] = 0x00A5; // yen sign
  map[0x7E] = 0x203E; // overline
  for (unsigned b = 0xA1; b <= 0xDF; b++)
    map[b] = static_cast<uint16_t>(0xFF61 + (b - 0xA1)); // halfwidth katakana
  return map;
}

constexpr std::array<uint8_t, 256> kByteKinds = MakeByteKinds();
constexpr std::array<uint16_t, 256> kSingleByteMap = MakeSingleByteMap();

struct Cell
{
  uint16_t code; // lead byte << 8 | second byte
  uint16_t code_point;
};

// The JIS X 0208 cells, generated at build time from glibc's SHIFT_JIS charmap.
constexpr Cell kCharmapCells[] = {
#include "ShiftJisCharmap.inc"
};

// Where this mapping differs from glibc's: 0x815F is the plain reverse solidus, and 0x81AD, not
// defined there, is the fullwidth apostrophe.
constexpr Cell kOverrides[] = {
  {0x815F, 0x005C},
  {0x81AD, 0xFF07},
};

constexpr std::array<uint8_t, 256> MakeRowIndices()
{
  std::array<uint8_t, 256> indices{};
  uint8_t next = 0;
  for (unsigned b = 0; b < 256; b++)
    indices[b] = kByteKinds[b] == kLeadByte ? next++ : 0xFF;
  return indices;
}

constexpr std::array<uint8_t, 256> kRowIndices = MakeRowIndices();
static_assert(kRowIndices[0xEA] == kRowCount - 1);

constexpr std::array<uint16_t, kRowCount * 256> MakeRows()
{
  std::array<uint16_t, kRowCount * 256> rows{};
  for (uint16_t& cell : rows)
    cell = kUndefined;
  auto set = [&rows](const Cell& cell) {
    const uint8_t row = kRowIndices[cell.code >> 8];
    if (row != 0xFF)
      rows[row * 256u + (cell.code & 0xFF)] = cell.code_point;
  };
  for (const Cell& cell : kCharmapCells)
    set(cell);
  for (const Cell& cell : kOverrides)
    set(cell);
  return rows;
}

constexpr std::array<uint16_t, kRowCount * 256> kRows = MakeRows();

constexpr std::array<const uint16_t*, 256> MakeLeadByteRows()
{
  std::array<const uint16_t*, 256> rows{};
  for (unsigned b = 0; b < 256; b++)
    rows[b] = kRowIndices[b] == 0xFF ? nullptr : kRows.data() + kRowIndices[b] * 256u;
  return rows;
}

constexpr std::array<const uint16_t*, 256> kLeadByteRows = MakeLeadByteRows();

// Converts up to `length` bytes, stopping early at a NUL byte.
std::string Convert(const uint8_t* text, size_t length, size_t reserve)
{
  std::string out;
  if (reserve > 15)
    out.reserve(reserve);
  size_t i = 0;
  while (i < length && text[i] != 0)
  {
    const uint8_t byte = text[i];
    switch (kByteKinds[byte])
    {
      case kOwnValue:
        TextUtil::AppendUtf8From16(out, byte);
        i++;
        break;
      case kSingleByte:
        TextUtil::AppendUtf8From16(out, kSingleByteMap[byte]);
        i++;
        break;
      default:
        // A lead byte whose second byte is cut off by the bound or the NUL ends the text.
        if (i + 1 >= length || text[i + 1] == 0)
        {
          TextUtil::AppendUtf8From16(out, kUndefined);
          return out;
        }
        TextUtil::AppendUtf8From16(out, kLeadByteRows[byte][text[i + 1]]);
        i += 2;
        break;
    }
  }
  return out;
}

} // namespace

std::string ShiftJisToUtf8(const char* text)
{
  const size_t length = std::strlen(text);
  return Convert(reinterpret_cast<const uint8_t*>(text), length, length * 2);
}

std::string ShiftJisToUtf8Bounded(const uint8_t* text, int max_bytes)
{
  if (max_bytes <= 0)
    return {};
  const size_t length = static_cast<size_t>(max_bytes);
  return Convert(text, length, length);
}
