// Guest files on the "host:" device: the host folder that such paths are relative to, the path
// rules that keep them inside it, the table of 256 guest handles with their host files and
// directory listings, and the guest's stat and directory-entry records. The I/O manager's call
// hooks (IopHostFileHooks) answer the guest through these.
#pragma once

#include "common/FileSystem.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class SaveStateBase;

// Open flags of the guest's I/O manager that only act when a file is opened.
inline constexpr uint32_t kGuestCreate = 0x200;
inline constexpr uint32_t kGuestTruncate = 0x400;

// The guest's view of an open file: the host object behind a handle.
class IOManFile
{
public:
  virtual ~IOManFile();
  // Releases the host resource.
  virtual void close() = 0;
  virtual int32_t lseek(int32_t offset, uint32_t whence) = 0;
  virtual int32_t read(void* buffer, uint32_t size) = 0;
  virtual int32_t write(const void* data, uint32_t size) = 0;
};

// The guest's view of an open directory listing. `record` is a whole directory-entry record of
// the form in use (300 or 324 bytes); read returns 1 for an entry and 0 at the end.
class IOManDir
{
public:
  virtual ~IOManDir();
  virtual void close() = 0;
  virtual int32_t read(uint8_t* record, bool extended) = 0;
};

// The guest mode bits of one record form: three permission bits, one unused value, the
// regular-file bit and the directory bit.
struct IoStatModeBits
{
  uint32_t permission[3];
  uint32_t unused;
  uint32_t file;
  uint32_t directory;
};
inline constexpr IoStatModeBits kIomanModeBits = {{1, 2, 4}, 8, 0x10, 0x20};
inline constexpr IoStatModeBits kIomanxModeBits = {{1, 2, 4}, 0x4000, 0x2000, 0x1000};

inline constexpr uint32_t kIomanStatSize = 40;
inline constexpr uint32_t kIomanxStatSize = 64;
inline constexpr uint32_t kIomanDirEntrySize = 300;
inline constexpr uint32_t kIomanxDirEntrySize = 324;
inline constexpr uint32_t kIoNameSize = 256;

// Guest error results.
inline constexpr int32_t kIoNoEntry = -2;
inline constexpr int32_t kIoError = -5;
inline constexpr int32_t kIoAccess = -13;
inline constexpr int32_t kIoIsDirectory = -21;
inline constexpr int32_t kIoTooManyFiles = -24;

inline constexpr uint32_t kIopHleHandleBase = 0x100;
inline constexpr uint32_t kIopHleHandleSlots = 256;
// The longest guest path or string a hook reads.
inline constexpr uint32_t kIopHlePathLimit = 65536;

namespace R3000A {

class HostFile final : public IOManFile
{
public:
  explicit HostFile(int fd) : m_fd(fd) {}
  ~HostFile() override;
  // 0 with a new object, or a negative guest code. `path` is the guest path with its device.
  static int32_t open(std::unique_ptr<IOManFile>* out, std::string_view path, uint32_t flags, uint16_t mode);
  void close() override;
  int32_t lseek(int32_t offset, uint32_t whence) override;
  int32_t read(void* buffer, uint32_t size) override;
  int32_t write(const void* data, uint32_t size) override;

private:
  int m_fd;
};

class HostDir final : public IOManDir
{
public:
  HostDir(std::vector<FileSystem::FoundEntry> entries, std::string path);
  static int32_t open(std::unique_ptr<IOManDir>* out, std::string_view path);
  void close() override;
  int32_t read(uint8_t* record, bool extended) override;

private:
  std::vector<FileSystem::FoundEntry> m_entries;
  size_t m_cursor = 0;
  std::string m_path;
};

} // namespace R3000A

enum class HostHandleKind : uint32_t
{
  Free = 0,
  File = 1,
  Directory = 2,
};

struct HostHandleSlot
{
  HostHandleKind kind = HostHandleKind::Free;
  std::unique_ptr<IOManFile> file;
  std::unique_ptr<IOManDir> dir;
};

// One open host file, kept so that save states can reopen it.
struct HostFileRecord
{
  uint32_t slot;
  // As the guest passed it, device included.
  std::string path;
  uint32_t flags;
  uint16_t mode;
};

// A record whose file could not be reopened names no slot.
inline constexpr uint32_t kHostFileNoSlot = 0xFFFFFFFF;

extern std::string iopHleHostRoot;
extern std::array<HostHandleSlot, kIopHleHandleSlots> iopHleHandles;
extern uint32_t iopHleHandleCount;
extern std::vector<HostFileRecord> iopHleOpenFiles;

// The folder of the ELF or disc image being run becomes the root; the clear form leaves none.
void iopHleSetHostRoot(std::string_view path);
void iopHleClearHostRoot();
// Closes every handle; the root stays.
void iopHleCloseHostHandles();

// "host", any decimal digits, then ':'.
bool iopHleIsHostPath(std::string_view path);
// The host path a guest path (device removed) names, or empty when access is refused. The root
// itself is allowed only with `allowRoot`.
std::string iopHleResolveHostPath(std::string_view path, bool allowRoot);
// Everything after the first ':'; the whole path when there is none.
std::string_view iopHleStripDevice(std::string_view path);
int32_t iopHleTranslateHostError(int error);

// Fills the stat record of `hostPath` (resolved again, the root allowed) in the form of `bits`;
// -2 with the record untouched when the path is refused or the host stat fails.
int32_t iopHleStatHostPath(const std::string& hostPath, uint8_t* record, const IoStatModeBits& bits);

// The lowest free slot, or kIopHleHandleSlots when none is free.
uint32_t iopHleLowestFreeSlot();
// The object behind a guest handle of that kind, or null.
IOManFile* iopHleFileAt(uint32_t handle);
IOManDir* iopHleDirAt(uint32_t handle);

// The "hostHandles" section: the open files' paths, flags, modes and positions.
bool iopHleFreezeHostHandles(SaveStateBase& state);
