#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class SettingsInterface;

// One row of a device type's settings table: what kind of setting it is, the key it is stored
// under, and its default and limits as texts. Tables are static constant data of the device types.
struct SettingDescriptor
{
  enum class Type : uint32_t
  {
    Boolean = 0,
    Integer = 1,
    IntegerList = 2,
    Float = 3,
    String = 4,
    StringList = 5,
    Path = 6,
  };

  using OptionsCallback = std::vector<std::pair<std::string, std::string>> (*)();

  Type type;
  const char* name;
  const char* display_name;
  const char* description;
  const char* default_value;
  const char* min_value;
  const char* max_value;
  const char* step_value;
  // Read only by the settings pages.
  const char* format;
  const char* const* options;
  OptionsCallback options_callback;
  float multiplier;

  // Each parse falls back to a fixed value when the text is missing or malformed: "" and false
  // for the default, 0 for default numbers, the type's full range for the limits and 0.1 for
  // the step.
  const char* DefaultString() const;
  bool DefaultBool() const;
  int32_t DefaultInt() const;
  int32_t MinInt() const;
  int32_t MaxInt() const;
  float DefaultFloat() const;
  float MinFloat() const;
  float MaxFloat() const;
  float StepFloat() const;

  // Copies this setting from `source` to `destination`; when the source lacks it (or its text
  // does not read as the row's type), the destination's key is deleted.
  void CopyValue(SettingsInterface& destination, const SettingsInterface& source, const char* section,
                 const char* key) const;
};
