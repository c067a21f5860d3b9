#include "vemux/IopBios/IopHostFiles.h"

#include "vemux/Config/Config.h"
#include "vemux/IopBios/IopBiosLinks.h"

#include "common/Logger.h"
#include "common/Path.h"
#include "common/TextUtil.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

std::string iopHleHostRoot;
std::array<HostHandleSlot, kIopHleHandleSlots> iopHleHandles;
uint32_t iopHleHandleCount = 0;
std::vector<HostFileRecord> iopHleOpenFiles;

namespace {

constexpr char kSeparator = '/';
constexpr uint32_t kGuestRead = 0;
constexpr uint32_t kGuestWrite = 2;
constexpr uint32_t kGuestReadWrite = 3;
constexpr uint32_t kGuestAppend = 0x100;
constexpr int kNewFilePermissions = 0600;
constexpr uint32_t kHostSizeLimit = 0x7FFFFFFF;

// Guests were written for a host whose separator is '\'.
std::string WithHostSeparators(std::string_view path)
{
  std::string converted(path);
  for (char& c : converted)
  {
    if (c == '\\')
      c = kSeparator;
  }
  return converted;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

int HostOpenFlags(uint32_t flags)
{
  int host;
  switch (flags & 3)
  {
    case kGuestWrite: host = O_WRONLY; break;
    case kGuestReadWrite: host = O_RDWR; break;
    default: host = O_RDONLY; break;
  }
  if (flags & kGuestCreate)
    host |= O_CREAT;
  if (flags & kGuestTruncate)
    host |= O_TRUNC;
  if (flags & kGuestAppend)
    host |= O_APPEND;
  return host | O_CLOEXEC;
}

// The guest was written for a host whose names ignore case: each component after the root that
// does not exist as written is looked up once ignoring case; a last component with no match stays
// as written (it may be about to be created). Empty when another component has no match.
std::string MatchIgnoringCase(const std::string& resolved)
{
  const std::string& root = iopHleHostRoot;
  if (root.empty() || resolved.size() <= root.size() || !StartsWith(resolved, root))
    return {};
  std::string built = root;
  for (const std::string_view part : Path::SplitIntoParts(std::string_view(resolved).substr(root.size())))
  {
    std::string exact = built + kSeparator + std::string(part);
    struct stat st;
    if (FileSystem::StatPath(exact.c_str(), &st))
    {
      built = std::move(exact);
      continue;
    }
    std::vector<FileSystem::FoundEntry> entries;
    FileSystem::FindEntries(built.c_str(), "*",
                            FileSystem::FindRelativePaths | FileSystem::FindHiddenEntries |
                              FileSystem::FindDirectories | FileSystem::FindFiles,
                            &entries);
    const FileSystem::FoundEntry* match = nullptr;
    for (const FileSystem::FoundEntry& entry : entries)
    {
      if (TextUtil::EqualsIgnoreCase(entry.name, part))
      {
        match = &entry;
        break;
      }
    }
    if (!match && built.size() + part.size() + 1 < resolved.size())
      return {};
    built += kSeparator;
    built += match ? std::string_view(match->name) : part;
  }
  return built;
}

void PutTime(uint8_t* field, time_t seconds)
{
  struct tm local;
  if (!localtime_r(&seconds, &local))
    return;
  field[1] = static_cast<uint8_t>(local.tm_sec);
  field[2] = static_cast<uint8_t>(local.tm_min);
  field[3] = static_cast<uint8_t>(local.tm_hour);
  field[4] = static_cast<uint8_t>(local.tm_mday);
  field[5] = static_cast<uint8_t>(local.tm_mon + 1);
  field[6] = static_cast<uint8_t>(local.tm_year);
}

void PutWord(uint8_t* field, uint32_t value)
{
  std::memcpy(field, &value, sizeof(value));
}

} // namespace

IOManFile::~IOManFile() = default;
IOManDir::~IOManDir() = default;

void iopHleSetHostRoot(std::string_view path)
{
  const std::string full = Path::ResolveFullPath(path);
  iopHleHostRoot = Path::NormalizeSeparators(Path::DirectoryPart(full));
  LogInfo("HLE Host: Set 'host:' root path to: %s", iopHleHostRoot.c_str());
}

void iopHleClearHostRoot()
{
  iopHleHostRoot.clear();
}

void iopHleCloseHostHandles()
{
  for (HostHandleSlot& slot : iopHleHandles)
  {
    if (slot.kind == HostHandleKind::Free)
      continue;
    if (slot.file)
      slot.file->close();
    if (slot.dir)
      slot.dir->close();
    slot = HostHandleSlot();
    iopHleHandleCount--;
  }
  iopHleOpenFiles.clear();
}

bool iopHleIsHostPath(std::string_view path)
{
  if (path.size() < 5 || path.substr(0, 4) != "host")
    return false;
  size_t i = 4;
  while (i < path.size() && path[i] >= '0' && path[i] <= '9')
    i++;
  return i < path.size() && path[i] == ':';
}

std::string_view iopHleStripDevice(std::string_view path)
{
  const size_t colon = path.find(':');
  return colon == std::string_view::npos ? path : path.substr(colon + 1);
}

std::string iopHleResolveHostPath(std::string_view path, bool allowRoot)
{
  const std::string canonical = Path::ResolveDotSegments(WithHostSeparators(path));
  const std::string& root = iopHleHostRoot;
  std::string candidate;
  if (!root.empty())
    candidate = StartsWith(canonical, root) ? canonical : Path::Join(root, canonical);

  if (candidate == IopBios::Links().HostElfBootPath())
    return candidate;
  if (!g_emulator_config.HostFs)
    return {};

  const std::string checked = Path::ResolveDotSegments(candidate);
  const bool is_root = allowRoot && checked == root;
  const bool inside = checked.size() > root.size() && StartsWith(checked, root) && checked[root.size()] == kSeparator;
  if (!root.empty() && (is_root || inside))
    return candidate;
  Logger::WriteText(3, 12,
                    fmt::format("IopHLE: Denying access to path outside of ELF directory. Requested path: '{}', "
                                "Resolved path: '{}', ELF directory: '{}'",
                                path, candidate, root));
  return {};
}

int32_t iopHleTranslateHostError(int error)
{
  switch (error)
  {
    case ENOENT: return kIoNoEntry;
    case EACCES: return kIoAccess;
    case EISDIR: return kIoIsDirectory;
    default: return kIoError;
  }
}

int32_t iopHleStatHostPath(const std::string& hostPath, uint8_t* record, const IoStatModeBits& bits)
{
  if (hostPath.empty())
    return kIoNoEntry;
  const std::string resolved = iopHleResolveHostPath(hostPath, true);
  struct stat st;
  if (resolved.empty() || !FileSystem::StatPath(resolved.c_str(), &st))
    return kIoNoEntry;
  uint32_t mode = st.st_mode & (bits.permission[0] | bits.permission[1] | bits.permission[2]);
  mode &= 0xFFFF;
  if (S_ISREG(st.st_mode))
    mode |= bits.file;
  if (S_ISDIR(st.st_mode))
    mode |= bits.directory;
  PutWord(record + 0, mode);
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  PutWord(record + 8, static_cast<uint32_t>(size > kHostSizeLimit ? kHostSizeLimit : size));
  PutTime(record + 12, st.st_ctime);
  PutTime(record + 20, st.st_atime);
  PutTime(record + 28, st.st_mtime);
  PutWord(record + 36, 0);
  return 0;
}

uint32_t iopHleLowestFreeSlot()
{
  for (uint32_t i = 0; i < kIopHleHandleSlots; i++)
  {
    if (iopHleHandles[i].kind == HostHandleKind::Free)
      return i;
  }
  return kIopHleHandleSlots;
}

IOManFile* iopHleFileAt(uint32_t handle)
{
  const uint32_t slot = handle - kIopHleHandleBase;
  if (slot >= kIopHleHandleSlots || iopHleHandles[slot].kind != HostHandleKind::File)
    return nullptr;
  return iopHleHandles[slot].file.get();
}

IOManDir* iopHleDirAt(uint32_t handle)
{
  const uint32_t slot = handle - kIopHleHandleBase;
  if (slot >= kIopHleHandleSlots || iopHleHandles[slot].kind != HostHandleKind::Directory)
    return nullptr;
  return iopHleHandles[slot].dir.get();
}

namespace R3000A {

HostFile::~HostFile()
{
  close();
}

int32_t HostFile::open(std::unique_ptr<IOManFile>* out, std::string_view path, uint32_t flags, uint16_t)
{
  const std::string resolved = iopHleResolveHostPath(iopHleStripDevice(path), false);
  if (resolved.empty())
    return kIoError;
  const int host_flags = HostOpenFlags(flags);
  int fd = FileSystem::OpenFileDescriptor(resolved.c_str(), host_flags, kNewFilePermissions);
  int open_error = errno;
  if (fd < 0 && open_error == ENOENT)
  {
    const std::string matched = MatchIgnoringCase(resolved);
    if (!matched.empty() && matched != resolved)
    {
      fd = FileSystem::OpenFileDescriptor(matched.c_str(), host_flags, kNewFilePermissions);
      open_error = errno;
    }
  }
  if (fd < 0)
    return iopHleTranslateHostError(open_error);
  *out = std::make_unique<HostFile>(fd);
  return 0;
}

void HostFile::close()
{
  if (m_fd >= 0)
    FileSystem::CloseFileDescriptor(m_fd);
  m_fd = -1;
}

int32_t HostFile::lseek(int32_t offset, uint32_t whence)
{
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (whence > 2)
    return kIoError;
  const int64_t position = FileSystem::SeekFileDescriptor(m_fd, offset, kWhence[whence]);
  return position < 0 ? iopHleTranslateHostError(errno) : static_cast<int32_t>(position);
}

int32_t HostFile::read(void* buffer, uint32_t size)
{
  const int64_t count = FileSystem::ReadFileDescriptor(m_fd, buffer, size);
  return count < 0 ? iopHleTranslateHostError(errno) : static_cast<int32_t>(count);
}

int32_t HostFile::write(const void* data, uint32_t size)
{
  const int64_t count = FileSystem::WriteFileDescriptor(m_fd, data, size);
  return count < 0 ? iopHleTranslateHostError(errno) : static_cast<int32_t>(count);
}

HostDir::HostDir(std::vector<FileSystem::FoundEntry> entries, std::string path)
  : m_entries(std::move(entries)), m_path(std::move(path))
{
}

int32_t HostDir::open(std::unique_ptr<IOManDir>* out, std::string_view path)
{
  std::string resolved = iopHleResolveHostPath(iopHleStripDevice(path), true);
  if (!FileSystem::IsDirectory(resolved.c_str()))
    return kIoNoEntry;
  std::vector<FileSystem::FoundEntry> entries;
  FileSystem::FindEntries(resolved.c_str(), "*",
                          FileSystem::FindRelativePaths | FileSystem::FindHiddenEntries | FileSystem::FindDirectories |
                            FileSystem::FindFiles,
                          &entries);
  *out = std::make_unique<HostDir>(std::move(entries), std::move(resolved));
  return 0;
}

void HostDir::close() {}

int32_t HostDir::read(uint8_t* record, bool extended)
{
  if (m_cursor >= m_entries.size())
    return 0;
  const FileSystem::FoundEntry& entry = m_entries[m_cursor++];
  const uint32_t stat_size = extended ? kIomanxStatSize : kIomanStatSize;
  TextUtil::CopyViewBounded(reinterpret_cast<char*>(record + stat_size), entry.name, kIoNameSize);
  iopHleStatHostPath(Path::Join(m_path, entry.name), record, extended ? kIomanxModeBits : kIomanModeBits);
  return 1;
}

} // namespace R3000A
