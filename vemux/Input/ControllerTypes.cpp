#include "vemux/Input/ControllerTypes.h"

#include <fmt/format.h>

namespace Pad {

namespace {

constexpr ControllerTypeInfo kControllerTypes[] = {
  {0, "None"}, {1, "DualShock2"}, {2, "Guitar"}, {3, "Jogcon"}, {4, "NeGcon"}, {5, "Popn"},
};

} // namespace

std::string ConfigSectionName(uint32_t pad)
{
  return fmt::format("Pad{}", pad + 1);
}

const ControllerTypeInfo* InfoForType(uint32_t type)
{
  for (const ControllerTypeInfo& info : kControllerTypes)
  {
    if (info.type == type)
      return &info;
  }
  return nullptr;
}

const ControllerTypeInfo* InfoForName(std::string_view name)
{
  for (const ControllerTypeInfo& info : kControllerTypes)
  {
    if (name == info.name)
      return &info;
  }
  return nullptr;
}

} // namespace Pad
