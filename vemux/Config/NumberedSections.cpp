#include "vemux/Config/NumberedSections.h"

#include "common/Logger.h"
#include "common/SettingsWrapper.h"

#include <algorithm>
#include <cstdint>
#include <limits>

std::string NumberedSection(std::string_view prefix, size_t index)
{
  std::string section(prefix);
  section += std::to_string(index);
  return section;
}

size_t SyncNumberedSectionCount(SettingsWrapper& wrap, const char* count_section, size_t list_length,
                                std::string_view prefix, std::initializer_list<const char*> entry_keys)
{
  int32_t count = static_cast<int32_t>(std::min<size_t>(list_length, std::numeric_limits<int32_t>::max()));
  wrap.SyncInt(count_section, "Count", count, count);
  if (!wrap.IsReading())
    return list_length;

  const size_t counted = static_cast<size_t>(std::max(count, 0));
  for (size_t present = 0; present < counted; present++)
  {
    const std::string section = NumberedSection(prefix, present);
    const bool any_key = std::any_of(entry_keys.begin(), entry_keys.end(),
                                     [&](const char* key) { return wrap.HasValue(section.c_str(), key); });
    if (!any_key)
    {
      LogWarning("Settings section %s counts %zu entries, but %s holds none: %zu entries dropped.", count_section,
                 counted, section.c_str(), counted - present);
      return present;
    }
  }
  return counted;
}
