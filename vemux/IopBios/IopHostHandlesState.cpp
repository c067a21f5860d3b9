// The "hostHandles" save-state section: the open host files by guest path, flags, mode and
// position, reopened at load. Directory listings are not kept.
#include "vemux/IopBios/IopHostFiles.h"

#include "vemux/Config/Config.h"
#include "vemux/State/SaveState.h"

#include "common/Logger.h"

namespace {

// The guest cannot have more files open than it has handles, nor a path longer than a hook reads;
// a section claiming more is refused before anything is allocated for it.
constexpr uint64_t kMostRecords = 65536;

void SaveRecords(SaveStateBase& state)
{
  for (HostFileRecord& record : iopHleOpenFiles)
  {
    uint32_t position = 0;
    if (record.slot < kIopHleHandleSlots && iopHleHandles[record.slot].file)
      position = static_cast<uint32_t>(iopHleHandles[record.slot].file->lseek(0, 1));
    uint32_t length = static_cast<uint32_t>(record.path.size());
    state.Transfer(position);
    state.Transfer(record.flags);
    state.Transfer(length);
    state.TransferBytes(record.path.data(), static_cast<int32_t>(length));
    state.Transfer(record.mode);
  }
}

// Reopens without truncate or create: the file holds what the guest wrote before the save, and
// one deleted since stays a failed open.
void Reopen(HostFileRecord& record, uint32_t position)
{
  std::unique_ptr<IOManFile> file;
  const uint32_t flags = record.flags & ~(kGuestTruncate | kGuestCreate);
  if (R3000A::HostFile::open(&file, record.path, flags, record.mode) != 0 || !file)
  {
    LogWarning("Failed to open file: '%s'", record.path.c_str());
    return;
  }
  const uint32_t slot = iopHleLowestFreeSlot();
  if (slot == kIopHleHandleSlots)
  {
    file->close();
    return;
  }
  file->lseek(static_cast<int32_t>(position), 0);
  iopHleHandles[slot].kind = HostHandleKind::File;
  iopHleHandles[slot].file = std::move(file);
  iopHleHandleCount++;
  record.slot = slot;
}

bool LoadRecords(SaveStateBase& state, uint64_t count)
{
  iopHleCloseHostHandles();
  if (count > kMostRecords)
  {
    state.MarkError();
    return false;
  }
  for (uint64_t i = 0; i < count; i++)
  {
    uint32_t position = 0;
    uint32_t length = 0;
    HostFileRecord record{kHostFileNoSlot, {}, 0, 0};
    state.Transfer(position);
    state.Transfer(record.flags);
    state.Transfer(length);
    if (state.HasError() || length > kIopHlePathLimit)
    {
      state.MarkError();
      return false;
    }
    record.path.resize(length);
    state.TransferBytes(record.path.data(), static_cast<int32_t>(length));
    state.Transfer(record.mode);
    if (state.HasError())
      return false;
    iopHleOpenFiles.push_back(std::move(record));
    Reopen(iopHleOpenFiles.back(), position);
  }
  return true;
}

} // namespace

bool iopHleFreezeHostHandles(SaveStateBase& state)
{
  if (!state.CheckSectionTag("hostHandles"))
    return false;
  const bool host_fs = g_emulator_config.HostFs;
  uint64_t count = host_fs ? iopHleOpenFiles.size() : 0;
  state.Transfer(count);
  if (!host_fs || state.HasError())
    return !state.HasError();
  if (state.IsWriting())
    SaveRecords(state);
  else if (!LoadRecords(state, count))
    return false;
  return !state.HasError();
}
