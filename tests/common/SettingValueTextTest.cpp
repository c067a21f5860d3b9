#include "common/SettingValueText.h"
#include "common/TextUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

TEST(SettingValueText, IntegersReadLeadingDigitsOrNothing)
{
  struct Case { const char* text; bool int_ok; int32_t int_value; bool uint_ok; uint32_t uint_value; };
  const Case cases[] = {
    {"12", true, 12, true, 12},
    {"12abc", true, 12, true, 12},  // what follows the digits is ignored
    {"007", true, 7, true, 7},
    {"-0", true, 0, false, 0},
    {"-12", true, -12, false, 0},
    {"-1", true, -1, false, 0},
    {"abc", false, 0, false, 0},
    {"-", false, 0, false, 0},
    {"+5", false, 0, false, 0},
    {" 5", false, 0, false, 0},
    {"", false, 0, false, 0},
    {"2147483647", true, 2147483647, true, 2147483647u},
    {"-2147483648", true, std::numeric_limits<int32_t>::min(), false, 0},
    {"2147483648", false, 0, true, 2147483648u},
    {"-2147483649", false, 0, false, 0},
    {"4294967295", false, 0, true, 4294967295u},
    {"4294967296", false, 0, false, 0},
    {"99999999999999999999x", false, 0, false, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    int32_t i = 77;
    EXPECT_EQ(SettingValueText::ParseInt(c.text, &i), c.int_ok);
    EXPECT_EQ(i, c.int_ok ? c.int_value : 77);  // a failed read leaves the value untouched
    uint32_t u = 77;
    EXPECT_EQ(SettingValueText::ParseUInt(c.text, &u), c.uint_ok);
    EXPECT_EQ(u, c.uint_ok ? c.uint_value : 77u);
  }
}

TEST(SettingValueText, BooleansAreLeadingPartsOfTheWords)
{
  struct Case { const char* text; int expected; };  // 1 true, 0 false, -1 no value
  const Case cases[] = {
    {"", 1}, {"TRUE", 1}, {"Yes", 1}, {"o", 1}, {"1", 1}, {"en", 1}, {"t", 1}, {"ye", 1}, {"ENAB", 1},
    {"on", 1}, {"enabled", 1},
    {"0", 0}, {"No", 0}, {"OFF", 0}, {"of", 0}, {"f", 0}, {"Disabled", 0}, {"dis", 0}, {"false", 0},
    {"2", -1}, {"10", -1}, {"truex", -1}, {"yes please", -1}, {"enabledd", -1}, {"nope", -1}, {" 1", -1},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    const std::optional<bool> parsed = TextUtil::ParseBool(c.text);
    EXPECT_EQ(parsed.has_value() ? int(*parsed) : -1, c.expected);
    bool value = true;
    bool other = false;
    EXPECT_EQ(SettingValueText::ParseBool(c.text, &value), c.expected >= 0);
    EXPECT_EQ(SettingValueText::ParseBool(c.text, &other), c.expected >= 0);
    if (c.expected < 0)
    {
      EXPECT_TRUE(value && !other);  // untouched
    }
  }
}

TEST(SettingValueText, FloatsReadTheNumberAtTheStart)
{
  struct Case { const char* text; bool ok; double value; };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
    {"1.500000", true, 1.5},
    {"1.5abc", true, 1.5},
    {"-0.25", true, -0.25},
    {"1e-07", true, 1e-7},
    {"3E2", true, 300.0},
    {".5", true, 0.5},
    {"inf", true, inf},
    {"-inf", true, -inf},
    {"Infinity", true, inf},
    {"", false, 0},
    {"abc", false, 0},
    {"+1", false, 0},
    {" 1", false, 0},
    {"-", false, 0},
    {"1,5", true, 1.0},  // "." is the only decimal point
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    double d = 77;
    EXPECT_EQ(SettingValueText::ParseDouble(c.text, &d), c.ok);
    EXPECT_EQ(d, c.ok ? c.value : 77.0);
    float f = 77;
    EXPECT_EQ(SettingValueText::ParseFloat(c.text, &f), c.ok);
    EXPECT_EQ(f, c.ok ? static_cast<float>(c.value) : 77.0f);
  }
  for (const char* text : {"nan", "-nan(ind)", "nan(snan)", "-nan", "NaN"})
  {
    SCOPED_TRACE(text);
    float f = 0;
    double d = 0;
    EXPECT_TRUE(SettingValueText::ParseFloat(text, &f) && std::isnan(f));
    EXPECT_TRUE(SettingValueText::ParseDouble(text, &d) && std::isnan(d));
  }
}

TEST(SettingValueText, FloatTextsAreTheShortestOfFixedAndScientific)
{
  struct Case { float value; const char* text; };
  const Case cases[] = {
    {0.0f, "0"},
    {-0.0f, "-0"},
    {0.1f, "0.1"},
    {1.5f, "1.5"},
    {-2.25f, "-2.25"},
    {10000.0f, "10000"},  // a tie with "1e+04" keeps fixed notation
    {0.001f, "0.001"},    // a tie with "1e-03"
    {100000.0f, "1e+05"},
    {0.0001f, "1e-04"},
    {123456789.0f, "123456792"},
    {3.4028235e38f, "3.4028235e+38"},
    {1e-45f, "1e-45"},
    {std::numeric_limits<float>::infinity(), "inf"},
    {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SettingValueText::FormatShortest(c.value), c.text);
  }
  EXPECT_EQ(SettingValueText::FormatShortest(0.1), "0.1");
  EXPECT_EQ(SettingValueText::FormatShortest(static_cast<double>(0.1f)), "0.10000000149011612");
  EXPECT_EQ(SettingValueText::FormatShortest(1e22), "1e+22");
  EXPECT_EQ(SettingValueText::FormatShortest(5e-324), "5e-324");
}

TEST(SettingValueText, NaNTextsFollowSignQuietBitAndPayload)
{
  struct FloatCase { uint32_t bits; const char* text; };
  const FloatCase float_cases[] = {
    {0x7FC00000u, "nan"},
    {0x7FC00001u, "nan"},
    {0x7F800001u, "nan(snan)"},
    {0x7FA00000u, "nan(snan)"},
    {0xFFC00000u, "-nan(ind)"},
    {0xFFC00001u, "-nan"},
    {0xFF800001u, "-nan(snan)"},
  };
  for (const FloatCase& c : float_cases)
  {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(SettingValueText::FormatShortest(std::bit_cast<float>(c.bits)), c.text);
  }
  struct DoubleCase { uint64_t bits; const char* text; };
  const DoubleCase double_cases[] = {
    {0x7FF8000000000000ull, "nan"},
    {0x7FF8000000000001ull, "nan"},
    {0x7FF0000000000001ull, "nan(snan)"},
    {0xFFF8000000000000ull, "-nan(ind)"},
    {0xFFFC000000000000ull, "-nan"},
    {0xFFF4000000000000ull, "-nan(snan)"},
  };
  for (const DoubleCase& c : double_cases)
  {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(SettingValueText::FormatShortest(std::bit_cast<double>(c.bits)), c.text);
  }
}

// The length of the shortest text for a value, from the rule: the fewest significant digits that
// read back exactly (found with printf "%.*e" and the C library's reader), written in fixed or
// scientific notation, whichever is shorter.
namespace {

template <typename T, typename Reader>
size_t ShortestLengthByRule(T value, Reader read_back)
{
  char text[64];
  int digits = 1;
  for (;; digits++)
  {
    std::snprintf(text, sizeof(text), "%.*e", digits - 1, static_cast<double>(value));
    if (read_back(text) == value)
      break;
  }
  const size_t scientific = std::strlen(text);
  const int exponent = std::atoi(std::strchr(text, 'e') + 1);
  size_t fixed = std::signbit(value) ? 1 : 0;
  if (exponent >= 0)
    fixed += digits > exponent + 1 ? digits + 1 : exponent + 1;
  else
    fixed += 2 + (-exponent - 1) + digits;
  return std::min(scientific, fixed);
}

} // namespace

// The C library's strtof/strtod are the reference reader: every text reads back as exactly the
// value written and is exactly as long as the rule says.
TEST(SettingValueText, FloatTextsReadBackExactlyAtTheShortestLength)
{
  std::mt19937 random(12345);
  for (int i = 0; i < 20000; i++)
  {
    const float f = std::bit_cast<float>(static_cast<uint32_t>(random()));
    if (!std::isfinite(f) || f == 0)
      continue;
    const std::string text = SettingValueText::FormatShortest(f);
    SCOPED_TRACE(text);
    ASSERT_EQ(std::bit_cast<uint32_t>(std::strtof(text.c_str(), nullptr)), std::bit_cast<uint32_t>(f));
    float parsed = 0;
    ASSERT_TRUE(SettingValueText::ParseFloat(text, &parsed));
    ASSERT_EQ(std::bit_cast<uint32_t>(parsed), std::bit_cast<uint32_t>(f));
    ASSERT_EQ(text.size(), ShortestLengthByRule(f, [](const char* t) { return std::strtof(t, nullptr); }));
  }
  for (int i = 0; i < 20000; i++)
  {
    const double d = std::bit_cast<double>((uint64_t(random()) << 32) | random());
    if (!std::isfinite(d) || d == 0)
      continue;
    const std::string text = SettingValueText::FormatShortest(d);
    SCOPED_TRACE(text);
    ASSERT_EQ(std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr)), std::bit_cast<uint64_t>(d));
    double parsed = 0;
    ASSERT_TRUE(SettingValueText::ParseDouble(text, &parsed));
    ASSERT_EQ(std::bit_cast<uint64_t>(parsed), std::bit_cast<uint64_t>(d));
    ASSERT_EQ(text.size(), ShortestLengthByRule(d, [](const char* t) { return std::strtod(t, nullptr); }));
  }
}
