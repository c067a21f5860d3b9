#include "common/SettingsWrapper.h"

#include "common/Logger.h"
#include "common/SettingsInterface.h"
#include "common/SmallString.h"

namespace {

int32_t CountNames(const char* const* names)
{
  int32_t count = 0;
  while (names[count])
    count++;
  return count;
}

// Routines pass the field's current value as the default, so it can lie outside the table; the
// nearest end of the table stands in for it.
int32_t ClampIntoTable(int32_t index, int32_t count)
{
  if (index < 0)
    return 0;
  return index >= count ? count - 1 : index;
}

} // namespace

SettingsWrapper::~SettingsWrapper() = default;

bool SettingsWrapper::HasValue(const char* section, const char* key) const
{
  return m_si.HasValue(section, key);
}

bool SettingsLoadWrapper::IsReading() const
{
  return true;
}

bool SettingsLoadWrapper::IsWriting() const
{
  return false;
}

void SettingsLoadWrapper::SyncSmallString(const char* section, const char* key, SmallStringBase& value,
                                          std::string_view default_value)
{
  if (!m_si.ReadStringValue(section, key, &value) && value.c_str() != default_value.data())
    value.assign_view(default_value);
}

void SettingsLoadWrapper::SyncString(const char* section, const char* key, std::string& value,
                                     const std::string& default_value)
{
  if (!m_si.ReadStringValue(section, key, &value) && &value != &default_value)
    value = default_value;
}

void SettingsLoadWrapper::SyncFloat(const char* section, const char* key, float& value, float default_value)
{
  if (!m_si.ReadFloatValue(section, key, &value))
    value = default_value;
}

void SettingsLoadWrapper::SyncBool(const char* section, const char* key, bool& value, bool default_value)
{
  if (!m_si.ReadBoolValue(section, key, &value))
    value = default_value;
}

void SettingsLoadWrapper::SyncUInt(const char* section, const char* key, uint32_t& value, uint32_t default_value)
{
  if (!m_si.ReadUIntValue(section, key, &value))
    value = default_value;
}

void SettingsLoadWrapper::SyncInt(const char* section, const char* key, int32_t& value, int32_t default_value)
{
  if (!m_si.ReadIntValue(section, key, &value))
    value = default_value;
}

bool SettingsLoadWrapper::SyncBitBool(const char* section, const char* key, bool, bool default_value)
{
  return m_si.ReadBoolValue(section, key, default_value);
}

int32_t SettingsLoadWrapper::SyncBitInt(const char* section, const char* key, int32_t, int32_t default_value)
{
  return m_si.ReadIntValue(section, key, default_value);
}

void SettingsLoadWrapper::SyncEnum(const char* section, const char* key, int32_t& value, const char* const* names,
                                   int32_t default_value)
{
  const int32_t count = CountNames(names);
  const int32_t fallback = ClampIntoTable(default_value, count);
  std::string text;
  if (!m_si.ReadStringValue(section, key, &text))
    text = names[fallback];
  for (int32_t i = 0; i < count; i++)
  {
    if (text == names[i])
    {
      value = i;
      return;
    }
  }
  LogWarning("(LoadSettings) Warning: Unrecognized value '%s' on key '%s'\n\tUsing the default setting of '%s'.",
             text.c_str(), key, names[fallback]);
  value = fallback;
}

bool SettingsSaveWrapper::IsReading() const
{
  return false;
}

bool SettingsSaveWrapper::IsWriting() const
{
  return true;
}

void SettingsSaveWrapper::SyncSmallString(const char* section, const char* key, SmallStringBase& value,
                                          std::string_view)
{
  m_si.SetStringValue(section, key, value.c_str());
}

void SettingsSaveWrapper::SyncString(const char* section, const char* key, std::string& value, const std::string&)
{
  m_si.SetStringValue(section, key, value.c_str());
}

void SettingsSaveWrapper::SyncFloat(const char* section, const char* key, float& value, float)
{
  m_si.SetFloatValue(section, key, value);
}

void SettingsSaveWrapper::SyncBool(const char* section, const char* key, bool& value, bool)
{
  m_si.SetBoolValue(section, key, value);
}

void SettingsSaveWrapper::SyncUInt(const char* section, const char* key, uint32_t& value, uint32_t)
{
  m_si.SetUIntValue(section, key, value);
}

void SettingsSaveWrapper::SyncInt(const char* section, const char* key, int32_t& value, int32_t)
{
  m_si.SetIntValue(section, key, value);
}

bool SettingsSaveWrapper::SyncBitBool(const char* section, const char* key, bool value, bool)
{
  m_si.SetBoolValue(section, key, value);
  return value;
}

int32_t SettingsSaveWrapper::SyncBitInt(const char* section, const char* key, int32_t value, int32_t)
{
  m_si.SetIntValue(section, key, value);
  return value;
}

void SettingsSaveWrapper::SyncEnum(const char* section, const char* key, int32_t& value, const char* const* names,
                                   int32_t default_value)
{
  const int32_t count = CountNames(names);
  const int32_t index = (value >= 0 && value < count) ? value : ClampIntoTable(default_value, count);
  m_si.SetStringValue(section, key, names[index]);
}

bool SettingsClearWrapper::IsReading() const
{
  return false;
}

bool SettingsClearWrapper::IsWriting() const
{
  return true;
}

void SettingsClearWrapper::SyncSmallString(const char* section, const char* key, SmallStringBase&, std::string_view)
{
  m_si.DeleteValue(section, key);
}

void SettingsClearWrapper::SyncString(const char* section, const char* key, std::string&, const std::string&)
{
  m_si.DeleteValue(section, key);
}

void SettingsClearWrapper::SyncFloat(const char* section, const char* key, float&, float)
{
  m_si.DeleteValue(section, key);
}

void SettingsClearWrapper::SyncBool(const char* section, const char* key, bool&, bool)
{
  m_si.DeleteValue(section, key);
}

void SettingsClearWrapper::SyncUInt(const char* section, const char* key, uint32_t&, uint32_t)
{
  m_si.DeleteValue(section, key);
}

void SettingsClearWrapper::SyncInt(const char* section, const char* key, int32_t&, int32_t)
{
  m_si.DeleteValue(section, key);
}

bool SettingsClearWrapper::SyncBitBool(const char* section, const char* key, bool, bool default_value)
{
  m_si.DeleteValue(section, key);
  return default_value;
}

int32_t SettingsClearWrapper::SyncBitInt(const char* section, const char* key, int32_t, int32_t default_value)
{
  m_si.DeleteValue(section, key);
  return default_value;
}

void SettingsClearWrapper::SyncEnum(const char* section, const char* key, int32_t&, const char* const*, int32_t)
{
  m_si.DeleteValue(section, key);
}
