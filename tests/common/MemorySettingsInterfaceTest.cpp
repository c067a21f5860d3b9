#include "common/MemorySettingsInterface.h"

#include "common/Error.h"
#include "common/SmallString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using Strings = std::vector<std::string>;
using Pairs = SettingsInterface::KeyValueList;

TEST(MemorySettings, CannotBeSaved)
{
  MemorySettingsInterface store;
  store.SetIntValue("S", "K", 1);
  EXPECT_FALSE(store.Save(nullptr));
  Error error;
  EXPECT_FALSE(store.Save(&error));
  EXPECT_EQ(error.description, "Memory settings cannot be saved.");
  EXPECT_EQ(store.ReadIntValue("S", "K", 0), 1);
}

TEST(MemorySettings, WritesItsOwnValueTexts)
{
  MemorySettingsInterface store;
  store.SetIntValue("S", "int", -5);
  store.SetUIntValue("S", "uint", 4294967295u);
  store.SetBoolValue("S", "yes", true);
  store.SetBoolValue("S", "no", false);
  store.SetFloatValue("S", "tenth", 0.1f);
  store.SetFloatValue("S", "half", 1.5f);
  store.SetDoubleValue("S", "tiny", 0.0000001);  // digits past the sixth decimal are lost
  store.SetDoubleValue("S", "big", 1e10);
  store.SetStringValue("S", "text", " as is ");
  const std::pair<const char*, const char*> expected[] = {
    {"int", "-5"}, {"uint", "4294967295"}, {"yes", "1"}, {"no", "0"}, {"tenth", "0.100000"},
    {"half", "1.500000"}, {"tiny", "0.000000"}, {"big", "10000000000.000000"}, {"text", " as is "},
  };
  for (const auto& [key, text] : expected)
  {
    SCOPED_TRACE(key);
    EXPECT_EQ(store.ReadStringValue("S", key, "missing"), text);
  }
  bool flag = false;
  EXPECT_TRUE(store.ReadBoolValue("S", "yes", &flag));
  EXPECT_TRUE(flag);
  EXPECT_FALSE(store.ReadBoolValue("S", "no", true));
  float tenth = 0;
  EXPECT_TRUE(store.ReadFloatValue("S", "tenth", &tenth));
  EXPECT_EQ(tenth, 0.1f);
  EXPECT_EQ(store.ReadUIntValue("S", "uint", 0u), 4294967295u);
  EXPECT_EQ(store.ReadIntValue("S", "int", 0), -5);
}

TEST(MemorySettings, FailedReadsLeaveTheCallersValue)
{
  MemorySettingsInterface store;
  store.SetStringValue("S", "word", "abc");
  store.SetStringValue("S", "partly", "12abc");
  for (const char* key : {"word", "missing"})
  {
    SCOPED_TRACE(key);
    int32_t i = 7;
    uint32_t u = 7;
    float f = 7;
    double d = 7;
    bool b = true;
    EXPECT_FALSE(store.ReadIntValue("S", key, &i));
    EXPECT_FALSE(store.ReadUIntValue("S", key, &u));
    EXPECT_FALSE(store.ReadFloatValue("S", key, &f));
    EXPECT_FALSE(store.ReadDoubleValue("S", key, &d));
    EXPECT_FALSE(store.ReadBoolValue("S", key, &b));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(u, 7u);
    EXPECT_EQ(f, 7.0f);
    EXPECT_EQ(d, 7.0);
    EXPECT_TRUE(b);
    EXPECT_EQ(store.ReadIntValue("S", key, -3), -3);
    EXPECT_EQ(store.ReadFloatValue("S", key, 2.5f), 2.5f);
  }
  EXPECT_EQ(store.ReadIntValue("S", "partly", 0), 12);
  std::string text = "kept";
  EXPECT_FALSE(store.ReadStringValue("Other", "word", &text));
  EXPECT_EQ(text, "kept");
  InlineSmallString<64> small;
  store.ReadStringValue("S", "missing", "fallback", &small);
  EXPECT_STREQ(small.c_str(), "fallback");
  store.ReadStringValue("S", "word", "fallback", &small);
  EXPECT_STREQ(small.c_str(), "abc");
}

TEST(MemorySettings, NamesCompareByteForByte)
{
  MemorySettingsInterface store;
  store.SetStringValue("EmuCore", "Key", "v");
  EXPECT_TRUE(store.HasValue("EmuCore", "Key"));
  EXPECT_FALSE(store.HasValue("emucore", "Key"));
  EXPECT_FALSE(store.HasValue("EmuCore", "key"));
}

TEST(MemorySettings, StringListsKeepOrderAndCompareExactly)
{
  MemorySettingsInterface store;
  store.SetStringList("S", "K", {"a", "b", "a"});
  EXPECT_EQ(store.ReadStringList("S", "K"), (Strings{"a", "b", "a"}));
  EXPECT_EQ(store.ReadStringValue("S", "K", ""), "a");
  store.SetStringValue("S", "K", "c");
  EXPECT_EQ(store.ReadStringList("S", "K"), (Strings{"c"}));

  EXPECT_FALSE(store.AddToStringList("S", "K", "c"));
  EXPECT_TRUE(store.AddToStringList("S", "K", "C"));  // case matters
  EXPECT_TRUE(store.AddToStringList("S", "K", "d"));
  EXPECT_EQ(store.ReadStringList("S", "K"), (Strings{"c", "C", "d"}));
  EXPECT_FALSE(store.RemoveFromStringList("S", "K", "D"));
  EXPECT_TRUE(store.RemoveFromStringList("S", "K", "c"));
  EXPECT_EQ(store.ReadStringList("S", "K"), (Strings{"C", "d"}));

  store.SetStringList("S", "K", {});
  EXPECT_FALSE(store.HasValue("S", "K"));
  EXPECT_TRUE(store.ReadStringList("S", "K").empty());
  EXPECT_TRUE(store.ReadStringList("Missing", "K").empty());
  store.SetStringList("S", "K", {"x"});
  EXPECT_TRUE(store.RemoveFromStringList("S", "K", "x"));
  EXPECT_FALSE(store.HasValue("S", "K"));  // a key without values does not exist
}

TEST(MemorySettings, EmptySectionsCountAsValuesUntilRemoved)
{
  struct Case { const char* name; void (*act)(MemorySettingsInterface&); bool empty_after; };
  const Case cases[] = {
    {"remove from a missing section", [](MemorySettingsInterface& s) {
       EXPECT_FALSE(s.RemoveFromStringList("S", "K", "x")); }, false},
    {"empty key/value list", [](MemorySettingsInterface& s) { s.SetKeyValueList("S", {}); }, false},
    {"delete the only key", [](MemorySettingsInterface& s) {
       s.SetIntValue("S", "K", 1);
       s.DeleteValue("S", "K"); }, false},
    {"delete in a missing section", [](MemorySettingsInterface& s) { s.DeleteValue("S", "K"); }, true},
    {"clear the only section", [](MemorySettingsInterface& s) {
       s.SetIntValue("S", "K", 1);
       s.ClearSection("S"); }, true},
    {"remove the only section", [](MemorySettingsInterface& s) {
       s.SetIntValue("S", "K", 1);
       s.RemoveSection("S"); }, true},
    {"clear", [](MemorySettingsInterface& s) {
       s.SetIntValue("S", "K", 1);
       s.Clear(); }, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    MemorySettingsInterface store;
    EXPECT_TRUE(store.HasNoValues());
    c.act(store);
    EXPECT_EQ(store.HasNoValues(), c.empty_after);
    store.RemoveEmptySections();
    EXPECT_TRUE(store.HasNoValues());
  }
}

TEST(MemorySettings, KeyValueListsHoldEveryEntry)
{
  MemorySettingsInterface store;
  store.SetIntValue("S", "old", 1);
  store.SetKeyValueList("S", {{"B", "1"}, {"A", "2"}, {"B", "3"}});
  EXPECT_FALSE(store.HasValue("S", "old"));
  Pairs pairs = store.ReadKeyValueList("S");
  // Keys come in the container's order; the values of one key keep theirs.
  const auto first_b = std::find(pairs.begin(), pairs.end(), std::make_pair(std::string("B"), std::string("1")));
  ASSERT_NE(first_b, pairs.end());
  ASSERT_NE(first_b + 1, pairs.end());
  EXPECT_EQ(*(first_b + 1), std::make_pair(std::string("B"), std::string("3")));
  std::sort(pairs.begin(), pairs.end());
  EXPECT_EQ(pairs, (Pairs{{"A", "2"}, {"B", "1"}, {"B", "3"}}));
  EXPECT_EQ(store.ReadStringList("S", "B"), (Strings{"1", "3"}));
  EXPECT_TRUE(store.ReadKeyValueList("Missing").empty());
}
