#include "common/ShiftJis.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <map>
#include <string>

namespace {

// UTF-8 of one Shift_JIS character as glibc's converter gives it; empty when it refuses the
// bytes or they make more than one character.
std::string IconvShiftJis(std::string bytes)
{
  iconv_t cd = iconv_open("UTF-8", "SHIFT_JIS");
  char out_bytes[16];
  char* in = bytes.data();
  char* out = out_bytes;
  size_t in_left = bytes.size(), out_left = sizeof(out_bytes);
  const size_t rc = iconv(cd, &in, &in_left, &out, &out_left);
  iconv_close(cd);
  return rc == static_cast<size_t>(-1) || in_left != 0 ? std::string() : std::string(out_bytes, out);
}

bool IsLeadByte(unsigned b)
{
  return (b >= 0x81 && b <= 0x84) || (b >= 0x88 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA);
}

std::string Utf8(uint32_t code_point)
{
  std::string out;
  if (code_point < 0x80)
  {
    out += static_cast<char>(code_point);
  }
  else if (code_point < 0x800)
  {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
  else
  {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return out;
}

const std::string kReplacement = Utf8(0xFFFD);

} // namespace

// Every two-byte code of the 39 lead-byte rows agrees with glibc's converter, except the cells
// where the mapping deliberately differs; what glibc refuses comes out as U+FFFD.
TEST(ShiftJis, DoubleByteCodesMatchIconvApartFromTheFixedCells)
{
  const std::map<unsigned, uint32_t> differences = {
    {0x815F, 0x005C}, // glibc: U+FF3C fullwidth reverse solidus
    {0x81AD, 0xFF07}, // glibc: undefined
  };
  unsigned lead_bytes = 0, defined = 0;
  for (unsigned lead = 0x80; lead <= 0xFF; lead++)
  {
    if (!IsLeadByte(lead))
      continue;
    lead_bytes++;
    for (unsigned second = 0x01; second <= 0xFF; second++)
    {
      const unsigned code = lead << 8 | second;
      const std::string bytes = {static_cast<char>(lead), static_cast<char>(second)};
      const std::string ours = ShiftJisToUtf8(bytes.c_str());
      const std::string theirs = IconvShiftJis(bytes);
      std::string expected = theirs.empty() ? kReplacement : theirs;
      if (const auto it = differences.find(code); it != differences.end())
        expected = Utf8(it->second);
      ASSERT_EQ(ours, expected) << std::hex << "code 0x" << code;
      defined += ours != kReplacement;
    }
  }
  EXPECT_EQ(lead_bytes, 39u);
  EXPECT_EQ(defined, 6879u + 1) << "the JIS X 0208 characters and the added apostrophe";
}

// Bytes that are not lead bytes stand alone: glibc's converter gives their mapping, and what it
// refuses is the code point equal to the byte.
TEST(ShiftJis, SingleBytesMatchIconvOrStandForThemselves)
{
  for (unsigned b = 0x01; b <= 0xFF; b++)
  {
    if (IsLeadByte(b))
      continue;
    const std::string bytes(1, static_cast<char>(b));
    const std::string theirs = IconvShiftJis(bytes);
    EXPECT_EQ(ShiftJisToUtf8(bytes.c_str()), theirs.empty() ? Utf8(b) : theirs) << std::hex << b;
  }
}

TEST(ShiftJis, ConvertsMixedTexts)
{
  struct Case { const char* name; std::string sjis; std::string utf8; };
  const Case cases[] = {
    {"ascii except yen and overline", "a\\b~c", "a\xC2\xA5" "b\xE2\x80\xBE" "c"},
    {"hiragana a", "\x82\xA0", "\xE3\x81\x82"},
    {"halfwidth katakana a", "\xB1", "\xEF\xBD\xB1"},
    {"byte 0xFF is U+00FF", "\xFF", "\xC3\xBF"},
    {"ideographic space and kanji", "\x81\x40\x88\x9F!", "\xE3\x80\x80\xE4\xBA\x9C!"},
    {"stops at NUL", std::string("AB\0CD", 5), "AB"},
    {"lone lead byte at the end", "A\x82", "A\xEF\xBF\xBD"},
    {"lead byte before NUL", std::string("\x82\0\x41", 3), "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShiftJisToUtf8(c.sjis.c_str()), c.utf8);
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.sjis.data());
    EXPECT_EQ(ShiftJisToUtf8Bounded(bytes, static_cast<int>(c.sjis.size())), c.utf8);
  }
}

TEST(ShiftJis, BoundedConversionStopsAtTheCount)
{
  // No terminator anywhere: reading past the bound would be caught by the sanitizers.
  const uint8_t text[] = {0x41, 0x42, 0x43, 0x44, 0x82, 0xA0};
  struct Case { int count; std::string utf8; };
  const Case cases[] = {
    {3, "ABC"},
    {0, ""},
    {-5, ""},
    {5, "ABCD\xEF\xBF\xBD"}, // the lead byte's second byte lies past the bound
    {6, "ABCD\xE3\x81\x82"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(ShiftJisToUtf8Bounded(text, c.count), c.utf8);
  }
}
