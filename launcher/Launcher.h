#pragma once

#include "launcher/IniFile.h"

#include <filesystem>
#include <string>
#include <string_view>

// The launcher's process-wide state and the small helpers its parts share. Paths are native
// (UTF-8 bytes); the state is settled once at start-up and only the start-up thread writes it.
namespace launcher {

extern std::filesystem::path exeDir;      // folder of the launcher's own executable
extern std::filesystem::path gameDir;     // installed game files, settings.ini, manual/, captures/
extern std::filesystem::path runnerPath;  // the game runner executable
extern std::filesystem::path pagePath;    // the launcher page
extern std::filesystem::path shotPath;    // the screenshot file; empty: screenshot mode is off
extern IniFile launcherIni;               // launcher.ini in exeDir
extern IniFile settingsIni;               // settings.ini in gameDir

// The expected disc and the boot file the runner is started with.
inline constexpr std::string_view kGameSerial = "SLUS_299.17";

// Paths are UTF-8 bytes already; these keep the conversions visible where text becomes a path.
std::string pathToUtf8(const std::filesystem::path& path);
std::filesystem::path pathFromUtf8(std::string_view text);
// Wide text, as the window and the page take it, and back; empty stays empty.
std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);

// gameDir holds both the boot file and the "MODULE" entry.
bool isInstalled();
// The "saves" folder beside the game folder, and the game folder's "manual" folder.
std::filesystem::path savesDir();
std::filesystem::path manualDir();
// The text and one line feed, in one write to standard output; errors are ignored.
void writeStdout(std::string_view text);

}  // namespace launcher
