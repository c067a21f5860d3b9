// The hotkey bindings: binding texts read from the "Hotkeys" section into inputs, and input events
// through the input manager's entry calling the hotkeys' handlers with the pressed state.
#include "vemux/Host/HostServices.h"
#include "vemux/Input/InputManager.h"

#include "common/MemorySettingsInterface.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Result = InputInterceptHook::CallbackResult;

// The host key names the tests bind with.
constexpr std::pair<std::string_view, uint32_t> kKeyNames[] = {{"Control", 1}, {"F2", 2}, {"Return", 3}, {"A", 4}};

std::optional<uint32_t> NameToCode(std::string_view name)
{
  for (const auto& [known, code] : kKeyNames)
  {
    if (known == name)
      return code;
  }
  return std::nullopt;
}

std::optional<std::string> CodeToName(uint32_t code)
{
  for (const auto& [name, known] : kKeyNames)
  {
    if (known == code)
      return std::string(name);
  }
  return std::nullopt;
}

InputBindingKey Key(uint32_t code)
{
  return InputBindingKey::Make(0, 0, code);
}
constexpr uint32_t kControl = 1, kF2 = 2, kReturn = 3;

InputBindingKey PointerButton(uint32_t button)
{
  return InputBindingKey::Make(1, 0, button);
}

InputBindingKey PointerAxis(uint32_t axis, uint32_t modifier, bool invert = false)
{
  InputBindingKey key = InputBindingKey::Make(1, 1, axis);
  key.SetModifier(modifier);
  key.SetInvert(invert);
  return key;
}

// A button (sub-type 0) or axis (1) of the SDL source's pad.
InputBindingKey SDLInput(uint32_t pad, uint32_t sub_type, uint32_t number, uint32_t modifier = 0, bool invert = false)
{
  InputBindingKey key = InputBindingKey::Make(3, sub_type, number, pad);
  key.SetModifier(modifier);
  key.SetInvert(invert);
  return key;
}

// Each recorded call as "Hotkey:pressed".
std::vector<std::string> s_calls;

template <char Name>
void Record(int32_t pressed)
{
  s_calls.push_back(std::string(1, Name) + ":" + std::to_string(pressed));
}

// The three hotkeys the tests bind, recorded as P, F and T.
constexpr const char* kHotkeys[] = {"OpenPauseMenu", "FrameAdvance", "TogglePause"};

class HotkeyBindingsTest : public testing::Test
{
protected:
  HotkeyBindingsTest()
  {
    Host::SetKeyNames({NameToCode, CodeToName});
    InputManager::SetHotkeyHandler(kHotkeys[0], Record<'P'>);
    InputManager::SetHotkeyHandler(kHotkeys[1], Record<'F'>);
    InputManager::SetHotkeyHandler(kHotkeys[2], Record<'T'>);
    s_calls.clear();
  }
  ~HotkeyBindingsTest() override
  {
    InputManager::ClearInterceptHook();
    settings.Clear();
    InputManager::RebuildBindings(settings);
    for (const char* hotkey : kHotkeys)
      InputManager::SetHotkeyHandler(hotkey, nullptr);
    Host::SetKeyNames({});
  }

  void Bind(const std::vector<std::pair<const char*, const char*>>& bindings)
  {
    settings.Clear();
    for (const auto& [hotkey, text] : bindings)
      settings.SetStringValue("Hotkeys", hotkey, text);
    InputManager::RebuildBindings(settings);
  }

  static void Send(const std::vector<std::pair<InputBindingKey, float>>& events)
  {
    for (const auto& [key, value] : events)
      InputManager::InvokeEvents(key, value);
  }

  MemorySettingsInterface settings;
};

TEST_F(HotkeyBindingsTest, BoundInputsCallTheirHotkeysWithThePressedState)
{
  struct Case
  {
    const char* name;
    std::vector<std::pair<const char*, const char*>> bindings;
    std::vector<std::pair<InputBindingKey, float>> events;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
    {"one key", {{"OpenPauseMenu", "Keyboard/F2"}}, {{Key(kF2), 1.0f}, {Key(kF2), 0.0f}}, {"P:1", "P:0"}},
    {"an unbound key", {{"OpenPauseMenu", "Keyboard/F2"}}, {{Key(kReturn), 1.0f}, {Key(kReturn), 0.0f}}, {}},
    {"a chord fires once all its keys are down, in any order",
     {{"FrameAdvance", "Keyboard/Control & Keyboard/F2"}},
     {{Key(kF2), 1.0f}, {Key(kControl), 1.0f}, {Key(kControl), 0.0f}, {Key(kF2), 0.0f}},
     {"F:1", "F:0"}},
    {"a chord masks the single key its last key completes",
     {{"OpenPauseMenu", "Keyboard/F2"}, {"FrameAdvance", "Keyboard/Control & Keyboard/F2"}},
     {{Key(kControl), 1.0f}, {Key(kF2), 1.0f}, {Key(kF2), 0.0f}, {Key(kControl), 0.0f}},
     {"F:1", "F:0"}},
    {"the single key alone still fires",
     {{"OpenPauseMenu", "Keyboard/F2"}, {"FrameAdvance", "Keyboard/Control & Keyboard/F2"}},
     {{Key(kF2), 1.0f}, {Key(kF2), 0.0f}},
     {"P:1", "P:0"}},
    {"two hotkeys on one key both fire",
     {{"OpenPauseMenu", "Keyboard/F2"}, {"TogglePause", "Keyboard/F2"}},
     {{Key(kF2), 1.0f}, {Key(kF2), 0.0f}},
     {"P:1", "T:1", "P:0", "T:0"}},
    {"a repeated press fires once", {{"OpenPauseMenu", "Keyboard/F2"}},
     {{Key(kF2), 1.0f}, {Key(kF2), 1.0f}, {Key(kF2), 0.0f}}, {"P:1", "P:0"}},
    {"a pointer button", {{"TogglePause", "Pointer-0/Button1"}},
     {{PointerButton(1), 1.0f}, {PointerButton(1), 0.0f}}, {"T:1", "T:0"}},
    {"the wheel's upper half", {{"TogglePause", "Pointer-0/+WheelY"}},
     {{PointerAxis(3, 0), -1.0f}, {PointerAxis(3, 0), 0.0f}, {PointerAxis(3, 0), 1.0f}, {PointerAxis(3, 0), 0.0f}},
     {"T:1", "T:0"}},
    {"an inverted negative half", {{"TogglePause", "Pointer-0/-X~"}},
     {{PointerAxis(0, 0), -0.8f}, {PointerAxis(0, 0), 0.8f}, {PointerAxis(0, 0), 0.1f}},
     {"T:1", "T:0"}},
    {"a text naming an unknown key binds nothing",
     {{"OpenPauseMenu", "Keyboard/F2 & Keyboard/Nope"}},
     {{Key(kF2), 1.0f}, {Key(kF2), 0.0f}},
     {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Bind(c.bindings);
    s_calls.clear();
    Send(c.events);
    EXPECT_EQ(s_calls, c.calls);
  }
}

TEST_F(HotkeyBindingsTest, NoHotkeyFiresWhileTheHookStopsEventsButAHeldKeyIsLetGo)
{
  Bind({{"OpenPauseMenu", "Keyboard/F2"}, {"TogglePause", "Keyboard/Return"}});
  InputManager::InvokeEvents(Key(kF2), 1.0f);
  int offered = 0;
  InputManager::SetInterceptHook([&](InputBindingKey, float) {
    offered++;
    return Result::StopProcessingEvent;
  });
  Send({{Key(kReturn), 1.0f}, {Key(kReturn), 0.0f}, {Key(kF2), 0.0f}});
  EXPECT_EQ(offered, 3);
  EXPECT_EQ(s_calls, (std::vector<std::string>{"P:1", "P:0"}));

  InputManager::ClearInterceptHook();
  Send({{Key(kF2), 1.0f}, {Key(kF2), 0.0f}});
  EXPECT_EQ(s_calls, (std::vector<std::string>{"P:1", "P:0", "P:1", "P:0"}));
}

TEST_F(HotkeyBindingsTest, ABindingKeptByARebuildKeepsItsHeldKeys)
{
  Bind({{"OpenPauseMenu", "Keyboard/F2"}, {"TogglePause", "Keyboard/Return"}});
  Send({{Key(kF2), 1.0f}, {Key(kReturn), 1.0f}});
  Bind({{"OpenPauseMenu", "Keyboard/F2"}, {"TogglePause", "Keyboard/Control"}});
  Send({{Key(kF2), 0.0f}, {Key(kReturn), 0.0f}});
  EXPECT_EQ(s_calls, (std::vector<std::string>{"P:1", "T:1", "P:0"}));
}

TEST_F(HotkeyBindingsTest, BindingTextsReadBackIntoTheirInputs)
{
  struct Case
  {
    const char* text;
    std::vector<InputBindingKey> keys;
  };
  const Case cases[] = {
    {"Keyboard/F2", {Key(kF2)}},
    {" Keyboard/Control &Keyboard/F2 ", {Key(kControl), Key(kF2)}},
    {"Keyboard/A & & Keyboard/Return", {Key(4), Key(kReturn)}},
    {"Pointer-0/Button0", {PointerButton(0)}},
    {"Pointer-3/Button12", {InputBindingKey::Make(1, 0, 12, 3)}},
    {"Pointer-0/WheelX", {PointerAxis(2, InputBindingKey::ModifierFullAxis)}},
    {"Pointer-0/-Y~", {PointerAxis(1, InputBindingKey::ModifierNegative, true)}},
    {"SDL-0/FaceSouth", {SDLInput(0, 0, 0)}},
    {"SDL-2/DPadLeft & SDL-2/Touchpad", {SDLInput(2, 0, 13), SDLInput(2, 0, 20)}},
    {"SDL-0/+LeftX", {SDLInput(0, 1, 0, InputBindingKey::ModifierNone)}},
    {"SDL-1/-RightY", {SDLInput(1, 1, 3, InputBindingKey::ModifierNegative)}},
    {"SDL-0/RightTrigger~", {SDLInput(0, 1, 5, InputBindingKey::ModifierFullAxis, true)}},
    {"SDL-255/LeftY", {SDLInput(255, 1, 1, InputBindingKey::ModifierFullAxis)}},
    // Malformed or unknown parts refuse the whole text.
    {"", {}},
    {"Keyboard/", {}},
    {"Keyboard/F2 & Keyboard/f2", {}},
    {"F2", {}},
    {"Mouse/Button0", {}},
    {"Pointer-/Button0", {}},
    {"Pointer-256/Button0", {}},
    {"Pointer-0x1/Button0", {}},
    {"Pointer-0/Button", {}},
    {"Pointer-0/Button1x", {}},
    {"Pointer-0/Button99999999999", {}},
    {"Pointer-0/+Button1", {}},
    {"Pointer-0/Button1~", {}},
    {"Pointer-0/Z", {}},
    {"Pointer-0/+", {}},
    {"Pointer-0/~", {}},
    {"SDL-0/+FaceSouth", {}},
    {"SDL-0/FaceSouth~", {}},
    {"SDL-/FaceSouth", {}},
    {"SDL-256/FaceSouth", {}},
    {"SDL-0x/FaceSouth", {}},
    {"SDL-0/facesouth", {}},
    {"SDL-0/", {}},
    {"SDL-0/+", {}},
    {"SDL0/FaceSouth", {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.text);
    const std::vector<InputBindingKey> keys = InputManager::ParseBindingText(c.text);
    ASSERT_EQ(keys.size(), c.keys.size());
    for (size_t i = 0; i < keys.size(); i++)
      EXPECT_EQ(keys[i].bits, c.keys[i].bits) << i;
    if (!keys.empty())
    {
      // What reads back is written again as the same inputs.
      const std::string text =
        InputManager::KeysToBindingString(InputBindingInfo::Type::Button, keys.data(), keys.size(), false);
      EXPECT_EQ(InputManager::ParseBindingText(text).size(), keys.size()) << text;
    }
  }
}

} // namespace
