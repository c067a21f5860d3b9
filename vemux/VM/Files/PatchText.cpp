#include "vemux/VM/Files/Patch.h"
#include "vemux/VM/Files/NumberText.h"
#include "vemux/VM/Files/PatchLines.h"

#include "common/Logger.h"
#include "common/TextUtil.h"
#include "vemux/Config/Config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

namespace Patch {

const char* const kPatchPlaceNames[4] = {"0", "1", "2", "3"};
const char* const kPatchCpuNames[2] = {"EE", "IOP"};
const char* const kPatchDataTypeNames[9] = {"byte",     "short",   "word",   "double", "extended",
                                            "beshort",  "beword",  "bedouble", "bytes"};

namespace {

constexpr LogColor kParseErrorColor = 12;

template <typename... Args>
void ParseError(fmt::format_string<Args...> format, Args&&... args)
{
  Logger::FormatAndWrite(3, kParseErrorColor, format, std::forward<Args>(args)...);
}

template <size_t N>
std::optional<uint8_t> IndexOfName(const char* const (&names)[N], std::string_view name)
{
  for (size_t i = 0; i < N; i++)
  {
    if (name == names[i])
      return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

void HandlePatchCommand(PatchGroup& group, std::string_view key, std::string_view value)
{
  const std::vector<std::string_view> fields = TextUtil::SplitTrimmed(value, ',', false);
  if (fields.size() != 5)
  {
    ParseError("(Patch) Error Parsing: {}={}: Expected 5 data parameters; only found {}", key, value, fields.size());
    return;
  }
  const std::optional<uint8_t> place =
    fields[0].size() == 1 ? IndexOfName(kPatchPlaceNames, fields[0]) : std::optional<uint8_t>();
  const std::optional<uint8_t> cpu = IndexOfName(kPatchCpuNames, fields[1]);
  const std::optional<uint32_t> address = NumberText::Whole<uint32_t>(fields[2], 16);
  const std::optional<uint8_t> type = IndexOfName(kPatchDataTypeNames, fields[3]);
  const bool is_bytes = type == static_cast<uint8_t>(PatchDataType::Bytes);
  std::optional<std::vector<uint8_t>> bytes;
  std::optional<uint64_t> data;
  if (is_bytes)
  {
    bytes = TextUtil::ParseHexBytes(fields[4]);
    if (bytes && !bytes->empty())
      data = bytes->size();
  }
  else
  {
    data = NumberText::Whole<uint64_t>(fields[4], 16);
  }

  if (!place)
  {
    ParseError("(Patch) Error Parsing: {}={}: Invalid 'place' value '{}' (0: on boot only, 1: continuously, 2: on boot "
               "and continuously, 3: on boot and when enabled in the GUI)",
               key, value, fields[0]);
    return;
  }
  if (!address)
  {
    ParseError("(Patch) Error Parsing: {}={}: Malformed address '{}', a hex number without prefix (e.g. 0123ABCD) is "
               "expected",
               key, value, fields[2]);
    return;
  }
  if (!cpu)
  {
    ParseError("(Patch) Error Parsing: {}={}: Unrecognized CPU Target: '{}'", key, value, fields[1]);
    return;
  }
  if (!type)
  {
    ParseError("(Patch) Error Parsing: {}={}: Unrecognized Operand Size: '{}'", key, value, fields[3]);
    return;
  }
  if (!data)
  {
    ParseError("(Patch) Error Parsing: {}={}: Malformed data '{}', a hex {} without prefix (e.g. 0123ABCD) is expected",
               key, value, fields[4], is_bytes ? "string" : "number");
    return;
  }

  PatchCommand command{static_cast<PatchPlace>(*place), static_cast<PatchCpu>(*cpu), static_cast<PatchDataType>(*type),
                       *address, *data, nullptr};
  if (is_bytes)
  {
    command.bytes = std::make_unique<uint8_t[]>(bytes->size());
    std::copy(bytes->begin(), bytes->end(), command.bytes.get());
  }
  group.commands.push_back(std::move(command));
}

// An unsigned decimal number as a text stream reads one: leading white space skipped, an
// optional '+', then the digits.
std::optional<uint32_t> StreamNumber(std::string_view& text)
{
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  uint32_t value;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (error != std::errc())
    return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return value;
}

void HandleAspectRatioCommand(PatchGroup& group, std::string_view, std::string_view value)
{
  std::string_view rest = value;
  const std::optional<uint32_t> numerator = StreamNumber(rest);
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front())))
    rest.remove_prefix(1);
  const bool separated = !rest.empty() && rest.front() == ':';
  if (separated)
    rest.remove_prefix(1);
  const std::optional<uint32_t> denominator = separated ? StreamNumber(rest) : std::nullopt;
  if (numerator && denominator && *denominator != 0)
  {
    const float ratio = static_cast<float>(*numerator) / static_cast<float>(*denominator);
    if (ratio > 0.0f)
    {
      group.override_aspect_ratio = ratio;
      return;
    }
  }
  ParseError("Patch error: {} is an unknown aspect ratio.", value);
}

void HandleInterlaceModeCommand(PatchGroup& group, std::string_view, std::string_view value)
{
  const std::optional<int32_t> mode = NumberText::Leading<int32_t>(value, 10);
  if (!mode || *mode < 0 || *mode > static_cast<int32_t>(GSInterlaceMode::AdaptiveBFF))
  {
    ParseError("Patch error: {} is an unknown interlace mode.", value);
    return;
  }
  group.override_interlace_mode = static_cast<GSInterlaceMode>(*mode);
}

void HandleDynamicPatchCommand(PatchGroup& group, std::string_view key, std::string_view value)
{
  const std::vector<std::string_view> fields = TextUtil::SplitTrimmed(value, ',', false);
  if (fields.size() < 3)
  {
    ParseError("(dPatch) Error Parsing: {}={}: Expected at least 3 data parameters; only found {}", key, value,
               fields.size());
    return;
  }
  const std::optional<uint32_t> version = NumberText::Leading<uint32_t>(fields[0], 10);
  if (!version)
  {
    ParseError("(dPatch) Error Parsing: {}={}: Malformed version/type '{}', a decimal number(e.g. 0,1,2) is expected",
               key, value, fields[0]);
    return;
  }
  if (*version != 0)
  {
    ParseError("(dPatch) Error Parsing: {}={}: Unsupported version/type '{}', only 0 is currently supported", key,
               value, fields[0]);
    return;
  }
  const std::optional<uint32_t> patterns = NumberText::Leading<uint32_t>(fields[1], 10);
  if (!patterns)
  {
    ParseError("(dPatch) Error Parsing: {}={}: Malformed number of patterns '{}', a decimal number is expected", key,
               value, fields[1]);
    return;
  }
  const std::optional<uint32_t> replacements = NumberText::Leading<uint32_t>(fields[2], 10);
  if (!replacements)
  {
    ParseError("(dPatch) Error Parsing: {}={}: Malformed number of replacements '{}', a decimal number is expected",
               key, value, fields[2]);
    return;
  }
  if (fields.size() != 2 * (uint64_t{*patterns} + *replacements) + 3)
  {
    ParseError("(dPatch) Error Parsing: {}={}: Expected 2 fields for each {} patterns and {} replacements; found {}",
               key, value, *patterns, *replacements, fields.size() - 3);
    return;
  }

  DynamicPatch patch;
  for (size_t i = 3; i < fields.size(); i += 2)
  {
    const std::optional<uint32_t> offset = NumberText::Leading<uint32_t>(fields[i], 16);
    if (!offset)
    {
      ParseError("(dPatch) Error Parsing: {}={}: Malformed offset '{}', a hex number without prefix (e.g. 0123ABCD) is "
                 "expected",
                 key, value, fields[i]);
      return;
    }
    const std::optional<uint32_t> word = NumberText::Leading<uint32_t>(fields[i + 1], 16);
    if (!word)
    {
      ParseError("(dPatch) Error Parsing: {}={}: Malformed value '{}', a hex number without prefix (e.g. 0123ABCD) is "
                 "expected",
                 key, value, fields[i + 1]);
      return;
    }
    const bool in_pattern = (i - 3) / 2 < *patterns;
    (in_pattern ? patch.pattern : patch.replacement).push_back({*offset, *word});
  }
  group.dynamic_patches.push_back(std::move(patch));
}

struct CommandHandler
{
  std::string_view key;
  void (*handle)(PatchGroup& group, std::string_view key, std::string_view value);
};
constexpr CommandHandler kCommandHandlers[] = {
  {"patch", HandlePatchCommand},
  {"gsaspectratio", HandleAspectRatioCommand},
  {"gsinterlacemode", HandleInterlaceModeCommand},
  {"dpatch", HandleDynamicPatchCommand},
};

PatchGroup* FindGroupNamed(std::vector<PatchGroup>& groups, std::string_view name)
{
  const auto found =
    std::find_if(groups.begin(), groups.end(), [name](const PatchGroup& group) { return group.name == name; });
  return found != groups.end() ? &*found : nullptr;
}

void CommitPatchGroup(std::vector<PatchGroup>& groups, PatchGroup&& group)
{
  // Overrides alone never take effect.
  if (group.commands.empty() && group.dynamic_patches.empty())
    return;
  if (group.name.empty() && !group.commands.empty())
  {
    if (PatchGroup* unlabelled = FindGroupNamed(groups, {}))
    {
      Logger::FormatAndWrite(3, Internal::kPatchListColor, "Patch: Merging {} new patch commands into ungrouped list.",
                             group.commands.size());
      std::move(group.commands.begin(), group.commands.end(), std::back_inserter(unlabelled->commands));
      return;
    }
    groups.push_back(std::move(group));
    return;
  }
  if (FindGroupNamed(groups, group.name))
  {
    Logger::FormatAndWrite(3, Internal::kPatchListColor,
                           "Patch: Skipped loading patch '{}' since a patch with a duplicate name was already loaded.",
                           group.name);
    return;
  }
  groups.push_back(std::move(group));
}

bool HasContent(const PatchGroup& group)
{
  return !group.name.empty() || !group.commands.empty() || !group.dynamic_patches.empty();
}

} // namespace

namespace Internal {

std::string_view CleanLine(std::string_view line)
{
  line = TextUtil::TrimView(line);
  return line.substr(0, line.find("//"));
}

bool IsListingHeader(std::string_view line)
{
  return line.size() > 2 && line.front() == '[' && line.back() == ']';
}

} // namespace Internal

uint32_t LoadPatchesFromString(std::vector<PatchGroup>& groups, const std::string& text)
{
  const size_t before = groups.size();
  PatchGroup current;
  Internal::ForEachCleanLine(text, [&](std::string_view line) {
    if (line.front() == '[')
    {
      if (line.size() < 2 || line.back() != ']')
      {
        ParseError("Malformed patch line: {}", line);
        return;
      }
      if (HasContent(current))
        CommitPatchGroup(groups, std::move(current));
      current = PatchGroup();
      current.name = line.substr(1, line.size() - 2);
      if (current.name.empty())
        ParseError("Malformed patch name: {}", line);
      return;
    }
    std::string_view key, value;
    if (!TextUtil::SplitAssignment(line, &key, &value))
      return;
    for (const CommandHandler& handler : kCommandHandlers)
    {
      if (handler.key == key)
        handler.handle(current, key, value);
    }
  });
  if (HasContent(current))
    CommitPatchGroup(groups, std::move(current));
  return static_cast<uint32_t>(groups.size() - before);
}

} // namespace Patch
