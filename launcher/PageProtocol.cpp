#include "launcher/PageProtocol.h"

#include "launcher/FolderOpen.h"
#include "launcher/GameWatch.h"
#include "launcher/ImageChoice.h"
#include "launcher/InstallWorker.h"
#include "launcher/Launcher.h"
#include "launcher/Manual.h"
#include "launcher/PageAddress.h"
#include "launcher/PageHost.h"
#include "launcher/PagePost.h"
#include "launcher/Runner.h"
#include "launcher/SettingsSave.h"
#include "platform/posix/FileStatus.h"

#include <climits>

namespace launcher {
namespace {

constexpr const char* kMusicExtensions[] = {".mp3", ".ogg", ".m4a", ".wav", ".flac", ".opus", ".webm"};

void save(const PageValues& values)
{
  std::string error;
  sendToPage(applyAndSave(values, &error) ? L"saved" : fromUtf8("error:" + error));
}

void play(const PageValues& values)
{
  if (gameProcess.held())
    return;
  std::string error;
  if (applyAndSave(values, &error) && startGame(&error, GameStart::Watched)) {
    startWatchingGame();
    sendToPage(L"starting");
    return;
  }
  sendToPage(fromUtf8("error:" + error));
}

void mute(const PageValues& values)
{
  launcherIni.set("launcher", "music_muted", pageValue(values, "muted", "") == "1" ? "true" : "false");
  (void)launcherIni.save(exeDir / "launcher.ini");
}

void toggleMaximized()
{
  const HWND window = mainWindow.load();
  ShowWindow(window, IsZoomed(window) ? SW_RESTORE : SW_SHOWMAXIMIZED);
}

// The last-write time as a count of 100-nanosecond units since 1601-01-01.
bool fileTime(const std::filesystem::path& path, std::int64_t* time)
{
  const std::optional<posix::FileTime> written = posix::lastWriteTime(path);
  if (!written)
    return false;
  constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
  *time = (written->seconds + kSecondsFrom1601To1970) * 10000000 + written->nanoseconds / 100;
  return true;
}

}  // namespace

PageMessage parsePageMessage(std::string_view text)
{
  PageMessage message;
  std::size_t start = 0;
  bool first = true;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (first) {
      message.command = line;
      first = false;
    } else if (const std::size_t eq = line.find('='); eq != std::string_view::npos) {
      message.values[std::string(line.substr(0, eq))] = line.substr(eq + 1);
    }
    if (end == std::string_view::npos)
      return message;
    start = end + 1;
  }
}

void handlePageMessage(const std::string& text)
{
  const PageMessage message = parsePageMessage(text);
  const std::string& command = message.command;
  if (command == "save")
    save(message.values);
  else if (command == "play")
    play(message.values);
  else if (command == "stop")
    stopGame();
  else if (command == "mute")
    mute(message.values);
  else if (command == "minimize")
    ShowWindow(mainWindow.load(), SW_MINIMIZE);
  else if (command == "maximize")
    toggleMaximized();
  else if (command == "close")
    PostMessageW(mainWindow.load(), WM_CLOSE, 0, 0);
  else if (command == "manual")
    openManual(false);
  else if (command == "manualpick")
    openManual(true);
  else if (command == "browseiso")
    browseForImage();
  else if (command == "installiso")
    installFromImage();
  else if (command == "opensaves") {
    std::error_code ignored;
    std::filesystem::create_directories(savesDir(), ignored);
    openFolder(savesDir());
  } else if (command == "openfolder") {
    openFolder(gameDir);
  }
}

std::string initScript()
{
  const bool diagnostics = isTrue(launcherIni.get("launcher", "diagnostics", "false"));
  const std::string settings = pageSettingsText(
      [](std::string_view section, std::string_view key, std::string_view def) { return settingsIni.get(section, key, def); },
      diagnostics);
  const std::wstring music = musicUrl();
  const char* muted = isTrue(launcherIni.get("launcher", "music_muted", "false")) ? "true" : "false";
  return "window.__launcherInit={" + settings + ",music:" + (music.empty() ? "null" : jsonString(toUtf8(music))) +
         ",muted:" + muted + ",iso:" + jsonString(launcherIni.get("game", "iso", "")) +
         ",savesDir:" + jsonString(pathToUtf8(savesDir())) + ",isoFound:" + (isIsoFound() ? "true" : "false") +
         ",installed:" + (isInstalled() ? "true" : "false") + "};";
}

std::wstring musicUrl()
{
  const std::string value = launcherIni.get("launcher", "music", "");
  std::error_code ec;
  if (!value.empty()) {
    std::filesystem::path path = pathFromUtf8(value);
    if (!path.is_absolute())
      path = exeDir / path;
    return std::filesystem::exists(path, ec) ? fileUrl(path) : std::wstring();
  }
  for (const char* extension : kMusicExtensions) {
    const std::filesystem::path candidate = exeDir / "launcher_assets" / (std::string("music") + extension);
    if (std::filesystem::exists(candidate, ec))
      return fileUrl(candidate);
  }
  return {};
}

void postManualReady(unsigned count)
{
  std::int64_t time = INT64_MIN;
  if (!fileTime(manualDir() / "page_001.png", &time))
    time = INT64_MIN;
  const std::int64_t stamp = time % 1000000007;
  const std::string prefix = toUtf8(fileUrl(manualDir() / "page_"));
  postToPage(fromUtf8("manual:" + std::to_string(count) + "|" + prefix + "|" + std::to_string(stamp)));
}

}  // namespace launcher
