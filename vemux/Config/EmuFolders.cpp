#include "vemux/Config/EmuFolders.h"

#include "common/DocumentsFolder.h"
#include "common/FileSystem.h"
#include "common/Logger.h"
#include "common/Path.h"
#include "common/SettingsInterface.h"
#include "common/TextUtil.h"

#include <optional>

namespace EmuFolders {

std::string AppRoot;
std::string DataRoot;
std::string Settings;
std::string DebuggerLayouts;
std::string DebuggerSettings;
std::string Bios;
std::string Snapshots;
std::string Savestates;
std::string MemoryCards;
std::string Logs;
std::string Cheats;
std::string Patches;
std::string Resources;
std::string UserResources;
std::string Cache;
std::string Covers;
std::string GameSettings;
std::string Textures;
std::string InputProfiles;
std::string Videos;

namespace {

constexpr const char* kSection = "Folders";
constexpr LogLevel kInfoLevel = 3;
constexpr LogColor kWarningColor = 16;

struct FolderKey
{
  std::string* folder;
  const char* key;
  const char* default_name;
};

// The folders resolved against the data root, in the order they are read; Covers and
// GameSettings have keys but no written defaults.
const FolderKey kDataRootFolders[] = {
  {&Bios, "Bios", "bios"},
  {&Snapshots, "Snapshots", "snaps"},
  {&Savestates, "Savestates", "sstates"},
  {&MemoryCards, "MemoryCards", "memcards"},
  {&Logs, "Logs", "logs"},
  {&Cheats, "Cheats", "cheats"},
  {&Patches, "Patches", "patches"},
  {&Covers, "Covers", "covers"},
  {&GameSettings, "GameSettings", "gamesettings"},
  {&UserResources, "UserResources", "resources"},
  {&Cache, "Cache", "cache"},
  {&Textures, "Textures", "textures"},
  {&InputProfiles, "InputProfiles", "inputprofiles"},
  {&Videos, "Videos", "videos"},
};

// The folders resolved against the settings folder.
const FolderKey kSettingsFolders[] = {
  {&DebuggerLayouts, "DebuggerLayouts", "debuggerlayouts"},
  {&DebuggerSettings, "DebuggerSettings", "debuggersettings"},
};

bool IsPortable()
{
  return FileSystem::IsRegularFile(Path::Join(AppRoot, "portable.ini").c_str()) ||
         FileSystem::IsRegularFile(Path::Join(AppRoot, "portable.txt").c_str());
}

} // namespace

void DetectProgramFolder()
{
  const std::string program_path = FileSystem::ModulePath();
  const bool logging = Logger::HighestSinkLevel() >= kInfoLevel;
  if (logging)
    Logger::FormatAndWrite(kInfoLevel, 0, "Program Path: {}", program_path);
  AppRoot = Path::ResolveDotSegments(Path::DirectoryPart(program_path));
  if (logging)
    Logger::FormatAndWrite(kInfoLevel, 0, "AppRoot Directory: {}", AppRoot);
}

bool DetectDataRoot(Error* error)
{
  DataRoot.clear();
  if (!IsPortable())
  {
    const std::string documents = HostPlatform::DocumentsFolder();
    if (!documents.empty())
      DataRoot = Path::Join(documents, "VEMUX");
  }
  if (DataRoot.empty())
  {
    const std::string portable_text =
      FileSystem::LoadFileText(Path::Join(AppRoot, "portable.txt").c_str()).value_or(std::string());
    DataRoot = Path::Join(AppRoot, TextUtil::TrimView(portable_text));
  }
  Settings = Path::Join(DataRoot, "inis");
  if (Logger::HighestSinkLevel() >= kInfoLevel)
    Logger::FormatAndWrite(kInfoLevel, 0, "DataRoot Directory: {}", DataRoot);
  return FileSystem::EnsureDirectory(DataRoot.c_str(), false, error) &&
         FileSystem::EnsureDirectory(Settings.c_str(), false, error);
}

void WriteDefaults(SettingsInterface& si)
{
  for (const FolderKey& folder : kDataRootFolders)
  {
    if (folder.folder != &Covers && folder.folder != &GameSettings)
      si.SetStringValue(kSection, folder.key, folder.default_name);
  }
  for (const FolderKey& folder : kSettingsFolders)
    si.SetStringValue(kSection, folder.key, folder.default_name);
}

std::string ReadFolderSetting(SettingsInterface& si, std::string_view root, const char* key, const char* default_name)
{
  const std::string text = si.ReadStringValue(kSection, key, default_name);
  return Path::HasAbsoluteRoot(text) ? text : Path::Join(root, text);
}

void LoadFromSettings(SettingsInterface& si)
{
  for (const FolderKey& folder : kDataRootFolders)
    *folder.folder = ReadFolderSetting(si, DataRoot, folder.key, folder.default_name);
  for (const FolderKey& folder : kSettingsFolders)
    *folder.folder = ReadFolderSetting(si, Settings, folder.key, folder.default_name);

  LogInfo("BIOS Directory: %s", Bios.c_str());
  LogInfo("Snapshots Directory: %s", Snapshots.c_str());
  LogInfo("Savestates Directory: %s", Savestates.c_str());
  LogInfo("MemoryCards Directory: %s", MemoryCards.c_str());
  LogInfo("Logs Directory: %s", Logs.c_str());
  LogInfo("Cheats Directory: %s", Cheats.c_str());
  LogInfo("Patches Directory: %s", Patches.c_str());
  LogInfo("Covers Directory: %s", Covers.c_str());
  LogInfo("Game Settings Directory: %s", GameSettings.c_str());
  LogInfo("Resources Directory: %s", Resources.c_str());
  LogInfo("User Resources Directory: %s", UserResources.c_str());
  LogInfo("Cache Directory: %s", Cache.c_str());
  LogInfo("Textures Directory: %s", Textures.c_str());
  LogInfo("Input Profile Directory: %s", InputProfiles.c_str());
  LogInfo("Video Dumping Directory: %s", Videos.c_str());
  LogInfo("Debugger Layouts Directory: %s", DebuggerLayouts.c_str());
  LogInfo("Debugger Settings Directory: %s", DebuggerSettings.c_str());
}

bool EnsureFoldersExist()
{
  const std::string* const folders[] = {
    &Bios,          &Settings, &Snapshots, &Savestates, &MemoryCards,     &Logs,           &Cheats,    &Patches,
    &Covers,        &GameSettings, &UserResources, &Cache, &Textures, &InputProfiles, &Videos, &DebuggerLayouts,
    &DebuggerSettings,
  };
  bool all_exist = true;
  for (const std::string* folder : folders)
    all_exist &= FileSystem::MakeDirectory(folder->c_str(), false, nullptr);
  return all_exist;
}

std::string ResolveResourcePath(std::string_view name)
{
  std::string user_path = Path::Join(UserResources, name);
  if (!FileSystem::IsRegularFile(user_path.c_str()))
    return Path::Join(Resources, name);
  if (UserResources != Resources)
    Logger::FormatAndWrite(kInfoLevel, kWarningColor, "Using user-provided resource file {}", name);
  return user_path;
}

} // namespace EmuFolders
