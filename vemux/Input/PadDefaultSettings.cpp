#include "vemux/Input/PadDefaultSettings.h"

#include "vemux/Input/ControllerTypes.h"

#include "common/SettingsInterface.h"

namespace {

constexpr uint32_t kPadCount = 8;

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
  for (uint32_t pad = 0; pad < kPadCount; pad++)
    si.SetStringValue(ConfigSectionName(pad).c_str(), "Type", InfoForType(pad == 0 ? 1 : 0)->name);
}

void Pad::WriteDefaultHotkeySettings(SettingsInterface& si)
{
  si.ClearSection("Hotkeys");
}
