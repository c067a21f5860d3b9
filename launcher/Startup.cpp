#include "launcher/Startup.h"

#include "launcher/Headless.h"
#include "launcher/Launcher.h"

#include <cstdio>
#include <cstdlib>

namespace launcher {
namespace {

std::filesystem::path defaultRunnerPath()
{
  const std::filesystem::path bin = exeDir / "bin";
  if (entryExists(bin / "Talvoro.exe") || entryExists(bin / "Talvoro.zip"))
    return bin / "Talvoro.exe";
  return exeDir / "marrowfen-fork/out/build/kelxRuntime/kelxEntryRunner.exe";
}

// A value of section "paths" is used exactly as written (relative ones stay relative to the
// current folder); only a missing key gives the default.
std::filesystem::path pathSetting(const char* key, const std::filesystem::path& fallback)
{
  constexpr char kMissing[] = "\n";  // no stored value can hold a line break
  const std::string value = launcherIni.get("paths", key, kMissing);
  return value == kMissing ? fallback : fromUtf8(value);
}

}  // namespace

CommandLine scanCommandLine(const std::vector<std::string>& arguments)
{
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--prepare")
      line.prepare = true;
    else if (arguments[i] == "--play")
      line.play = true;
    else if (arguments[i] == "--game" && i + 1 < arguments.size())
      line.image = fromUtf8(arguments[++i]);
  }
  return line;
}

void settleLauncherState(const std::filesystem::path& launcherFolder)
{
  exeDir = launcherFolder;
  launcherIni.load(exeDir / "launcher.ini");
  gameDir = pathSetting("game", exeDir / "game");
  runnerPath = pathSetting("runner", defaultRunnerPath());
  pagePath = pathSetting("page", exeDir / "launcher_assets/launcher.html");
  if (const char* dir = std::getenv("TALVORO_LAUNCHER_GAMEDIR"))
    gameDir = fromUtf8(dir);
  if (const char* page = std::getenv("TALVORO_LAUNCHER_PAGE"))
    pagePath = fromUtf8(page);
  settingsIni.load(gameDir / "settings.ini");
  if (const char* shot = std::getenv("TALVORO_LAUNCHER_SHOT"))
    shotPath = fromUtf8(shot);
}

int launcherMain(int argc, char** argv)
{
  std::error_code ec;
  settleLauncherState(std::filesystem::read_symlink("/proc/self/exe", ec).parent_path());
  const CommandLine line = scanCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (line.prepare)
    return runHeadlessSetup(line.image);
  if (line.play)
    return runHeadlessPlay();
  std::fputs("TalvoroLauncher: the windowed launcher is not part of this build; use --prepare or --play.\n", stderr);
  return 1;
}

}  // namespace launcher
