#include "vemux/Input/InputManager.h"

#include "vemux/Host/HostServices.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/Input/AxisMarks.h"
#include "vemux/Input/HotkeyBindings.h"
#include "vemux/Input/InputSources.h"
#include "vemux/Input/PadSettings.h"
#include "vemux/Input/SDLInputNames.h"

#include "common/SmallString.h"
#include "common/TextUtil.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <mutex>

namespace {

constexpr uint32_t kKeyboardSource = 0;
constexpr uint32_t kPointerSource = 1;
constexpr uint32_t kButtonSubType = 0;
constexpr uint32_t kAxisSubType = 1;

struct HookState
{
  std::mutex mutex;
  InputInterceptHook::Callback callback;
  // Counts installs, so that a hook asking to be removed does not remove its successor.
  uint64_t generation = 0;
};

HookState& Hook()
{
  static HookState state;
  return state;
}

std::mutex s_test_source_mutex;
std::optional<InputManager::Internal::TestSource> s_test_source;

std::optional<InputManager::Internal::TestSource> TestSource()
{
  std::lock_guard lock(s_test_source_mutex);
  return s_test_source;
}

std::optional<std::string> KeyboardName(uint32_t code)
{
  if (const auto source = TestSource(); source && source->keyboard_name)
    return source->keyboard_name(code);
  return Host::KeyCodeToName(code);
}

constexpr const char* kPointerAxisNames[] = {"X", "Y", "WheelX", "WheelY"};

// The keyboard keys whose key caps the prompt-glyph font draws.
struct KeyIcon
{
  std::string_view name;
  const char* glyph;
};
constexpr KeyIcon kKeyIcons[] = {
  {"Left", "\u23F4"},   {"Up", "\u23F5"},     {"Right", "\u23F6"}, {"Down", "\u23F7"},
  {"Backspace", "\u242D"}, {"Return", "\u242E"}, {"Escape", "\u242F"}, {"Space", "\u243A"},
  {"Tab", "\u243D"},    {"F1", "\u2460"},     {"F2", "\u2461"},    {"F3", "\u2462"},
  {"F4", "\u2463"},     {"F5", "\u2464"},     {"F11", "\u246A"},
};

// "Device/Input" of the key, without half or invert marks; empty when the key has no text.
std::string BaseText(InputBindingKey key)
{
  switch (key.SourceType())
  {
    case kKeyboardSource:
    {
      const std::optional<std::string> name = KeyboardName(key.Data());
      return name && !name->empty() ? fmt::format("Keyboard/{}", *name) : std::string();
    }
    case kPointerSource:
      if (key.SubType() == kAxisSubType)
        return key.Data() < std::size(kPointerAxisNames) ?
                 fmt::format("Pointer-{}/{}", key.SourceIndex(), kPointerAxisNames[key.Data()]) :
                 std::string();
      return fmt::format("Pointer-{}/Button{}", key.SourceIndex(), key.Data());
    default:
      if (const auto source = TestSource(); source && source->key_text && source->source_type == key.SourceType())
        return source->key_text(key.Input());
      if (key.SourceType() == SDLInputNames::kSourceType)
        return SDLInputNames::BaseText(key.Input());
      return {};
  }
}

std::string KeyText(InputBindingKey key)
{
  std::string text = BaseText(key);
  if (text.empty() || key.SubType() != kAxisSubType)
    return text;
  const size_t slash = text.find('/');
  const size_t at = slash == std::string::npos ? 0 : slash + 1;
  if (key.Modifier() == InputBindingKey::ModifierNone)
    text.insert(at, "+");
  else if (key.Modifier() == InputBindingKey::ModifierNegative)
    text.insert(at, "-");
  if (key.Invert())
    text += '~';
  return text;
}

// A pointer's "Button<n>" or axis name, after its half and before its invert mark.
std::optional<InputBindingKey> ParsePointerInput(uint32_t index, std::string_view input)
{
  const AxisMarks marks = AxisMarks::Split(input);
  if (!marks.Marked() && marks.name.starts_with("Button"))
  {
    uint32_t button = 0;
    const std::string_view digits = marks.name.substr(6);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), button);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
      return std::nullopt;
    return InputBindingKey::Make(kPointerSource, kButtonSubType, button, index);
  }
  for (uint32_t axis = 0; axis < std::size(kPointerAxisNames); axis++)
  {
    if (marks.name != kPointerAxisNames[axis])
      continue;
    InputBindingKey key = InputBindingKey::Make(kPointerSource, kAxisSubType, axis, index);
    key.SetModifier(marks.modifier);
    key.SetInvert(marks.invert);
    return key;
  }
  return std::nullopt;
}

// The device number after a device name's "-" ("Pointer-0", "SDL-1"): 0 to 255.
std::optional<uint32_t> DeviceIndex(std::string_view digits)
{
  uint32_t index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() || index > 0xFF)
    return std::nullopt;
  return index;
}

std::optional<InputBindingKey> ParseInput(std::string_view text)
{
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos)
    return std::nullopt;
  const std::string_view device = text.substr(0, slash);
  const std::string_view input = text.substr(slash + 1);
  if (device == "Keyboard")
  {
    const std::optional<uint32_t> code = Host::KeyNameToCode(input);
    return code ? std::optional(InputBindingKey::Make(kKeyboardSource, kButtonSubType, *code)) : std::nullopt;
  }
  if (device.starts_with("Pointer-"))
  {
    const std::optional<uint32_t> index = DeviceIndex(device.substr(8));
    return index ? ParsePointerInput(*index, input) : std::nullopt;
  }
  if (device.starts_with("SDL-"))
  {
    const std::optional<uint32_t> index = DeviceIndex(device.substr(4));
    return index ? SDLInputNames::ParseInput(*index, input) : std::nullopt;
  }
  return std::nullopt;
}

// The part in display form when asked for and the font has a glyph: a keyboard key's glyph alone,
// a game controller's device with its input's glyph ("SDL-0/" and the south button's glyph).
std::string DisplayPart(std::string_view part, bool use_icons)
{
  constexpr std::string_view kKeyboard = "Keyboard/";
  if (!use_icons)
    return std::string(part);
  if (part.starts_with(kKeyboard))
  {
    const std::string_view name = part.substr(kKeyboard.size());
    for (const KeyIcon& icon : kKeyIcons)
    {
      if (icon.name == name)
        return icon.glyph;
    }
    return std::string(part);
  }
  const size_t slash = part.find('/');
  if (part.starts_with("SDL-") && slash != std::string_view::npos)
  {
    if (const char* glyph = SDLInputNames::InputGlyph(part.substr(slash + 1)))
      return std::string(part.substr(0, slash + 1)) + glyph;
  }
  return std::string(part);
}

void DeliverToUI(InputBindingKey key, float value, InputLayout layout)
{
  if (key.SourceType() == kKeyboardSource)
  {
    ImGuiManager::ProcessHostKeyEvent(key, value);
  }
  else if (key.SourceType() == kPointerSource && key.SubType() == kAxisSubType)
  {
    ImGuiManager::ProcessPointerAxisEvent(key, value);
  }
  else if (key.SourceType() == kPointerSource)
  {
    ImGuiManager::ProcessPointerButtonEvent(key, value);
  }
  else if (key.SourceType() == SDLInputNames::kSourceType)
  {
    // A stick moves the selection as the d-pad does; a trigger or button is one generic input.
    const auto [negative, positive] = SDLInputNames::GenericInputsOf(key);
    if (negative != GenericInputBinding::Unknown)
      ImGuiManager::ProcessGenericAxisEvent(negative, positive, layout, value, key.SourceIndex());
    else if (positive != GenericInputBinding::Unknown)
      ImGuiManager::ProcessGenericInputEvent(positive, layout, value, key.SourceIndex());
  }
}

// The keys and buttons whose press went past the hook and that are not let go yet.
std::mutex s_pressed_mutex;
std::vector<uint64_t> s_pressed;

// Whether a key or button event goes on: a press when the hook let it through, a release also
// when its press did.
bool KeyEventGoesOn(InputBindingKey key, float value, bool passed)
{
  std::lock_guard lock(s_pressed_mutex);
  const uint64_t input = key.Input().bits;
  const auto found = std::find(s_pressed.begin(), s_pressed.end(), input);
  if (value != 0.0f)
  {
    if (passed && found == s_pressed.end())
      s_pressed.push_back(input);
    return passed;
  }
  if (found == s_pressed.end())
    return passed;
  s_pressed.erase(found);
  return true;
}

// Offers the event to the hook; true when it goes on.
bool OfferToHook(InputBindingKey key, float value)
{
  HookState& hook = Hook();
  InputInterceptHook::Callback callback;
  uint64_t generation;
  {
    std::lock_guard lock(hook.mutex);
    callback = hook.callback;
    generation = hook.generation;
  }
  if (!callback)
    return true;

  // Called without the hook mutex: the hook takes other locks, under which the UI thread may
  // install or clear hooks.
  const InputInterceptHook::CallbackResult result = callback(key, value);
  if (result >= InputInterceptHook::CallbackResult::RemoveHookAndStopProcessingEvent)
  {
    std::lock_guard lock(hook.mutex);
    if (hook.generation == generation)
    {
      hook.callback = {};
      hook.generation++;
    }
  }
  return result == InputInterceptHook::CallbackResult::ContinueProcessingEvent ||
         result == InputInterceptHook::CallbackResult::RemoveHookAndContinueProcessingEvent;
}

} // namespace

void InputManager::SetInterceptHook(InputInterceptHook::Callback callback)
{
  HookState& hook = Hook();
  std::lock_guard lock(hook.mutex);
  hook.callback = std::move(callback);
  hook.generation++;
}

void InputManager::ClearInterceptHook()
{
  HookState& hook = Hook();
  std::lock_guard lock(hook.mutex);
  hook.callback = {};
  hook.generation++;
}

bool InputManager::InvokeEvents(InputBindingKey key, float value, InputLayout layout)
{
  const bool passed = OfferToHook(key, value);
  const bool goes_on = key.SubType() == kButtonSubType ? KeyEventGoesOn(key, value, passed) : passed;
  if (goes_on)
  {
    DeliverToUI(key, value, layout);
    InputManager::Internal::ProcessHotkeyBindings(key, value);
  }
  return passed;
}

std::string InputManager::KeysToBindingString(InputBindingInfo::Type type, const InputBindingKey* keys,
                                              size_t count, bool /*display*/)
{
  if (type == InputBindingInfo::Type::Pointer || type == InputBindingInfo::Type::Device)
    count = std::min<size_t>(count, 1);
  std::string result;
  for (size_t i = 0; i < count; i++)
  {
    const std::string text = KeyText(keys[i]);
    if (text.empty())
      return {};
    if (!result.empty())
      result += " & ";
    result += text;
  }
  return result;
}

std::vector<InputBindingKey> InputManager::ParseBindingText(std::string_view text)
{
  std::vector<InputBindingKey> keys;
  for (const std::string_view part : TextUtil::SplitTrimmed(text, '&', true))
  {
    const std::optional<InputBindingKey> key = ParseInput(part);
    if (!key)
      return {};
    keys.push_back(*key);
  }
  return keys;
}

bool InputManager::MakeBindingDisplayText(SmallStringBase& text, bool use_icons)
{
  std::string display;
  for (const std::string_view part : TextUtil::SplitTrimmed(text.as_view(), '&', true))
  {
    if (!display.empty())
      display += " + ";
    display += DisplayPart(part, use_icons);
  }
  if (display == text.as_view())
    return false;
  text.assign_std_string(display);
  return true;
}

std::vector<std::pair<std::string, std::string>> InputManager::ListInputDevices()
{
  std::vector<std::pair<std::string, std::string>> devices = {{"Keyboard", "Keyboard"}, {"Mouse", "Mouse"}};
  for (auto& device : Internal::ListSourceDevices())
    devices.push_back(std::move(device));
  return devices;
}

std::vector<std::pair<GenericInputBinding, std::string>> InputManager::ListGenericMappingForDevice(
  std::string_view device)
{
  if (device == "Keyboard")
    return KeyboardGenericMapping();
  if (device.starts_with("SDL-"))
  {
    if (const std::optional<uint32_t> index = DeviceIndex(device.substr(4)))
      return SDLInputNames::GenericMapping(*index);
  }
  return {};
}

void InputManager::Internal::SetTestSource(std::optional<TestSource> source)
{
  std::lock_guard lock(s_test_source_mutex);
  s_test_source = std::move(source);
}
