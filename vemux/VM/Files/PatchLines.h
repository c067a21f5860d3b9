// How the patch parsers read a text: line by line, each trimmed and cut before a "//" comment.
#pragma once

#include "common/Logger.h"

#include <string_view>

namespace Patch::Internal {

// The colour of the messages about the patch lists.
inline constexpr LogColor kPatchListColor = 7;

// The line as the parsers see it: trimmed, then cut before its first "//" (and not trimmed again).
std::string_view CleanLine(std::string_view line);

// Calls `each` with every line of the text that is not empty once cleaned.
template <typename Each>
void ForEachCleanLine(std::string_view text, Each&& each)
{
  while (!text.empty())
  {
    const size_t end = text.find('\n');
    const std::string_view line = CleanLine(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty())
      each(line);
  }
}

// A group header as the listing reads one: a line of more than two characters from '[' to ']'.
bool IsListingHeader(std::string_view line);

} // namespace Patch::Internal
