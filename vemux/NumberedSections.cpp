#include "vemux/NumberedSections.h"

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

  size_t present = 0;
  for (; present < static_cast<size_t>(std::max(count, 0)); present++)
  {
    const std::string section = NumberedSection(prefix, present);
    const bool any_key = std::any_of(entry_keys.begin(), entry_keys.end(),
                                     [&](const char* key) { return wrap.HasValue(section.c_str(), key); });
    if (!any_key)
      break;
  }
  return present;
}
