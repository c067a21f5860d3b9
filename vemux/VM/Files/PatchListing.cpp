#include "vemux/VM/Files/Patch.h"
#include "vemux/VM/Files/PatchLines.h"

#include "common/Logger.h"
#include "common/TextUtil.h"

#include <algorithm>

namespace Patch {

namespace {

bool Listed(const std::vector<PatchInfo>& rows, const std::string& name)
{
  return std::any_of(rows.begin(), rows.end(), [&name](const PatchInfo& row) { return row.name == name; });
}

} // namespace

void ExtractPatchInfo(std::vector<PatchInfo>* destination, uint32_t* unlabelled_count, const std::string& text)
{
  PatchInfo row;
  // The place of a group holds while all its "patch" lines agree; anything else makes it unknown.
  bool place_open = true;
  std::optional<PatchPlace> seen_place;
  Internal::ForEachCleanLine(text, [&](std::string_view line) {
    if (Internal::IsListingHeader(line))
    {
      if (!row.name.empty())
      {
        if (Listed(*destination, row.name))
          Logger::FormatAndWrite(3, Internal::kPatchListColor,
                                 "Patch: Skipped reading patch '{}' since a patch with a duplicate name was already "
                                 "loaded.",
                                 row.name);
        else
          destination->push_back(std::move(row));
      }
      row = PatchInfo();
      row.name = line.substr(1, line.size() - 2);
      place_open = true;
      seen_place.reset();
      return;
    }
    std::string_view key, value;
    if (!TextUtil::SplitAssignment(line, &key, &value))
      return;
    if (key == "patch")
    {
      if (row.name.empty() && unlabelled_count)
        (*unlabelled_count)++;
      if (!place_open)
        return;
      const size_t comma = value.find(',');
      const std::string_view place = TextUtil::TrimView(comma == std::string_view::npos ? "" : value.substr(0, comma));
      const bool valid = place.size() == 1 && place[0] >= '0' && place[0] <= '3';
      const auto parsed = static_cast<PatchPlace>(valid ? place[0] - '0' : 0);
      if (valid && (!seen_place || *seen_place == parsed))
      {
        seen_place = parsed;
        row.place = parsed;
      }
      else
      {
        row.place.reset();
        place_open = false;
      }
    }
    else if (key == "dpatch")
    {
      row.place.reset();
      place_open = false;
    }
    else if (key == "author")
    {
      row.author = value;
    }
    else if (key == "comment")
    {
      if (row.description.empty())
        row.description = value;
    }
    else if (key == "description")
    {
      row.description = value;
    }
  });
  if (!row.name.empty() && !Listed(*destination, row.name))
    destination->push_back(std::move(row));
}

bool ContainsUnlabeledPatch(const std::string& text)
{
  bool found = false;
  bool searching = true;
  Internal::ForEachCleanLine(text, [&](std::string_view line) {
    if (!searching)
      return;
    if (Internal::IsListingHeader(line))
    {
      searching = false;
      return;
    }
    std::string_view key, value;
    if (TextUtil::SplitAssignment(line, &key, &value) && key == "patch")
    {
      found = true;
      searching = false;
    }
  });
  return found;
}

} // namespace Patch
