#include "common/SettingDescriptor.h"

#include "common/SettingValueText.h"
#include "common/SettingsInterface.h"
#include "common/TextUtil.h"

#include <limits>

namespace {

int32_t IntOr(const char* text, int32_t fallback)
{
  int32_t value;
  return (text && SettingValueText::ParseInt(text, &value)) ? value : fallback;
}

float FloatOr(const char* text, float fallback)
{
  float value;
  return (text && SettingValueText::ParseFloat(text, &value)) ? value : fallback;
}

} // namespace

const char* SettingDescriptor::DefaultString() const
{
  return default_value ? default_value : "";
}

bool SettingDescriptor::DefaultBool() const
{
  return default_value && TextUtil::ParseBool(default_value).value_or(false);
}

int32_t SettingDescriptor::DefaultInt() const
{
  return IntOr(default_value, 0);
}

int32_t SettingDescriptor::MinInt() const
{
  return IntOr(min_value, std::numeric_limits<int32_t>::min());
}

int32_t SettingDescriptor::MaxInt() const
{
  return IntOr(max_value, std::numeric_limits<int32_t>::max());
}

float SettingDescriptor::DefaultFloat() const
{
  return FloatOr(default_value, 0.0f);
}

float SettingDescriptor::MinFloat() const
{
  return FloatOr(min_value, std::numeric_limits<float>::min());
}

float SettingDescriptor::MaxFloat() const
{
  return FloatOr(max_value, std::numeric_limits<float>::max());
}

float SettingDescriptor::StepFloat() const
{
  return FloatOr(step_value, 0.1f);
}

void SettingDescriptor::CopyValue(SettingsInterface& destination, const SettingsInterface& source,
                                  const char* section, const char* key) const
{
  switch (type)
  {
    case Type::Boolean:
      if (bool value; source.ReadBoolValue(section, key, &value))
        return destination.SetBoolValue(section, key, value);
      break;
    case Type::Integer:
    case Type::IntegerList:
      if (int32_t value; source.ReadIntValue(section, key, &value))
        return destination.SetIntValue(section, key, value);
      break;
    case Type::Float:
      if (float value; source.ReadFloatValue(section, key, &value))
        return destination.SetFloatValue(section, key, value);
      break;
    case Type::String:
    case Type::StringList:
    case Type::Path:
      if (std::string value; source.ReadStringValue(section, key, &value))
        return destination.SetStringValue(section, key, value.c_str());
      break;
    default:
      return;
  }
  destination.DeleteValue(section, key);
}
