#include "common/TextUtil.h"

#include <gtest/gtest.h>

#include <fnmatch.h>
#include <iconv.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace std::string_view_literals;

namespace {

// UTF-8 for one code point as glibc's iconv produces it; empty when iconv refuses it.
std::string IconvUtf8(uint32_t code_point)
{
  iconv_t cd = iconv_open("UTF-8", "UTF-32LE");
  char in_bytes[4];
  for (int i = 0; i < 4; i++)
    in_bytes[i] = static_cast<char>(code_point >> (8 * i));
  char out_bytes[8];
  char* in = in_bytes;
  char* out = out_bytes;
  size_t in_left = sizeof(in_bytes), out_left = sizeof(out_bytes);
  const size_t rc = iconv(cd, &in, &in_left, &out, &out_left);
  iconv_close(cd);
  return rc == static_cast<size_t>(-1) ? std::string() : std::string(out_bytes, out);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
  va_list ap;
  va_start(ap, format);
  std::string result = TextUtil::FormatToStringV(format, ap);
  va_end(ap);
  return result;
}

} // namespace

TEST(TextUtil, FormattingBuildsWholeTexts)
{
  EXPECT_EQ(TextUtil::FormatToString("%s-%03d", "a", 7), "a-007");
  EXPECT_EQ(Format("%s", std::string(3000, 'q').c_str()).size(), 3000u);
  EXPECT_EQ(Format("%s", ""), "");
}

TEST(TextUtil, WildcardsMatchLikeFnmatchOnPlainPatterns)
{
  struct Case { const char* subject; const char* pattern; bool ignore_case; bool match; };
  const Case cases[] = {
    {"file.txt", "*.TXT", false, false},
    {"file.txt", "*.TXT", true, true},
    {"a", "a*", false, true},
    {"a", "a**", false, true},
    {"", "*", false, true},
    {"", "?", false, false},
    {"abcbcd", "a*bcd", false, true}, // needs backtracking to the last '*'
    {"abc", "a?c", false, true},
    {"abc", "ab", false, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(std::string(c.subject) + " ~ " + c.pattern);
    EXPECT_EQ(TextUtil::MatchesWildcard(c.subject, c.pattern, c.ignore_case), c.match);
  }

  // Over an alphabet where fnmatch has no special cases, both must agree.
  std::mt19937 rng(1234);
  const char subject_chars[] = "abAB.";
  const char pattern_chars[] = "abAB.*?";
  for (int i = 0; i < 20000; i++)
  {
    std::string subject, pattern;
    for (int n = rng() % 7; n > 0; n--)
      subject.push_back(subject_chars[rng() % 5]);
    for (int n = rng() % 6; n > 0; n--)
      pattern.push_back(pattern_chars[rng() % 7]);
    const bool ignore_case = rng() % 2;
    SCOPED_TRACE(subject + " ~ " + pattern);
    const bool expected = fnmatch(pattern.c_str(), subject.c_str(), ignore_case ? FNM_CASEFOLD : 0) == 0;
    ASSERT_EQ(TextUtil::MatchesWildcard(subject.c_str(), pattern.c_str(), ignore_case), expected);
  }
}

TEST(TextUtil, BoundedCopiesCutAndReportTheSourceLength)
{
  char buffer[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(TextUtil::CopyBounded(buffer, "fives", sizeof(buffer)), 5u);
  EXPECT_STREQ(buffer, "fiv");
  EXPECT_EQ(TextUtil::CopyViewBounded(buffer, "xy", sizeof(buffer)), 2u);
  EXPECT_STREQ(buffer, "xy");
  EXPECT_EQ(TextUtil::CopyViewBounded(buffer, "abc", 1), 3u);
  EXPECT_STREQ(buffer, "");
}

TEST(TextUtil, HexBytesParsePairByPair)
{
  struct Case { std::string_view text; bool has_value; std::vector<uint8_t> bytes; };
  const Case cases[] = {
    {"0aFF", true, {0x0A, 0xFF}},
    {"0a1", true, {0x0A}}, // a final odd digit is ignored
    {"zz", false, {}},
    {"1z", true, {0x01}},  // the pair stops at its first non-digit
    {"", true, {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    const auto bytes = TextUtil::ParseHexBytes(c.text);
    ASSERT_EQ(bytes.has_value(), c.has_value);
    if (c.has_value)
    {
      EXPECT_EQ(*bytes, c.bytes);
    }
  }
}

TEST(TextUtil, CaseTrimAndReplace)
{
  EXPECT_EQ(TextUtil::ToLowerCopy("MiXeD 1\xC3\x89"), "mixed 1\xC3\x89"); // only ASCII has case
  EXPECT_TRUE(TextUtil::EqualsIgnoreCase("Hello", "hELLO"));
  EXPECT_FALSE(TextUtil::EqualsIgnoreCase("Hello", "Hell"));
  EXPECT_TRUE(TextUtil::EqualsIgnoreCase("", ""));

  EXPECT_EQ(TextUtil::TrimView(" \t a b \r\n\v\f"), "a b");
  EXPECT_EQ(TextUtil::TrimView(" \t "), "");
  std::string text = "  padded  ";
  TextUtil::TrimInPlace(text);
  EXPECT_EQ(text, "padded");

  struct Case { std::string text; std::string_view find, replacement, expected; };
  const Case cases[] = {
    {"a.b.c", ".", "..", "a..b..c"}, // replacements are not searched again
    {"aaa", "aa", "b", "ba"},
    {"ab", "abc", "x", "ab"},
    {"", "a", "b", ""},
    {"x-y", "-", "", "xy"},
  };
  for (Case c : cases)
  {
    TextUtil::ReplaceEvery(c.text, c.find, c.replacement);
    EXPECT_EQ(c.text, c.expected);
  }
}

TEST(TextUtil, SplittingTrimsEachPart)
{
  struct Case { std::string_view text; bool skip_empty; std::vector<std::string_view> parts; };
  const Case cases[] = {
    {" a , ,b,", false, {"a", "", "b"}},
    {" a , ,b,", true, {"a", "b"}},
    {",a", false, {"", "a"}},
    {",a", true, {"a"}},
    {"a, ", false, {"a", ""}},
    {"", false, {}},
    {"single", false, {"single"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextUtil::SplitTrimmed(c.text, ',', c.skip_empty), c.parts);
  }

  std::string_view key = "old", value = "old";
  EXPECT_TRUE(TextUtil::SplitAssignment(" key = value ", &key, &value));
  EXPECT_EQ(key, "key");
  EXPECT_EQ(value, "value");
  EXPECT_TRUE(TextUtil::SplitAssignment("k=", &key, &value));
  EXPECT_EQ(value, "");
  EXPECT_TRUE(TextUtil::SplitAssignment("k = a = b", &key, &value));
  EXPECT_EQ(value, "a = b");
  EXPECT_FALSE(TextUtil::SplitAssignment("no equals", &key, &value));
  EXPECT_TRUE(key.empty());
  EXPECT_TRUE(value.empty());
}

TEST(TextUtil, Utf8EncodingAgreesWithIconv)
{
  const uint32_t code_points[] = {0, 0x41, 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0x20AC, 0xFFFD, 0xFFFF,
                                  0x10000, 0x1F600, 0x10FFFF};
  for (uint32_t cp : code_points)
  {
    SCOPED_TRACE(cp);
    std::string encoded;
    TextUtil::AppendUtf8(encoded, cp);
    EXPECT_EQ(encoded, IconvUtf8(cp));

    uint32_t decoded = 0;
    EXPECT_EQ(TextUtil::DecodeUtf8(encoded.data(), encoded.size(), &decoded), encoded.size());
    EXPECT_EQ(decoded, cp);
    EXPECT_EQ(TextUtil::Utf8ToWide(encoded), std::wstring(1, static_cast<wchar_t>(cp)));
    EXPECT_EQ(TextUtil::WideToUtf8(std::wstring(1, static_cast<wchar_t>(cp))), encoded);
    if (cp <= 0xFFFF)
    {
      std::string from16;
      TextUtil::AppendUtf8From16(from16, static_cast<uint16_t>(cp));
      EXPECT_EQ(from16, encoded);
    }
  }

  std::string replaced;
  TextUtil::AppendUtf8(replaced, 0x110000);
  EXPECT_EQ(replaced, "\xEF\xBF\xBD");
  std::string surrogate; // encoded like any other value
  TextUtil::AppendUtf8(surrogate, 0xD800);
  EXPECT_EQ(surrogate, "\xED\xA0\x80");
}

TEST(TextUtil, LeadByteDecodingNeverStalls)
{
  struct Case { std::string_view bytes; uint32_t code_point; size_t used; };
  const Case cases[] = {
    {"\x80"sv, 0xFFFFFFFF, 1},
    {"\xC3\xA9"sv, 0xE9, 2},
    {"\xC3"sv, 0xFFFFFFFF, 1},       // too few bytes left
    {"\xF5\x80\x80\x80"sv, 0xFFFFFFFF, 1},
    {"\xC0\x80"sv, 0, 2},            // overlong forms are not rejected here
    {"\x00"sv, 0, 1},
  };
  for (const Case& c : cases)
  {
    uint32_t cp = 0;
    EXPECT_EQ(TextUtil::DecodeUtf8(c.bytes.data(), c.bytes.size(), &cp), c.used);
    EXPECT_EQ(cp, c.code_point);
  }
  uint32_t cp = 0;
  EXPECT_EQ(TextUtil::DecodeUtf8At("x\xC3\xA9", 1, &cp), 2u);
  EXPECT_EQ(cp, 0xE9u);
}

TEST(TextUtil, WideConversionReplacesWhatIsNotUnicode)
{
  struct Case { std::string_view utf8; std::wstring wide; };
  const Case cases[] = {
    {"a\x80" "b"sv, L"a\xFFFD" L"b"},
    {"\xC3"sv, L"\xFFFD"},
    {"\xC0\xAF"sv, L"\xFFFD\xFFFD"},          // overlong
    {"\xED\xA0\x80"sv, L"\xFFFD\xFFFD\xFFFD"}, // a surrogate is not a character
    {"\xF4\x90\x80\x80"sv, L"\xFFFD\xFFFD\xFFFD\xFFFD"}, // above U+10FFFF
    {"", L""},
  };
  for (const Case& c : cases)
  {
    std::wstring wide = L"stale";
    EXPECT_TRUE(TextUtil::Utf8ToWideInto(wide, c.utf8));
    EXPECT_EQ(wide, c.wide);
  }
  std::string utf8 = "stale";
  EXPECT_TRUE(TextUtil::WideToUtf8Into(utf8, std::wstring{L'x', static_cast<wchar_t>(0xDC00), static_cast<wchar_t>(0x110000)}));
  EXPECT_EQ(utf8, "x\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(TextUtil, TruncationAndHexWords)
{
  EXPECT_EQ(TextUtil::TruncateWithSuffix("abcdefgh", 6, "..."), "abc...");
  EXPECT_EQ(TextUtil::TruncateWithSuffix("abc", 6, "..."), "abc");
  EXPECT_EQ(TextUtil::TruncateWithSuffix("abcdefgh", 3, "..."), "...");
  EXPECT_EQ(TextUtil::TruncateWithSuffix("abcdefgh", 2, "..."), "abcdefgh");
  // A cut inside a character leaves the whole character out.
  EXPECT_EQ(TextUtil::TruncateWithSuffix("ab\xE6\x97\xA5\xE6\x9C\xAC", 7, "..."), "ab...");
  EXPECT_EQ(TextUtil::TruncateWithSuffix("ab\xE6\x97\xA5\xE6\x9C\xACx", 8, "..."), "ab\xE6\x97\xA5...");

  const uint32_t words[4] = {0x1, 0xDEADBEEF, 0, 0xFFFFFFFF};
  EXPECT_EQ(TextUtil::U128ToHexText(words), "0x00000001.DEADBEEF.00000000.FFFFFFFF");
}
