#include "vemux/Input/ControllerTypes.h"
#include "vemux/Input/PadDefaultSettings.h"
#include "vemux/Input/PadSettings.h"

#include "common/LogRecorder.h"
#include "common/MemorySettingsInterface.h"
#include "common/SettingDescriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Keys(const SettingsInterface& si, const char* section)
{
  std::vector<std::string> keys;
  for (const auto& [key, value] : si.ReadKeyValueList(section))
    keys.push_back(key + "=" + value);
  return keys;
}

TEST(ControllerTypesTest, TheTypeListShowsDisplayNamesAndOnlyTheDualShock2HasBindings)
{
  const auto types = Pad::ListControllerTypes();
  const std::vector<std::pair<std::string, std::string>> expected = {
    {"None", "Not Connected"}, {"DualShock2", "DualShock 2"}, {"Guitar", "Guitar"},
    {"Jogcon", "Jogcon"},      {"NeGcon", "NeGcon"},          {"Popn", "Pop'n Music"}};
  ASSERT_EQ(types.size(), expected.size());
  for (size_t i = 0; i < types.size(); i++)
  {
    EXPECT_EQ(types[i].first, expected[i].first);
    EXPECT_EQ(types[i].second, expected[i].second);
    EXPECT_EQ(Pad::InfoForName(types[i].first)->num_bindings, i == 1 ? 28u : 0u) << types[i].first;
  }

  const ControllerTypeInfo* ds2 = Pad::InfoForName("DualShock2");
  uint32_t motors = 0;
  for (uint32_t i = 0; i < ds2->num_bindings; i++)
    motors += ds2->bindings[i].bind_type == InputBindingInfo::Type::Motor;
  EXPECT_EQ(motors, 2u);
  EXPECT_STREQ(ds2->bindings[6].name, "Cross");
  EXPECT_STREQ(ds2->bindings[26].name, "LargeMotor");
  EXPECT_STREQ(ds2->bindings[27].name, "SmallMotor");
}

TEST(ControllerTypesTest, TheStoredTypeNamesTheDescriptionWithPerPadDefaults)
{
  MemorySettingsInterface si;
  EXPECT_STREQ(Pad::ControllerInfoFromSettings(si, "Pad1", 0)->name, "DualShock2");
  EXPECT_STREQ(Pad::ControllerInfoFromSettings(si, "Pad2", 1)->name, "None");
  si.SetStringValue("Pad2", "Type", "Guitar");
  EXPECT_STREQ(Pad::ControllerInfoFromSettings(si, "Pad2", 1)->name, "Guitar");
  si.SetStringValue("Pad2", "Type", "dualshock2");
  EXPECT_EQ(Pad::ControllerInfoFromSettings(si, "Pad2", 1), nullptr);
}

TEST(PadSettingsTest, CopiesTheChosenGroupsAndDeletesWhatTheSourceLacks)
{
  MemorySettingsInterface src;
  src.SetBoolValue("Pad", "MultitapPort1", true);
  src.SetBoolValue("InputSources", "SDLRawInput", true);
  src.SetStringValue("Pad1", "Type", "DualShock2");
  src.SetStringValue("Pad1", "Cross", "Keyboard/K");
  src.SetFloatValue("Pad1", "Deadzone", 0.25f);
  src.SetStringValue("Pad1", "Macro3Binds", "Cross & Circle");
  src.SetIntValue("Pad1", "Macro16Frequency", 5);
  src.SetStringValue("Pad1", "Unrelated", "kept out");
  src.SetStringValue("Hotkeys", "TogglePause", "Keyboard/P");

  struct Case
  {
    bool config, bindings, hotkeys;
    std::vector<std::string> pad1, hotkey_keys;
  };
  const Case cases[] = {
    {true, true, false,
     {"Circle=old", "Cross=Keyboard/K", "Deadzone=0.250000", "Macro16Frequency=5", "Macro3Binds=Cross & Circle",
      "Type=DualShock2"},
     {"OpenPauseMenu=old"}},
    {true, false, true, {"Circle=old", "Cross=old", "Deadzone=0.250000", "Type=DualShock2"},
     {"TogglePause=Keyboard/P"}},
    {false, true, false, {"Cross=Keyboard/K", "Macro16Frequency=5", "Macro3Binds=Cross & Circle", "Type=old"},
     {"OpenPauseMenu=old"}},
  };
  for (const Case& c : cases)
  {
    MemorySettingsInterface dest;
    dest.SetStringValue("Pad1", "Type", "old");
    dest.SetStringValue("Pad1", "Cross", "old");
    dest.SetStringValue("Pad1", "Circle", "old");
    dest.SetStringValue("Hotkeys", "OpenPauseMenu", "old");
    Pad::CopyPadSettings(dest, src, c.config, c.bindings, c.hotkeys);
    std::vector<std::string> pad1 = Keys(dest, "Pad1");
    std::sort(pad1.begin(), pad1.end());
    // Circle stays only while bindings are not copied: the source has none.
    std::vector<std::string> expected = c.pad1;
    if (c.bindings)
      std::erase(expected, "Circle=old");
    EXPECT_EQ(pad1, expected) << c.config << c.bindings << c.hotkeys;
    EXPECT_EQ(Keys(dest, "Hotkeys"), c.hotkey_keys);
    EXPECT_EQ(dest.HasValue("Pad", "MultitapPort1"), c.config);
  }
}

TEST(MapControllerTest, TheKeyboardMappingFillsTheGenericBindingsAndClearsTheRest)
{
  MemorySettingsInterface si;
  si.SetStringValue("Pad2", "Type", "DualShock2");
  si.SetStringValue("Pad2", "LargeMotor", "old");
  si.SetStringValue("Pad2", "Pressure", "kept");
  LogRecorder log;
  EXPECT_TRUE(MapController(si, 1, {{GenericInputBinding::Cross, "Keyboard/K"}, {GenericInputBinding::L2, "X"}}));
  EXPECT_EQ(si.ReadStringValue("Pad2", "Cross", ""), "Keyboard/K");
  EXPECT_EQ(si.ReadStringValue("Pad2", "L2", ""), "X");
  EXPECT_FALSE(si.HasValue("Pad2", "LargeMotor"));
  EXPECT_EQ(si.ReadStringValue("Pad2", "Pressure", ""), "kept") << "no generic input: left alone";
  EXPECT_NE(log.Text().find("(MapController) Map Pad2/Cross to 'Keyboard/K'"), std::string::npos) << log.Text();

  EXPECT_FALSE(MapController(si, 1, {}));
  EXPECT_FALSE(si.HasValue("Pad2", "Cross"));
  EXPECT_EQ(si.ReadStringValue("Pad2", "Pressure", ""), "kept");

  si.SetStringValue("Pad3", "Type", "Guitar");
  EXPECT_FALSE(MapController(si, 2, {{GenericInputBinding::Cross, "Keyboard/K"}}));
  EXPECT_TRUE(Keys(si, "Pad3").size() == 1);
}

TEST(PadDefaultsTest, TheFirstPadIsBoundToTheKeyboardAndTheOthersToNothing)
{
  MemorySettingsInterface si;
  Pad::WriteDefaultControllerSettings(si);
  const ControllerTypeInfo* ds2 = Pad::InfoForName("DualShock2");
  std::vector<std::string> expected = {"Type=DualShock2"};
  for (const auto& [generic, text] : KeyboardGenericMapping())
  {
    for (uint32_t i = 0; i < ds2->num_bindings; i++)
    {
      if (ds2->bindings[i].generic_mapping == generic)
        expected.push_back(std::string(ds2->bindings[i].name) + "=" + text);
    }
  }
  ASSERT_EQ(expected.size(), 25u) << "each of the 24 keys binds one button or stick direction";
  std::vector<std::string> pad1 = Keys(si, "Pad1");
  std::sort(pad1.begin(), pad1.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(pad1, expected);
  EXPECT_EQ(si.ReadStringValue("Pad1", "Cross", ""), "Keyboard/K");
  EXPECT_EQ(si.ReadStringValue("Pad1", "Start", ""), "Keyboard/Return");
  EXPECT_EQ(Keys(si, "Pad2"), std::vector<std::string>{"Type=None"});
  std::vector<std::string> pad = Keys(si, "Pad");
  std::sort(pad.begin(), pad.end());
  EXPECT_EQ(pad, (std::vector<std::string>{"MultitapPort1=0", "MultitapPort2=0", "PointerXScale=8.000000",
                                           "PointerYScale=8.000000"}));
}

} // namespace
