#include "platform/posix/FileStatus.h"

#include <sys/stat.h>

namespace posix {

bool entryExists(const std::filesystem::path& path)
{
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool regularFileAt(const std::filesystem::path& path)
{
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::uint64_t> fileSize(const std::filesystem::path& path)
{
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<FileTime> lastWriteTime(const std::filesystem::path& path)
{
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return std::nullopt;
  return FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

}  // namespace posix
