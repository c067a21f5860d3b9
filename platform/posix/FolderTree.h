#pragma once

#include "platform/posix/UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <string>

// Working below an open folder without ever following a symbolic link inside it: every component
// of a relative path is opened from its parent's descriptor, so a link planted in the tree cannot
// lead a write elsewhere.
namespace posix {

// Opens a folder for work below it. The folder's own path is the caller's choice, so links in it
// are followed.
UniqueFd openFolder(const std::filesystem::path& path);
// The folder at the relative path below the open folder (the folder itself for an empty path).
// Components are made when create is set. Invalid when a component is a link or no folder, or is
// "." or "..".
UniqueFd openFolderBelow(int folder, const std::filesystem::path& relative, bool create);

enum class EntryKind { Missing, RegularFile, Folder, Link, Other };
struct EntryStatus {
  EntryKind kind = EntryKind::Missing;
  std::uint64_t size = 0;
};
// What the name in the open folder is, a link reported as a link; Missing also when the query
// fails.
EntryStatus entryStatusIn(int folder, const std::string& name);
// Creates the file anew in the open folder for writing: an entry of that name (a link itself, a
// hard link, a FIFO) is removed first, never written through. Invalid when a folder stands there.
UniqueFd createFileIn(int folder, const std::string& name);
// Removes the name from the open folder (a link itself, never its target; not a folder).
bool removeFileIn(int folder, const std::string& name);

}  // namespace posix
