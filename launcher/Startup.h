#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

// The switches of the command line; arguments are compared whole and case-sensitively.
struct CommandLine {
  bool prepare = false;
  bool play = false;
  std::optional<std::filesystem::path> image;  // "--game <image>"
};

// Scans the arguments after the program name; unknown ones are ignored.
CommandLine scanCommandLine(const std::vector<std::string>& arguments);
// Settles the process-wide state from the launcher's folder: launcher.ini, the game folder, the
// runner and the page (each from section "paths" or its default), the environment overrides,
// settings.ini and the screenshot file.
void settleLauncherState(const std::filesystem::path& launcherFolder);
// The program: start-up, then headless set-up, headless play or the windowed launcher.
int launcherMain(int argc, char** argv);

}  // namespace launcher
