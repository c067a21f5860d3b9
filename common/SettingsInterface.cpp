#include "common/SettingsInterface.h"

#include "common/SmallString.h"

SettingsInterface::~SettingsInterface() = default;

int32_t SettingsInterface::ReadIntValue(const char* section, const char* key, int32_t default_value) const
{
  int32_t value;
  return ReadIntValue(section, key, &value) ? value : default_value;
}

uint32_t SettingsInterface::ReadUIntValue(const char* section, const char* key, uint32_t default_value) const
{
  uint32_t value;
  return ReadUIntValue(section, key, &value) ? value : default_value;
}

float SettingsInterface::ReadFloatValue(const char* section, const char* key, float default_value) const
{
  float value;
  return ReadFloatValue(section, key, &value) ? value : default_value;
}

bool SettingsInterface::ReadBoolValue(const char* section, const char* key, bool default_value) const
{
  bool value;
  return ReadBoolValue(section, key, &value) ? value : default_value;
}

std::string SettingsInterface::ReadStringValue(const char* section, const char* key, const char* default_value) const
{
  std::string value;
  if (!ReadStringValue(section, key, &value))
    value = default_value;
  return value;
}

void SettingsInterface::ReadStringValue(const char* section, const char* key, const char* default_value,
                                        SmallStringBase* value) const
{
  if (!ReadStringValue(section, key, value))
    value->assign_cstr(default_value);
}
