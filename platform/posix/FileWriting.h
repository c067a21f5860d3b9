#pragma once

#include "platform/posix/UniqueFd.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

// Writing files.
namespace posix {

// What creating a file does with a symbolic link at its name.
enum class AtLink { Refuse, Follow };

// Creates the file, or empties it when it exists, for writing; invalid on failure.
UniqueFd createForWriting(const std::filesystem::path& path, AtLink atLink);
// Writes all size bytes; false on an error.
bool writeFully(int fd, const void* data, std::size_t size);
// Writes all of the text to standard output; false on an error.
bool writeToStandardOutput(std::string_view text);
// Writes data to a temporary file in the target's folder, flushes it to the disk, and renames it
// over the target, which keeps its permission bits. On failure the temporary file is removed and
// the target is as it was.
bool replaceFile(const std::filesystem::path& path, std::string_view data);

}  // namespace posix
