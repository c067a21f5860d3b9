#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The constant description of an emulated controller type.
struct ControllerTypeInfo
{
  uint8_t type; // 0 means no controller
  const char* name;
};

namespace Pad {

// "Pad1" ... "Pad8".
std::string ConfigSectionName(uint32_t pad);
// Types 0-5 ("None", "DualShock2", "Guitar", "Jogcon", "NeGcon", "Popn"); null for others.
const ControllerTypeInfo* InfoForType(uint32_t type);
// Exact, case-sensitive match of the name; null when no type has it.
const ControllerTypeInfo* InfoForName(std::string_view name);

} // namespace Pad
