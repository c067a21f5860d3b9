#include "common/MemorySettingsInterface.h"

#include "common/Error.h"
#include "common/SettingValueText.h"
#include "common/SmallString.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string FixedSixDecimals(double value)
{
  const int length = std::snprintf(nullptr, 0, "%f", value);
  std::string text(static_cast<size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, "%f", value);
  return text;
}

} // namespace

MemorySettingsInterface::MemorySettingsInterface() = default;

MemorySettingsInterface::~MemorySettingsInterface() = default;

bool MemorySettingsInterface::Save(Error* error)
{
  Error::ReportText(error, "Memory settings cannot be saved.");
  return false;
}

void MemorySettingsInterface::Clear()
{
  m_sections.clear();
}

bool MemorySettingsInterface::HasNoValues() const
{
  return m_sections.empty();
}

const std::string* MemorySettingsInterface::FirstValue(const char* section, const char* key) const
{
  const auto sit = m_sections.find(section);
  if (sit == m_sections.end())
    return nullptr;
  const auto kit = sit->second.find(key);
  return kit == sit->second.end() ? nullptr : &kit->second.front();
}

bool MemorySettingsInterface::ReadIntValue(const char* section, const char* key, int32_t* value) const
{
  const std::string* text = FirstValue(section, key);
  return text && SettingValueText::ParseInt(*text, value);
}

bool MemorySettingsInterface::ReadUIntValue(const char* section, const char* key, uint32_t* value) const
{
  const std::string* text = FirstValue(section, key);
  return text && SettingValueText::ParseUInt(*text, value);
}

bool MemorySettingsInterface::ReadFloatValue(const char* section, const char* key, float* value) const
{
  const std::string* text = FirstValue(section, key);
  return text && SettingValueText::ParseFloat(*text, value);
}

bool MemorySettingsInterface::ReadDoubleValue(const char* section, const char* key, double* value) const
{
  const std::string* text = FirstValue(section, key);
  return text && SettingValueText::ParseDouble(*text, value);
}

bool MemorySettingsInterface::ReadBoolValue(const char* section, const char* key, bool* value) const
{
  const std::string* text = FirstValue(section, key);
  return text && SettingValueText::ParseBool(*text, value);
}

bool MemorySettingsInterface::ReadStringValue(const char* section, const char* key, SmallStringBase* value) const
{
  const std::string* text = FirstValue(section, key);
  if (!text)
    return false;
  value->assign_std_string(*text);
  return true;
}

bool MemorySettingsInterface::ReadStringValue(const char* section, const char* key, std::string* value) const
{
  const std::string* text = FirstValue(section, key);
  if (!text)
    return false;
  *value = *text;
  return true;
}

void MemorySettingsInterface::SetSingleValue(const char* section, const char* key, std::string text)
{
  // The key ends with exactly this one value.
  std::vector<std::string>& values = m_sections[section][key];
  values.assign(1, std::move(text));
}

void MemorySettingsInterface::SetIntValue(const char* section, const char* key, int32_t value)
{
  SetSingleValue(section, key, std::to_string(value));
}

void MemorySettingsInterface::SetUIntValue(const char* section, const char* key, uint32_t value)
{
  SetSingleValue(section, key, std::to_string(value));
}

void MemorySettingsInterface::SetFloatValue(const char* section, const char* key, float value)
{
  SetSingleValue(section, key, FixedSixDecimals(value));
}

void MemorySettingsInterface::SetDoubleValue(const char* section, const char* key, double value)
{
  SetSingleValue(section, key, FixedSixDecimals(value));
}

void MemorySettingsInterface::SetBoolValue(const char* section, const char* key, bool value)
{
  SetSingleValue(section, key, value ? "1" : "0");
}

void MemorySettingsInterface::SetStringValue(const char* section, const char* key, const char* value)
{
  SetSingleValue(section, key, value);
}

std::vector<std::string> MemorySettingsInterface::ReadStringList(const char* section, const char* key) const
{
  const auto sit = m_sections.find(section);
  if (sit == m_sections.end())
    return {};
  const auto kit = sit->second.find(key);
  return kit == sit->second.end() ? std::vector<std::string>() : kit->second;
}

void MemorySettingsInterface::SetStringList(const char* section, const char* key, const std::vector<std::string>& items)
{
  Section& entries = m_sections[section];
  if (items.empty())
    entries.erase(key);
  else
    entries[key] = items;
}

bool MemorySettingsInterface::RemoveFromStringList(const char* section, const char* key, const char* item)
{
  Section& entries = m_sections[section];
  const auto kit = entries.find(key);
  if (kit == entries.end())
    return false;
  std::vector<std::string>& values = kit->second;
  const size_t removed = std::erase(values, std::string_view(item));
  if (values.empty())
    entries.erase(kit);
  return removed != 0;
}

bool MemorySettingsInterface::AddToStringList(const char* section, const char* key, const char* item)
{
  std::vector<std::string>& values = m_sections[section][key];
  if (std::find(values.begin(), values.end(), std::string_view(item)) != values.end())
    return false;
  values.emplace_back(item);
  return true;
}

SettingsInterface::KeyValueList MemorySettingsInterface::ReadKeyValueList(const char* section) const
{
  KeyValueList result;
  const auto sit = m_sections.find(section);
  if (sit == m_sections.end())
    return result;
  for (const auto& [key, values] : sit->second)
  {
    for (const std::string& value : values)
      result.emplace_back(key, value);
  }
  return result;
}

void MemorySettingsInterface::SetKeyValueList(const char* section, const KeyValueList& items)
{
  Section& entries = m_sections[section];
  entries.clear();
  for (const auto& [key, value] : items)
    entries[key].push_back(value);
}

bool MemorySettingsInterface::HasValue(const char* section, const char* key) const
{
  return FirstValue(section, key) != nullptr;
}

void MemorySettingsInterface::DeleteValue(const char* section, const char* key)
{
  const auto sit = m_sections.find(section);
  if (sit != m_sections.end())
    sit->second.erase(key);
}

void MemorySettingsInterface::ClearSection(const char* section)
{
  RemoveSection(section);
}

void MemorySettingsInterface::RemoveSection(const char* section)
{
  m_sections.erase(section);
}

void MemorySettingsInterface::RemoveEmptySections()
{
  std::erase_if(m_sections, [](const auto& entry) { return entry.second.empty(); });
}
