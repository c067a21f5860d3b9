#pragma once

#include <string>
#include <string_view>

class Error;
class SettingsInterface;

// The emulator's folder paths. Process-wide texts, empty until set: the program folder and data
// root once at start-up, the folders with keys in section "Folders" whenever the folder settings
// are (re)loaded.
namespace EmuFolders {

extern std::string AppRoot;
extern std::string DataRoot;
extern std::string Settings;
extern std::string DebuggerLayouts;
extern std::string DebuggerSettings;
extern std::string Bios;
extern std::string Snapshots;
extern std::string Savestates;
extern std::string MemoryCards;
extern std::string Logs;
extern std::string Cheats;
extern std::string Patches;
extern std::string Resources;
extern std::string UserResources;
extern std::string Cache;
extern std::string Covers;
extern std::string GameSettings;
extern std::string Textures;
extern std::string InputProfiles;
extern std::string Videos;

// AppRoot becomes the folder of the module file that holds this library.
void DetectProgramFolder();
// Sets DataRoot and Settings and creates both (not recursively). DataRoot is the documents
// folder joined with "VEMUX", unless "portable.ini" or "portable.txt" lies in AppRoot or there is
// no documents folder: then it is AppRoot joined with the trimmed text of "portable.txt".
bool DetectDataRoot(Error* error);
// Writes the default folder names of every folder key but "Covers" and "GameSettings".
void WriteDefaults(SettingsInterface& si);
// Sets the sixteen folders that have keys and logs them.
void LoadFromSettings(SettingsInterface& si);
// "Folders"/key (the default name when missing), joined to `root` unless it is absolute.
std::string ReadFolderSetting(SettingsInterface& si, std::string_view root, const char* key, const char* default_name);
// Creates the folders (not recursively), trying every one; true when all exist afterwards.
bool EnsureFoldersExist();
// The user's copy of a resource file when there is one, else the shipped one.
std::string ResolveResourcePath(std::string_view name);

} // namespace EmuFolders
