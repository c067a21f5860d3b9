// Writing a captured image as a zip archive, and loading an archive back into the machine.
#include "vemux/VM/SaveStates/SaveStateArchive.h"
#include "vemux/VM/SaveStates/SaveStateArchiveEntries.h"

#include "common/Error.h"
#include "common/LogColors.h"
#include "common/Logger.h"
#include "common/TextUtil.h"
#include "vemux/Config/BuildVersion.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeCop0.h"
#include "vemux/EE/EeDataCache.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeVideoTiming.h"
#include "vemux/EE/VtlbFastmem.h"
#include "vemux/EE/VtlbGoemon.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/ImGui/OsdIcons.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/VM/VMLifecycleLinks.h"
#include "vemux/VM/VMManager.h"
#include "vemux/debugger/BreakpointManager.h"

#include <fmt/format.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr LogColor kGreen = 2;
constexpr LogColor kRed = 3;
constexpr uint32_t kVersionTextSize = 32;
constexpr uint32_t kVersionEntrySize = 4 + kVersionTextSize;
constexpr int kOpenCreateTruncate = ZIP_CREATE | ZIP_TRUNCATE;
constexpr int kOpenReadOnly = ZIP_RDONLY;
constexpr float kErrorSeconds = 10.0f;

std::string TrSaveState(std::string_view message)
{
  return Host::LookupTranslationAsString("SaveState", message);
}

std::string VersionText()
{
  return kBuildVersion[0] != '\0' ? std::string(kBuildVersion) : std::string("Unknown");
}

struct Compression
{
  int32_t method;
  uint32_t level;
};

Compression CompressionFor(uint8_t type, uint8_t ratio)
{
  constexpr uint32_t kDeflateLevels[4] = {1, 5, 7, 9};
  constexpr uint32_t kZstdLevels[4] = {1, 3, 10, 22};
  switch (type)
  {
    case 0:
      return {ZIP_CM_STORE, 0};
    case 1:
      return {ZIP_CM_DEFLATE, ratio <= 3 ? kDeflateLevels[ratio] : 0};
    case 2:
      return {ZIP_CM_ZSTD, ratio <= 3 ? kZstdLevels[ratio] : 0};
    default:
      return {ZIP_CM_DEFAULT, 0};
  }
}

// Adds the 36-byte version record, stored; the zip library owns the buffer once the source exists.
bool AddVersionEntry(zip_t* archive)
{
  auto* record = static_cast<uint8_t*>(std::calloc(1, kVersionEntrySize));
  if (!record)
    return false;
  const uint32_t version = SaveStateVersion;
  std::memcpy(record, &version, sizeof(version));
  TextUtil::CopyBounded(reinterpret_cast<char*>(record + 4), VersionText().c_str(), kVersionTextSize);
  zip_source_t* source = zip_source_buffer(archive, record, kVersionEntrySize, 1);
  if (!source)
  {
    std::free(record);
    return false;
  }
  const zip_int64_t index = zip_file_add(archive, SaveState::kVersionEntryName, source, ZIP_FL_ENC_UTF_8);
  if (index < 0)
  {
    zip_source_free(source);
    return false;
  }
  return zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) == 0;
}

bool AddImageEntries(zip_t* archive, const StateArchiveImage& image, Compression compression)
{
  for (const StateArchiveEntry& entry : image.entries)
  {
    if (entry.data_size == 0)
      continue;
    zip_source_t* source = zip_source_buffer(archive, image.data.data() + entry.data_offset, entry.data_size, 0);
    if (!source)
      return false;
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0)
    {
      zip_source_free(source);
      return false;
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), compression.method, compression.level) != 0)
      return false;
  }
  return true;
}

std::string OpenErrorText(int code)
{
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Closes a read-only archive; a failing close is logged and the archive discarded.
void CloseReadArchive(zip_t* archive)
{
  if (zip_close(archive) != 0)
  {
    Logger::FormatAndWrite(1, kLogErrorColor, "Failed to close zip file: {}", zip_error_code_zip(zip_get_error(archive)));
    zip_discard(archive);
  }
}

struct ZipFileCloser
{
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

bool CheckVersion(zip_t* archive, Error* error)
{
  ZipFilePtr file(zip_fopen(archive, SaveState::kVersionEntryName, 0));
  uint32_t version = 0;
  if (!file || zip_fread(file.get(), &version, sizeof(version)) != static_cast<zip_int64_t>(sizeof(version)))
  {
    Error::ReportText(error, "Savestate file does not contain version indicator.");
    return false;
  }
  char text[kVersionTextSize] = {};
  std::string stored = "Unknown";
  if (zip_fread(file.get(), text, sizeof(text)) == static_cast<zip_int64_t>(sizeof(text)))
  {
    text[kVersionTextSize - 1] = '\0';
    stored = text;
  }
  if (version == SaveStateVersion)
    return true;
  Error::ReportText(
      error, fmt::format(fmt::runtime(TrSaveState("This save state was created with VEMUX version {0}. It is no longer "
                                         "compatible with your current VEMUX version {1}.\n\nIf you have any "
                                         "unsaved progress on this save state, you can download the compatible "
                                         "version ({0}) from the VEMUX web site, load the save state, and save "
                                         "your progress to the memory card instead.")),
                         stored, VersionText()));
  return false;
}

// The index of each entry, or -1 when absent; false at the first absent required entry.
bool LocateEntries(zip_t* archive, zip_int64_t* internals, std::vector<zip_int64_t>* indices)
{
  auto locate = [archive](const char* name, bool required) {
    const zip_int64_t index = zip_name_locate(archive, name, 0);
    if (index >= 0)
      Logger::FormatAndWrite(4, kGreen, " ... found '{}'", name);
    else
      Logger::FormatAndWrite(required ? 3 : 4, kRed, " ... not found '{}'!", name);
    return index;
  };
  *internals = locate(SaveState::kInternalStructuresEntryName, true);
  if (*internals < 0)
    return false;
  for (const std::unique_ptr<BaseSavestateEntry>& entry : SaveState::SavestateEntries())
  {
    const zip_int64_t index = locate(entry->GetFilename(), entry->IsRequired());
    if (index < 0 && entry->IsRequired())
      return false;
    indices->push_back(index);
  }
  return true;
}

void PrepareMachineForLoad(EeTlbEntry (&tlb_copy)[kEeTlbEntries])
{
  VMLifecycleLinks& links = VMManager::Internal::LifecycleLinks();
  if (VMManager::Internal::VU1ThreadInUse())
    links.WaitVU1ThreadIdle();
  MTGS::WaitGS(false, false, false);
  std::memcpy(tlb_copy, eeTlb, sizeof(eeTlb));
  vtlbResetPageProtection();
  VMManager::ClearExecutionCaches();
}

bool LoadInternalStructures(zip_t* archive, zip_int64_t index, Error* error)
{
  zip_stat_t stat;
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
      stat.size > 0x7FFFFFFF)
  {
    return false;
  }
  ZipFilePtr file(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
  if (!file)
    return false;
  std::vector<uint8_t> data(static_cast<size_t>(stat.size), 0);
  if (zip_fread(file.get(), data.data(), data.size()) != static_cast<zip_int64_t>(data.size()))
    return false;
  memLoadingState state(data, SaveStateVersion);
  return state.FreezeBios() && state.FreezeInternals(error);
}

void FinishLoad(const EeTlbEntry (&tlb_copy)[kEeTlbEntries])
{
  eeResetDataCache();
  for (int i = 0; i < kEeTlbEntries; ++i)
  {
    if (std::memcmp(&tlb_copy[i], &eeTlb[i], sizeof(EeTlbEntry)) == 0)
      continue;
    eeTlbUnmapEntry(tlb_copy[i]);
    eeTlbMapEntry(eeTlb[i]);
  }
  if (g_emulator_config.Gamefixes.GoemonTlb)
    GoemonPreloadTlb();
  UpdateVSyncRate(true);
  BreakpointManager::SetSkipFirstAddress(DebugCpu::Ee, 0);
  BreakpointManager::SetSkipFirstAddress(DebugCpu::Iop, 0);
  if (VMManager::Internal::ReachedElfEntryPoint())
    VMManager::Internal::LifecycleLinks().SignalSymbolImportEntryReached();
}

bool LoadOpenArchive(zip_t* archive, Error* error)
{
  if (!CheckVersion(archive, error))
    return false;

  zip_int64_t internals = -1;
  std::vector<zip_int64_t> indices;
  if (!LocateEntries(archive, &internals, &indices))
  {
    Error::ReportText(error, "Some required components were not found or are incomplete.");
    return false;
  }

  // From here on a failure resets the machine, so it is never left half-loaded.
  EeTlbEntry tlb_copy[kEeTlbEntries];
  PrepareMachineForLoad(tlb_copy);
  if (!LoadInternalStructures(archive, internals, error))
  {
    if (error && error->description.empty())
      Error::ReportText(error, "Save state corruption in internal structures.");
    VMManager::ResetMachine();
    return false;
  }

  const auto& entries = SaveState::SavestateEntries();
  for (size_t i = 0; i < entries.size(); ++i)
  {
    if (indices[i] < 0)
    {
      entries[i]->FreezeIn(nullptr);
      continue;
    }
    ZipFilePtr file(zip_fopen_index(archive, static_cast<zip_uint64_t>(indices[i]), 0));
    if (!file || !entries[i]->FreezeIn(file.get()))
    {
      Error::ReportText(error, fmt::format("Save state corruption in {}.", entries[i]->GetFilename()));
      VMManager::ResetMachine();
      return false;
    }
  }

  FinishLoad(tlb_copy);
  return true;
}

} // namespace

bool SaveState::WriteArchive(std::unique_ptr<StateArchiveImage> image, std::unique_ptr<StateScreenshot> screenshot,
                             const std::string& path, Error* error)
{
  int open_error = 0;
  zip_t* archive = zip_open(path.c_str(), kOpenCreateTruncate, &open_error);
  if (!archive)
  {
    Error::ReportText(error, fmt::format(fmt::runtime(TrSaveState("Failed to open zip file '{}' for save state: {}.")), path,
                                         OpenErrorText(open_error)));
    return false;
  }

  const Compression compression =
      CompressionFor(g_emulator_config.SavestateCompressionType, g_emulator_config.SavestateCompressionRatio);
  if (!AddVersionEntry(archive) || !AddImageEntries(archive, *image, compression) ||
      (screenshot && !AddScreenshotEntry(archive, *screenshot)))
  {
    Error::ReportText(error, fmt::format(fmt::runtime(TrSaveState("Failed to save state to zip file '{}'.")), path));
    zip_discard(archive);
    return false;
  }

  if (zip_close(archive) != 0)
  {
    Error::ReportText(error, fmt::format(fmt::runtime(TrSaveState("Failed to save state to zip file '{}': {}.")), path,
                                         zip_strerror(archive)));
    zip_discard(archive);
    return false;
  }
  return true;
}

bool SaveState::LoadFromArchive(const std::string& path, Error* error)
{
  int open_error = 0;
  zip_t* archive = zip_open(path.c_str(), kOpenReadOnly, &open_error);
  if (!archive)
  {
    const std::string text = OpenErrorText(open_error);
    Logger::FormatAndWrite(1, kLogErrorColor, "Failed to open zip file '{}' for save state load: {}", path, text);
    Error::ReportText(error, open_error == ZIP_ER_NOENT ? std::string("Savestate file does not exist.")
                                                        : fmt::format("Savestate zip error: {}", text));
    return false;
  }
  const bool result = LoadOpenArchive(archive, error);
  CloseReadArchive(archive);
  return result;
}

void SaveState::ReportLoadErrorOnScreen(std::string_view message, std::optional<int32_t> slot, bool backup)
{
  std::string text;
  if (!slot)
    text = fmt::format(fmt::runtime(TrSaveState("Failed to load state: {}")), message);
  else if (backup)
    text = fmt::format(fmt::runtime(TrSaveState("Failed to load state from backup slot {}: {}")), *slot, message);
  else
    text = fmt::format(fmt::runtime(TrSaveState("Failed to load state from slot {}: {}")), *slot, message);
  ImGuiManager::QueueIconOSDMessage("LoadState", kOsdWarningIcon, text, kErrorSeconds);
}

void SaveState::ReportSaveErrorOnScreen(std::string_view message, std::optional<int32_t> slot)
{
  const std::string text = slot ? fmt::format(fmt::runtime(TrSaveState("Failed to save state to slot {}: {}")), *slot, message)
                                : fmt::format(fmt::runtime(TrSaveState("Failed to save state: {}")), message);
  ImGuiManager::QueueIconOSDMessage("SaveState", kOsdWarningIcon, text, kErrorSeconds);
}
