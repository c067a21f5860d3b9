#include "vemux/Input/PadDefaultSettings.h"

#include "vemux/Input/ControllerTypes.h"
#include "vemux/Input/PadSettings.h"

#include "common/SettingsInterface.h"

namespace {

constexpr uint32_t kPadCount = 8;
// How far a pointer binding moves per unit of host pointer motion, on each axis.
constexpr float kPointerScale = 8.0f;

struct SourceSwitch
{
  const char* key;
  bool enabled;
};

constexpr SourceSwitch kInputSources[] = {
  {"SDL", true}, {"SDLControllerEnhancedMode", true}, {"SDLPS5PlayerLED", true},
  {"SDLRawInput", false}, {"XInput", false},
};

} // namespace

void Pad::WriteDefaultControllerSettings(SettingsInterface& si)
{
  for (const SourceSwitch& source : kInputSources)
    si.SetBoolValue("InputSources", source.key, source.enabled);
  si.SetBoolValue("Pad", "MultitapPort1", false);
  si.SetBoolValue("Pad", "MultitapPort2", false);
  si.SetFloatValue("Pad", "PointerXScale", kPointerScale);
  si.SetFloatValue("Pad", "PointerYScale", kPointerScale);
  for (uint32_t pad = 0; pad < kPadCount; pad++)
    si.SetStringValue(ConfigSectionName(pad).c_str(), "Type", InfoForType(pad == 0 ? 1 : 0)->name);
  // The first pad plays from the keyboard out of the box.
  MapController(si, 0, KeyboardGenericMapping());
}

void Pad::WriteDefaultHotkeySettings(SettingsInterface& si)
{
  si.ClearSection("Hotkeys");
  si.SetStringValue("Hotkeys", "InputRecToggleMode", "Keyboard/Shift & Keyboard/R");
}
