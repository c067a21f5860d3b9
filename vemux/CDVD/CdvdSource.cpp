#include "vemux/CDVD/CdvdSource.h"

#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/HostPlatform.h"
#include "common/Path.h"
#include "common/ProgressCallback.h"
#include "vemux/CDVD/CdvdDrive.h"
#include "vemux/CDVD/OutputIsoFile.h"
#include "vemux/Config/Config.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/ImGuiManager.h"

#include <fmt/format.h>

#include <atomic>
#include <ctime>

namespace {

// U+F071, the warning triangle of the icon font.
constexpr const char kWarningIcon[] = "\xef\x81\xb1";

CdvdSourceType g_active_type = CdvdSourceType::NoDisc;
std::string g_source_paths[3];
// Whether a machine (or a disc identification) owns the CDVD system. A flag, not a mutex: a machine
// boots on one thread and may be shut down on another, which releases it there.
std::atomic<bool> g_system_in_use{false};

bool DumpsWholeSectors(int32_t disc_type)
{
  return !(disc_type == CdvdDiscDvdSingle || disc_type == CdvdDiscDvdDual || disc_type == CdvdDiscPs2Dvd ||
           disc_type == CdvdDiscDvdVideo);
}

std::string BlockDumpFileName(const std::string& source_path)
{
  std::string title(Path::StemPart(source_path));
  if (title.empty())
    title = "Untitled";
  std::string& folder = g_emulator_config.BlockDumpSaveDirectory;
  if (folder.empty())
    folder = FileSystem::QueryCurrentDirectory();

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Path::Join(folder, fmt::format("{} ({:04d}-{:02d}-{:02d} {:02d}-{:02d}-{:02d}).dump", title,
                                        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                        local.tm_min, local.tm_sec));
}

void StartBlockDump(const std::string& source_path, int32_t disc_type)
{
  const std::string file_name = BlockDumpFileName(source_path);
  CdvdTrackInfo disc{};
  cdvdActiveSource->queryTrack(0, &disc);
  ImGuiManager::QueueKeyedOSDMessage(
    "BlockDumpCreate",
    fmt::format(fmt::runtime(Host::LookupTranslationAsView("CDVD", "Saving CDVD block dump to '{}'.")), file_name),
    5.0f);
  if (cdvdBlockDumpFile.Create(file_name, 2))
    cdvdBlockDumpFile.WriteHeader(0, DumpsWholeSectors(disc_type) ? 2448 : 2048, disc.start_sector);
}

} // namespace

const CdvdSourceApi* const cdvdSourceApiTable[3] = {&isoSourceApi, &discSourceApi, &noDiscSourceApi};
const CdvdSourceApi* cdvdActiveSource = nullptr;
OutputIsoFile cdvdBlockDumpFile;

bool cdvdTryLockSystem(Error* error)
{
  if (!g_system_in_use.exchange(true, std::memory_order_acquire))
    return true;
  Error::ReportText(error, Host::LookupTranslationAsString("CDVD", "The CDVD system is currently in use."));
  return false;
}

void cdvdUnlockSystem()
{
  g_system_in_use.store(false, std::memory_order_release);
}

void cdvdSetSourcePath(CdvdSourceType type, std::string path)
{
  if (Path::HasAbsoluteRoot(path) && HostPlatform::IsPathOnRemovableDrive(path.c_str()))
  {
    ImGuiManager::QueueIconOSDMessage(
      "RemovableDriveWarning", kWarningIcon,
      Host::LookupTranslationAsView("CDVD", "Game disc location is on a removable drive, performance issues such as "
                                            "jittering and freezing may occur."),
      10.0f);
  }
  g_source_paths[static_cast<size_t>(type)] = std::move(path);
}

const std::string& cdvdSourcePath(CdvdSourceType type)
{
  return g_source_paths[static_cast<size_t>(type)];
}

void cdvdClearSourcePaths()
{
  for (std::string& path : g_source_paths)
    path.clear();
}

const CdvdSourceApi& cdvdCurrentSource()
{
  return cdvdActiveSource ? *cdvdActiveSource : noDiscSourceApi;
}

CdvdSourceType cdvdActiveSourceType()
{
  return g_active_type;
}

void cdvdSelectSource(CdvdSourceType type)
{
  if (cdvdActiveSource)
  {
    cdvdBlockDumpFile.Close();
    cdvdActiveSource->close();
    cdvdResetDiscTypeCache();
  }
  g_active_type = type;
  cdvdActiveSource = cdvdSourceApiTable[static_cast<size_t>(type)];
}

bool cdvdOpenSource(Error* error)
{
  if (!cdvdActiveSource)
  {
    Error::ReportText(error, "No CDVD source is selected.");
    return false;
  }
  cdvdActiveSource->setNewDiscHandler(cdvdOnNewDisc);
  const std::string path = cdvdSourcePath(g_active_type);
  if (!cdvdActiveSource->open(path, error))
    return false;

  const int32_t disc_type = cdvdDetectDiscType();
  if (disc_type != CdvdDiscNone && g_emulator_config.CdvdDumpBlocks)
    StartBlockDump(path, disc_type);
  else
    cdvdBlockDumpFile.Close();
  return true;
}

void cdvdCloseSource()
{
  cdvdBlockDumpFile.Close();
  if (cdvdActiveSource)
    cdvdActiveSource->close();
  cdvdResetDiscTypeCache();
}

bool cdvdPrecacheSource(ProgressCallback* progress, Error* error)
{
  if (!progress)
    progress = g_NullProgress;
  progress->SetCaption(Host::LookupTranslationAsCString("CDVD", "Precaching CDVD"));
  if (!cdvdActiveSource)
    return false;
  return cdvdActiveSource->precache(progress, error);
}
