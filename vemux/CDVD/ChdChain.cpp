#include "vemux/CDVD/ChdChain.h"

#include "common/Error.h"
#include "common/LogColors.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "common/TextUtil.h"
#include "vemux/CDVD/ChdCoreFile.h"
#include "vemux/CDVD/ChdHeaderSizes.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int kMaxParentDepth = 32;

struct ParentCacheEntry
{
  std::string path;
  chd_header header;
};

// Headers of every CHD seen while searching parents. A search holds the lock while it opens the
// parent, whose own open may search again.
std::recursive_mutex g_chd_parent_cache_mutex;
std::vector<ParentCacheEntry> g_chd_parent_cache;

template <size_t N>
bool IsZero(const uint8_t (&hash)[N])
{
  return std::all_of(hash, hash + N, [](uint8_t byte) { return byte == 0; });
}

template <size_t N>
bool KnownAndDifferent(const uint8_t (&wanted)[N], const uint8_t (&have)[N])
{
  return !IsZero(wanted) && !IsZero(have) && std::memcmp(wanted, have, N) != 0;
}

FileSystem::OwnedFile OpenChdFile(const std::string& path, Error* error)
{
  return FileSystem::OpenOwnedReadableFile(path.c_str(), FileSystem::ReadableKind::FileOrBlockDevice, error);
}

void LogOpenFailure(const std::string& path, std::string_view reason)
{
  Logger::FormatAndWrite(3, kLogErrorColor, "Failed to open CHD '{}': {}", path, reason);
}

void RememberHeader(const std::string& path, const chd_header& header)
{
  for (ParentCacheEntry& entry : g_chd_parent_cache)
  {
    if (entry.path == path)
    {
      entry.header = header;
      return;
    }
  }
  g_chd_parent_cache.push_back({path, header});
}

// One parent search, from the CHD being opened down its chain. A CHD is never its own ancestor,
// a file that failed as a parent is not tried again, and a chain that is too deep ends the whole
// search: without these, a folder of CHDs that all accept each other as parents would be
// searched in every order.
struct ChainSearch
{
  std::vector<std::string> chain;
  std::vector<std::string> failed;
  bool too_deep = false;

  bool Skips(const std::string& path) const
  {
    return std::find(chain.begin(), chain.end(), path) != chain.end() ||
           std::find(failed.begin(), failed.end(), path) != failed.end();
  }
};

chd_file* OpenChain(const std::string& path, FileSystem::OwnedFile& file, Error* error, int depth,
                    ChainSearch& search);

// Opens a parent candidate that has passed the header test. Null when it does not open.
chd_file* TryParent(const std::string& candidate, FileSystem::OwnedFile& file, Error* error, int depth,
                    ChainSearch& search)
{
  chd_file* parent = OpenChain(candidate, file, error, depth + 1, search);
  file.reset(); // closes a file the parent did not take
  if (!parent)
    search.failed.push_back(candidate);
  return parent;
}

chd_file* FindParent(const std::string& path, const chd_header& header, Error* error, int depth, ChainSearch& search)
{
  const std::string_view dir = Path::DirectoryPart(path);

  for (const ParentCacheEntry& entry : std::vector<ParentCacheEntry>(g_chd_parent_cache))
  {
    if (search.too_deep)
      return nullptr;
    if (search.Skips(entry.path) || !TextUtil::EqualsIgnoreCase(Path::DirectoryPart(entry.path), dir) ||
        !ChdHeaderIsParentOf(header, entry.header))
      continue;
    FileSystem::OwnedFile file = OpenChdFile(entry.path, nullptr);
    chd_header current;
    if (!file || chd_read_header(entry.path.c_str(), &current) != CHDERR_NONE || !ChdHeaderIsParentOf(header, current))
      continue;
    if (chd_file* parent = TryParent(entry.path, file, error, depth, search))
    {
      LogInfo("Using parent CHD '%s' from cache for '%s'.", std::string(Path::FileNamePart(entry.path)).c_str(),
              std::string(Path::FileNamePart(path)).c_str());
      return parent;
    }
  }

  std::vector<FileSystem::FoundEntry> entries;
  if (!FileSystem::FindEntries(std::string(dir).c_str(), "*.*", FileSystem::FindFiles | FileSystem::FindHiddenEntries,
                               &entries))
    return nullptr;
  for (const FileSystem::FoundEntry& entry : entries)
  {
    if (search.too_deep)
      return nullptr;
    const std::string_view extension = Path::ExtensionOf(entry.name);
    if (extension.size() < 3 || !TextUtil::EqualsIgnoreCase(extension.substr(extension.size() - 3), "chd"))
      continue;
    FileSystem::OwnedFile file = OpenChdFile(entry.name, nullptr);
    chd_header candidate;
    if (!file || chd_read_header(entry.name.c_str(), &candidate) != CHDERR_NONE)
      continue;
    RememberHeader(entry.name, candidate);
    if (search.Skips(entry.name) || !ChdHeaderIsParentOf(header, candidate))
      continue;
    if (chd_file* parent = TryParent(entry.name, file, error, depth, search))
    {
      LogInfo("Using parent CHD '%s' for '%s'.", std::string(Path::FileNamePart(entry.name)).c_str(),
              std::string(Path::FileNamePart(path)).c_str());
      return parent;
    }
  }
  return nullptr;
}

chd_file* OpenChain(const std::string& path, FileSystem::OwnedFile& file, Error* error, int depth, ChainSearch& search)
{
  if (!ChdHeaderSizesFitFile(file.get()))
  {
    LogOpenFailure(path, chd_error_string(CHDERR_INVALID_DATA));
    Error::ReportText(error, chd_error_string(CHDERR_INVALID_DATA));
    return nullptr;
  }
  chd_file* chd = nullptr;
  // libchdr closes (frees) the core file when the open fails; the image file stays ours then.
  ChdCoreFile* core = ChdCoreFile::Create(file.get(), nullptr);
  chd_error status = chd_open_core_file(&core->core, CHD_OPEN_READ, nullptr, &chd);
  if (status == CHDERR_NONE)
  {
    core->owns_file = true;
    file.release();
    return chd;
  }
  if (status != CHDERR_REQUIRES_PARENT)
  {
    LogOpenFailure(path, chd_error_string(status));
    Error::ReportText(error, chd_error_string(status));
    return nullptr;
  }

  if (depth >= kMaxParentDepth)
  {
    LogOpenFailure(path, "Too many parent files");
    Error::ReportText(error, "Too many parent files");
    search.too_deep = true;
    return nullptr;
  }
  chd_header header;
  status = chd_read_header(path.c_str(), &header);
  if (status != CHDERR_NONE)
  {
    Logger::FormatAndWrite(3, kLogErrorColor, "Failed to read CHD header '{}': {}", path, chd_error_string(status));
    Error::ReportText(error, chd_error_string(status));
    return nullptr;
  }

  std::lock_guard lock(g_chd_parent_cache_mutex);
  search.chain.push_back(path);
  chd_file* parent = FindParent(path, header, error, depth, search);
  search.chain.pop_back();
  if (!parent)
  {
    if (search.too_deep)
      return nullptr;
    LogOpenFailure(path, "Failed to find parent CHD, it must be in the same directory.");
    Error::ReportText(error, "Failed to find parent CHD, it must be in the same directory.");
    return nullptr;
  }

  // libchdr owns the parent from here on, whether or not this open succeeds.
  core = ChdCoreFile::Create(file.get(), ChdCoreFile::FromChd(parent));
  status = chd_open_core_file(&core->core, CHD_OPEN_READ, parent, &chd);
  if (status != CHDERR_NONE)
  {
    LogOpenFailure(path, chd_error_string(status));
    Error::ReportText(error, chd_error_string(status));
    return nullptr;
  }
  core->owns_file = true;
  file.release();
  return chd;
}

} // namespace

bool ChdHeaderIsParentOf(const chd_header& child, const chd_header& candidate)
{
  return !KnownAndDifferent(child.parentmd5, candidate.md5) && !KnownAndDifferent(child.parentsha1, candidate.sha1);
}

chd_file* OpenChdChain(const std::string& path, FileSystem::OwnedFile& file, Error* error, int depth)
{
  ChainSearch search;
  return OpenChain(path, file, error, depth, search);
}
