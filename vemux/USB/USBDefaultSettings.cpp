#include "vemux/USB/USBDefaultSettings.h"

#include "vemux/USB/USBDeviceTypes.h"

#include "common/SettingsInterface.h"

void USB::WriteDefaultSettings(SettingsInterface& si)
{
  for (uint32_t port = 0; port < 2; port++)
  {
    const std::string section = ConfigSectionName(port);
    si.ClearSection(section.c_str());
    si.SetStringValue(section.c_str(), "Type", "None");
  }
}
