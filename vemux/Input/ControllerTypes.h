#pragma once

#include "vemux/Input/InputBindingTypes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SettingsInterface;
struct SettingDescriptor;

// The constant description of an emulated controller type: its stored name, the name shown, and
// the inputs and settings the settings pages offer for it. A type without a binding description
// has no bindings and no settings.
struct ControllerTypeInfo
{
  uint8_t type; // 0 means no controller
  const char* name;
  const char* display_name;
  const InputBindingInfo* bindings = nullptr;
  uint32_t num_bindings = 0;
  const SettingDescriptor* settings = nullptr;
  uint32_t num_settings = 0;

  // The display name translated in the context "Pad".
  const char* DisplayName() const;
};

namespace Pad {

inline constexpr uint32_t kMacroButtonsPerPad = 16;

// Every type, "None" first.
std::span<const ControllerTypeInfo> ControllerTypes();
// "Pad1" ... "Pad8".
std::string ConfigSectionName(uint32_t pad);
// Types 0-5 ("None", "DualShock2", "Guitar", "Jogcon", "NeGcon", "Popn"); null for others.
const ControllerTypeInfo* InfoForType(uint32_t type);
// Exact, case-sensitive match of the name; null when no type has it.
const ControllerTypeInfo* InfoForName(std::string_view name);
// The stored "Type" of the section ("DualShock2" for pad 0, "None" for the others when absent);
// null for a name no type has.
const ControllerTypeInfo* ControllerInfoFromSettings(const SettingsInterface& si, const char* section,
                                                     uint32_t pad);
// (name, display name translated in the context "Pad") of every type, "None" first.
std::vector<std::pair<const char*, const char*>> ListControllerTypes();

} // namespace Pad
