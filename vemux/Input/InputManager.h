// The input manager's part the settings pages use: the intercept hook that sees every input
// event first, the text form of bindings, the host devices with their generic mappings, and the
// hotkey list.
#pragma once

#include "vemux/Input/InputBindingTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SmallStringBase;
struct HotkeyEntry;

namespace InputInterceptHook {

enum class CallbackResult : int32_t
{
  StopProcessingEvent = 0,
  ContinueProcessingEvent = 1,
  RemoveHookAndStopProcessingEvent = 2,
  RemoveHookAndContinueProcessingEvent = 3,
};

using Callback = std::function<CallbackResult(InputBindingKey key, float value)>;

} // namespace InputInterceptHook

namespace InputManager {

// Installs the hook, replacing any, under the hook mutex. Any thread.
void SetInterceptHook(InputInterceptHook::Callback callback);
// Removes the hook under the hook mutex. Any thread.
void ClearInterceptHook();
// The entry of every input event (the thread that polls the sources): the hook sees it first and
// is called without the hook mutex held; a result of 2 or more removes that hook. True when the
// event goes on to the bindings (no hook, or the results 1 and 3).
bool InvokeEvents(InputBindingKey key, float value);

// The keys' texts joined with " & " (for pointer and device types only the first key); empty
// when a key has no text. An axis key carries its half ("+" or "-" before the input's name, none
// for the full axis) and "~" after it when inverted.
std::string KeysToBindingString(InputBindingInfo::Type type, const InputBindingKey* keys, size_t count,
                                bool display);
// The binding text in display form: its parts joined with " + "; keyboard keys would show as
// glyphs, but the library knows no key's glyph. True, and the text replaced, when the display
// form differs from the text.
bool MakeBindingDisplayText(SmallStringBase& text, bool use_icons);

// (identifier, display name) of "Keyboard", "Mouse" and the devices of the input sources (none is
// built in the library).
std::vector<std::pair<std::string, std::string>> ListInputDevices();
// For "Keyboard" the fixed table of 24 keys; empty for any other identifier.
std::vector<std::pair<GenericInputBinding, std::string>> ListGenericMappingForDevice(std::string_view device);
// Every entry of the emulator's hotkey table, then of the GS's, in table order.
std::vector<const HotkeyEntry*> ListHotkeys();

namespace Internal {

// A stand-in input source for tests: texts for the keys of source type `source_type` (the input's
// "Device/Input" text, without the half or invert marks) and, when set, keyboard key names in
// place of the host's.
struct TestSource
{
  uint32_t source_type = 2;
  std::function<std::string(InputBindingKey key)> key_text;
  std::function<std::optional<std::string>(uint32_t code)> keyboard_name;
};
void SetTestSource(std::optional<TestSource> source);

} // namespace Internal

} // namespace InputManager
