#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// What the file system says about a name.
namespace posix {

// A moment as seconds and nanoseconds since 1970-01-01 00:00 UTC.
struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;  // 0 to 999999999
};

// An entry of any kind (a dangling link too) at the path; a failed query counts as absent.
bool entryExists(const std::filesystem::path& path);
// A regular file at the path itself: a link there is not followed and does not count.
bool regularFileAt(const std::filesystem::path& path);
// The size of the regular file the path names, through links; nothing for other kinds (a folder
// has no file size) or when it cannot be learnt.
std::optional<std::uint64_t> fileSize(const std::filesystem::path& path);
// When what the path names, through links, was last written; nothing when it cannot be learnt.
std::optional<FileTime> lastWriteTime(const std::filesystem::path& path);

}  // namespace posix
