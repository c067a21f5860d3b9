// The controller types' names as shown: translated in the context "Pad".
#include "vemux/Input/ControllerTypes.h"

#include "vemux/Host/Host.h"

const char* ControllerTypeInfo::DisplayName() const
{
  return Host::LookupTranslationAsCString("Pad", display_name);
}

std::vector<std::pair<const char*, const char*>> Pad::ListControllerTypes()
{
  std::vector<std::pair<const char*, const char*>> types;
  for (const ControllerTypeInfo& info : ControllerTypes())
    types.emplace_back(info.name, info.DisplayName());
  return types;
}
