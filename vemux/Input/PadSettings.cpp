#include "vemux/Input/PadSettings.h"

#include "vemux/Input/ControllerTypes.h"
#include "vemux/Input/PadBase.h"
#include "vemux/Input/SettingsCopy.h"

#include "common/Logger.h"
#include "common/SettingDescriptor.h"
#include "common/SettingsInterface.h"

#include <fmt/format.h>

namespace {

constexpr const char* kInputSourceKeys[] = {"SDL", "SDLControllerEnhancedMode", "SDLPS5PlayerLED", "SDLRawInput",
                                            "XInput"};
constexpr const char* kPadKeys[] = {"MultitapPort1", "MultitapPort2", "PointerXScale", "PointerYScale"};
constexpr const char* kMacroKeySuffixes[] = {"", "Pressure", "Deadzone", "Binds", "Frequency", "Toggle"};

void CopySection(SettingsInterface& dest, const SettingsInterface& src, const char* section)
{
  dest.ClearSection(section);
  for (const auto& [key, value] : src.ReadKeyValueList(section))
    dest.SetStringValue(section, key.c_str(), value.c_str());
}

} // namespace

void Pad::CopyPadSettings(SettingsInterface& dest, const SettingsInterface& src, bool copy_pad_config,
                          bool copy_pad_bindings, bool copy_hotkey_bindings)
{
  if (copy_pad_config)
  {
    for (const char* key : kInputSourceKeys)
      CopyStringSetting(dest, src, "InputSources", key);
    for (const char* key : kPadKeys)
      CopyStringSetting(dest, src, "Pad", key);
  }

  for (uint32_t pad = 0; pad < kPadCount; pad++)
  {
    const std::string section = ConfigSectionName(pad);
    const ControllerTypeInfo* info = ControllerInfoFromSettings(src, section.c_str(), pad);
    if (copy_pad_config)
    {
      CopyStringSetting(dest, src, section.c_str(), "Type");
      if (info)
      {
        for (uint32_t i = 0; i < info->num_settings; i++)
          info->settings[i].CopyValue(dest, src, section.c_str(), info->settings[i].name);
      }
    }
    if (!copy_pad_bindings)
      continue;
    if (info)
    {
      for (uint32_t i = 0; i < info->num_bindings; i++)
      {
        if (info->bindings[i].name)
          CopyStringSetting(dest, src, section.c_str(), info->bindings[i].name);
      }
    }
    for (uint32_t macro = 1; macro <= kMacroButtonsPerPad; macro++)
    {
      for (const char* suffix : kMacroKeySuffixes)
        CopyStringSetting(dest, src, section.c_str(), fmt::format("Macro{}{}", macro, suffix).c_str());
    }
  }

  if (copy_hotkey_bindings)
    CopySection(dest, src, "Hotkeys");
}

bool MapController(SettingsInterface& si, uint32_t port,
                   const std::vector<std::pair<GenericInputBinding, std::string>>& mapping)
{
  const std::string section = Pad::ConfigSectionName(port);
  const ControllerTypeInfo* info = Pad::ControllerInfoFromSettings(si, section.c_str(), port);
  if (!info || info->num_bindings == 0)
    return false;

  uint32_t written = 0;
  for (uint32_t i = 0; i < info->num_bindings; i++)
  {
    const InputBindingInfo& binding = info->bindings[i];
    if (!binding.name || binding.generic_mapping == GenericInputBinding::Unknown)
      continue;
    const std::string* text = nullptr;
    for (const auto& [generic, mapped] : mapping)
    {
      if (generic == binding.generic_mapping)
      {
        text = &mapped;
        break;
      }
    }
    if (!text)
    {
      si.DeleteValue(section.c_str(), binding.name);
      continue;
    }
    LogInfo("(MapController) Map %s/%s to '%s'", section.c_str(), binding.name, text->c_str());
    si.SetStringValue(section.c_str(), binding.name, text->c_str());
    written++;
  }
  return written > 0;
}

std::vector<std::pair<GenericInputBinding, std::string>> KeyboardGenericMapping()
{
  using G = GenericInputBinding;
  return {
    {G::DPadUp, "Keyboard/Up"},          {G::DPadRight, "Keyboard/Right"},  {G::DPadDown, "Keyboard/Down"},
    {G::DPadLeft, "Keyboard/Left"},      {G::LeftStickUp, "Keyboard/W"},    {G::LeftStickRight, "Keyboard/D"},
    {G::LeftStickDown, "Keyboard/S"},    {G::LeftStickLeft, "Keyboard/A"},  {G::RightStickUp, "Keyboard/T"},
    {G::RightStickRight, "Keyboard/H"},  {G::RightStickDown, "Keyboard/G"}, {G::RightStickLeft, "Keyboard/F"},
    {G::Triangle, "Keyboard/I"},         {G::Circle, "Keyboard/L"},         {G::Cross, "Keyboard/K"},
    {G::Square, "Keyboard/J"},           {G::Select, "Keyboard/Backspace"}, {G::Start, "Keyboard/Return"},
    {G::L1, "Keyboard/Q"},               {G::R1, "Keyboard/E"},             {G::L2, "Keyboard/1"},
    {G::R2, "Keyboard/3"},               {G::L3, "Keyboard/2"},             {G::R3, "Keyboard/4"},
  };
}
