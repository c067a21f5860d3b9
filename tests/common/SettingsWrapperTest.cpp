#include "common/SettingsWrapper.h"

#include "common/MemorySettingsInterface.h"
#include "common/SmallString.h"

#include "LogRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr const char* kScaleNames[] = {"Stretch", "Auto 4:3/3:2", "4:3", "16:9", nullptr};

// A small record visited the way configuration records are: one routine for every direction,
// the current value as the default.
struct SampleRecord
{
  uint32_t flag : 1 = 1;
  uint32_t narrow : 8 = 7;
  int8_t offset = -2;
  float scale = 1.5f;
  bool enabled = false;
  uint32_t count = 4;
  int32_t delta = -9;
  std::string name = "card.ps2";
  InlineSmallString<32> label{"first"};
  int32_t ratio = 1;

  void Sync(SettingsWrapper& wrap)
  {
    SETTINGS_SYNC_BIT_BOOL(wrap, "S", flag);
    SETTINGS_SYNC_BIT_INT(wrap, "S", narrow);
    SETTINGS_SYNC_BIT_INT(wrap, "S", offset);
    SETTINGS_SYNC_FLOAT(wrap, "S", scale);
    SETTINGS_SYNC_BOOL(wrap, "S", enabled);
    SETTINGS_SYNC_UINT(wrap, "S", count);
    SETTINGS_SYNC_INT(wrap, "S", delta);
    SETTINGS_SYNC_STRING(wrap, "S", name);
    wrap.SyncSmallString("S", "label", label, "first");
    wrap.SyncEnum("S", "ratio", ratio, kScaleNames, ratio);
  }
};

void ExpectSameRecord(const SampleRecord& a, const SampleRecord& b)
{
  EXPECT_EQ(a.flag, b.flag);
  EXPECT_EQ(a.narrow, b.narrow);
  EXPECT_EQ(a.offset, b.offset);
  EXPECT_EQ(a.scale, b.scale);
  EXPECT_EQ(a.enabled, b.enabled);
  EXPECT_EQ(a.count, b.count);
  EXPECT_EQ(a.delta, b.delta);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.label.as_view(), b.label.as_view());
  EXPECT_EQ(a.ratio, b.ratio);
}

} // namespace

TEST(SettingsWrapper, DirectionsAreFixedPerWrapper)
{
  MemorySettingsInterface store;
  SettingsLoadWrapper load(store);
  SettingsSaveWrapper save(store);
  SettingsClearWrapper clear(store);
  EXPECT_TRUE(load.IsReading());
  EXPECT_FALSE(load.IsWriting());
  EXPECT_FALSE(save.IsReading());
  EXPECT_TRUE(save.IsWriting());
  EXPECT_FALSE(clear.IsReading());
  EXPECT_TRUE(clear.IsWriting());
}

TEST(SettingsWrapper, SavedRecordLoadsBackUnchanged)
{
  SampleRecord changed;
  changed.flag = 0;
  changed.narrow = 200;
  changed.offset = -128;
  changed.scale = 0.1f;
  changed.enabled = true;
  changed.count = 4294967295u;
  changed.delta = -2147483647 - 1;
  changed.name = "other name";
  changed.label = "a label longer than the thirty-two inline characters";
  changed.ratio = 3;

  MemorySettingsInterface store;
  SettingsSaveWrapper save(store);
  changed.Sync(save);
  EXPECT_EQ(store.ReadStringValue("S", "offset", ""), "-128");  // signed fields are stored sign-extended
  EXPECT_EQ(store.ReadStringValue("S", "narrow", ""), "200");
  EXPECT_EQ(store.ReadStringValue("S", "ratio", ""), "16:9");

  SampleRecord loaded;
  SettingsLoadWrapper load(store);
  loaded.Sync(load);
  ExpectSameRecord(loaded, changed);
}

TEST(SettingsWrapper, LoadKeepsCurrentValuesForMissingOrUnreadableKeys)
{
  MemorySettingsInterface store;
  store.SetStringValue("S", "flag", "maybe");
  store.SetStringValue("S", "scale", "wide");
  store.SetStringValue("S", "count", "-1");
  store.SetStringValue("S", "delta", "12abc");  // a leading number is read
  store.SetIntValue("S", "narrow", 300);         // an 8-bit field keeps the low bits
  store.SetIntValue("S", "offset", 255);         // and a signed one wraps

  SampleRecord record;
  SettingsLoadWrapper load(store);
  record.Sync(load);
  const SampleRecord defaults;
  EXPECT_EQ(record.flag, defaults.flag);
  EXPECT_EQ(record.scale, defaults.scale);
  EXPECT_EQ(record.count, defaults.count);
  EXPECT_EQ(record.delta, 12);
  EXPECT_EQ(record.narrow, 44u);
  EXPECT_EQ(record.offset, -1);
  EXPECT_EQ(record.name, defaults.name);
  EXPECT_EQ(record.label.as_view(), "first");
}

TEST(SettingsWrapper, MissingStringsTakeTheDefaultObject)
{
  MemorySettingsInterface store;
  SettingsLoadWrapper load(store);
  std::string text = "current";
  load.SyncString("S", "missing", text, std::string("fallback"));
  EXPECT_EQ(text, "fallback");
  InlineSmallString<16> small("current");
  load.SyncSmallString("S", "missing", small, "fallback");
  EXPECT_EQ(small.as_view(), "fallback");
  // The bit forms return what they read, else their default.
  EXPECT_EQ(load.SyncBitInt("S", "missing", 5, 9), 9);
  EXPECT_TRUE(load.SyncBitBool("S", "missing", false, true));
}

struct EnumLoadCase
{
  const char* stored; // null: no key
  int32_t default_value;
  int32_t expected;
  bool warns;
};

constexpr EnumLoadCase kEnumLoads[] = {
  {"16:9", 1, 3, false},
  {"Stretch", 2, 0, false},
  {nullptr, 2, 2, false},    // the default's own name is found
  {"stretch", 2, 2, true},   // names compare case-sensitively
  {"16:10", 1, 1, true},
  {"16:9 ", 1, 1, true},     // and by length
  {"", 0, 0, true},
  {"bogus", -4, 0, true},    // a default outside the table is clamped into it
  {"bogus", 17, 3, true},
  {nullptr, 99, 3, false},
};

TEST(SettingsWrapper, LoadsEnumerationsByExactName)
{
  for (const EnumLoadCase& c : kEnumLoads)
  {
    SCOPED_TRACE(c.stored ? c.stored : "(missing)");
    MemorySettingsInterface store;
    if (c.stored)
      store.SetStringValue("S", "ratio", c.stored);
    SettingsLoadWrapper load(store);
    LogRecorder log;
    int32_t value = 2;
    load.SyncEnum("S", "ratio", value, kScaleNames, c.default_value);
    EXPECT_EQ(value, c.expected);
    if (c.warns)
    {
      const std::string expected = std::string("(LoadSettings) Warning: Unrecognized value '") + c.stored +
                                   "' on key 'ratio'\n\tUsing the default setting of '" + kScaleNames[c.expected] +
                                   "'.\n";
      EXPECT_EQ(log.Text(), expected);
    }
    else
    {
      EXPECT_EQ(log.Text(), "");
    }
  }
}

TEST(SettingsWrapper, SavesOutOfRangeEnumerationsAsTheDefaultName)
{
  struct Case
  {
    int32_t value, default_value;
    const char* written;
  };
  const Case cases[] = {
    {2, 0, "4:3"}, {-1, 1, "Auto 4:3/3:2"}, {4, 3, "16:9"}, {-1, -1, "Stretch"}, {4, 4, "16:9"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.value);
    MemorySettingsInterface store;
    SettingsSaveWrapper save(store);
    int32_t value = c.value;
    save.SyncEnum("S", "ratio", value, kScaleNames, c.default_value);
    EXPECT_EQ(store.ReadStringValue("S", "ratio", ""), c.written);
    EXPECT_EQ(value, c.value);
  }
}

TEST(SettingsWrapper, ClearDeletesVisitedKeysOnlyAndKeepsTheRecord)
{
  MemorySettingsInterface store;
  SampleRecord saved;
  SettingsSaveWrapper save(store);
  saved.Sync(save);
  store.SetStringValue("S", "unvisited", "stays");
  store.SetStringValue("Other", "flag", "stays");

  SampleRecord record;
  record.narrow = 99;
  record.ratio = 2;
  const SampleRecord before = record;
  SettingsClearWrapper clear(store);
  record.Sync(clear);
  ExpectSameRecord(record, before);
  for (const char* key : {"flag", "narrow", "offset", "scale", "enabled", "count", "delta", "name", "label", "ratio"})
    EXPECT_FALSE(store.HasValue("S", key)) << key;
  EXPECT_EQ(store.ReadStringValue("S", "unvisited", ""), "stays");
  EXPECT_EQ(store.ReadStringValue("Other", "flag", ""), "stays");
}
