// The work of the game database's one load, open to the tools and tests that load other files.
#pragma once

#include "vemux/VM/Files/GameDatabase.h"

#include <string>
#include <string_view>
#include <unordered_map>

class Error;

namespace YAML {
class Node;
}

namespace GameDatabase::Internal {

// Lower-cased serial to title record.
using TitleMap = std::unordered_map<std::string, TitleEntry>;

// Reads, parses and fills `titles` from the file, logging what it finds; a missing or unparsable
// file leaves `titles` as it was.
void LoadDatabaseFile(const std::string& path, TitleMap* titles);
// Adds the entries of a database text in document order; false with the parser's message when the
// text is not YAML.
bool ParseDatabaseText(std::string_view text, TitleMap* titles, Error* error);
// One entry's record from its mapping; what does not read is logged and left out.
TitleEntry ParseTitleEntry(const std::string& serial, const YAML::Node& node);
// What EnsureLoaded loaded.
const TitleMap& LoadedTitles();

} // namespace GameDatabase::Internal
