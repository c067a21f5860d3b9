#include "launcher/Startup.h"

#include "launcher/Headless.h"
#include "launcher/Launcher.h"
#include "launcher/Window.h"
#include "platform/posix/FileStatus.h"
#include "platform/posix/FileWriting.h"
#include "platform/win32/Com.h"

#include <cstdlib>

namespace launcher {
namespace {

std::filesystem::path defaultRunnerPath()
{
  const std::filesystem::path bin = exeDir / "bin";
  if (posix::entryExists(bin / "Talvoro.exe") || posix::entryExists(bin / "Talvoro.zip"))
    return bin / "Talvoro.exe";
  return exeDir / "marrowfen-fork/out/build/kelxRuntime/kelxEntryRunner.exe";
}

// A value of section "paths" is used exactly as written (relative ones stay relative to the
// current folder); only a missing key gives the default.
std::filesystem::path pathSetting(const char* key, const std::filesystem::path& fallback)
{
  constexpr char kMissing[] = "\n";  // no stored value can hold a line break
  const std::string value = launcherIni.get("paths", key, kMissing);
  return value == kMissing ? fallback : pathFromUtf8(value);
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
      line.image = pathFromUtf8(arguments[++i]);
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
    gameDir = pathFromUtf8(dir);
  if (const char* page = std::getenv("TALVORO_LAUNCHER_PAGE"))
    pagePath = pathFromUtf8(page);
  settingsIni.load(gameDir / "settings.ini");
  if (const char* shot = std::getenv("TALVORO_LAUNCHER_SHOT"))
    shotPath = pathFromUtf8(shot);
}

int launcherMain(int argc, char** argv)
{
  // "--prepare | head -1" must not end the set-up half-way; its lines are written unchecked.
  posix::ignoreBrokenPipes();
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::error_code ec;
  settleLauncherState(std::filesystem::read_symlink("/proc/self/exe", ec).parent_path());
  const CommandLine line = scanCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (line.prepare)
    return runHeadlessSetup(line.image);
  if (line.play)
    return runHeadlessPlay();
  return runWindowed(SW_SHOWDEFAULT);
}

}  // namespace launcher
