#include "platform/posix/FolderTree.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

UniqueFd openFolder(const std::filesystem::path& path)
{
  return UniqueFd(::open(path.empty() ? "." : path.c_str(), kFolderFlags));
}

UniqueFd openFolderBelow(int folder, const std::filesystem::path& relative, bool create)
{
  UniqueFd current(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!current.valid())
    return {};
  for (const std::filesystem::path& part : relative) {
    const std::string name = part.string();
    if (name.empty())
      continue;  // a trailing separator
    if (name == "." || name == ".." || name == "/")
      return {};
    if (create && ::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
      return {};
    UniqueFd next(::openat(current.get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
    if (!next.valid())
      return {};
    current = std::move(next);
  }
  return current;
}

EntryStatus entryStatusIn(int folder, const std::string& name)
{
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return {};
  EntryStatus status;
  status.size = static_cast<std::uint64_t>(st.st_size);
  status.kind = S_ISREG(st.st_mode)   ? EntryKind::RegularFile
                : S_ISDIR(st.st_mode) ? EntryKind::Folder
                : S_ISLNK(st.st_mode) ? EntryKind::Link
                                      : EntryKind::Other;
  return status;
}

UniqueFd createFileIn(int folder, const std::string& name)
{
  // Whatever stands at the name goes first, and the file is then made new: an existing file
  // opened for writing could be a hard link that shares its data with a file outside the folder,
  // and a FIFO planted there would wait for a reader. A folder stays, and the create fails.
  if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR)
    return {};
  return UniqueFd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
}

bool removeFileIn(int folder, const std::string& name)
{
  return ::unlinkat(folder, name.c_str(), 0) == 0;
}

}  // namespace posix
