// The per-unit entries of a save-state archive and the capture of the running machine into an
// image of them.
#include "vemux/VM/SaveStates/SaveStateArchive.h"
#include "vemux/VM/AchievementsHooks.h"
#include "vemux/VM/SaveStates/SaveStateArchiveEntries.h"

#include "common/Error.h"
#include "common/LogColors.h"
#include "common/Logger.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/Recording/InputRecording.h"
#include "vemux/SIO/MemoryCardServices.h"
#include "vemux/SPU2/Spu2.h"
#include "vemux/State/StateWrapper.h"
#include "vemux/USB/USBHost.h"

#include <fmt/format.h>
#include <zip.h>

#include <atomic>
#include <cstring>

namespace {

constexpr LogColor kYellow = 9;
constexpr uint32_t kWrapperReserve = 16384;

void LogFreezeFailure(std::string_view text)
{
  Logger::WriteText(1, kLogErrorColor, text);
}

// A fixed memory block read straight into place and written straight from it.
class MemorySavestateEntry : public BaseSavestateEntry
{
public:
  virtual uint8_t* GetDataPointer() const = 0;
  virtual uint32_t GetDataSize() const = 0;

  bool FreezeIn(zip_file* entry) const override
  {
    const uint32_t expected = GetDataSize();
    uint8_t* pointer = GetDataPointer();
    if (!pointer)
      return false;
    // A read error is damaged data, not a short entry: loading on would leave the block half old.
    const zip_int64_t read = zip_fread(entry, pointer, expected);
    if (read < 0)
      return false;
    if (static_cast<uint64_t>(read) != expected)
    {
      Logger::FormatAndWrite(2, kYellow, " '{}' is incomplete (expected 0x{:x} bytes, loading only 0x{:x} bytes)",
                             GetFilename(), expected, static_cast<uint32_t>(read));
    }
    return true;
  }

  bool FreezeOut(SaveStateBase& state) const override
  {
    uint8_t* pointer = GetDataPointer();
    if (!pointer)
      return false;
    state.TransferBytes(pointer, static_cast<int32_t>(GetDataSize()));
    return !state.HasError();
  }

  bool IsRequired() const override { return true; }
};

class MemoryBlockEntry final : public MemorySavestateEntry
{
public:
  MemoryBlockEntry(const char* name, uint8_t* (*pointer)(), uint32_t (*size)())
      : m_name(name), m_pointer(pointer), m_size(size)
  {
  }
  const char* GetFilename() const override { return m_name; }
  uint8_t* GetDataPointer() const override { return m_pointer(); }
  uint32_t GetDataSize() const override { return m_size(); }

private:
  const char* m_name;
  uint8_t* (*m_pointer)();
  uint32_t (*m_size)();
};

using FreezeCallback = int32_t (SaveStateArchiveLinks::*)(FreezeAction, FreezeBlock*);

bool SaveFreezeCallbackEntry(SaveStateBase& state, const char* log_name, FreezeCallback callback)
{
  SaveStateArchiveLinks& links = SaveState::ArchiveLinks();
  FreezeBlock block{0, nullptr};
  if ((links.*callback)(FreezeAction::QuerySize, &block) != 0)
  {
    LogFreezeFailure(fmt::format("* {}: Failed to get freeze size", log_name));
    return false;
  }
  if (block.size <= 0)
    return true;
  if (!state.HasError())
    state.PrepBlock(static_cast<uint32_t>(block.size));
  if (state.HasError())
    return false;
  LogInfo("  Saving %s", log_name);
  block.data = state.BlockPointer();
  if ((links.*callback)(FreezeAction::Save, &block) != 0)
  {
    LogFreezeFailure(fmt::format("* {}: Failed to save freeze data", log_name));
    return false;
  }
  state.CommitBlock(static_cast<uint32_t>(block.size));
  return true;
}

// An entry of `shorter_layouts` may hold fewer bytes than the unit asks for, written by an earlier
// layout of the unit; the unit is handed the bytes there are and decides.
bool LoadFreezeCallbackEntry(zip_file* entry, const char* log_name, FreezeCallback callback, bool shorter_layouts)
{
  if (!entry)
    return true;
  SaveStateArchiveLinks& links = SaveState::ArchiveLinks();
  FreezeBlock block{0, nullptr};
  if ((links.*callback)(FreezeAction::QuerySize, &block) != 0)
    block.size = 0;
  LogInfo("  Loading %s", log_name);
  std::vector<uint8_t> data;
  if (block.size > 0)
  {
    data.assign(static_cast<size_t>(block.size), 0);
    const zip_int64_t read = zip_fread(entry, data.data(), data.size());
    if (shorter_layouts && read >= 0 && read < block.size)
      block.size = static_cast<int32_t>(read);
    else if (read != static_cast<zip_int64_t>(data.size()))
    {
      LogFreezeFailure(fmt::format("* {}: Failed to decompress save data", log_name));
      return false;
    }
  }
  block.data = data.data();
  if ((links.*callback)(FreezeAction::Load, &block) != 0)
  {
    LogFreezeFailure(fmt::format("* {}: Failed to load freeze data", log_name));
    return false;
  }
  return true;
}

class FreezeCallbackEntry final : public BaseSavestateEntry
{
public:
  FreezeCallbackEntry(const char* name, const char* log_name, FreezeCallback callback, bool shorter_layouts)
      : m_name(name), m_log_name(log_name), m_callback(callback), m_shorter_layouts(shorter_layouts)
  {
  }
  const char* GetFilename() const override { return m_name; }
  bool FreezeIn(zip_file* entry) const override
  {
    return LoadFreezeCallbackEntry(entry, m_log_name, m_callback, m_shorter_layouts);
  }
  bool FreezeOut(SaveStateBase& state) const override { return SaveFreezeCallbackEntry(state, m_log_name, m_callback); }
  bool IsRequired() const override { return true; }

private:
  const char* m_name;
  const char* m_log_name;
  FreezeCallback m_callback;
  bool m_shorter_layouts;
};

using WrapperFreeze = bool (SaveStateArchiveLinks::*)(StateWrapper&);

class WrapperEntry final : public BaseSavestateEntry
{
public:
  WrapperEntry(const char* name, WrapperFreeze freeze, bool required)
      : m_name(name), m_freeze(freeze), m_required(required)
  {
  }
  const char* GetFilename() const override { return m_name; }
  bool IsRequired() const override { return m_required; }

  bool FreezeIn(zip_file* entry) const override
  {
    const std::vector<uint8_t> data = entry ? SaveState::ReadWholeEntry(entry) : std::vector<uint8_t>();
    StateWrapper::ReadOnlyMemoryStream stream(data.data(), static_cast<uint32_t>(data.size()));
    StateWrapper sw(&stream, StateWrapper::Mode::Read, SaveStateVersion);
    return (SaveState::ArchiveLinks().*m_freeze)(sw);
  }

  bool FreezeOut(SaveStateBase& state) const override
  {
    StateWrapper::VectorMemoryStream stream(kWrapperReserve);
    StateWrapper sw(&stream, StateWrapper::Mode::Write, SaveStateVersion);
    const bool result = (SaveState::ArchiveLinks().*m_freeze)(sw);
    const std::vector<uint8_t>& bytes = stream.Buffer();
    const uint32_t size = stream.Position();
    if (result && size > 0)
    {
      if (!state.HasError())
        state.PrepBlock(size);
      if (!state.HasError())
      {
        std::copy(bytes.begin(), bytes.begin() + size, state.BlockPointer());
        state.CommitBlock(size);
      }
    }
    return result;
  }

private:
  const char* m_name;
  WrapperFreeze m_freeze;
  bool m_required;
};

class AchievementsEntry final : public BaseSavestateEntry
{
public:
  const char* GetFilename() const override { return "Achievements.bin"; }
  bool IsRequired() const override { return false; }

  bool FreezeIn(zip_file* entry) const override
  {
    SaveStateArchiveLinks& links = SaveState::ArchiveLinks();
    if (!links.AchievementsActive())
      return true;
    links.LoadAchievements(entry ? SaveState::ReadWholeEntry(entry) : std::vector<uint8_t>());
    return true;
  }

  bool FreezeOut(SaveStateBase& state) const override
  {
    SaveStateArchiveLinks& links = SaveState::ArchiveLinks();
    if (!links.AchievementsActive())
      return true;
    links.SaveAchievements(state);
    return !state.HasError();
  }
};

uint8_t* EeRam()
{
  return eeMemBase;
}
uint32_t EeRamSize()
{
  return eeRamSize;
}
uint8_t* IopRam()
{
  return iopMemBase;
}
uint32_t IopRamSize()
{
  return iopRamSize;
}
uint8_t* EeHwBlock()
{
  return eeHwRegs;
}
uint8_t* IopHwBlock()
{
  return iopHwRegs;
}
uint32_t HwBlockSize()
{
  return 0x10000;
}
uint8_t* Scratchpad()
{
  return eeMemBase ? eeMemBase + kEeScratchpadOffset : nullptr;
}
uint32_t ScratchpadSize()
{
  return kEeScratchpadSize;
}
template <uint32_t Offset>
uint8_t* VuBlock()
{
  return vuMemory(Offset);
}
uint32_t Vu0Size()
{
  return 0x1000;
}
uint32_t Vu1Size()
{
  return 0x4000;
}

SaveStateArchiveLinks s_default_archive_links;
std::atomic<SaveStateArchiveLinks*> s_archive_links{&s_default_archive_links};

} // namespace

BaseSavestateEntry::~BaseSavestateEntry() = default;

SaveStateArchiveLinks::~SaveStateArchiveLinks() = default;

int32_t SaveStateArchiveLinks::FreezeSpu2(FreezeAction action, FreezeBlock* block)
{
  return spu2FreezeCallback(action, block);
}

int32_t SaveStateArchiveLinks::FreezeGs(FreezeAction action, FreezeBlock* block)
{
  MTGS::FreezeRequest request{block, 0};
  MTGS::Freeze(static_cast<int32_t>(action), &request);
  return request.result;
}

bool SaveStateArchiveLinks::FreezeUsb(StateWrapper& sw)
{
  return USB::FreezeState(sw);
}

// The pads are not built: their block is a marker alone.
bool SaveStateArchiveLinks::FreezePads(StateWrapper& sw)
{
  return sw.CheckMarker("PAD");
}

bool SaveStateArchiveLinks::AchievementsActive()
{
  auto hook = VMManager::Internal::RegisteredAchievementsHooks().service_active;
  return hook && hook();
}

bool SaveStateArchiveLinks::SaveAchievements(SaveStateBase& state)
{
  if (auto hook = VMManager::Internal::RegisteredAchievementsHooks().save_state)
    return hook(state);
  return !state.HasError();
}

void SaveStateArchiveLinks::LoadAchievements(const std::vector<uint8_t>& data)
{
  if (auto hook = VMManager::Internal::RegisteredAchievementsHooks().load_state)
    hook(data.data(), data.size());
}
void SaveStateArchiveLinks::MemoryCardSaveReminder()
{
  mcdSaveStateReminder();
}

bool SaveStateArchiveLinks::InputRecordingActive()
{
  return g_input_recording_state.RecordingActive();
}

void SaveStateArchiveLinks::InputRecordingHandleLoadedState()
{
  g_input_recording_state.onStateLoaded();
}

void SaveState::SetArchiveLinks(SaveStateArchiveLinks* links)
{
  s_archive_links.store(links ? links : &s_default_archive_links, std::memory_order_release);
}

SaveStateArchiveLinks& SaveState::ArchiveLinks()
{
  return *s_archive_links.load(std::memory_order_acquire);
}

const std::vector<std::unique_ptr<BaseSavestateEntry>>& SaveState::SavestateEntries()
{
  static const std::vector<std::unique_ptr<BaseSavestateEntry>> entries = [] {
    std::vector<std::unique_ptr<BaseSavestateEntry>> list;
    list.push_back(std::make_unique<MemoryBlockEntry>("eeMemory.bin", EeRam, EeRamSize));
    list.push_back(std::make_unique<MemoryBlockEntry>("iopMemory.bin", IopRam, IopRamSize));
    list.push_back(std::make_unique<MemoryBlockEntry>("eeHwRegs.bin", EeHwBlock, HwBlockSize));
    list.push_back(std::make_unique<MemoryBlockEntry>("iopHwRegs.bin", IopHwBlock, HwBlockSize));
    list.push_back(std::make_unique<MemoryBlockEntry>("Scratchpad.bin", Scratchpad, ScratchpadSize));
    list.push_back(std::make_unique<MemoryBlockEntry>("vu0Memory.bin", VuBlock<kVu0DataOffset>, Vu0Size));
    list.push_back(std::make_unique<MemoryBlockEntry>("vu1Memory.bin", VuBlock<kVu1DataOffset>, Vu1Size));
    list.push_back(std::make_unique<MemoryBlockEntry>("vu0MicroMem.bin", VuBlock<kVu0MicroOffset>, Vu0Size));
    list.push_back(std::make_unique<MemoryBlockEntry>("vu1MicroMem.bin", VuBlock<kVu1MicroOffset>, Vu1Size));
    list.push_back(std::make_unique<FreezeCallbackEntry>("SPU2.bin", "SPU2", &SaveStateArchiveLinks::FreezeSpu2, true));
    list.push_back(std::make_unique<WrapperEntry>("USB.bin", &SaveStateArchiveLinks::FreezeUsb, false));
    list.push_back(std::make_unique<WrapperEntry>("PAD.bin", &SaveStateArchiveLinks::FreezePads, true));
    list.push_back(std::make_unique<FreezeCallbackEntry>("GS.bin", "GS", &SaveStateArchiveLinks::FreezeGs, false));
    list.push_back(std::make_unique<AchievementsEntry>());
    return list;
  }();
  return entries;
}

std::vector<std::string> SaveState::SavestateEntryNames()
{
  std::vector<std::string> names;
  for (const std::unique_ptr<BaseSavestateEntry>& entry : SavestateEntries())
    names.emplace_back(entry->GetFilename());
  return names;
}

std::vector<uint8_t> SaveState::ReadWholeEntry(zip_file* entry)
{
  constexpr size_t kChunk = 4096;
  std::vector<uint8_t> data;
  for (;;)
  {
    const size_t start = data.size();
    data.resize(start + kChunk, 0);
    const zip_int64_t read = zip_fread(entry, data.data() + start, kChunk);
    if (read < 0)
      return {};
    data.resize(start + static_cast<size_t>(read));
    if (static_cast<size_t>(read) < kChunk)
      return data;
  }
}

std::unique_ptr<StateArchiveImage> SaveState::CaptureMachineState(Error* error)
{
  auto image = std::make_unique<StateArchiveImage>();
  image->data.reserve(0x4000000);
  memSavingState state(image->data, SaveStateVersion);

  if (!state.FreezeBios())
  {
    Error::ReportText(error, "FreezeBios() failed");
    return nullptr;
  }
  if (!state.FreezeInternals(error))
  {
    if (error && error->description.empty())
      Error::ReportText(error, "FreezeInternals() failed");
    return nullptr;
  }
  image->entries.push_back({kInternalStructuresEntryName, 0, static_cast<uint32_t>(state.Position())});

  for (const std::unique_ptr<BaseSavestateEntry>& entry : SavestateEntries())
  {
    const uint32_t start = static_cast<uint32_t>(state.Position());
    if (!entry->FreezeOut(state))
    {
      Error::ReportText(error, fmt::format("FreezeOut() failed for {}.", entry->GetFilename()));
      return nullptr;
    }
    image->entries.push_back({entry->GetFilename(), start, static_cast<uint32_t>(state.Position()) - start});
  }
  return image;
}
