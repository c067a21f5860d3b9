// The copy the controller and USB settings copies are made of.
#pragma once

#include "common/SettingsInterface.h"

#include <string>

// Takes the key's text from `src`, or deletes the key in `dest` when `src` lacks it.
inline void CopyStringSetting(SettingsInterface& dest, const SettingsInterface& src, const char* section,
                              const char* key)
{
  std::string value;
  if (src.ReadStringValue(section, key, &value))
    dest.SetStringValue(section, key, value.c_str());
  else
    dest.DeleteValue(section, key);
}
