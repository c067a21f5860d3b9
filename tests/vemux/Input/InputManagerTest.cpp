#include "vemux/Input/HotkeyEntry.h"
#include "vemux/Input/InputManager.h"

#include "common/SmallString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Result = InputInterceptHook::CallbackResult;

constexpr uint32_t kPadSource = 2;

InputBindingKey PadButton(uint32_t button)
{
  return InputBindingKey::Make(kPadSource, 0, button);
}

InputBindingKey PadAxis(uint32_t axis, uint32_t modifier = InputBindingKey::ModifierNone, bool invert = false)
{
  InputBindingKey key = InputBindingKey::Make(kPadSource, 1, axis);
  key.SetModifier(modifier);
  key.SetInvert(invert);
  return key;
}

class InputManagerTest : public testing::Test
{
protected:
  InputManagerTest()
  {
    InputManager::Internal::TestSource source;
    source.source_type = kPadSource;
    source.key_text = [](InputBindingKey key) {
      return std::string(key.SubType() == 1 ? "Pad-0/Axis" : "Pad-0/Button") + std::to_string(key.Data());
    };
    InputManager::Internal::SetTestSource(source);
  }
  ~InputManagerTest() override
  {
    InputManager::ClearInterceptHook();
    InputManager::Internal::SetTestSource(std::nullopt);
  }
};

TEST_F(InputManagerTest, TheHookSeesEveryEventFirstAndItsResultDecidesWhatFollows)
{
  EXPECT_TRUE(InputManager::InvokeEvents(PadButton(1), 1.0f)) << "without a hook events go on";

  struct Case
  {
    Result result;
    bool passes_on;
    bool stays;
  };
  const Case cases[] = {
    {Result::StopProcessingEvent, false, true},
    {Result::ContinueProcessingEvent, true, true},
    {Result::RemoveHookAndStopProcessingEvent, false, false},
    {Result::RemoveHookAndContinueProcessingEvent, true, false},
  };
  for (const Case& c : cases)
  {
    int calls = 0;
    InputManager::SetInterceptHook([&](InputBindingKey key, float value) {
      EXPECT_EQ(key.bits, PadButton(3).bits);
      EXPECT_EQ(value, 0.75f);
      calls++;
      return c.result;
    });
    EXPECT_EQ(InputManager::InvokeEvents(PadButton(3), 0.75f), c.passes_on) << static_cast<int>(c.result);
    InputManager::InvokeEvents(PadButton(3), 0.75f);
    EXPECT_EQ(calls, c.stays ? 2 : 1) << static_cast<int>(c.result);
    InputManager::ClearInterceptHook();
  }
}

TEST_F(InputManagerTest, AHookRemovingItselfLeavesAHookInstalledMeanwhile)
{
  bool second_called = false;
  InputManager::SetInterceptHook([&](InputBindingKey, float) {
    InputManager::SetInterceptHook([&](InputBindingKey, float) {
      second_called = true;
      return Result::StopProcessingEvent;
    });
    return Result::RemoveHookAndStopProcessingEvent;
  });
  InputManager::InvokeEvents(PadButton(0), 1.0f);
  InputManager::InvokeEvents(PadButton(0), 1.0f);
  EXPECT_TRUE(second_called);
}

TEST_F(InputManagerTest, BindingTextsJoinKeysAndMarkAxisHalvesAndInversion)
{
  struct Case
  {
    std::vector<InputBindingKey> keys;
    InputBindingInfo::Type type;
    std::string text;
  };
  const Case cases[] = {
    {{PadButton(1)}, InputBindingInfo::Type::Button, "Pad-0/Button1"},
    {{PadButton(1), PadButton(2)}, InputBindingInfo::Type::Button, "Pad-0/Button1 & Pad-0/Button2"},
    {{PadAxis(0)}, InputBindingInfo::Type::HalfAxis, "Pad-0/+Axis0"},
    {{PadAxis(0, InputBindingKey::ModifierNegative)}, InputBindingInfo::Type::HalfAxis, "Pad-0/-Axis0"},
    {{PadAxis(4, InputBindingKey::ModifierFullAxis, true)}, InputBindingInfo::Type::HalfAxis, "Pad-0/Axis4~"},
    {{PadAxis(4, InputBindingKey::ModifierNone, true)}, InputBindingInfo::Type::HalfAxis, "Pad-0/+Axis4~"},
    {{InputBindingKey::Make(1, 0, 0)}, InputBindingInfo::Type::Button, "Pointer-0/Button0"},
    {{InputBindingKey::Make(1, 1, 1, 0)}, InputBindingInfo::Type::Axis, "Pointer-0/+Y"},
    {{InputBindingKey::Make(1, 0, 0), PadButton(1)}, InputBindingInfo::Type::Pointer, "Pointer-0/Button0"},
    // The library knows no keyboard key, so a chord with one has no text.
    {{PadButton(1), InputBindingKey::Make(0, 0, 65)}, InputBindingInfo::Type::Button, ""},
    {{InputBindingKey::Make(7, 0, 0)}, InputBindingInfo::Type::Button, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InputManager::KeysToBindingString(c.type, c.keys.data(), c.keys.size(), false), c.text) << c.text;

  InputManager::Internal::TestSource source;
  source.keyboard_name = [](uint32_t code) -> std::optional<std::string> {
    return code == 65 ? std::optional<std::string>("A") : std::nullopt;
  };
  InputManager::Internal::SetTestSource(source);
  const InputBindingKey keys[] = {InputBindingKey::Make(0, 0, 65), InputBindingKey::Make(0, 0, 66)};
  EXPECT_EQ(InputManager::KeysToBindingString(InputBindingInfo::Type::Button, keys, 1, false), "Keyboard/A");
  EXPECT_EQ(InputManager::KeysToBindingString(InputBindingInfo::Type::Button, keys, 2, false), "");
}

TEST(InputBindingDisplayTest, ChordPartsAreJoinedWithPlusAndASinglePartIsKept)
{
  struct Case
  {
    const char* text;
    bool replaced;
    const char* shown;
  };
  const Case cases[] = {
    {"Pad-0/Button1", false, "Pad-0/Button1"},
    {"Pad-0/Button1 & Pad-0/Button2", true, "Pad-0/Button1 + Pad-0/Button2"},
    {" a &&  b & ", true, "a + b"},
    {"", false, ""},
  };
  for (const Case& c : cases)
  {
    InlineSmallString<64> text;
    text.assign_cstr(c.text);
    EXPECT_EQ(InputManager::MakeBindingDisplayText(text, true), c.replaced) << c.text;
    EXPECT_EQ(text.as_view(), c.shown) << c.text;
  }
}

TEST(InputBindingDisplayTest, KeyboardKeysAndPadButtonsShowTheirGlyphsWithIconsAndTheirTextOtherwise)
{
  struct Case
  {
    const char* text;
    bool use_icons;
    const char* shown;
  };
  const Case cases[] = {
    {"Keyboard/F2", true, "\u2461"},
    {"Keyboard/F2", false, "Keyboard/F2"},
    {"Keyboard/Return & Keyboard/Left", true, "\u242E + \u23F4"},
    {"Keyboard/Return & Keyboard/Left", false, "Keyboard/Return + Keyboard/Left"},
    // No key cap in the font: the key's text.
    {"Keyboard/Control & Keyboard/F2", true, "Keyboard/Control + \u2461"},
    {"Keyboard/F6", true, "Keyboard/F6"},
    {"Keyboard/Lefty", true, "Keyboard/Lefty"},
    {"Keyboard/left", true, "Keyboard/left"},
    // Only keyboard keys and the SDL source's buttons have glyphs.
    {"Pointer-0/Button0", true, "Pointer-0/Button0"},
    {"Pad-0/Left", true, "Pad-0/Left"},
    // A pad's buttons keep their pad: the face buttons by place, shoulders, triggers and start.
    {"SDL-0/FaceSouth", true, "SDL-0/\u21A7"},
    {"SDL-1/FaceNorth & SDL-1/RightShoulder", true, "SDL-1/\u21A5 + SDL-1/\u21A3"},
    {"SDL-0/+LeftTrigger & Keyboard/F2", true, "SDL-0/\u21FA + \u2461"},
    {"SDL-0/Start", true, "SDL-0/\u21CE"},
    {"SDL-0/FaceSouth", false, "SDL-0/FaceSouth"},
    // No glyph in the font: the input's text.
    {"SDL-0/DPadUp", true, "SDL-0/DPadUp"},
    {"SDL-0/-LeftY", true, "SDL-0/-LeftY"},
    {"SDL-0/LeftTrigger~", true, "SDL-0/LeftTrigger~"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.text << (c.use_icons ? " with icons" : ""));
    InlineSmallString<64> text;
    text.assign_cstr(c.text);
    EXPECT_EQ(InputManager::MakeBindingDisplayText(text, c.use_icons), std::string_view(c.shown) != c.text);
    EXPECT_EQ(text.as_view(), c.shown);
  }
}

TEST(InputDevicesTest, KeyboardAndMouseAreListedAndOnlyTheKeyboardHasAGenericMapping)
{
  EXPECT_EQ(InputManager::ListInputDevices(),
            (std::vector<std::pair<std::string, std::string>>{{"Keyboard", "Keyboard"}, {"Mouse", "Mouse"}}));
  const auto keyboard = InputManager::ListGenericMappingForDevice("Keyboard");
  ASSERT_EQ(keyboard.size(), 24u);
  EXPECT_EQ(keyboard.front(), std::make_pair(GenericInputBinding::DPadUp, std::string("Keyboard/Up")));
  EXPECT_EQ(keyboard.back(), std::make_pair(GenericInputBinding::R3, std::string("Keyboard/4")));
  EXPECT_TRUE(InputManager::ListGenericMappingForDevice("Mouse").empty());
  EXPECT_TRUE(InputManager::ListGenericMappingForDevice("keyboard").empty());
}

TEST(InputHotkeysTest, TheListHoldsTheEmulatorTableThenTheGraphicsTable)
{
  const std::vector<const HotkeyEntry*> list = InputManager::ListHotkeys();
  ASSERT_EQ(list.size(), 64u);
  EXPECT_STREQ(list[0]->name, "ToggleFullscreen");
  EXPECT_STREQ(list[0]->category, "Navigation");
  EXPECT_STREQ(list[24]->name, "SaveStateToSlot1");
  EXPECT_STREQ(list[43]->name, "LoadStateFromSlot10");
  EXPECT_STREQ(list[47]->name, "ToggleMouseLock");
  EXPECT_STREQ(list[47]->category, "System");
  EXPECT_STREQ(list[48]->name, "Screenshot");
  EXPECT_STREQ(list[63]->name, "ReloadTextureReplacements");
  for (const HotkeyEntry* entry : list)
  {
    EXPECT_NE(entry->display_name, nullptr) << entry->name;
    EXPECT_NE(entry->handler, nullptr) << entry->name;
  }
}

void Fired(int32_t /*pressed*/) {}

TEST(InputHotkeysTest, AnEntryOfAnotherTableIsListedInPlaceOfItsNamesake)
{
  const std::vector<const HotkeyEntry*> before = InputManager::ListHotkeys();
  ASSERT_STREQ(before[16]->name, "InputRecToggleMode");
  const HotkeyEntry own[] = {{"InputRecToggleMode", "System", "Toggle Input Recording Mode", Fired},
                             {"NoSuchHotkey", "System", "Nothing", Fired}};
  EXPECT_TRUE(InputManager::ListHotkeyInPlace(&own[0]));
  EXPECT_FALSE(InputManager::ListHotkeyInPlace(&own[1]));
  std::vector<const HotkeyEntry*> expected = before;
  expected[16] = &own[0];
  EXPECT_EQ(InputManager::ListHotkeys(), expected);
  // The table's own entry listed again takes its place back.
  EXPECT_TRUE(InputManager::ListHotkeyInPlace(before[16]));
  EXPECT_EQ(InputManager::ListHotkeys(), before);
}

} // namespace
