#include "common/SettingDescriptor.h"

#include "common/MemorySettingsInterface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

SettingDescriptor Row(SettingDescriptor::Type type, const char* default_value, const char* min_value = nullptr,
                      const char* max_value = nullptr, const char* step_value = nullptr)
{
  return SettingDescriptor{type,      "Key",     "Key",   "",      default_value, min_value,
                           max_value, step_value, nullptr, nullptr, nullptr,       1.0f};
}

} // namespace

struct IntCase
{
  const char* text;
  int32_t as_default, as_min, as_max;
};

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

constexpr IntCase kIntCases[] = {
  {nullptr, 0, kIntMin, kIntMax},
  {"3", 3, 3, 3},
  {"-2147483648", kIntMin, kIntMin, kIntMin},
  {"2147483647", kIntMax, kIntMax, kIntMax},
  {"2147483648", 0, kIntMin, kIntMax}, // out of range counts as malformed
  {"12abc", 12, 12, 12},               // what follows the digits is ignored
  {"-", 0, kIntMin, kIntMax},
  {"+5", 0, kIntMin, kIntMax},
  {" 5", 0, kIntMin, kIntMax},
  {"", 0, kIntMin, kIntMax},
};

TEST(SettingDescriptor, IntegerTextsParseOrFallBack)
{
  for (const IntCase& c : kIntCases)
  {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    const SettingDescriptor row = Row(SettingDescriptor::Type::Integer, c.text, c.text, c.text);
    EXPECT_EQ(row.DefaultInt(), c.as_default);
    EXPECT_EQ(row.MinInt(), c.as_min);
    EXPECT_EQ(row.MaxInt(), c.as_max);
  }
}

struct FloatCase
{
  const char* text;
  float as_default, as_min, as_max, as_step;
};

constexpr float kFloatMin = std::numeric_limits<float>::min();
constexpr float kFloatMax = std::numeric_limits<float>::max();

constexpr FloatCase kFloatCases[] = {
  {nullptr, 0.0f, kFloatMin, kFloatMax, 0.1f},
  {"1.33", 1.33f, 1.33f, 1.33f, 1.33f},
  {"0.01x", 0.01f, 0.01f, 0.01f, 0.01f}, // characters after the number are not examined
  {"-2.5e1", -25.0f, -25.0f, -25.0f, -25.0f},
  {"abc", 0.0f, kFloatMin, kFloatMax, 0.1f},
  {"", 0.0f, kFloatMin, kFloatMax, 0.1f},
};

TEST(SettingDescriptor, FloatTextsParseOrFallBack)
{
  EXPECT_EQ(kFloatMin, 1.1754944e-38f);
  EXPECT_EQ(kFloatMax, 3.4028235e38f);
  for (const FloatCase& c : kFloatCases)
  {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    const SettingDescriptor row = Row(SettingDescriptor::Type::Float, c.text, c.text, c.text, c.text);
    EXPECT_EQ(row.DefaultFloat(), c.as_default);
    EXPECT_EQ(row.MinFloat(), c.as_min);
    EXPECT_EQ(row.MaxFloat(), c.as_max);
    EXPECT_EQ(row.StepFloat(), c.as_step);
  }
}

TEST(SettingDescriptor, DefaultTextAndBoolean)
{
  struct Case
  {
    const char* text;
    const char* as_string;
    bool as_bool;
  };
  const Case cases[] = {
    {nullptr, "", false}, {"true", "true", true}, {"0", "0", false}, {"maybe", "maybe", false}, {"On", "On", true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.as_string);
    const SettingDescriptor row = Row(SettingDescriptor::Type::Boolean, c.text);
    EXPECT_STREQ(row.DefaultString(), c.as_string);
    EXPECT_EQ(row.DefaultBool(), c.as_bool);
  }
}

struct CopyCase
{
  SettingDescriptor::Type type;
  const char* source_text; // null: the source lacks the key
  const char* copied;      // null: the destination's key is deleted
};

constexpr CopyCase kCopyCases[] = {
  {SettingDescriptor::Type::Boolean, "yes", "1"},
  {SettingDescriptor::Type::Boolean, "maybe", nullptr},
  {SettingDescriptor::Type::Integer, "-7", "-7"},
  {SettingDescriptor::Type::IntegerList, "x", nullptr},
  {SettingDescriptor::Type::Float, "0.5", "0.500000"},
  {SettingDescriptor::Type::Float, nullptr, nullptr},
  {SettingDescriptor::Type::String, "any text", "any text"},
  {SettingDescriptor::Type::StringList, "", ""},
  {SettingDescriptor::Type::Path, nullptr, nullptr},
  {static_cast<SettingDescriptor::Type>(7), "ignored", "old"}, // an unknown kind leaves both stores alone
};

TEST(SettingDescriptor, CopiesOneSettingByItsKind)
{
  for (const CopyCase& c : kCopyCases)
  {
    SCOPED_TRACE(static_cast<uint32_t>(c.type));
    SCOPED_TRACE(c.source_text ? c.source_text : "(missing)");
    MemorySettingsInterface source, destination;
    if (c.source_text)
      source.SetStringValue("Pad1", "Key", c.source_text);
    destination.SetStringValue("Pad1", "Key", "old");
    destination.SetStringValue("Pad1", "Other", "kept");
    Row(c.type, nullptr).CopyValue(destination, source, "Pad1", "Key");
    if (c.copied)
      EXPECT_EQ(destination.ReadStringValue("Pad1", "Key", "(missing)"), c.copied);
    else
      EXPECT_FALSE(destination.HasValue("Pad1", "Key"));
    EXPECT_EQ(destination.ReadStringValue("Pad1", "Other", ""), "kept");
  }
}
