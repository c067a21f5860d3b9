#include "vemux/Config/LayeredSettingsInterface.h"

#include "common/Assertions.h"

#include <string_view>
#include <unordered_set>

LayeredSettingsInterface::~LayeredSettingsInterface() = default;

template <typename Read>
bool LayeredSettingsInterface::FirstLayerThat(const Read& read) const
{
  // A failing layer leaves the out-parameter untouched, so the caller's default survives when no
  // layer answers.
  for (const SettingsInterface* layer : m_layers)
  {
    if (layer && read(*layer))
      return true;
  }
  return false;
}

bool LayeredSettingsInterface::HasNoValues() const
{
  return false;
}

bool LayeredSettingsInterface::ReadIntValue(const char* section, const char* key, int32_t* value) const
{
  return FirstLayerThat([&](const SettingsInterface& l) { return l.ReadIntValue(section, key, value); });
}

bool LayeredSettingsInterface::ReadUIntValue(const char* section, const char* key, uint32_t* value) const
{
  return FirstLayerThat([&](const SettingsInterface& l) { return l.ReadUIntValue(section, key, value); });
}

bool LayeredSettingsInterface::ReadFloatValue(const char* section, const char* key, float* value) const
{
  return FirstLayerThat([&](const SettingsInterface& l) { return l.ReadFloatValue(section, key, value); });
}

bool LayeredSettingsInterface::ReadDoubleValue(const char* section, const char* key, double* value) const
{
  return FirstLayerThat([&](const SettingsInterface& l) { return l.ReadDoubleValue(section, key, value); });
}

bool LayeredSettingsInterface::ReadBoolValue(const char* section, const char* key, bool* value) const
{
  return FirstLayerThat([&](const SettingsInterface& l) { return l.ReadBoolValue(section, key, value); });
}

bool LayeredSettingsInterface::ReadStringValue(const char* section, const char* key, SmallStringBase* value) const
{
  return FirstLayerThat([&](const SettingsInterface& l) { return l.ReadStringValue(section, key, value); });
}

bool LayeredSettingsInterface::ReadStringValue(const char* section, const char* key, std::string* value) const
{
  return FirstLayerThat([&](const SettingsInterface& l) { return l.ReadStringValue(section, key, value); });
}

bool LayeredSettingsInterface::HasValue(const char* section, const char* key) const
{
  return FirstLayerThat([&](const SettingsInterface& l) { return l.HasValue(section, key); });
}

std::vector<std::string> LayeredSettingsInterface::ReadStringList(const char* section, const char* key) const
{
  std::vector<std::string> list;
  FirstLayerThat([&](const SettingsInterface& l) {
    list = l.ReadStringList(section, key);
    return !list.empty();
  });
  return list;
}

SettingsInterface::KeyValueList LayeredSettingsInterface::ReadKeyValueList(const char* section) const
{
  KeyValueList result;
  // Keys are taken only after a whole layer has been merged, so several pairs with one key from
  // the same layer all survive while lower layers lose that key.
  std::unordered_set<std::string> taken;
  for (const SettingsInterface* layer : m_layers)
  {
    if (!layer)
      continue;
    const size_t first_new = result.size();
    for (auto& pair : layer->ReadKeyValueList(section))
    {
      if (!taken.contains(pair.first))
        result.push_back(std::move(pair));
    }
    for (size_t i = first_new; i < result.size(); i++)
      taken.insert(result[i].first);
  }
  return result;
}

// Writes through the view are programming errors: each reports and, when the report returns,
// changes nothing.

bool LayeredSettingsInterface::Save(Error*)
{
  ReportAssertionFailure(__FILE__, __LINE__, "virtual LayeredSettingsInterface::Save",
                         "Attempting to save layered settings interface");
  return false;
}

void LayeredSettingsInterface::Clear()
{
  ReportAssertionFailure(__FILE__, __LINE__, "virtual LayeredSettingsInterface::Clear",
                         "Attempting to clear layered settings interface");
}

void LayeredSettingsInterface::SetIntValue(const char*, const char*, int32_t)
{
  ReportAssertionFailure(__FILE__, __LINE__, "virtual LayeredSettingsInterface::SetIntValue",
                         "Attempt to call SetIntValue() on layered settings interface");
}

void LayeredSettingsInterface::SetUIntValue(const char*, const char*, uint32_t)
{
  ReportAssertionFailure(__FILE__, __LINE__, "virtual LayeredSettingsInterface::SetUIntValue",
                         "Attempt to call SetUIntValue() on layered settings interface");
}

void LayeredSettingsInterface::SetFloatValue(const char*, const char*, float)
{
  ReportAssertionFailure(__FILE__, __LINE__, "virtual LayeredSettingsInterface::SetFloatValue",
                         "Attempt to call SetFloatValue() on layered settings interface");
}

void LayeredSettingsInterface::SetDoubleValue(const char*, const char*, double)
{
  ReportAssertionFailure(__FILE__, __LINE__, "virtual LayeredSettingsInterface::SetDoubleValue",
                         "Attempt to call SetDoubleValue() on layered settings interface");
}

void LayeredSettingsInterface::SetBoolValue(const char*, const char*, bool)
{
  ReportAssertionFailure(__FILE__, __LINE__, "virtual LayeredSettingsInterface::SetBoolValue",
                         "Attempt to call SetBoolValue() on layered settings interface");
}

void LayeredSettingsInterface::SetStringValue(const char*, const char*, const char*)
{
  ReportAssertionFailure(__FILE__, __LINE__, "virtual LayeredSettingsInterface::SetStringValue",
                         "Attempt to call SetStringValue() on layered settings interface");
}

void LayeredSettingsInterface::SetStringList(const char*, const char*, const std::vector<std::string>&)
{
  ReportAssertionFailure(__FILE__, __LINE__, "virtual LayeredSettingsInterface::SetStringList",
                         "Attempt to call SetStringList() on layered settings interface");
}

bool LayeredSettingsInterface::RemoveFromStringList(const char*, const char*, const char*)
{
  ReportAssertionFailure(__FILE__, __LINE__, "virtual LayeredSettingsInterface::RemoveFromStringList",
                         "Attempt to call RemoveFromStringList() on layered settings interface");
  return false;
}

bool LayeredSettingsInterface::AddToStringList(const char*, const char*, const char*)
{
  ReportAssertionFailure(__FILE__, __LINE__, "virtual LayeredSettingsInterface::AddToStringList",
                         "Attempt to call AddToStringList() on layered settings interface");
  return true;
}

void LayeredSettingsInterface::SetKeyValueList(const char*, const KeyValueList&)
{
  ReportAssertionFailure(__FILE__, __LINE__, "virtual LayeredSettingsInterface::SetKeyValueList",
                         "Attempt to call SetKeyValueList() on layered settings interface");
}

void LayeredSettingsInterface::DeleteValue(const char*, const char*)
{
  ReportAssertionFailure(__FILE__, __LINE__, "virtual LayeredSettingsInterface::DeleteValue",
                         "Attempt to call DeleteValue() on layered settings interface");
}

void LayeredSettingsInterface::ClearSection(const char*)
{
  ReportAssertionFailure(__FILE__, __LINE__, "virtual LayeredSettingsInterface::ClearSection",
                         "Attempt to call ClearSection() on layered settings interface");
}

void LayeredSettingsInterface::RemoveSection(const char*)
{
  ReportAssertionFailure(__FILE__, __LINE__, "virtual LayeredSettingsInterface::RemoveSection",
                         "Attempt to call RemoveSection() on layered settings interface");
}

void LayeredSettingsInterface::RemoveEmptySections()
{
  ReportAssertionFailure(__FILE__, __LINE__, "virtual LayeredSettingsInterface::RemoveEmptySections",
                         "Attempt to call RemoveEmptySections() on layered settings interface");
}
