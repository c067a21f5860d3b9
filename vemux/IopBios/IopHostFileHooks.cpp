// The I/O manager's calls on "host:" paths and on the handles they opened. Data moves between the
// host file and IOP memory in bounded pieces, so no host allocation follows a guest's count.
#include "vemux/IopBios/IopHleHooks.h"
#include "vemux/IopBios/IopHleRegisters.h"
#include "vemux/IopBios/IopHostFiles.h"

#include "vemux/IOP/IopConsole.h"
#include "vemux/IOP/IopMemory.h"

#include "common/Logger.h"
#include "common/ShiftJis.h"
#include "common/TraceChannels.h"

#include <algorithm>
#include <array>

using namespace IopHle;

namespace {

constexpr uint32_t kStdoutHandle = 1;
constexpr uint32_t kPieceSize = 64 * 1024;
// v0 is signed: a transfer reports at most this many bytes.
constexpr uint32_t kLargestTransfer = 0x7FFFFFFF;

std::string ReadGuestPath()
{
  return iopReadString(A0(), kIopHlePathLimit);
}

void CopyToGuest(uint32_t address, const uint8_t* data, uint32_t size)
{
  if (iopMemSafeWriteBytes(address, data, size))
    return;
  for (uint32_t i = 0; i < size; i++)
    iopWriteMem8(address + i, data[i]);
}

// False when the range is not plain memory; it is then read through the bus.
bool CopyFromGuest(uint32_t address, uint8_t* data, uint32_t size)
{
  if (iopMemSafeReadBytes(address, data, size))
    return true;
  for (uint32_t i = 0; i < size; i++)
    data[i] = iopReadMem8(address + i);
  return false;
}

// Reads up to `count` bytes to `address`, piece by piece, until the end of the file or the first
// short piece. A failure after some bytes arrived ends the read with those bytes.
int32_t ReadToGuest(IOManFile& file, uint32_t address, uint32_t count)
{
  std::array<uint8_t, kPieceSize> piece;
  count = std::min(count, kLargestTransfer);
  uint32_t done = 0;
  while (done < count)
  {
    const uint32_t want = std::min(count - done, kPieceSize);
    const int32_t got = file.read(piece.data(), want);
    if (got < 0)
      return done == 0 ? got : static_cast<int32_t>(done);
    CopyToGuest(address + done, piece.data(), static_cast<uint32_t>(got));
    done += static_cast<uint32_t>(got);
    if (static_cast<uint32_t>(got) < want)
      break;
  }
  return static_cast<int32_t>(done);
}

// Writes up to `count` bytes from `address`, piece by piece. The guest's buffer ends where the
// memory it lies in ends: the first piece that reaches past plain memory is the last one.
int32_t WriteFromGuest(IOManFile& file, uint32_t address, uint32_t count)
{
  std::array<uint8_t, kPieceSize> piece;
  count = std::min(count, kLargestTransfer);
  uint32_t done = 0;
  while (done < count)
  {
    const uint32_t want = std::min(count - done, kPieceSize);
    const bool plain = CopyFromGuest(address + done, piece.data(), want);
    const int32_t put = file.write(piece.data(), want);
    if (put < 0)
      return done == 0 ? put : static_cast<int32_t>(done);
    done += static_cast<uint32_t>(put);
    if (static_cast<uint32_t>(put) < want || !plain)
      break;
  }
  return static_cast<int32_t>(done);
}

void ReleaseSlot(uint32_t slot)
{
  HostHandleSlot& entry = iopHleHandles[slot];
  if (entry.file)
    entry.file->close();
  if (entry.dir)
    entry.dir->close();
  entry = HostHandleSlot();
  iopHleHandleCount--;
}

template <typename Act>
int32_t PathCall(Act act, const char* hook)
{
  const std::string path = ReadGuestPath();
  if (!iopHleIsHostPath(path))
    return 0;
  const std::string resolved = iopHleResolveHostPath(iopHleStripDevice(path), false);
  if (!resolved.empty() && act(resolved.c_str()))
    return Complete(0);
  LogWarning("IOPHLE %s failed for '%s'", hook, resolved.c_str());
  return Complete(kIoError);
}

int32_t DirectoryRead(bool extended)
{
  IOManDir* dir = iopHleDirAt(A0());
  if (!dir)
    return 0;
  std::array<uint8_t, kIomanxDirEntrySize> record{};
  const int32_t result = dir->read(record.data(), extended);
  const uint32_t size = extended ? kIomanxDirEntrySize : kIomanDirEntrySize;
  for (uint32_t i = 0; i < size; i++)
    iopWriteMem8(A1() + i, record[i]);
  return Complete(result);
}

int32_t GetStat(bool extended)
{
  const std::string path = ReadGuestPath();
  if (!iopHleIsHostPath(path))
    return 0;
  std::array<uint8_t, kIomanxStatSize> record{};
  const std::string resolved = iopHleResolveHostPath(iopHleStripDevice(path), true);
  const int32_t result = iopHleStatHostPath(resolved, record.data(), extended ? kIomanxModeBits : kIomanModeBits);
  const uint32_t size = extended ? kIomanxStatSize : kIomanStatSize;
  for (uint32_t i = 0; i < size; i++)
    iopWriteMem8(A1() + i, record[i]);
  return Complete(result);
}

} // namespace

namespace R3000A::ioman {

int32_t open_HLE()
{
  const std::string path = ReadGuestPath();
  if (!iopHleIsHostPath(path))
    return 0;
  if (iopHleHandleCount == kIopHleHandleSlots)
    return Complete(kIoTooManyFiles);
  const uint32_t flags = A1();
  const uint16_t mode = static_cast<uint16_t>(A2());
  std::unique_ptr<IOManFile> file;
  const int32_t code = HostFile::open(&file, path, flags, mode);
  if (code != 0 || !file)
  {
    if (file)
      file->close();
    return Complete(code != 0 ? code : kIoError);
  }
  const uint32_t slot = iopHleLowestFreeSlot();
  if (slot == kIopHleHandleSlots)
  {
    file->close();
    return Complete(kIoTooManyFiles);
  }
  iopHleHandles[slot].kind = HostHandleKind::File;
  iopHleHandles[slot].file = std::move(file);
  iopHleHandleCount++;
  iopHleOpenFiles.push_back({slot, path, flags, mode});
  return Complete(static_cast<int32_t>(kIopHleHandleBase + slot));
}

int32_t close_HLE()
{
  if (!iopHleFileAt(A0()))
    return 0;
  const uint32_t slot = A0() - kIopHleHandleBase;
  ReleaseSlot(slot);
  const auto record = std::find_if(iopHleOpenFiles.begin(), iopHleOpenFiles.end(),
                                   [slot](const HostFileRecord& r) { return r.slot == slot; });
  if (record != iopHleOpenFiles.end())
    iopHleOpenFiles.erase(record);
  return Complete(0);
}

int32_t read_HLE()
{
  IOManFile* file = iopHleFileAt(A0());
  if (!file)
    return 0;
  return Complete(ReadToGuest(*file, A1(), A2()));
}

int32_t write_HLE()
{
  if (A0() == kStdoutHandle)
  {
    const std::string text = iopReadString(A1(), kIopHlePathLimit);
    if (g_ConsoleChannels.iop_out.enabled)
    {
      const int limit = static_cast<int>(std::min<uint32_t>(A2(), static_cast<uint32_t>(text.size())));
      iopConsoleLog(ShiftJisToUtf8Bounded(reinterpret_cast<const uint8_t*>(text.data()), limit));
    }
    return Complete(static_cast<int32_t>(A2()));
  }
  IOManFile* file = iopHleFileAt(A0());
  if (!file)
    return 0;
  return Complete(WriteFromGuest(*file, A1(), A2()));
}

int32_t lseek_HLE()
{
  IOManFile* file = iopHleFileAt(A0());
  if (!file)
    return 0;
  return Complete(file->lseek(static_cast<int32_t>(A1()), A2()));
}

int32_t remove_HLE()
{
  return PathCall([](const char* path) { return FileSystem::DeleteFileAt(path, nullptr); },
                  "remove_HLE");
}

int32_t mkdir_HLE()
{
  return PathCall([](const char* path) { return FileSystem::MakeDirectory(path, false, nullptr); },
                  "mkdir_HLE");
}

int32_t rmdir_HLE()
{
  return PathCall([](const char* path) { return FileSystem::RemoveEmptyDirectory(path); },
                  "rmdir_HLE");
}

int32_t dopen_HLE()
{
  const std::string path = ReadGuestPath();
  if (!iopHleIsHostPath(path))
    return 0;
  std::unique_ptr<IOManDir> dir;
  const int32_t code = HostDir::open(&dir, path);
  if (code != 0 || !dir)
    return Complete(code != 0 ? code : kIoError);
  const uint32_t slot = iopHleLowestFreeSlot();
  if (slot == kIopHleHandleSlots)
  {
    dir->close();
    return Complete(kIoTooManyFiles);
  }
  iopHleHandles[slot].kind = HostHandleKind::Directory;
  iopHleHandles[slot].dir = std::move(dir);
  iopHleHandleCount++;
  return Complete(static_cast<int32_t>(kIopHleHandleBase + slot));
}

int32_t dclose_HLE()
{
  if (!iopHleDirAt(A0()))
    return 0;
  ReleaseSlot(A0() - kIopHleHandleBase);
  return Complete(0);
}

int32_t dread_HLE()
{
  return DirectoryRead(false);
}

int32_t getstat_HLE()
{
  return GetStat(false);
}

} // namespace R3000A::ioman

namespace R3000A::iomanx {

int32_t dread_HLE()
{
  return DirectoryRead(true);
}

int32_t getstat_HLE()
{
  return GetStat(true);
}

} // namespace R3000A::iomanx
