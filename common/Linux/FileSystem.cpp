#include "common/FileSystem.h"

#include "common/Error.h"
#include "common/Linux/FileStat.h"
#include "common/Linux/ReadableFile.h"
#include "common/Path.h"
#include "common/ProgressCallback.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <new>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only a regular file has a size that says how much there is to read: the end of a directory can
// lie at 2^63 - 1 (ext4), and a device or a pipe has no end worth seeking to.
bool IsRegularStream(std::FILE* file)
{
  const int fd = fileno(file);
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

template <typename Container>
std::optional<Container> LoadStream(std::FILE* file)
{
  if (!IsRegularStream(file))
    return std::nullopt;
  const int64_t size = FileSystem::SizeOfOpenFile(file);
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0)
    return std::nullopt;
  // A file larger than the memory there is to hold it is a failure like any other.
  Container data;
  try
  {
    data.resize(static_cast<size_t>(size));
  }
  catch (const std::bad_alloc&)
  {
    return std::nullopt;
  }
  catch (const std::length_error&)
  {
    return std::nullopt;
  }
  if (size > 0 && std::fread(data.data(), 1, data.size(), file) != data.size())
    return std::nullopt;
  return data;
}

template <typename Container>
std::optional<Container> LoadFile(const char* path)
{
  const FileSystem::OwnedFile file = FileSystem::OpenOwnedReadableFile(path, FileSystem::ReadableKind::File, nullptr);
  if (!file)
    return std::nullopt;
  return LoadStream<Container>(file.get());
}

// `position_of(done)` gives the progress position for the bytes done before a piece.
template <typename PositionOf>
uint64_t ReadInPieces(std::FILE* file, void* dest, uint64_t size, ProgressCallback* progress, Error* error,
                      uint64_t chunk_size, PositionOf position_of)
{
  uint8_t* bytes = static_cast<uint8_t*>(dest);
  const uint64_t piece_limit = chunk_size != 0 ? chunk_size : size;
  uint64_t done = 0;
  while (done < size)
  {
    if (progress->WasCancelRequested())
      return done;
    const uint64_t piece = std::min(piece_limit, size - done);
    const size_t got = std::fread(bytes + done, 1, static_cast<size_t>(piece), file);
    progress->SetStepPosition(position_of(done));
    done += got;
    if (got != piece)
      break;
  }
  if (done < size)
    Error::ReportErrnoPrefixed(error, "fread() failed: ", errno);
  return done;
}

} // namespace

namespace FileSystem {

void FileCloser::operator()(std::FILE* file) const
{
  std::fclose(file);
}

std::string QueryCurrentDirectory()
{
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

std::vector<std::string> ListDriveRoots()
{
  return {"/"};
}

std::FILE* OpenStdioFile(const char* path, const char* mode, Error* error)
{
  std::FILE* file = std::fopen(path, mode);
  if (!file)
    Error::ReportErrno(error, errno);
  return file;
}

OwnedFile OpenOwnedStdioFile(const char* path, const char* mode, Error* error)
{
  return OwnedFile(OpenStdioFile(path, mode, error));
}

// Linux has no share modes to ask for: the file is opened as by OpenStdioFile, and other
// processes may open it whatever the level says.
std::FILE* OpenSharedStdioFile(const char* path, const char* mode, ShareLevel, Error* error)
{
  return OpenStdioFile(path, mode, error);
}

OwnedFile OpenOwnedSharedStdioFile(const char* path, const char* mode, ShareLevel share, Error* error)
{
  return OwnedFile(OpenSharedStdioFile(path, mode, share, error));
}

int OpenFileDescriptor(const char* path, int flags, int mode)
{
  return open(path, flags, mode);
}

int64_t ReadFileDescriptor(int fd, void* buffer, size_t size)
{
  return read(fd, buffer, size);
}

int64_t WriteFileDescriptor(int fd, const void* data, size_t size)
{
  return write(fd, data, size);
}

int64_t SeekFileDescriptor(int fd, int64_t offset, int whence)
{
  return lseek(fd, static_cast<off_t>(offset), whence);
}

void CloseFileDescriptor(int fd)
{
  close(fd);
}

OwnedFile OpenOwnedReadableFile(const char* path, ReadableKind kind, Error* error)
{
  const bool block_device_too = kind == ReadableKind::FileOrBlockDevice;
  struct stat st;
  int open_errno = 0;
  const int fd = OpenReadableDescriptor(path, block_device_too, &st, &open_errno);
  if (fd < 0)
  {
    if (open_errno != 0)
      Error::ReportErrno(error, open_errno);
    else
      Error::ReportText(error, block_device_too ? "Not a regular file or block device." : "Not a regular file.");
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (!file)
  {
    Error::ReportErrno(error, errno);
    close(fd);
  }
  return OwnedFile(file);
}

int64_t TellFile64(std::FILE* file)
{
  return ftello(file);
}

int SeekFile64(std::FILE* file, int64_t offset, int whence)
{
  return fseeko(file, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int64_t SizeOfOpenFile(std::FILE* file)
{
  const off_t position = ftello(file);
  if (position < 0 || fseeko(file, 0, SEEK_END) != 0)
    return -1;
  const off_t size = ftello(file);
  if (fseeko(file, position, SEEK_SET) != 0)
    return -1;
  return size;
}

int64_t SizeOfPath(const char* path)
{
  PathInfo info;
  return QueryPathInfo(path, &info) ? info.size : -1;
}

bool QueryPathInfo(const char* path, PathInfo* info)
{
  struct stat st;
  if (!path[0] || stat(path, &st) != 0)
    return false;
  info->creation_time = FileStat::CreationTime(AT_FDCWD, path, 0, st);
  info->last_write_time = st.st_mtime;
  info->size = st.st_size;
  info->flags = (S_ISDIR(st.st_mode) ? PathIsDirectory : 0u) | (FileStat::IsReadOnly(st) ? PathIsReadOnly : 0u);
  return true;
}

// struct stat has a 64-bit size here, so nothing needs clamping.
bool StatPath(const char* path, struct stat* st)
{
  return path[0] && stat(path, st) == 0;
}

bool StatStream(std::FILE* file, PathInfo* info)
{
  const int fd = fileno(file);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0)
    return false;
  info->creation_time = FileStat::CreationTime(fd, "", AT_EMPTY_PATH, st);
  info->last_write_time = st.st_mtime;
  info->size = S_ISREG(st.st_mode) ? st.st_size : 0;
  info->flags = S_ISDIR(st.st_mode) ? PathIsDirectory : 0u;
  return true;
}

bool IsDirectory(const char* path)
{
  struct stat st;
  return path[0] && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const char* path)
{
  struct stat st;
  return path[0] && stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsSymbolicLink(const char* path)
{
  struct stat st;
  return path[0] && lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsDirectoryEmpty(const char* path)
{
  DIR* dir = opendir(path);
  if (!dir)
    return true;
  bool empty = true;
  while (const dirent* entry = readdir(dir))
  {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..")
    {
      empty = false;
      break;
    }
  }
  closedir(dir);
  return empty;
}

std::optional<std::vector<uint8_t>> LoadFileBytes(const char* path)
{
  return LoadFile<std::vector<uint8_t>>(path);
}

std::optional<std::vector<uint8_t>> LoadStreamBytes(std::FILE* file)
{
  return LoadStream<std::vector<uint8_t>>(file);
}

std::optional<std::string> LoadFileText(const char* path)
{
  return LoadFile<std::string>(path);
}

std::optional<std::string> LoadStreamText(std::FILE* file)
{
  return LoadStream<std::string>(file);
}

bool SaveFileBytes(const char* path, const void* data, size_t length)
{
  std::FILE* file = OpenStdioFile(path, "wb", nullptr);
  if (!file)
    return false;
  const bool written = length == 0 || std::fwrite(data, 1, length, file) == length;
  // Buffered bytes reach the file only when it is closed, and a full disk can refuse them then.
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

uint64_t ReadStreamWithProgress(std::FILE* file, void* dest, uint64_t size, ProgressCallback* progress, Error* error,
                                uint64_t chunk_size)
{
  progress = progress ? progress : g_NullProgress;
  progress->SetStepCount(100);
  return ReadInPieces(file, dest, size, progress, error, chunk_size,
                      [size](uint64_t done) { return static_cast<uint32_t>(done * 100 / size); });
}

uint64_t ReadStreamWithProgressRange(std::FILE* file, void* dest, uint64_t size, ProgressCallback* progress,
                                     int first, int last, Error* error, uint64_t chunk_size)
{
  progress = progress ? progress : g_NullProgress;
  return ReadInPieces(file, dest, size, progress, error, chunk_size, [=](uint64_t done) {
    return static_cast<uint32_t>(first + static_cast<int64_t>(last - first) * static_cast<int64_t>(done) /
                                           static_cast<int64_t>(size));
  });
}

MappedView MapFileReadOnly(const char* path)
{
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return {nullptr, 0};
  struct stat st;
  void* base = MAP_FAILED;
  if (fstat(fd, &st) == 0 && st.st_size > 0)
    base = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
  close(fd); // the mapping keeps the file open
  if (base == MAP_FAILED)
    return {nullptr, 0};
  return {base, static_cast<uint64_t>(st.st_size)};
}

void UnmapFileView(const MappedView& view)
{
  if (view.base)
    munmap(const_cast<void*>(view.base), static_cast<size_t>(view.size));
}

WritableMappedView MapFileReadWrite(const char* path)
{
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0)
    return {nullptr, 0};
  struct stat st;
  void* base = MAP_FAILED;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    base = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd); // the mapping keeps the file open
  if (base == MAP_FAILED)
    return {nullptr, 0};
  return {base, static_cast<uint64_t>(st.st_size)};
}

void UnmapWritableFileView(const WritableMappedView& view)
{
  if (!view.base)
    return;
  msync(view.base, static_cast<size_t>(view.size), MS_SYNC);
  munmap(view.base, static_cast<size_t>(view.size));
}

std::string ModulePath()
{
  // The main program's link map entry has an empty name; a shared library's holds its file.
  Dl_info info;
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&ModulePath), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) && map &&
      map->l_name && map->l_name[0] != '\0')
  {
    char resolved[PATH_MAX];
    return realpath(map->l_name, resolved) ? std::string(resolved) : std::string(map->l_name);
  }
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

} // namespace FileSystem

namespace Path {

// Walks the components from the root; each link met on the way replaces the path built so far by
// its target, until an entry is missing.
std::string ResolveFullPath(std::string_view path)
{
  const std::string full = HasAbsoluteRoot(path) ? std::string(path) : Join(FileSystem::QueryCurrentDirectory(), path);
  std::string built;
  bool checking = true;
  for (const std::string_view part : SplitIntoParts(full))
  {
    if (built.empty() || built.back() != '/')
      built.push_back('/');
    built.append(part);
    if (!checking)
      continue;
    struct stat st;
    if (lstat(built.c_str(), &st) != 0)
    {
      checking = false;
    }
    else if (S_ISLNK(st.st_mode))
    {
      char resolved[PATH_MAX];
      if (realpath(built.c_str(), resolved))
        built = resolved;
      else
        checking = false;
    }
  }
  return built.empty() ? std::string("/") : built;
}

} // namespace Path
