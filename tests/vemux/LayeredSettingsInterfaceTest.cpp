#include "vemux/Config/LayeredSettingsInterface.h"

#include "common/MemorySettingsInterface.h"
#include "common/SmallString.h"

#include "IgnoredAssertions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using Strings = std::vector<std::string>;
using Pairs = SettingsInterface::KeyValueList;

namespace {

// Per-game settings over base settings, in the slots the host gives them.
struct GameOverBase
{
  GameOverBase()
  {
    view.SetLayer(1, &game);
    view.SetLayer(4, &base);
  }

  MemorySettingsInterface game;
  MemorySettingsInterface base;
  LayeredSettingsInterface view;
};

} // namespace

TEST(LayeredSettings, EmptyViewAnswersNothing)
{
  LayeredSettingsInterface view;
  for (uint32_t i = 0; i < LayeredSettingsInterface::LayerCount; i++)
    EXPECT_EQ(view.GetLayer(i), nullptr);
  int32_t i = 7;
  std::string s = "kept";
  InlineSmallString<64> small("kept");
  EXPECT_FALSE(view.ReadIntValue("S", "K", &i));
  EXPECT_FALSE(view.ReadStringValue("S", "K", &s));
  EXPECT_FALSE(view.ReadStringValue("S", "K", &small));
  EXPECT_EQ(i, 7);
  EXPECT_EQ(s, "kept");
  EXPECT_STREQ(small.c_str(), "kept");
  EXPECT_TRUE(view.ReadStringList("S", "K").empty());
  EXPECT_TRUE(view.ReadKeyValueList("S").empty());
  EXPECT_FALSE(view.HasValue("S", "K"));
  EXPECT_FALSE(view.HasNoValues());
}

TEST(LayeredSettings, HigherLayersHideLowerOnesKeyByKey)
{
  GameOverBase layers;
  MemorySettingsInterface& game = layers.game;
  MemorySettingsInterface& base = layers.base;
  LayeredSettingsInterface& view = layers.view;
  EXPECT_EQ(view.GetLayer(1), &game);

  game.SetStringValue("S", "number", "abc");
  base.SetStringValue("S", "number", "5");
  game.SetBoolValue("S", "flag", false);
  base.SetBoolValue("S", "flag", true);
  base.SetFloatValue("S", "only_base", 2.5f);
  game.SetUIntValue("S", "only_game", 9);
  game.SetDoubleValue("S", "double", 1.0);
  base.SetDoubleValue("S", "double", 2.0);

  // A text that does not convert above lets the well-formed one below answer.
  EXPECT_EQ(view.ReadIntValue("S", "number", 0), 5);
  EXPECT_EQ(view.ReadStringValue("S", "number", ""), "abc");
  EXPECT_FALSE(view.ReadBoolValue("S", "flag", true));
  EXPECT_EQ(view.ReadFloatValue("S", "only_base", 0.0f), 2.5f);
  EXPECT_EQ(view.ReadUIntValue("S", "only_game", 0u), 9u);
  double d = 0;
  EXPECT_TRUE(view.ReadDoubleValue("S", "double", &d));
  EXPECT_EQ(d, 1.0);
  EXPECT_TRUE(view.HasValue("S", "only_base"));
  EXPECT_TRUE(view.HasValue("S", "only_game"));
  EXPECT_FALSE(view.HasValue("S", "nowhere"));

  // Slot 0 outranks everything; an emptied slot drops out.
  MemorySettingsInterface top;
  top.SetIntValue("S", "number", 1);
  view.SetLayer(0, &top);
  EXPECT_EQ(view.ReadIntValue("S", "number", 0), 1);
  view.SetLayer(0, nullptr);
  view.SetLayer(1, nullptr);
  EXPECT_TRUE(view.ReadBoolValue("S", "flag", false));
}

TEST(LayeredSettings, StringListsComeWholeFromOneLayer)
{
  GameOverBase layers;
  layers.base.SetStringList("S", "K", {"x", "y"});
  EXPECT_EQ(layers.view.ReadStringList("S", "K"), (Strings{"x", "y"}));
  layers.game.SetStringList("S", "K", {"a"});
  EXPECT_EQ(layers.view.ReadStringList("S", "K"), (Strings{"a"}));
}

TEST(LayeredSettings, KeyValueListsMergeByKeyBetweenLayers)
{
  // In-memory stores list different keys in no fixed order, so each layer holds one key's run
  // where order matters.
  MemorySettingsInterface top;
  MemorySettingsInterface game;
  MemorySettingsInterface base;
  LayeredSettingsInterface view;
  view.SetLayer(0, &top);
  view.SetLayer(1, &game);
  view.SetLayer(4, &base);
  top.SetKeyValueList("S", {{"B", "3"}});
  game.SetKeyValueList("S", {{"A", "1"}, {"A", "2"}});
  base.SetKeyValueList("S", {{"A", "9"}, {"C", "4"}, {"b", "5"}});
  Pairs merged = view.ReadKeyValueList("S");
  ASSERT_EQ(merged.size(), 5u);
  EXPECT_EQ(merged[0], (std::pair<std::string, std::string>("B", "3")));
  EXPECT_EQ(merged[1], (std::pair<std::string, std::string>("A", "1")));
  EXPECT_EQ(merged[2], (std::pair<std::string, std::string>("A", "2")));
  // From the base: C and b (keys compare byte for byte), not A.
  Pairs from_base(merged.begin() + 3, merged.end());
  std::sort(from_base.begin(), from_base.end());
  EXPECT_EQ(from_base, (Pairs{{"C", "4"}, {"b", "5"}}));
}

TEST(LayeredSettings, EveryWriteIsReportedAndChangesNothing)
{
  struct Case { const char* function; const char* message; bool result; bool (*write)(LayeredSettingsInterface&); };
  const Case cases[] = {
    {"Save", "Attempting to save layered settings interface", false,
     [](LayeredSettingsInterface& v) { return v.Save(nullptr); }},
    {"Clear", "Attempting to clear layered settings interface", false,
     [](LayeredSettingsInterface& v) { v.Clear(); return false; }},
    {"SetIntValue", "Attempt to call SetIntValue() on layered settings interface", false,
     [](LayeredSettingsInterface& v) { v.SetIntValue("S", "K", 1); return false; }},
    {"SetUIntValue", "Attempt to call SetUIntValue() on layered settings interface", false,
     [](LayeredSettingsInterface& v) { v.SetUIntValue("S", "K", 1); return false; }},
    {"SetFloatValue", "Attempt to call SetFloatValue() on layered settings interface", false,
     [](LayeredSettingsInterface& v) { v.SetFloatValue("S", "K", 1); return false; }},
    {"SetDoubleValue", "Attempt to call SetDoubleValue() on layered settings interface", false,
     [](LayeredSettingsInterface& v) { v.SetDoubleValue("S", "K", 1); return false; }},
    {"SetBoolValue", "Attempt to call SetBoolValue() on layered settings interface", false,
     [](LayeredSettingsInterface& v) { v.SetBoolValue("S", "K", true); return false; }},
    {"SetStringValue", "Attempt to call SetStringValue() on layered settings interface", false,
     [](LayeredSettingsInterface& v) { v.SetStringValue("S", "K", "v"); return false; }},
    {"SetStringList", "Attempt to call SetStringList() on layered settings interface", false,
     [](LayeredSettingsInterface& v) { v.SetStringList("S", "K", {"v"}); return false; }},
    {"RemoveFromStringList", "Attempt to call RemoveFromStringList() on layered settings interface", false,
     [](LayeredSettingsInterface& v) { return v.RemoveFromStringList("S", "K", "old"); }},
    // Reports success although nothing was added.
    {"AddToStringList", "Attempt to call AddToStringList() on layered settings interface", true,
     [](LayeredSettingsInterface& v) { return v.AddToStringList("S", "K", "v"); }},
    {"SetKeyValueList", "Attempt to call SetKeyValueList() on layered settings interface", false,
     [](LayeredSettingsInterface& v) { v.SetKeyValueList("S", {{"K", "v"}}); return false; }},
    {"DeleteValue", "Attempt to call DeleteValue() on layered settings interface", false,
     [](LayeredSettingsInterface& v) { v.DeleteValue("S", "K"); return false; }},
    {"ClearSection", "Attempt to call ClearSection() on layered settings interface", false,
     [](LayeredSettingsInterface& v) { v.ClearSection("S"); return false; }},
    {"RemoveSection", "Attempt to call RemoveSection() on layered settings interface", false,
     [](LayeredSettingsInterface& v) { v.RemoveSection("S"); return false; }},
    {"RemoveEmptySections", "Attempt to call RemoveEmptySections() on layered settings interface", false,
     [](LayeredSettingsInterface& v) { v.RemoveEmptySections(); return false; }},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.function);
    GameOverBase layers;
    MemorySettingsInterface& game = layers.game;
    MemorySettingsInterface& base = layers.base;
    game.SetStringList("S", "K", {"old"});
    base.SetIntValue("Empty", "K", 1);
    base.DeleteValue("Empty", "K");

    IgnoredAssertions assertions;
    EXPECT_EQ(c.write(layers.view), c.result);
    ASSERT_EQ(assertions.reports().size(), 1u);
    const std::string& report = assertions.reports()[0];
    EXPECT_NE(report.find(std::string("function virtual LayeredSettingsInterface::") + c.function + " ("),
              std::string::npos) << report;
    EXPECT_NE(report.find(std::string("\n\n") + c.message + "\n\n"), std::string::npos) << report;

    EXPECT_EQ(game.ReadStringList("S", "K"), (Strings{"old"}));
    EXPECT_FALSE(game.HasNoValues());
    EXPECT_FALSE(base.HasNoValues());  // the empty section is still there
    EXPECT_FALSE(base.HasValue("S", "K"));
  }
}
