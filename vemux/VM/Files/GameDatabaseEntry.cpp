#include "vemux/VM/Files/GameDatabaseLoader.h"

#include "common/HexDigit.h"
#include "common/LogColors.h"
#include "common/Logger.h"
#include "common/TextUtil.h"
#include "vemux/GS/Renderers/HW/Fixes/GSRendererHWFixes.h"
#include "vemux/VM/Files/NumberText.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

namespace {

using namespace GameDatabase;

// The keys of an entry, in the order they are read.
enum Key
{
  kName,
  kNameSort,
  kNameEn,
  kRegion,
  kCompat,
  kRoundModes,
  kClampModes,
  kGameFixes,
  kSpeedHacks,
  kGSHWFixes,
  kMemcardFilters,
  kPatches,
  kDynaPatches,
  kKeyCount,
};
constexpr std::string_view kKeyNames[kKeyCount] = {
  "name",      "name-sort",  "name-en",   "region",         "compat",  "roundModes",  "clampModes",
  "gameFixes", "speedHacks", "gsHWFixes", "memcardFilters", "patches", "dynaPatches",
};

// The first pair of `key` in a mapping.
std::optional<YAML::Node> Lookup(const YAML::Node& map, std::string_view key)
{
  for (const auto& pair : map)
  {
    if (pair.first.IsScalar() && pair.first.Scalar() == key)
      return pair.second;
  }
  return std::nullopt;
}

// A scalar's text; a null value is the empty text. Nothing for a mapping or a sequence.
std::optional<std::string> Text(const YAML::Node& node)
{
  if (node.IsNull())
    return std::string();
  if (!node.IsScalar())
    return std::nullopt;
  return node.Scalar();
}

// A YAML integer as the YAML library reads one: an optional '+' (or '-' where negative values are
// allowed), then "0x" hexadecimal, "0o" octal, "0b" binary or decimal digits, the whole text, within
// [low, high].
std::optional<int64_t> Integer(const YAML::Node& node, int64_t low, int64_t high)
{
  if (!node.IsScalar())
    return std::nullopt;
  std::string_view text = node.Scalar();
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || (low < 0 && text[0] == '-')))
  {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  for (const auto& [prefix, prefix_base] : {std::pair{"0x", 16}, std::pair{"0o", 8}, std::pair{"0b", 2}})
  {
    if (text.substr(0, 2) == prefix)
    {
      base = prefix_base;
      text.remove_prefix(2);
      break;
    }
  }
  if (text.empty())
    return std::nullopt;
  uint64_t magnitude = 0;
  for (const char c : text)
  {
    const int digit = HexDigitValue(c);
    if (digit < 0 || digit >= base)
      return std::nullopt;
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (magnitude > (uint64_t{1} << 32))
      return std::nullopt;
  }
  const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (value < low || value > high)
    return std::nullopt;
  return value;
}

std::optional<int64_t> SignedInteger(const YAML::Node& node)
{
  return Integer(node, INT32_MIN, INT32_MAX);
}

std::optional<uint32_t> UnsignedInteger(const YAML::Node& node)
{
  const std::optional<int64_t> value = Integer(node, 0, UINT32_MAX);
  return value ? std::optional<uint32_t>(static_cast<uint32_t>(*value)) : std::nullopt;
}

std::optional<uint32_t> GameFixFromName(std::string_view name)
{
  for (uint32_t fix = 0; fix < VemuxConfig::GameFixFlags::kFixCount; fix++)
  {
    if (name == VemuxConfig::GameFixFlags::FixName(fix))
      return fix;
  }
  return std::nullopt;
}

std::optional<GSHWFixId> GSHWFixFromName(std::string_view name)
{
  for (int32_t id = 0; id < static_cast<int32_t>(GSHWFixId::Count); id++)
  {
    if (name == GetGSHWFixName(static_cast<GSHWFixId>(id)))
      return static_cast<GSHWFixId>(id);
  }
  return std::nullopt;
}

// The hook index of a per-game renderer fix's value; -1 when the renderer knows no such hook.
int16_t HookIndex(GSHWFixId id, std::string_view name)
{
  switch (id)
  {
    case GSHWFixId::GetSkipCount: return GSLookupGetSkipCountFunctionId(name);
    case GSHWFixId::BeforeDraw: return GSLookupBeforeDrawFunctionId(name);
    default: return GSLookupMoveHandlerFunctionId(name);
  }
}

class EntryParser
{
public:
  EntryParser(const std::string& serial, TitleEntry& entry) : m_serial(serial), m_entry(entry) {}

  void Parse(const YAML::Node& node)
  {
    std::optional<YAML::Node> values[kKeyCount];
    for (const auto& pair : node)
    {
      if (!pair.first.IsScalar())
        continue;
      const auto key = std::find(std::begin(kKeyNames), std::end(kKeyNames), pair.first.Scalar());
      if (key != std::end(kKeyNames) && !values[key - std::begin(kKeyNames)])
        values[key - std::begin(kKeyNames)] = pair.second;
    }

    std::string* const texts[] = {&m_entry.name, &m_entry.name_sort, &m_entry.name_en, &m_entry.region};
    for (int key = kName; key <= kRegion; key++)
    {
      if (values[key])
        ReadTextInto(kKeyNames[key], *values[key], texts[key - kName]);
    }
    if (values[kCompat])
    {
      if (const std::optional<uint32_t> compat = UnsignedInteger(*values[kCompat]))
        m_entry.compat = static_cast<Compatibility>(static_cast<int32_t>(*compat));
      else
        WrongForm(kKeyNames[kCompat]);
    }
    // The other keys in the order they are read.
    using KeyParser = void (EntryParser::*)(const YAML::Node&);
    const std::pair<Key, KeyParser> parsers[] = {
      {kRoundModes, &EntryParser::ParseRoundModes},
      {kClampModes, &EntryParser::ParseClampModes},
      {kGameFixes, &EntryParser::ParseGameFixes},
      {kSpeedHacks, &EntryParser::ParseSpeedHacks},
      {kGSHWFixes, &EntryParser::ParseGSHWFixes},
      {kMemcardFilters, &EntryParser::ParseMemcardFilters},
      {kPatches, &EntryParser::ParsePatches},
      {kDynaPatches, &EntryParser::ParseDynamicPatches},
    };
    for (const auto& [key, parse] : parsers)
    {
      if (values[key])
        (this->*parse)(*values[key]);
    }
  }

private:
  template <typename... Args>
  void Report(fmt::format_string<Args...> format, Args&&... args)
  {
    Logger::FormatAndWrite(3, kLogErrorColor, format, std::forward<Args>(args)...);
  }

  // A value the YAML readers cannot take as the key's form: it is left out, the rest stays.
  void WrongForm(std::string_view key)
  {
    Report("GameDB: Could not deserialize the value of '{}' for serial: '{}'. Skipping!", key, m_serial);
  }

  void ReadTextInto(std::string_view key, const YAML::Node& node, std::string* out)
  {
    if (std::optional<std::string> text = Text(node))
      *out = std::move(*text);
    else
      WrongForm(key);
  }

  void ParseRoundModes(const YAML::Node& node)
  {
    if (!node.IsMap())
      return WrongForm(kKeyNames[kRoundModes]);
    // The shared VU key comes before the units' own keys, so that those win.
    const struct
    {
      const char* key;
      const char* unit;
      RoundMode* first;
      RoundMode* second;
    } kModes[] = {
      {"eeRoundMode", "EE", &m_entry.ee_round_mode, nullptr},
      {"eeDivRoundMode", "EE division", &m_entry.ee_div_round_mode, nullptr},
      {"vuRoundMode", "VU", &m_entry.vu0_round_mode, &m_entry.vu1_round_mode},
      {"vu0RoundMode", "VU0", &m_entry.vu0_round_mode, nullptr},
      {"vu1RoundMode", "VU1", &m_entry.vu1_round_mode, nullptr},
    };
    for (const auto& mode : kModes)
    {
      const std::optional<YAML::Node> value = Lookup(node, mode.key);
      if (!value)
        continue;
      const std::optional<int64_t> number = SignedInteger(*value);
      if (!number)
      {
        WrongForm(mode.key);
        continue;
      }
      if (*number < 0 || *number >= static_cast<int64_t>(RoundMode::Undefined))
      {
        Report("GameDB: Invalid {} round mode '{}', specified for serial: '{}'.", mode.unit, *number, m_serial);
        continue;
      }
      *mode.first = static_cast<RoundMode>(*number);
      if (mode.second)
        *mode.second = static_cast<RoundMode>(*number);
    }
  }

  void ParseClampModes(const YAML::Node& node)
  {
    if (!node.IsMap())
      return WrongForm(kKeyNames[kClampModes]);
    const struct
    {
      const char* key;
      ClampMode* first;
      ClampMode* second;
    } kModes[] = {
      {"eeClampMode", &m_entry.ee_clamp_mode, nullptr},
      {"vuClampMode", &m_entry.vu0_clamp_mode, &m_entry.vu1_clamp_mode},
      {"vu0ClampMode", &m_entry.vu0_clamp_mode, nullptr},
      {"vu1ClampMode", &m_entry.vu1_clamp_mode, nullptr},
    };
    for (const auto& mode : kModes)
    {
      const std::optional<YAML::Node> value = Lookup(node, mode.key);
      if (!value)
        continue;
      const std::optional<int64_t> number = SignedInteger(*value);
      if (!number)
      {
        WrongForm(mode.key);
        continue;
      }
      *mode.first = static_cast<ClampMode>(*number);
      if (mode.second)
        *mode.second = static_cast<ClampMode>(*number);
    }
  }

  // The texts of a sequence of scalars; other items are left out.
  template <typename Each>
  void ForEachText(std::string_view key, const YAML::Node& node, Each each)
  {
    if (!node.IsSequence())
      return WrongForm(key);
    for (const YAML::Node& item : node)
    {
      if (std::optional<std::string> text = Text(item))
        each(*text);
      else
        WrongForm(key);
    }
  }

  void ParseGameFixes(const YAML::Node& node)
  {
    ForEachText(kKeyNames[kGameFixes], node, [this](std::string_view text) {
      constexpr std::string_view kSuffix = "Hack";
      const bool suffixed = text.size() >= kSuffix.size() && text.substr(text.size() - kSuffix.size()) == kSuffix;
      const std::string_view name = suffixed ? text.substr(0, text.size() - kSuffix.size()) : text;
      const std::optional<uint32_t> fix = suffixed ? GameFixFromName(name) : std::nullopt;
      std::vector<int32_t>& fixes = m_entry.game_fixes;
      if (!fix || std::find(fixes.begin(), fixes.end(), static_cast<int32_t>(*fix)) != fixes.end())
      {
        Report("GameDB: Invalid gamefix: '{}', specified for serial: '{}'. Dropping!", name, m_serial);
        return;
      }
      fixes.push_back(static_cast<int32_t>(*fix));
    });
  }

  // The pairs of a mapping of scalars; other pairs are left out.
  template <typename Each>
  void ForEachPair(std::string_view key, const YAML::Node& node, Each each)
  {
    if (!node.IsMap())
      return WrongForm(key);
    for (const auto& pair : node)
    {
      const std::optional<std::string> name = Text(pair.first);
      const std::optional<std::string> value = Text(pair.second);
      if (name && value)
        each(*name, *value);
      else
        WrongForm(name ? std::string_view(*name) : key);
    }
  }

  void ParseSpeedHacks(const YAML::Node& node)
  {
    ForEachPair(kKeyNames[kSpeedHacks], node, [this](const std::string& name, const std::string& text) {
      const auto hack = VemuxConfig::SpeedTweakOptions::SpeedHackFromName(name);
      const std::optional<int32_t> value = NumberText::Leading<int32_t>(text, 10);
      const auto id = hack ? static_cast<SpeedHackId>(*hack) : SpeedHackId::MvuFlag;
      const auto same = [id](const auto& entry) { return entry.first == id; };
      auto& hacks = m_entry.speed_hacks;
      if (!hack || !value || std::find_if(hacks.begin(), hacks.end(), same) != hacks.end())
      {
        Report("GameDB: Invalid speedhack: '{}={}', specified for serial: '{}'. Dropping!", name, text, m_serial);
        return;
      }
      hacks.emplace_back(id, *value);
    });
  }

  void ParseGSHWFixes(const YAML::Node& node)
  {
    ForEachPair(kKeyNames[kGSHWFixes], node, [this](const std::string& name, const std::string& text) {
      const std::optional<GSHWFixId> id = GSHWFixFromName(name);
      if (id && *id >= GSHWFixId::GetSkipCount)
      {
        const int16_t hook = HookIndex(*id, text);
        if (hook < 0)
          Report("GameDB: Invalid GS HW Fix Value for '{}' in '{}': '{}'", name, m_serial, text);
        else
          m_entry.gs_hw_fixes.emplace_back(*id, hook);
        return;
      }
      const std::optional<int32_t> value = NumberText::Leading<int32_t>(text, 10);
      if (!id || !value)
      {
        Report("GameDB: Invalid GS HW Fix: '{}' specified for serial '{}'. Dropping!", name, m_serial);
        return;
      }
      m_entry.gs_hw_fixes.emplace_back(*id, *value);
    });
  }

  void ParseMemcardFilters(const YAML::Node& node)
  {
    ForEachText(kKeyNames[kMemcardFilters], node,
                [this](std::string_view text) { m_entry.memcard_filters.emplace_back(text); });
  }

  void ParsePatches(const YAML::Node& node)
  {
    if (!node.IsMap())
      return WrongForm(kKeyNames[kPatches]);
    for (const auto& pair : node)
    {
      const std::optional<std::string> key = Text(pair.first);
      if (!key)
      {
        WrongForm(kKeyNames[kPatches]);
        continue;
      }
      const std::optional<uint32_t> crc =
        TextUtil::EqualsIgnoreCase(*key, "default") ? std::optional<uint32_t>(0) : NumberText::Leading<uint32_t>(*key, 16);
      if (!crc)
      {
        Report("GameDB: Invalid CRC '{}' found for serial: '{}'. Skipping!", *key, m_serial);
        continue;
      }
      if (m_entry.patches.count(*crc) != 0)
      {
        Report("GameDB: Duplicate CRC '{}' found for serial: '{}'. Skipping, CRCs are case-insensitive!", *key,
              m_serial);
        continue;
      }
      const std::optional<YAML::Node> content = pair.second.IsMap() ? Lookup(pair.second, "content") : std::nullopt;
      std::optional<std::string> text = content ? Text(*content) : std::optional<std::string>(std::string());
      if (!pair.second.IsMap() || !text)
      {
        WrongForm(*key);
        continue;
      }
      m_entry.patches.emplace(*crc, std::move(*text));
    }
  }

  // A pattern or replacement list; missing is empty.
  static std::optional<std::vector<Patch::DynamicPatchEntry>> DynamicEntries(const std::optional<YAML::Node>& node)
  {
    std::vector<Patch::DynamicPatchEntry> entries;
    if (!node)
      return entries;
    if (!node->IsSequence())
      return std::nullopt;
    for (const YAML::Node& item : *node)
    {
      const std::optional<YAML::Node> offset = item.IsMap() ? Lookup(item, "offset") : std::nullopt;
      const std::optional<YAML::Node> value = item.IsMap() ? Lookup(item, "value") : std::nullopt;
      const std::optional<uint32_t> offset_number = offset ? UnsignedInteger(*offset) : std::nullopt;
      const std::optional<uint32_t> value_number = value ? UnsignedInteger(*value) : std::nullopt;
      if (!offset_number || !value_number)
        return std::nullopt;
      entries.push_back({*offset_number, *value_number});
    }
    return entries;
  }

  void ParseDynamicPatches(const YAML::Node& node)
  {
    if (!node.IsSequence())
      return WrongForm(kKeyNames[kDynaPatches]);
    for (const YAML::Node& item : node)
    {
      // A part that does not read drops the whole dynamic patch: half a pattern would match
      // elsewhere.
      std::optional<std::vector<Patch::DynamicPatchEntry>> pattern, replacement;
      if (item.IsMap())
      {
        pattern = DynamicEntries(Lookup(item, "pattern"));
        replacement = DynamicEntries(Lookup(item, "replacement"));
      }
      if (!pattern || !replacement)
      {
        WrongForm(kKeyNames[kDynaPatches]);
        continue;
      }
      m_entry.dynamic_patches.push_back({std::move(*pattern), std::move(*replacement)});
    }
  }

  const std::string& m_serial;
  TitleEntry& m_entry;
};

} // namespace

namespace GameDatabase::Internal {

TitleEntry ParseTitleEntry(const std::string& serial, const YAML::Node& node)
{
  TitleEntry entry;
  EntryParser(serial, entry).Parse(node);
  return entry;
}

} // namespace GameDatabase::Internal
