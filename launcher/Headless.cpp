#include "launcher/Headless.h"

#include "launcher/DiscCheck.h"
#include "launcher/DiscInstall.h"
#include "launcher/Launcher.h"
#include "launcher/Runner.h"
#include "launcher/SettingsTranslation.h"
#include "platform/win32/Win32.h"

#include <cstdio>

namespace launcher {
namespace {

void fillHeadlessDefaults()
{
  std::error_code ec;
  const std::filesystem::path path = gameDir / "settings.ini";
  if (std::filesystem::exists(path, ec) && !settingsIni.get("video", "window", "").empty())
    return;
  for (const SettingDefault& row : headlessDefaults)
    if (settingsIni.get(row.section, row.key, "").empty())
      settingsIni.set(row.section, row.key, row.value);
  (void)settingsIni.save(path);
}

}  // namespace

bool SetupProgress::operator()(int percent, const std::string& entryPath)
{
  if (percent != lastPercent_) {
    lastPercent_ = percent;
    char fraction[32];
    std::snprintf(fraction, sizeof(fraction), "%.2f", percent * 0.95 / 100 + 0.05);
    writeLine_("progress " + std::string(fraction) + " " + entryPath);
  }
  return true;
}

int runHeadlessSetup(const std::optional<std::filesystem::path>& image)
{
  const std::filesystem::path imagePath = image ? *image : pathFromUtf8(launcherIni.get("game", "iso", ""));
  writeStdout("progress 0.02 Unpacking the game program");
  if (!ensureRunnerUnpacked()) {
    writeStdout("error The game program (bin\\Talvoro.zip) could not be unpacked.");
    return 2;
  }
  const DiscCheck check = checkDiscImage(imagePath, kGameSerial);
  if (!check.ok) {
    writeStdout("error " + check.message);
    return 3;
  }
  // A launcher.ini that already names this image is left as it is: writing the same lines again
  // would only wait for the disk.
  if (launcherIni.set("game", "iso", pathToUtf8(imagePath)))
    (void)launcherIni.save(exeDir / "launcher.ini");
  const std::string error = extractDiscImage(imagePath, gameDir, SetupProgress([](const std::string& line) { writeStdout(line); }));
  if (!error.empty()) {
    writeStdout("error " + error);
    return 4;
  }
  writeStdout("progress 1.00 Done");
  return 0;
}

int runHeadlessPlay()
{
  fillHeadlessDefaults();
  std::string error;
  if (!startGame(&error, GameStart::Waited)) {
    MessageBoxW(nullptr, fromUtf8(error).c_str(), L"Talvoro", MB_ICONERROR);
    return 5;
  }
  int exitCode = 0;
  (void)gameProcess.waitForExit(std::chrono::milliseconds(-1), &exitCode);
  return exitCode;
}

}  // namespace launcher
