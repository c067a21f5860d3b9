// The input manager: the entry of every host input event (offered to the intercept hook first,
// then to the UI layer and the hotkey bindings), the text form of bindings, the host devices with
// their generic mappings, and the hotkey list with its bindings.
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

class SettingsInterface;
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
// The entry of every input event, on the thread that processes input (the one that queues work to
// the GS thread). The hook sees it first and is called without the hook mutex held; a result of 2
// or more removes that hook. An event the hook lets through goes to the UI layer (keyboard keys,
// pointer buttons and wheels, and a game pad's inputs as the generic pad's, with the pad's
// `layout`) and then to the hotkey bindings. The release of a key or button whose press went
// through goes on even when the hook stops it, so that nothing is left held. True when the event
// went on past the hook (no hook, or the results 1 and 3).
bool InvokeEvents(InputBindingKey key, float value, InputLayout layout = InputLayout::Unknown);

// Makes the SDL game-controller source when "InputSources"/"SDL" is on and shuts it down when it
// is off; a change of its options ("SDLRawInput", "SDLControllerEnhancedMode", "SDLPS5PlayerLED")
// restarts it. A source shut down lets go of what its controllers held at the next poll.
void RecreateSources(SettingsInterface& si);
// Polls the sources and sends their events through InvokeEvents, on the thread that processes
// input.
void PollSources();

// Binds the hotkeys from the "Hotkeys" section of the source: each key names a hotkey and holds a
// binding text (one input, or a chord of inputs joined with "&"). A binding fires its hotkey with
// 1 when its last input goes down while the others are held, and with 0 when one of them is let
// go; of the bindings a press completes, only those with the most inputs fire. Bindings that stay
// the same keep their held state. Texts that name no known input bind nothing.
void RebuildBindings(SettingsInterface& hotkey_source);
// The binding text's inputs; empty when a part is not a known input.
std::vector<InputBindingKey> ParseBindingText(std::string_view text);
// Gives the emulator hotkey of that name its handler. The layers above the input manager fill the
// table once at start-up, before any input arrives; false when the table has no such hotkey.
bool SetHotkeyHandler(std::string_view name, void (*handler)(int32_t pressed));
// Lists `entry`, of another library's hotkey table, in place of the emulator hotkey of the same
// name, whose row and binding it then is (input recording's mode switch keeps its own table). At
// start-up, before any input arrives; false when the table has no such hotkey.
bool ListHotkeyInPlace(const HotkeyEntry* entry);

// The keys' texts joined with " & " (for pointer and device types only the first key); empty
// when a key has no text. An axis key carries its half ("+" or "-" before the input's name, none
// for the full axis) and "~" after it when inverted.
std::string KeysToBindingString(InputBindingInfo::Type type, const InputBindingKey* keys, size_t count,
                                bool display);
// The binding text in display form: its parts joined with " + ", and with `use_icons` a keyboard
// key whose key cap the prompt-glyph font draws as that glyph. True, and the text replaced, when
// the display form differs from the text.
bool MakeBindingDisplayText(SmallStringBase& text, bool use_icons);

// (identifier, display name) of "Keyboard", "Mouse" and the controllers the input sources have
// open ("SDL-0", ...).
std::vector<std::pair<std::string, std::string>> ListInputDevices();
// For "Keyboard" the fixed table of 24 keys, for a game controller ("SDL-0", ...) its inputs for
// each input of the generic pad; empty for any other identifier.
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
