#include "common/FileSystem.h"

#include "common/Error.h"
#include "common/Path.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSystem {

bool FinalLinkTarget(const char* path, std::string* target, Error* error)
{
  std::string current = path;
  // As many links as the kernel follows in one path before it gives up.
  for (int links = 0; links <= 40; links++)
  {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
    {
      *target = std::move(current);
      return true;
    }
    char buffer[PATH_MAX];
    const ssize_t length = readlink(current.c_str(), buffer, sizeof(buffer));
    if (length < 0 || static_cast<size_t>(length) >= sizeof(buffer))
    {
      Error::ReportErrnoPrefixed(error, "readlink() failed: ", length < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    const std::string_view link(buffer, static_cast<size_t>(length));
    // A relative link is relative to the folder that holds it.
    const std::string_view folder = Path::DirectoryPart(current);
    if (link.empty() || link.front() == '/' || (folder.empty() && current.front() != '/'))
      current = link;
    else
      current = std::string(folder) + "/" + std::string(link);
  }
  Error::ReportErrnoPrefixed(error, "readlink() failed: ", ELOOP);
  return false;
}

bool CopyPermissions(const char* from, std::FILE* to, Error* error)
{
  struct stat st;
  if (stat(from, &st) != 0)
    return true;
  if (fchmod(fileno(to), st.st_mode & 07777) != 0)
  {
    Error::ReportErrnoPrefixed(error, "fchmod() failed: ", errno);
    return false;
  }
  return true;
}

bool RestrictToOwner(std::FILE* file, Error* error)
{
  if (fchmod(fileno(file), S_IRUSR | S_IWUSR) != 0)
  {
    Error::ReportErrnoPrefixed(error, "fchmod() failed: ", errno);
    return false;
  }
  return true;
}

bool SyncStream(std::FILE* file, Error* error)
{
  if (std::fflush(file) != 0 || fsync(fileno(file)) != 0)
  {
    Error::ReportErrnoPrefixed(error, "fsync() failed: ", errno);
    return false;
  }
  return true;
}

bool SyncDirectoryOf(const char* path, Error* error)
{
  const std::string_view folder = Path::DirectoryPart(path);
  const std::string name = folder.empty() ? (path[0] == '/' ? "/" : ".") : std::string(folder);
  const int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
  {
    Error::ReportErrnoPrefixed(error, "open() failed: ", errno);
    return false;
  }
  // Some file systems cannot sync a folder at all; there is nothing more to do for them.
  const bool synced = fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
  if (!synced)
    Error::ReportErrnoPrefixed(error, "fsync() failed: ", errno);
  close(fd);
  return synced;
}

} // namespace FileSystem
