#include "vemux/VM/Files/Patch.h"

#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "vemux/Config/EmuFolders.h"
#include "vemux/Host/Host.h"
#include "vemux/ImGui/ImGuiManager.h"
#include "vemux/VM/Files/GameDatabase.h"
#include "vemux/VM/VMManagerLinks.h"

#include <fmt/format.h>
#include <zip.h>

#include <cstdlib>

namespace Patch {

std::vector<PatchGroup> s_gamedb_patches;
std::vector<PatchGroup> s_game_patches;
std::vector<PatchGroup> s_cheat_patches;
std::vector<DynamicPatch> s_gamedb_dynamic_patches;
uint32_t s_patches_crc = 0;

namespace {

constexpr LogColor kFoundColor = 2;
constexpr char kArchiveName[] = "patches.zip";
constexpr char kArchiveIcon[] = "\xef\x91\xa2"; // U+F462
constexpr float kArchiveWarningSeconds = 15.0f;

zip* s_patches_zip = nullptr;
bool s_patches_zip_warning_shown = false;

void ClosePatchesZip()
{
  zip_discard(s_patches_zip);
  s_patches_zip = nullptr;
}

bool InHardcoreMode()
{
  return VMManager::Internal::Links().InHardcoreMode();
}

// Files or archive entries that hold a "patch" line before their first group replace the
// built-in patches of the game, which could contradict them.
bool HoldsUnlabelledPatch(const std::string& text)
{
  if (!ContainsUnlabeledPatch(text))
    return false;
  Logger::FormatAndWrite(3, 0, "Patch: Disabling any bundled '{}' patches due to unlabeled patch being loaded. (To avoid conflicts)",
                         kArchiveName);
  return true;
}

struct ArchiveText
{
  std::string entry;
  std::string text;
};

// The game's entry of the built-in archive: by serial and CRC, else by CRC alone.
std::optional<ArchiveText> ReadGameArchiveEntry(std::string_view serial, uint32_t crc)
{
  if (!OpenPatchesZip())
    return std::nullopt;
  const std::string by_crc = fmt::format("{:08X}{}.pnach", crc, "");
  const std::string first = serial.empty() ? by_crc : fmt::format("{}_{:08X}{}.pnach", serial, crc, "");
  for (const std::string& entry : {first, by_crc})
  {
    if (std::optional<std::string> text = ReadZipEntryToString(s_patches_zip, entry.c_str()))
      return ArchiveText{entry, std::move(*text)};
  }
  return std::nullopt;
}

} // namespace

std::vector<std::string> FindPatchFiles(std::string_view serial, uint32_t crc, bool cheats, bool all_crcs)
{
  const std::string& folder = cheats ? EmuFolders::Cheats : EmuFolders::Patches;
  std::vector<std::string> patterns;
  if (!serial.empty())
    patterns.push_back(all_crcs ? fmt::format("{}_*.pnach", serial) : fmt::format("{}_{:08X}{}.pnach", serial, crc, "*"));
  patterns.push_back(fmt::format("{:08X}{}.pnach", crc, "*"));

  std::vector<FileSystem::FoundEntry> entries;
  for (const std::string& pattern : patterns)
  {
    FileSystem::FindEntries(folder.c_str(), pattern.c_str(),
                            FileSystem::FindFiles | FileSystem::FindHiddenEntries | FileSystem::FindKeepResults,
                            &entries);
  }
  std::vector<std::string> paths;
  for (FileSystem::FoundEntry& entry : entries)
    paths.push_back(std::move(entry.name));
  return paths;
}

bool OpenPatchesZip()
{
  if (s_patches_zip)
    return true;
  const std::string path = Path::Join(EmuFolders::Resources, kArchiveName);
  int code = 0;
  s_patches_zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (s_patches_zip)
  {
    std::atexit(ClosePatchesZip);
    return true;
  }

  zip_error_t error;
  zip_error_init_with_code(&error, code);
  LogError("Failed to open %s: %s", path.c_str(), zip_error_strerror(&error));
  zip_error_fini(&error);
  if (!s_patches_zip_warning_shown)
  {
    s_patches_zip_warning_shown = true;
    ImGuiManager::QueueIconOSDMessage(
      "PatchesZipOpenWarning", kArchiveIcon,
      fmt::format(fmt::runtime(Host::LookupTranslationAsString(
                    "Patch", "Failed to open {}. Built-in game patches are not available.")),
                  kArchiveName),
      kArchiveWarningSeconds);
  }
  return false;
}

std::optional<std::string> ReadZipEntryToString(zip* archive, const char* name)
{
  const zip_int64_t index = zip_name_locate(archive, name, ZIP_FL_NOCASE);
  zip_stat_t stat;
  if (index < 0 || zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
      !(stat.valid & ZIP_STAT_SIZE))
    return std::nullopt;
  zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
  if (!file)
    return std::nullopt;
  std::string text(static_cast<size_t>(stat.size), '\0');
  const zip_int64_t read = zip_fread(file, text.data(), text.size());
  zip_fclose(file);
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size)
    return std::nullopt;
  return text;
}

void LoadGamePatchText(std::string_view source, const std::string& text)
{
  const uint32_t count = LoadPatchesFromString(s_game_patches, text);
  if (count > 0)
    Logger::FormatAndWrite(3, kFoundColor, "Found {} game patches in {}.", count, source);
}

void LoadPatchLists(std::string_view serial, uint32_t crc, bool reload_files)
{
  const bool crc_changed = crc != s_patches_crc;
  s_patches_crc = crc;
  if (!reload_files && !crc_changed)
    return;

  s_gamedb_patches.clear();
  s_gamedb_dynamic_patches.clear();
  if (const GameDatabase::TitleEntry* title = GameDatabase::FindTitle(serial))
  {
    if (const std::string* text = title->FindPatch(crc))
    {
      const uint32_t count = LoadPatchesFromString(s_gamedb_patches, *text);
      if (count > 0)
        Logger::FormatAndWrite(3, kFoundColor, "Found {} game patches in GameDB.", count);
    }
    s_gamedb_dynamic_patches = title->dynamic_patches;
  }

  s_game_patches.clear();
  bool unlabelled = false;
  if (!InHardcoreMode())
  {
    for (const std::string& path : FindPatchFiles(serial, crc, false, false))
    {
      const std::optional<std::string> text = FileSystem::LoadFileText(path.c_str());
      if (!text)
        continue;
      unlabelled = HoldsUnlabelledPatch(*text) || unlabelled;
      LoadGamePatchText(path, *text);
    }
  }
  // The built-in patches count in hardcore mode too.
  if (!unlabelled)
  {
    if (const std::optional<ArchiveText> archived = ReadGameArchiveEntry(serial, crc))
      LoadGamePatchText(archived->entry, archived->text);
  }

  s_cheat_patches.clear();
  if (!InHardcoreMode())
  {
    for (const std::string& path : FindPatchFiles(serial, crc, true, false))
    {
      const std::optional<std::string> text = FileSystem::LoadFileText(path.c_str());
      if (!text)
        continue;
      HoldsUnlabelledPatch(*text);
      const uint32_t count = LoadPatchesFromString(s_cheat_patches, *text);
      if (count > 0)
        Logger::FormatAndWrite(3, kFoundColor, "Found {} cheats in {}.", count, path);
    }
  }
}

std::vector<PatchInfo> GetPatchInfo(std::string_view serial, uint32_t crc, bool cheats, bool show_all_crcs,
                                    uint32_t* unlabelled_count)
{
  std::vector<PatchInfo> rows;
  if (unlabelled_count)
    *unlabelled_count = 0;
  bool unlabelled = false;
  if (show_all_crcs || !InHardcoreMode())
  {
    for (const std::string& path : FindPatchFiles(serial, crc, cheats, show_all_crcs))
    {
      const std::optional<std::string> text = FileSystem::LoadFileText(path.c_str());
      if (!text)
        continue;
      unlabelled = HoldsUnlabelledPatch(*text) || unlabelled;
      ExtractPatchInfo(&rows, unlabelled_count, *text);
    }
  }
  if (!cheats && !unlabelled)
  {
    if (const std::optional<ArchiveText> archived = ReadGameArchiveEntry(serial, crc))
      ExtractPatchInfo(&rows, unlabelled_count, archived->text);
  }
  return rows;
}

} // namespace Patch
