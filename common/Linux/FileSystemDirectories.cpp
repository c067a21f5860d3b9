#include "common/FileSystem.h"

#include "common/Error.h"
#include "common/Linux/FileStat.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "common/ProgressCallback.h"
#include "common/TextUtil.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace {

bool MakeOneDirectory(const char* path)
{
  return mkdir(path, 0777) == 0;
}

// One directory search, carrying what stays the same across the recursion.
class EntrySearch
{
public:
  EntrySearch(std::string root, const char* pattern, uint32_t flags, std::vector<FileSystem::FoundEntry>* results,
              ProgressCallback* progress)
    : m_root(std::move(root)), m_pattern(pattern), m_flags(flags), m_results(results), m_progress(progress),
      m_match_all(m_pattern == "*"),
      m_wildcard(m_pattern.find_first_of("*?") != std::string::npos)
  {
    if (flags & FileSystem::FindRecursive)
      Visit(m_root);
  }

  // Searches the directory at `relative` below the root; returns the entries added.
  size_t Search(const std::string& relative)
  {
    if (m_progress && m_progress->WasCancelRequested())
      return 0;
    const std::string directory = relative.empty() ? m_root : Path::Join(m_root, relative);
    DIR* dir = opendir(directory.c_str());
    if (!dir)
      return 0;

    size_t added = 0;
    while (const dirent* entry = readdir(dir))
    {
      const std::string name = entry->d_name;
      if (name == "." || name == "..")
        continue;
      if (name[0] == '.' && !(m_flags & FileSystem::FindHiddenEntries))
        continue;

      // Links are followed, so a link to a directory counts as a directory; a broken link is
      // described by the link itself.
      struct stat st;
      if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0 && fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        continue;
      const std::string entry_relative = relative.empty() ? name : relative + "/" + name;
      const bool is_directory = S_ISDIR(st.st_mode);
      if (is_directory)
      {
        if ((m_flags & FileSystem::FindRecursive) && Visit(Path::Join(m_root, entry_relative)))
          added += Search(entry_relative);
        if (!(m_flags & FileSystem::FindDirectories))
          continue;
      }
      else if (!(m_flags & FileSystem::FindFiles))
      {
        continue;
      }
      if (!NameMatches(name))
        continue;

      FileSystem::FoundEntry found;
      found.creation_time = FileStat::CreationTime(dirfd(dir), entry->d_name, 0, st);
      found.last_write_time = st.st_mtime;
      found.name = (m_flags & FileSystem::FindRelativePaths) ? entry_relative : Path::Join(m_root, entry_relative);
      found.size = is_directory ? 0 : st.st_size;
      found.flags = (is_directory ? FileSystem::PathIsDirectory : 0u) |
                    (FileStat::IsReadOnly(st) ? FileSystem::PathIsReadOnly : 0u);
      m_results->push_back(std::move(found));
      added++;
    }
    closedir(dir);
    return added;
  }

private:
  // Remembers a directory by its resolved path; false when it was entered before, which stops
  // a link back to an ancestor from being followed round and round. Looking a path up costs the
  // same however many directories were entered, so a search stays linear in their number.
  bool Visit(const std::string& path)
  {
    std::string resolved = Path::ResolveFullPath(path);
    return resolved.empty() || m_visited.insert(std::move(resolved)).second;
  }

  bool NameMatches(const std::string& name) const
  {
    if (m_match_all)
      return true;
    if (m_wildcard)
      return TextUtil::MatchesWildcard(name.c_str(), m_pattern.c_str(), true);
    return name == m_pattern;
  }

  const std::string m_root;
  const std::string m_pattern;
  const uint32_t m_flags;
  std::vector<FileSystem::FoundEntry>* const m_results;
  ProgressCallback* const m_progress;
  const bool m_match_all;
  const bool m_wildcard;
  std::unordered_set<std::string> m_visited;
};

} // namespace

namespace FileSystem {

bool MakeDirectory(const char* path, bool recursive, Error* error)
{
  if (!path[0])
  {
    Error::ReportTextView(error, "Path is empty.");
    return false;
  }
  if (MakeOneDirectory(path))
    return true;
  const int first_error = errno;
  if (first_error == EEXIST && IsDirectory(path))
    return true;
  if (!recursive || first_error != ENOENT)
  {
    Error::ReportErrnoPrefixed(error, "mkdir() failed: ", first_error);
    return false;
  }

  // Creates each parent from the root down; entries that already exist are passed over.
  const std::string full = path;
  for (size_t separator = full.find('/', 1); separator != std::string::npos; separator = full.find('/', separator + 1))
  {
    const std::string prefix = full.substr(0, separator);
    if (!MakeOneDirectory(prefix.c_str()) && errno != EEXIST)
    {
      Error::ReportErrnoPrefixed(error, "mkdir() failed: ", errno);
      return false;
    }
  }
  if (full.back() != '/' && !MakeOneDirectory(path) && errno != EEXIST)
  {
    Error::ReportErrnoPrefixed(error, "mkdir() failed: ", errno);
    return false;
  }
  return true;
}

bool EnsureDirectory(const char* path, bool recursive, Error* error)
{
  return IsDirectory(path) || MakeDirectory(path, recursive, error);
}

bool DeleteFileAt(const char* path, Error* error)
{
  if (!path[0])
  {
    Error::ReportTextView(error, "Path is empty.");
    return false;
  }
  struct stat st;
  if (lstat(path, &st) != 0 || S_ISDIR(st.st_mode))
  {
    Error::ReportTextView(error, "File does not exist.");
    return false;
  }
  if (unlink(path) != 0)
  {
    Error::ReportErrnoPrefixed(error, "unlink() failed: ", errno);
    return false;
  }
  return true;
}

bool DeleteLinkEntry(const char* path, Error* error)
{
  if (!path[0])
  {
    Error::ReportTextView(error, "Invalid path.");
    return false;
  }
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode))
  {
    if (rmdir(path) != 0)
    {
      Error::ReportErrnoPrefixed(error, "rmdir() failed: ", errno);
      return false;
    }
    return true;
  }
  if (unlink(path) != 0)
  {
    Error::ReportErrnoPrefixed(error, "unlink() failed: ", errno);
    return false;
  }
  return true;
}

bool RemoveEmptyDirectory(const char* path)
{
  return rmdir(path) == 0;
}

bool DeleteDirectoryTree(const char* path)
{
  // A link given as the tree is removed itself; what it leads to is not part of the tree.
  if (IsSymbolicLink(path))
    return DeleteLinkEntry(path, nullptr);
  std::vector<FoundEntry> entries;
  FindEntries(path, "*", FindHiddenEntries | FindDirectories | FindFiles, &entries);
  for (const FoundEntry& entry : entries)
  {
    const char* name = entry.name.c_str();
    bool removed;
    if (IsSymbolicLink(name))
      removed = DeleteLinkEntry(name, nullptr);
    else if (entry.flags & PathIsDirectory)
      removed = DeleteDirectoryTree(name);
    else
      removed = DeleteFileAt(name, nullptr);
    if (!removed)
      return false;
  }
  return RemoveEmptyDirectory(path);
}

bool MovePath(const char* from, const char* to, Error* error)
{
  if (rename(from, to) == 0)
    return true;
  const int code = errno;
  Error::ReportErrnoPrefixed(error, "rename() failed: ", code);
  LogError("rename('%s', '%s') failed: errno %d", from, to, code);
  return false;
}

bool CopyFileTo(const char* source, const char* destination, bool overwrite)
{
  std::error_code ec;
  const auto options = overwrite ? std::filesystem::copy_options::overwrite_existing : std::filesystem::copy_options::none;
  return std::filesystem::copy_file(source, destination, options, ec);
}

// The file system's compression attribute (FS_COMPR_FL), as `chattr +c` sets it. A file system
// that has no such attribute refuses the request or drops the bit, so the flags are read back.
bool SetCompressionFlag(const char* path, bool compress)
{
  const int fd = path[0] ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (fd < 0)
    return false;
  const auto compressed = [](int flags) { return (flags & FS_COMPR_FL) != 0; };
  int flags = 0;
  bool matches;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
  {
    // A file system without attributes compresses nothing.
    matches = !compress;
  }
  else if (compressed(flags) == compress)
  {
    matches = true;
  }
  else
  {
    flags = compress ? (flags | FS_COMPR_FL) : (flags & ~FS_COMPR_FL);
    matches = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
              compressed(flags) == compress;
  }
  close(fd);
  return matches;
}

bool FindEntries(const char* directory, const char* pattern, uint32_t flags, std::vector<FoundEntry>* results,
                 ProgressCallback* progress)
{
  if (!directory[0])
    return false;
  if (!(flags & FindKeepResults))
    results->clear();

  EntrySearch search(directory, pattern, flags, results, progress);
  const size_t found = search.Search({});
  if ((flags & FindSortResults) && found > 0)
  {
    std::sort(results->begin(), results->end(),
              [](const FoundEntry& a, const FoundEntry& b) {
                const bool a_dir = a.flags & PathIsDirectory, b_dir = b.flags & PathIsDirectory;
                if (a_dir != b_dir)
                  return a_dir;
                return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
              });
  }
  return found > 0;
}

} // namespace FileSystem
