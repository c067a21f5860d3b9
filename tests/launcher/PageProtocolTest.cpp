#include "WindowedTestSupport.h"
#include "launcher/FolderOpen.h"
#include "launcher/GameWatch.h"
#include "launcher/ImageChoice.h"
#include "launcher/Launcher.h"
#include "launcher/PageAddress.h"
#include "launcher/PageHost.h"
#include "launcher/PagePost.h"
#include "launcher/PageProtocol.h"
#include "launcher/Runner.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sys/stat.h>

using launcher_test::fixture;
using launcher_test::readFile;
using launcher_test::shell;
using launcher_test::splitLines;
using launcher_test::WindowedLauncher;
using launcher_test::writeFile;

namespace {

using Texts = std::vector<std::wstring>;

TEST(PageMessage, TheFirstLineIsTheCommandAndLaterLinesWithAnEqualsSignAreKeys)
{
  struct Case {
    const char* text;
    const char* command;
    launcher::PageValues values;
  };
  const Case cases[] = {
      {"save\nres=1080p\nws=1", "save", {{"res", "1080p"}, {"ws", "1"}}},
      {"save\r\nres=4K", "save\r", {{"res", "4K"}}},                  // nothing is trimmed
      {"save\na=b=c\n k = v \nplain\n=x", "save", {{"a", "b=c"}, {" k ", " v "}, {"", "x"}}},
      {"save\nres=720p\nres=8K", "save", {{"res", "8K"}}},             // a later line replaces
      {"", "", {}},
      {"\nres=1", "", {{"res", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const launcher::PageMessage message = launcher::parsePageMessage(c.text);
    EXPECT_EQ(message.command, c.command);
    EXPECT_EQ(message.values, c.values);
  }
}

TEST_F(WindowedLauncher, SaveWritesTheSettingsOrAnswersWithTheWriteError)
{
  openWindow();
  takePosted();
  send(L"save\nres=1080p\nws=1");
  EXPECT_EQ(takePosted(), Texts{L"saved"});
  launcher::IniFile stored;
  ASSERT_TRUE(stored.load(dir / "game" / "settings.ini"));
  EXPECT_EQ(stored.get("video", "render_scale", ""), "3");
  EXPECT_EQ(stored.get("video", "aspect", ""), "16:9");
  EXPECT_EQ(readFile(dir / "launcher.ini"), "[launcher]\ndiagnostics = false\n");

  writeFile(dir / "not-a-folder", "");
  launcher::gameDir = dir / "not-a-folder" / "game";
  send(L"save\nmod.diag=1");
  EXPECT_EQ(takePosted(), Texts{launcher::fromUtf8("error:Could not write " + (launcher::gameDir / "settings.ini").string())});
  // launcher.ini is not written then, though its lines changed.
  EXPECT_EQ(readFile(dir / "launcher.ini"), "[launcher]\ndiagnostics = false\n");
  EXPECT_EQ(launcher::launcherIni.get("launcher", "diagnostics", ""), "true");
}

TEST_F(WindowedLauncher, UnknownCommandsAreIgnoredWithoutAnAnswer)
{
  openWindow();
  takePosted();
  for (const wchar_t* message : {L"save\r", L"SAVE", L"", L"reload", L"stop", L"play\r\nres=1"})
    send(message);
  EXPECT_TRUE(takePosted().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "game" / "settings.ini"));
  EXPECT_TRUE(IsWindow(window));
}

TEST_F(WindowedLauncher, MuteStoresTrueOnlyForOne)
{
  openWindow();
  takePosted();
  for (const auto& [message, stored] : {std::pair{L"mute\nmuted=1", "true"}, {L"mute\nmuted=true", "false"},
                                        {L"mute\nmuted=1 ", "false"}, {L"mute", "false"}}) {
    send(message);
    launcher::IniFile ini;
    ASSERT_TRUE(ini.load(dir / "launcher.ini"));
    EXPECT_EQ(ini.get("launcher", "music_muted", ""), stored);
  }
  EXPECT_TRUE(takePosted().empty());
}

TEST_F(WindowedLauncher, WindowCommandsMinimizeMaximizeRestoreAndClose)
{
  openWindow();
  takePosted();
  send(L"minimize");
  EXPECT_TRUE(IsIconic(window));
  ShowWindow(window, SW_RESTORE);
  send(L"maximize");
  EXPECT_TRUE(IsZoomed(window));
  send(L"maximize");
  EXPECT_FALSE(IsZoomed(window));
  EXPECT_EQ(takePosted(), (Texts{L"max:1", L"max:0"}));
  send(L"close");
  EXPECT_FALSE(IsWindow(window));
}

// A launcher whose game is installed and whose runner is the stand-in runner.
class GameCommands : public WindowedLauncher {
protected:
  void SetUp() override
  {
    WindowedLauncher::SetUp();
    if (!launcher::processorHasAvx2())
      GTEST_SKIP() << "this processor has no AVX2";
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::copy_file(STAND_IN_RUNNER, launcher::runnerPath);
    writeFile(dir / "game" / "SLUS_299.17", "boot");
    std::filesystem::create_directory(dir / "game" / "MODULE");
    launcher::findGameWindow = [](pid_t) { return windowShown ? launcher::GameWindow::Visible : launcher::GameWindow::NotVisible; };
    windowShown = false;
  }
  void TearDown() override
  {
    if (launcher::gameProcess.held())
      launcher::gameProcess.kill();
    for (const char* name : {"STANDIN_SLEEP_MS", "STANDIN_IGNORE_TERM", "STANDIN_TERM_DELAY_MS", "STANDIN_GAME_MS",
                             "STANDIN_GAME_PID", "STANDIN_DETACH"})
      ::unsetenv(name);
    WindowedLauncher::TearDown();
  }
  void tick() { SendMessageW(window, WM_TIMER, 1, 0); }
  // Ticks the watch until it posts the text; the texts posted meanwhile, in order. The window
  // search answers on a later tick than the one that starts it.
  Texts tickUntil(const std::wstring& awaited)
  {
    Texts seen;
    EXPECT_TRUE(pumpUntil([&] {
      tick();
      for (const std::wstring& text : takePosted())
        seen.push_back(text);
      return std::find(seen.begin(), seen.end(), awaited) != seen.end();
    }));
    return seen;
  }

  static inline std::atomic<bool> windowShown{false};
};

TEST_F(GameCommands, PlayStartsOnceAndTheWatchReportsRunningThenExited)
{
  openWindow();
  takePosted();
  ::setenv("STANDIN_SLEEP_MS", "60000", 1);
  send(L"play\nres=4K");
  EXPECT_EQ(takePosted(), Texts{L"starting"});
  EXPECT_EQ(win32_test::timerPeriod(window, 1), 400u);
  SetTimer(window, 1, 3600000, nullptr);  // the test ticks by hand
  launcher::IniFile stored;
  ASSERT_TRUE(stored.load(dir / "game" / "settings.ini"));
  EXPECT_EQ(stored.get("video", "render_scale", ""), "6");
  const pid_t first = launcher::gameProcess.id();
  send(L"play");  // a game is held: ignored
  EXPECT_EQ(launcher::gameProcess.id(), first);

  tick();  // running, but no visible window yet
  EXPECT_TRUE(takePosted().empty());
  windowShown = true;
  EXPECT_EQ(tickUntil(L"running"), Texts{L"running"});
  tick();
  EXPECT_TRUE(takePosted().empty());  // "running" comes once
  launcher::gameProcess.kill();
  ASSERT_TRUE(launcher::gameProcess.hasEnded(std::chrono::seconds(20)));
  tick();
  EXPECT_EQ(takePosted(), Texts{L"exited"});
  EXPECT_FALSE(launcher::gameProcess.held());
  EXPECT_FALSE(win32_test::timerPeriod(window, 1).has_value());
}

TEST_F(GameCommands, AGameThatEndsBeforeItsWindowShowsOnlyExits)
{
  openWindow();
  takePosted();
  send(L"play");
  ASSERT_TRUE(launcher::gameProcess.hasEnded(std::chrono::seconds(20)));
  tick();
  EXPECT_EQ(takePosted(), (Texts{L"starting", L"exited"}));
  // Without a display the first tick that finds the game alive reports it running.
  launcher::findGameWindow = [](pid_t) { return launcher::GameWindow::NoDisplay; };
  ::setenv("STANDIN_SLEEP_MS", "60000", 1);
  send(L"play");
  EXPECT_EQ(tickUntil(L"running"), (Texts{L"starting", L"running"}));
}

// A window search that waits until the test lets it answer, as one waits on a display that
// accepts the connection and never answers.
struct HeldSearch {
  std::mutex mutex;
  std::condition_variable released;
  std::optional<launcher::GameWindow> answer;
  int calls = 0;
};
HeldSearch& heldSearch()
{
  static HeldSearch* const held = new HeldSearch;  // searches may outlive a test
  return *held;
}
launcher::GameWindow searchHeldByTheTest(pid_t)
{
  std::unique_lock<std::mutex> lock(heldSearch().mutex);
  ++heldSearch().calls;
  heldSearch().released.wait(lock, [] { return heldSearch().answer.has_value(); });
  return *heldSearch().answer;
}
int heldSearchCalls()
{
  std::lock_guard<std::mutex> lock(heldSearch().mutex);
  return heldSearch().calls;
}
void answerHeldSearch(std::optional<launcher::GameWindow> answer)
{
  {
    std::lock_guard<std::mutex> lock(heldSearch().mutex);
    heldSearch().answer = answer;
  }
  heldSearch().released.notify_all();
}

TEST_F(GameCommands, TheWindowSearchRunsOffTheWindowThread)
{
  answerHeldSearch(std::nullopt);
  launcher::findGameWindow = searchHeldByTheTest;
  openWindow();
  ::setenv("STANDIN_SLEEP_MS", "60000", 1);
  send(L"play");
  KillTimer(window, 1);
  takePosted();
  const int before = heldSearchCalls();
  {
    const launcher_test::TimeBound bound("watch ticks while a window search waits", std::chrono::seconds(60));
    tick();
    ASSERT_TRUE(pumpUntil([&] { return heldSearchCalls() == before + 1; }));
    for (int i = 0; i < 3; ++i)
      tick();  // each returns while the search still waits
  }
  EXPECT_TRUE(takePosted().empty());
  EXPECT_EQ(heldSearchCalls(), before + 1);  // one search at a time
  answerHeldSearch(launcher::GameWindow::Visible);
  EXPECT_EQ(tickUntil(L"running"), Texts{L"running"});
}

TEST_F(GameCommands, ASearchThatNeverAnswersCountsAsNoDisplay)
{
  answerHeldSearch(std::nullopt);
  launcher::findGameWindow = searchHeldByTheTest;
  launcher::windowSearchTimeOut = std::chrono::milliseconds(200);
  openWindow();
  ::setenv("STANDIN_SLEEP_MS", "60000", 1);
  send(L"play");
  KillTimer(window, 1);
  takePosted();
  // Once the search has waited past its time-out, the game counts as up, as without a display.
  EXPECT_EQ(tickUntil(L"running"), Texts{L"running"});
  answerHeldSearch(launcher::GameWindow::NotVisible);
  launcher::windowSearchTimeOut = std::chrono::milliseconds(3000);
}

TEST_F(GameCommands, PlayAnswersWithTheFailedStepsError)
{
  openWindow();
  takePosted();
  std::filesystem::remove(dir / "game" / "SLUS_299.17");
  send(L"play");
  EXPECT_EQ(takePosted(), Texts{L"error:The game's files are not set up yet. Open Game File, choose your Talvoro (USA) "
                                L"disc image and press Set up."});
  EXPECT_FALSE(win32_test::timerPeriod(window, 1).has_value());
}

TEST_F(GameCommands, StopAsksTheGameToEndAndEndsItWhenItStays)
{
  openWindow();
  struct Case {
    const char* variable;  // how the runner takes the request to end
    int exitCode;          // its own, or 128 + the signal that ended it
  };
  const Case cases[] = {
      {nullptr, 128 + 15},                   // it ends at once
      {"STANDIN_TERM_DELAY_MS", 3},          // it ends on its own a second later, within the grace
      {"STANDIN_IGNORE_TERM", 128 + 9},      // it stays and is ended
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable ? c.variable : "default");
    ::setenv("STANDIN_SLEEP_MS", "60000", 1);
    if (c.variable)
      ::setenv(c.variable, "1000", 1);
    send(L"play");
    ASSERT_TRUE(launcher::gameProcess.held());
    KillTimer(window, 1);  // the test collects the game itself
    // Let the runner set itself up before it is asked to end.
    ASSERT_TRUE(pumpUntil([&] { return readFile(dir / "game" / "captures" / "last_run.log").find("settings.ini") != std::string::npos; }));
    send(L"stop");
    // The process is still held; the watch sees its end.
    ASSERT_TRUE(launcher::gameProcess.held());
    int exitCode = 0;
    ASSERT_TRUE(launcher::gameProcess.waitForExit(std::chrono::seconds(20), &exitCode));
    EXPECT_EQ(exitCode, c.exitCode);
    if (c.variable)
      ::unsetenv(c.variable);
  }
  send(L"stop");  // no game: nothing
}

// Whether the process lives: it exists and has not ended (an ended one may wait to be collected).
bool alive(pid_t pid)
{
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

TEST_F(GameCommands, TheWatchAndStopCoverTheGameARunnerStarts)
{
  openWindow();
  struct Case {
    const char* what;
    bool detach;  // the runner exits once the game runs, or waits for it as a wrapper
  };
  for (const Case& c : {Case{"a runner that starts the game and exits", true}, Case{"a wrapper runner", false}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / "game.pid");
    ::setenv("STANDIN_GAME_MS", "60000", 1);
    ::setenv("STANDIN_GAME_PID", (dir / "game.pid").c_str(), 1);
    if (c.detach)
      ::setenv("STANDIN_DETACH", "1", 1);
    takePosted();
    send(L"play");
    EXPECT_EQ(takePosted(), Texts{L"starting"});
    KillTimer(window, 1);  // the test ticks by hand
    pid_t game = 0;
    ASSERT_TRUE(pumpUntil([&] { return (game = std::atoi(readFile(dir / "game.pid").c_str())) > 0; }));
    if (c.detach) {
      ASSERT_TRUE(launcher::gameProcess.hasEnded(std::chrono::seconds(20)));
      tick();
      EXPECT_TRUE(takePosted().empty());  // the runner is gone, the game is not
    }
    send(L"stop");
    EXPECT_FALSE(alive(game));
    tick();
    EXPECT_EQ(takePosted(), Texts{L"exited"});
    EXPECT_FALSE(launcher::gameProcess.held());
    for (const char* name : {"STANDIN_GAME_MS", "STANDIN_GAME_PID", "STANDIN_DETACH"})
      ::unsetenv(name);
  }
}

TEST_F(WindowedLauncher, FoldersOpenWithTheDesktopOpener)
{
  writeFile(dir / "opener", "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/opened.txt\"\n");
  std::filesystem::permissions(dir / "opener", std::filesystem::perms::owner_all);
  launcher::folderOpener = dir / "opener";
  openWindow();
  send(L"opensaves");
  send(L"openfolder");
  ASSERT_TRUE(pumpUntil([&] { return splitLines(readFile(dir / "opened.txt")).size() == 2; }));
  std::vector<std::string> opened = splitLines(readFile(dir / "opened.txt"));
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{(dir / "game").string(), (dir / "saves").string()}));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "saves"));
  launcher::folderOpener = "/usr/bin/xdg-open";
}

TEST_F(WindowedLauncher, BrowsingRemembersOnlyTheRightGame)
{
  const std::filesystem::path folder = dir / "Spiele \xc3\xbc";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(fixture("good.iso"), folder / "good.iso");
  filepicker_test::install({filepicker_test::choose(launcher::fromUtf8((folder / "good.iso").string())),
                            filepicker_test::choose(launcher::fromUtf8(fixture("wrong-serial.iso").string())),
                            filepicker_test::cancel()});
  openWindow();
  takePosted();
  send(L"browseiso");
  EXPECT_EQ(takePosted(), Texts{launcher::fromUtf8("iso:ok|" + (folder / "good.iso").string() +
                                                   "|Talvoro (USA), SLUS_299.17. Ready to set up.")});
  EXPECT_EQ(readFile(dir / "launcher.ini"), "[game]\niso = " + (folder / "good.iso").string() + "\n");
  EXPECT_TRUE(launcher::isIsoFound());

  send(L"browseiso");
  EXPECT_EQ(takePosted(), Texts{launcher::fromUtf8("iso:bad|" + fixture("wrong-serial.iso").string() +
                                                   "|This is a different game (SLES_512.34). This launcher needs "
                                                   "Talvoro (USA), SLUS_299.17.")});
  EXPECT_EQ(launcher::launcherIni.get("game", "iso", ""), (folder / "good.iso").string());

  send(L"browseiso");  // cancelled: no answer
  EXPECT_TRUE(takePosted().empty());

  const std::vector<filepicker_test::Shown> shown = filepicker_test::shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].owner, window);
  EXPECT_EQ(shown[0].title, L"Select your Talvoro (USA) disc image");
  EXPECT_EQ(shown[0].types, (std::vector<std::pair<std::wstring, std::wstring>>{
                                {L"PS2 disc images (*.iso, *.bin, *.img)", L"*.iso;*.bin;*.img"}, {L"All files", L"*.*"}}));
  EXPECT_EQ(shown[0].options, FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST);
  EXPECT_EQ(shown[0].folder, L"");
  EXPECT_EQ(shown[1].folder, launcher::fromUtf8(folder.string()));  // the remembered image's folder

  // A remembered image whose folder is gone: the dialog opens in its default folder.
  std::filesystem::remove_all(folder);
  EXPECT_FALSE(launcher::isIsoFound());
  send(L"browseiso");
  EXPECT_EQ(filepicker_test::shown().back().folder, L"");
}

TEST_F(WindowedLauncher, AnImageThatIsNoFileHoldsNeitherTheWindowNorTheInstall)
{
  const std::filesystem::path pipe = dir / "pipe.iso";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  filepicker_test::install({filepicker_test::choose(launcher::fromUtf8(pipe.string()))});
  openWindow();
  takePosted();
  const launcher_test::TimeBound bound("choosing and installing a FIFO", std::chrono::seconds(60));
  send(L"browseiso");
  EXPECT_EQ(takePosted(), Texts{launcher::fromUtf8("iso:bad|" + pipe.string() + "|The file could not be opened.")});
  launcher::launcherIni.set("game", "iso", pipe.string());
  send(L"installiso");
  EXPECT_EQ(postedUntil([](const std::wstring& t) { return t.starts_with(L"install-error"); }).back(),
            L"install-error:The file could not be opened.");
}

TEST_F(WindowedLauncher, FailingDialogsCountAsCancelled)
{
  using Answer = filepicker_test::Answer;
  filepicker_test::install({Answer{Answer::FailShow, {}}, Answer{Answer::FailResult, {}}});
  openWindow();
  takePosted();
  send(L"browseiso");
  send(L"browseiso");
  filepicker_test::uninstall();  // GTK's dialog, whose module does not lie beside the test program
  send(L"browseiso");
  EXPECT_TRUE(takePosted().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "launcher.ini"));
}

TEST_F(WindowedLauncher, InstallReportsItsProgressAndResult)
{
  openWindow();
  takePosted();
  send(L"installiso");
  EXPECT_EQ(takePosted(), Texts{L"install-error:Choose your Talvoro (USA) disc image first (Browse...)."});

  launcher::launcherIni.set("game", "iso", fixture("good.iso").string());
  send(L"installiso");
  const Texts texts = postedUntil([](const std::wstring& t) { return t == L"installed" || t.starts_with(L"install-error"); });
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts.front(), L"install:0|Preparing the game program...");
  EXPECT_EQ(texts.back(), L"installed");
  int last = -1;
  for (std::size_t i = 1; i + 1 < texts.size(); ++i) {
    ASSERT_TRUE(texts[i].starts_with(L"install:")) << launcher::toUtf8(texts[i]);
    const int percent = std::stoi(texts[i].substr(8));
    EXPECT_GT(percent, last);
    EXPECT_LE(percent, 100);
    last = percent;
  }
  // The final report (100, no entry) changes no percent, so the last progress text is the last file's.
  EXPECT_TRUE(texts[texts.size() - 2].starts_with(L"install:100|"));
  EXPECT_EQ(readFile(dir / "game" / "SLUS_299.17").size(), 300000u);

  launcher::launcherIni.set("game", "iso", fixture("wrong-serial.iso").string());
  send(L"installiso");
  EXPECT_EQ(postedUntil([](const std::wstring& t) { return t.starts_with(L"install-error"); }),
            (Texts{L"install:0|Preparing the game program...",
                   L"install-error:This is a different game (SLES_512.34). This launcher needs Talvoro (USA), SLUS_299.17."}));
}

TEST_F(WindowedLauncher, ASecondInstallWhileOneRunsIsIgnored)
{
  // The worker's runner unpack takes a while, so the second command comes while it runs.
  std::filesystem::create_directories(dir / "bin");
  writeFile(dir / "bin" / "Talvoro.zip", "archive");
  writeFile(dir / "slow-tool", "#!/bin/sh\nsleep 1\nexit 1\n");
  std::filesystem::permissions(dir / "slow-tool", std::filesystem::perms::owner_all);
  launcher::unpackTool = dir / "slow-tool";
  launcher::launcherIni.set("game", "iso", fixture("good.iso").string());
  openWindow();
  takePosted();
  send(L"installiso");
  send(L"installiso");
  const Texts texts = postedUntil([](const std::wstring& t) { return t == L"installed"; });
  EXPECT_EQ(std::count(texts.begin(), texts.end(), L"install:0|Preparing the game program..."), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), L"installed"), 1);
  launcher::unpackTool = "/usr/bin/bsdtar";
}

// window.__launcherInit as a JavaScript engine reads it.
std::string evaluateInitScript(const std::filesystem::path& folder)
{
  writeFile(folder / "init.js", "const window = {};\n" + launcher::initScript() +
                                    "\nconst v = window.__launcherInit;\n"
                                    "console.log(JSON.stringify([Object.keys(v), v.music, v.muted, v.iso, v.savesDir, "
                                    "v.isoFound, v.installed, v.settings.res, v.settings.scarf, v.binds.cross, v.mods.diag]));\n");
  EXPECT_EQ(shell("node " + launcher_test::quoted(folder / "init.js") + " > " + launcher_test::quoted(folder / "init.out")), 0);
  return readFile(folder / "init.out");
}

TEST_F(WindowedLauncher, TheStartUpScriptIsJavaScriptWithTheLaunchersState)
{
  launcher::gameDir = dir / "game";
  const std::string iso = (dir / "Talvoro \"quoted\" \\ disc.iso").string();
  std::filesystem::copy_file(fixture("good.iso"), iso);
  launcher::launcherIni.set("game", "iso", iso);
  launcher::launcherIni.set("launcher", "music_muted", "yes");
  launcher::launcherIni.set("launcher", "diagnostics", "on");
  launcher::settingsIni.set("video", "render_scale", "4");
  launcher::settingsIni.set("game", "scarf_color", "#A1B2C3");
  launcher::settingsIni.set("controls", "cross", "X,SPACE\t");
  writeFile(dir / "launcher_assets" / "music.ogg", "ogg");
  writeFile(dir / "launcher_assets" / "music.mp3", "mp3");
  const std::string json = [&] {
    std::string s;
    for (const char c : iso)
      s += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return s;
  }();
  EXPECT_EQ(evaluateInitScript(dir.path()),
            "[[\"settings\",\"binds\",\"mods\",\"music\",\"muted\",\"iso\",\"savesDir\",\"isoFound\",\"installed\"],"
            "\"file://" + (dir / "launcher_assets" / "music.mp3").string() + "\",true,\"" + json + "\",\"" +
                (dir / "saves").string() + "\",true,false,\"1440p\",\"#a1b2c3\",\"X,SPACE\",true]\n");

  // Installed, no music, not muted, nothing remembered.
  writeFile(dir / "game" / "SLUS_299.17", "boot");
  std::filesystem::create_directory(dir / "game" / "MODULE");
  launcher::launcherIni = {};
  launcher::launcherIni.set("launcher", "music", "missing.mp3");
  EXPECT_EQ(evaluateInitScript(dir.path()),
            "[[\"settings\",\"binds\",\"mods\",\"music\",\"muted\",\"iso\",\"savesDir\",\"isoFound\",\"installed\"],"
            "null,false,\"\",\"" + (dir / "saves").string() + "\",false,true,\"1440p\",\"#a1b2c3\",\"X,SPACE\",false]\n");
}

TEST_F(WindowedLauncher, MusicIsTheNamedFileOrTheFirstAssetsFile)
{
  struct Case {
    const char* what;
    std::string key;                 // launcher.ini [launcher] music
    std::vector<const char*> files;  // in launcher_assets
    std::string expected;            // path under the launcher folder, or empty for none
  };
  const Case cases[] = {
      {"first extension in order wins", "", {"music.ogg", "music.mp3"}, "launcher_assets/music.mp3"},
      {"later extensions are found", "", {"music.webm"}, "launcher_assets/music.webm"},
      {"none", "", {}, ""},
      {"named relative file", "sound/theme.flac", {"music.mp3"}, "sound/theme.flac"},
      {"named missing file: no music at all", "gone.mp3", {"music.mp3"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir / "launcher_assets");
    std::filesystem::create_directories(dir / "launcher_assets");
    std::filesystem::create_directories(dir / "sound");
    writeFile(dir / "sound" / "theme.flac", "flac");
    for (const char* file : c.files)
      writeFile(dir / "launcher_assets" / file, "sound");
    launcher::launcherIni = {};
    if (!c.key.empty())
      launcher::launcherIni.set("launcher", "music", c.key);
    EXPECT_EQ(launcher::musicUrl(), c.expected.empty() ? L"" : launcher::fileUrl(dir / c.expected));
  }
}

TEST_F(WindowedLauncher, TheManualReadyTextCarriesCountPrefixAndStamp)
{
  openWindow();
  takePosted();
  launcher::postManualReady(3);
  pump();
  const std::string prefix = "manual:3|file://" + (dir / "game" / "manual" / "page_").string() + "|";
  EXPECT_EQ(takePosted(), Texts{launcher::fromUtf8(prefix + "-291172004")});  // never written
  std::filesystem::create_directories(dir / "game" / "manual");
  writeFile(dir / "game" / "manual" / "page_001.png", "png");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "game" / "manual" / "page_001.png").c_str(), &st), 0);
  const long long fileTime = (static_cast<long long>(st.st_mtim.tv_sec) + 11644473600LL) * 10000000LL + st.st_mtim.tv_nsec / 100;
  launcher::postManualReady(12);
  pump();
  EXPECT_EQ(takePosted(), Texts{launcher::fromUtf8("manual:12|file://" + (dir / "game" / "manual" / "page_").string() + "|" +
                                                   std::to_string(fileTime % 1000000007))});

  // An empty game folder is the current folder, not the root.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir / "game");
  launcher::gameDir.clear();
  launcher::postManualReady(1);
  pump();
  std::filesystem::current_path(previous);
  EXPECT_EQ(takePosted(), Texts{launcher::fromUtf8("manual:1|file://" + (dir / "game" / "manual" / "page_").string() + "|" +
                                                   std::to_string(fileTime % 1000000007))});
}

}  // namespace
