#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Error;
class ProgressCallback;
struct stat;

// File access of the library. Paths are UTF-8; failures are reported by result and, where an
// operation takes one, through an Error.
namespace FileSystem {

struct FileCloser
{
  void operator()(std::FILE* file) const;
};
// Closes its file when destroyed.
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

// The sharing asked of an opened file. Linux has no mandatory share modes: the level is accepted
// for every open, and other processes may open the file whatever it says.
enum class ShareLevel : int32_t
{
  BlockAll = 0,
  BlockWriters = 1,
  BlockReaders = 2,
  BlockNone = 3,
};

enum PathInfoFlags : uint32_t
{
  PathIsDirectory = 1,
  PathIsReadOnly = 2,
  PathIsCompressed = 4, // never set: file-system compression is not supported on Linux
};

struct PathInfo
{
  int64_t creation_time;   // Unix seconds: the birth time where the file system records one,
  int64_t last_write_time; // otherwise the last status change
  int64_t size;
  uint32_t flags; // PathInfoFlags
};

struct FoundEntry
{
  int64_t creation_time;
  int64_t last_write_time;
  std::string name; // full path, or relative to the searched directory
  int64_t size;
  uint32_t flags; // PathIsDirectory, PathIsReadOnly
};

enum FindFlags : uint32_t
{
  FindRecursive = 0x01,
  FindRelativePaths = 0x02,
  FindHiddenEntries = 0x04, // names starting with '.'
  FindDirectories = 0x08,
  FindFiles = 0x10,
  FindKeepResults = 0x20,
  FindSortResults = 0x40, // directories first, then by name ignoring case
};

// A read-only mapping of a whole file; base is null when mapping failed.
struct MappedView
{
  const void* base;
  uint64_t size;
};

struct WritableMappedView
{
  void* base;
  uint64_t size;
};

std::string QueryCurrentDirectory();
// Linux has a single root.
std::vector<std::string> ListDriveRoots();

std::FILE* OpenStdioFile(const char* path, const char* mode, Error* error);
OwnedFile OpenOwnedStdioFile(const char* path, const char* mode, Error* error);
std::FILE* OpenSharedStdioFile(const char* path, const char* mode, ShareLevel share, Error* error);
OwnedFile OpenOwnedSharedStdioFile(const char* path, const char* mode, ShareLevel share, Error* error);
int OpenFileDescriptor(const char* path, int flags, int mode);
// The host's calls on a descriptor: -1 with errno set on failure.
int64_t ReadFileDescriptor(int fd, void* buffer, size_t size);
int64_t WriteFileDescriptor(int fd, const void* data, size_t size);
int64_t SeekFileDescriptor(int fd, int64_t offset, int whence);
void CloseFileDescriptor(int fd);
// What a file opened for reading alone may be besides a regular file.
enum class ReadableKind
{
  File,
  FileOrBlockDevice, // a disc image may be read from a drive
};
// Opens an existing file "rb" without ever waiting in the open (an ordinary open of a FIFO waits
// for a writer): a FIFO, a folder or any device but an allowed block device is refused at once.
OwnedFile OpenOwnedReadableFile(const char* path, ReadableKind kind, Error* error);

int64_t TellFile64(std::FILE* file);
// `whence` is SEEK_SET, SEEK_CUR or SEEK_END; 0 on success, -1 on failure.
int SeekFile64(std::FILE* file, int64_t offset, int whence);
int64_t SizeOfOpenFile(std::FILE* file);
int64_t SizeOfPath(const char* path);
bool QueryPathInfo(const char* path, PathInfo* info);
bool StatPath(const char* path, struct stat* st);
bool StatStream(std::FILE* file, PathInfo* info);
bool IsDirectory(const char* path);
// Anything that exists and is not a directory.
bool IsRegularFile(const char* path);
bool IsSymbolicLink(const char* path);
bool IsDirectoryEmpty(const char* path);

// Whole files, read from offset 0 whatever the stream's position. No value on any failure,
// including for anything but a regular file (a directory, a device, a pipe).
std::optional<std::vector<uint8_t>> LoadFileBytes(const char* path);
std::optional<std::vector<uint8_t>> LoadStreamBytes(std::FILE* file);
std::optional<std::string> LoadFileText(const char* path);
std::optional<std::string> LoadStreamText(std::FILE* file);
// True only when every byte reached the file, including what is written when it is closed.
bool SaveFileBytes(const char* path, const void* data, size_t length);

// Reads `size` bytes in pieces of at most `chunk_size` (0: one piece), reporting the share done
// as a percentage (or within first..last) and stopping when cancelled. Returns the bytes read.
uint64_t ReadStreamWithProgress(std::FILE* file, void* dest, uint64_t size, ProgressCallback* progress, Error* error,
                                uint64_t chunk_size);
uint64_t ReadStreamWithProgressRange(std::FILE* file, void* dest, uint64_t size, ProgressCallback* progress,
                                     int first, int last, Error* error, uint64_t chunk_size);

// An empty file gives a null view. Release the view with UnmapFileView.
MappedView MapFileReadOnly(const char* path);
void UnmapFileView(const MappedView& view);
// A shared read-write mapping of a whole existing file: stores reach the file. Null when the file
// cannot be opened for writing, is empty or cannot be mapped. UnmapWritableFileView writes the
// changes out and releases the view.
WritableMappedView MapFileReadWrite(const char* path);
void UnmapWritableFileView(const WritableMappedView& view);

bool MakeDirectory(const char* path, bool recursive, Error* error);
bool EnsureDirectory(const char* path, bool recursive, Error* error);
bool DeleteFileAt(const char* path, Error* error);
// Removes a link (or an empty directory) without following it.
bool DeleteLinkEntry(const char* path, Error* error);
bool RemoveEmptyDirectory(const char* path);
// Links inside the tree are removed without being followed; a link given as the tree itself is
// removed the same way, leaving what it leads to.
bool DeleteDirectoryTree(const char* path);
// Replaces an existing destination.
bool MovePath(const char* from, const char* to, Error* error);
bool CopyFileTo(const char* source, const char* destination, bool overwrite);

// What replacing a file through a temporary file beside it needs, so that the replacement is
// whole, durable and keeps what the old file had.
//
// The entry a replacement of `path` must rename over: `path` itself, or, when it is a symbolic
// link, the file its links finally name (which need not exist yet), so the links stay.
bool FinalLinkTarget(const char* path, std::string* target, Error* error);
// Gives the open file the permission bits of the file at `from`; nothing to do when there is none.
bool CopyPermissions(const char* from, std::FILE* to, Error* error);
// Lets only the file's owner read and write the open file (0600), for files that hold a secret.
bool RestrictToOwner(std::FILE* file, Error* error);
// Writes the stream's buffer and waits until the file's data is on the disk.
bool SyncStream(std::FILE* file, Error* error);
// Waits until the folder that holds `path` has its entries on the disk, so a rename into it lasts.
bool SyncDirectoryOf(const char* path, Error* error);
// Switches the file system's compression attribute of a file or folder on or off; true when the
// attribute reads back as asked (a file system without it answers false to turning it on).
bool SetCompressionFlag(const char* path, bool compress);

// Lists the entries of `directory` whose names match `pattern` ('*' and '?' wildcards ignore
// case; a plain name must match exactly). True when anything was found.
bool FindEntries(const char* directory, const char* pattern, uint32_t flags, std::vector<FoundEntry>* results,
                 ProgressCallback* progress = nullptr);

// The file of the module (shared library or program) that holds this library's code.
std::string ModulePath();

} // namespace FileSystem
