#pragma once

#include "platform/posix/UniqueFd.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

// Writing files.
namespace posix {

// Writes all size bytes; false on an error.
bool writeFully(int fd, const void* data, std::size_t size);
// Writes all of the text to standard output; false on an error.
bool writeToStandardOutput(std::string_view text);
// Writes data to a temporary file in the target's folder, flushes it to the disk, and renames it
// over the target, which keeps its permission bits. On failure the temporary file is removed and
// the target is as it was.
bool replaceFile(const std::filesystem::path& path, std::string_view data);

}  // namespace posix
