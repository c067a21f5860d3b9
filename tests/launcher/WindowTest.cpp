#include "WindowedTestSupport.h"
#include "launcher/Launcher.h"
#include "launcher/PadReader.h"
#include "launcher/PageAddress.h"
#include "launcher/PageHost.h"
#include "launcher/PagePost.h"
#include "launcher/PageProtocol.h"
#include "launcher/Window.h"

#include <atomic>
#include <cstdlib>
#include <thread>

using launcher_test::fixture;
using launcher_test::readFile;
using launcher_test::WindowedLauncher;
using launcher_test::writeFile;

namespace {

RECT rectOf(HWND window)
{
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

bool sameRect(const RECT& a, const RECT& b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(WindowedLauncher, TheWindowIsCentredAtTheSystemDpiWithItsClassAndStyles)
{
  struct Case {
    UINT dpi;
    RECT workArea;
    RECT expected;
  };
  const Case cases[] = {
      {96, {0, 0, 1920, 1040}, {460, 200, 1460, 840}},
      {144, {0, 0, 2560, 1400}, {530, 220, 2030, 1180}},  // 1500 x 960
      {120, {-1280, 40, -39, 1023}, {-1284, 131, -34, 931}},  // 1250 x 800; halves truncate toward zero
  };
  launcher_test::shell("/usr/bin/convert -size 16x16 xc:'#16161a' " + launcher_test::quoted(dir / "launcher_assets" / "icon.ico"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    win32_test::reset();
    win32_test::setSystemDpi(c.dpi);
    win32_test::setWorkArea(c.workArea);
    window = launcher::createLauncherWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(launcher::mainWindow.load(), window);
    EXPECT_TRUE(sameRect(rectOf(window), c.expected));
    const win32_test::WindowState state = *win32_test::windowState(window);
    EXPECT_EQ(state.className, L"TalvoroLauncher");
    EXPECT_EQ(state.style, WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(state.exStyle, WS_EX_APPWINDOW);
    EXPECT_FALSE(state.title.empty());
    EXPECT_EQ(state.cornerPreference, DWMWCP_ROUND);
    EXPECT_FALSE(state.visible);
    const win32_test::ClassInfo cls = *win32_test::windowClass(L"TalvoroLauncher");
    EXPECT_EQ(cls.style, 0u);
    EXPECT_EQ(cls.procedure, &launcher::wndProc);
    EXPECT_TRUE(cls.arrowCursor);
    EXPECT_EQ(cls.background, RGB(22, 22, 26));
    EXPECT_EQ(cls.icon, launcher::fromUtf8((dir / "launcher_assets" / "icon.ico").string()));
    EXPECT_EQ(cls.smallIcon, cls.icon);
  }
}

TEST_F(WindowedLauncher, TheProcedureSetsTheMinimumSizeAndTheFrameAndFollowsDpiChanges)
{
  window = launcher::createLauncherWindow();
  for (const auto& [dpi, width, height] : {std::tuple{96u, 500, 320}, {144u, 750, 480}, {0u, 500, 320}}) {
    SCOPED_TRACE(dpi);
    MINMAXINFO info{};
    // A window without a DPI answer counts as 96.
    const HWND target = dpi == 0 ? nullptr : window;
    if (dpi)
      win32_test::changeWindowDpi(window, dpi, rectOf(window));
    EXPECT_EQ(launcher::wndProc(target, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 0);
    EXPECT_EQ(info.ptMinTrackSize.x, width);
    EXPECT_EQ(info.ptMinTrackSize.y, height);
  }
  win32_test::changeWindowDpi(window, 96, rectOf(window));

  // The proposed rectangle keeps its top edge; sides and bottom keep their frames (8 at 96 DPI).
  NCCALCSIZE_PARAMS params{};
  params.rgrc[0] = {100, 100, 1100, 740};
  EXPECT_EQ(SendMessageW(window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params)), 0);
  EXPECT_TRUE(sameRect(params.rgrc[0], {108, 100, 1092, 732}));
  RECT whole{100, 100, 1100, 740};
  EXPECT_EQ(SendMessageW(window, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&whole)), 0);
  EXPECT_TRUE(sameRect(whole, {100, 100, 1100, 740}));

  // A DPI change moves the window to the suggested rectangle, without activating it.
  const RECT suggested{10, 20, 1510, 980};
  win32_test::changeWindowDpi(window, 144, suggested);
  EXPECT_TRUE(sameRect(rectOf(window), suggested));
  EXPECT_EQ(win32_test::windowState(window)->lastPositionFlags, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_FALSE(win32_test::windowState(window)->activated);
}

TEST_F(WindowedLauncher, MaximizingMovesTheClientTopBelowTheFrameAndRestoringPutsItBack)
{
  win32_test::setWorkArea({0, 0, 1920, 1040});
  window = launcher::createLauncherWindow();
  ShowWindow(window, SW_SHOWNORMAL);
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 1000 - 16);
  EXPECT_EQ(client.bottom, 640 - 8);  // no caption: only the bottom frame
  ShowWindow(window, SW_SHOWMAXIMIZED);
  GetClientRect(window, &client);
  // The maximized window's frame lies outside the screen; the client area is the work area.
  EXPECT_EQ(client.right, 1920);
  EXPECT_EQ(client.bottom, 1040);
  ShowWindow(window, SW_RESTORE);
  GetClientRect(window, &client);
  EXPECT_EQ(client.bottom, 640 - 8);
}

TEST_F(WindowedLauncher, DestroyingTheWindowClosesTheViewAndEndsTheLoop)
{
  openWindow();
  launcher::postToPage(L"queued before the end");
  DestroyWindow(window);
  EXPECT_TRUE(webview_test::record().closed);
  EXPECT_EQ(launcher::mainWindow.load(), nullptr);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 0u);
  // Nothing reaches the page once the window is gone.
  launcher::postToPage(L"after the end");
  pump();
  const std::vector<std::wstring> posted = takePosted();
  EXPECT_EQ(std::count(posted.begin(), posted.end(), L"queued before the end"), 0);
  EXPECT_EQ(std::count(posted.begin(), posted.end(), L"after the end"), 0);
}

TEST_F(WindowedLauncher, UnlistedMessagesGoToTheDefaultProcedure)
{
  window = launcher::createLauncherWindow();
  SetTimer(window, 7, 10, nullptr);
  EXPECT_EQ(SendMessageW(window, WM_TIMER, 7, 0), 0);  // another timer: left alone
  EXPECT_TRUE(win32_test::timerPeriod(window, 7).has_value());
  SendMessageW(window, WM_CLOSE, 0, 0);  // the default closes the window
  EXPECT_FALSE(IsWindow(window));
}

// Workers on several threads post while the window thread hands the texts on; each thread's
// texts arrive in its order, and posting goes on safely while and after the window goes away.
TEST_F(WindowedLauncher, TextsFromWorkerThreadsArriveInOrderAndStopWithTheWindow)
{
  openWindow();
  takePosted();
  constexpr int kThreads = 4;
  constexpr int kTexts = 300;
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([t, &finished] {
      for (int i = 0; i < kTexts; ++i)
        launcher::postToPage(std::to_wstring(t) + L":" + std::to_wstring(i));
      ++finished;
    });
  ASSERT_TRUE(pumpUntil([&] { return finished == kThreads; }));
  pump();
  std::vector<int> next(kThreads, 0);
  for (const std::wstring& text : takePosted()) {
    const int t = std::stoi(text.substr(0, text.find(L':')));
    EXPECT_EQ(std::stoi(text.substr(text.find(L':') + 1)), next[t]++);
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kTexts));

  for (auto& w : workers)
    w.join();
  workers.clear();
  // The window goes while the workers still post.
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([] {
      for (int i = 0; i < 20000; ++i)
        launcher::postToPage(L"late");
    });
  MSG msg{};
  for (int i = 0; i < 500 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
    DispatchMessageW(&msg);
  DestroyWindow(window);
  for (auto& w : workers)
    w.join();
  pump();
}

TEST_F(WindowedLauncher, TheViewIsSetUpAndLoadsThePageWithItsStartUpData)
{
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  struct Case {
    const char* what;
    bool devTools;
    bool controller2;
    bool settings9;
  };
  for (const Case& c : {Case{"current runtime", false, true, true}, Case{"old runtime, developer tools", true, false, false}}) {
    SCOPED_TRACE(c.what);
    if (c.devTools)
      ::setenv("TALVORO_LAUNCHER_DEVTOOLS", "", 1);
    webview_test::Runtime runtime;
    runtime.offerController2 = c.controller2;
    runtime.offerSettings9 = c.settings9;
    openWindow(runtime);
    const webview_test::Record r = webview_test::record();
    EXPECT_EQ(r.environmentRequests, 1);
    EXPECT_FALSE(r.browserFolderGiven);
    EXPECT_EQ(r.userDataFolder, launcher::fromUtf8((dir / "data" / "TalvoroLauncher" / "WebView2").string()));
    EXPECT_EQ(r.additionalArguments, L"--autoplay-policy=no-user-gesture-required");
    EXPECT_EQ(r.parent, window);
    EXPECT_EQ(r.background.has_value(), c.controller2);
    if (r.background) {
      EXPECT_EQ(r.background->A, 255);
      EXPECT_EQ(r.background->R, 22);
      EXPECT_EQ(r.background->G, 22);
      EXPECT_EQ(r.background->B, 26);
    }
    EXPECT_EQ(r.contextMenus, false);
    EXPECT_EQ(r.statusBar, false);
    EXPECT_EQ(r.zoomControl, false);
    EXPECT_EQ(r.devTools, c.devTools);
    EXPECT_EQ(r.nonClientRegion, c.settings9 ? std::optional<bool>(true) : std::nullopt);
    EXPECT_EQ(r.initScripts, std::vector<std::wstring>{launcher::fromUtf8(launcher::initScript())});
    EXPECT_EQ(r.navigations, std::vector<std::wstring>{launcher::fileUrl(launcher::pagePath)});
    RECT client{};
    GetClientRect(window, &client);
    ASSERT_FALSE(r.bounds.empty());
    EXPECT_TRUE(sameRect(r.bounds.front(), client));
    EXPECT_EQ(r.posted.back(), L"max:0");  // the completed navigation reports the state
    DestroyWindow(window);
    launcher::waitForWorkers();
    ::unsetenv("TALVORO_LAUNCHER_DEVTOOLS");
  }
  ::unsetenv("XDG_DATA_HOME");
}

TEST_F(WindowedLauncher, ZoomFitsTheDesignSizeIntoTheClientArea)
{
  openWindow();
  struct Case {
    UINT dpi;
    int clientWidth, clientHeight;
    double zoom;
  };
  const Case cases[] = {
      {192, 2000, 1280, 1.0},
      {96, 500, 800, 0.5},
      {96, 200, 100, 0.25},   // the floor, not 0.156
      {96, 2000, 960, 1.5},   // the height limits
      {120, 1500, 1600, 1.2}, // 1200 x 1280 device-independent pixels: the width limits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clientWidth);
    // The window is its client area plus the side frames and the bottom frame.
    const int frame = MulDiv(8, static_cast<int>(c.dpi), 96);
    win32_test::changeWindowDpi(window, c.dpi, {0, 0, c.clientWidth + 2 * frame, c.clientHeight + frame});
    const webview_test::Record r = webview_test::record();
    EXPECT_TRUE(sameRect(r.bounds.back(), {0, 0, c.clientWidth, c.clientHeight}));
    EXPECT_DOUBLE_EQ(r.zooms.back(), c.zoom);
  }
  // Minimized: the bounds follow, the zoom stays; restoring computes it again.
  const std::size_t zooms = webview_test::record().zooms.size();
  ShowWindow(window, SW_MINIMIZE);
  EXPECT_TRUE(sameRect(webview_test::record().bounds.back(), {0, 0, 0, 0}));
  EXPECT_EQ(webview_test::record().zooms.size(), zooms);
  ShowWindow(window, SW_RESTORE);
  EXPECT_EQ(webview_test::record().zooms.size(), zooms + 1);
}

TEST_F(WindowedLauncher, TheMaximizedStateIsReportedOnChangesAndAfterEveryLoad)
{
  openWindow();
  takePosted();
  ShowWindow(window, SW_SHOWMAXIMIZED);
  EXPECT_EQ(takePosted(), std::vector<std::wstring>{L"max:1"});
  SetWindowPos(window, nullptr, 0, 0, 1700, 900, SWP_NOZORDER);
  EXPECT_TRUE(takePosted().empty());
  ASSERT_TRUE(webview_test::completeNavigation(false));
  pump();
  EXPECT_EQ(takePosted(), std::vector<std::wstring>{L"max:1"});
  ShowWindow(window, SW_RESTORE);
  EXPECT_EQ(takePosted(), std::vector<std::wstring>{L"max:0"});
}

TEST_F(WindowedLauncher, PageAddressesAreFileUrlsOfTheNormalPathWithEveryReservedByteEscaped)
{
  // What each address loads when written raw: a#b loads /srv/a, q?x loads /opt/q, 100%41 loads
  // /opt/100A; escaped, each loads the file itself.
  const std::pair<const char*, const wchar_t*> cases[] = {
      {"/home/p/My Games/launcher.html", L"file:///home/p/My%20Games/launcher.html"},
      {"/srv/a#b/launcher.html", L"file:///srv/a%23b/launcher.html"},
      {"/opt/q?x/p.html", L"file:///opt/q%3Fx/p.html"},
      {"/opt/100%41/p.html", L"file:///opt/100%2541/p.html"},
      {"/opt/t\xc3\xa4st/x.html", L"file:///opt/t%C3%A4st/x.html"},
      {"/opt/a/./b/../c/x.html", L"file:///opt/a/c/x.html"},
      {"/opt/[1]+(2);'3'/x-y_z.~1.html", L"file:///opt/%5B1%5D%2B%282%29%3B%273%27/x-y_z.~1.html"},
  };
  for (const auto& [path, url] : cases)
    EXPECT_EQ(launcher::fileUrl(path), url) << path;
  // A relative path is taken from the current folder, never from the root.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(launcher::fileUrl("launcher_assets/launcher.html"),
            launcher::fromUtf8("file://" + dir.path().string() + "/launcher_assets/launcher.html"));
  std::filesystem::current_path(previous);
}

TEST_F(WindowedLauncher, APageInAFolderWithReservedOrForeignCharactersIsItsOwnPage)
{
  // The engine reports the address it parsed; the launcher's page must still be its own page.
  const std::filesystem::path folder = dir / "Spiele \xc3\xbc #1 100%41 [a]";
  std::filesystem::create_directories(folder);
  writeFile(folder / "launcher.html", "<html></html>");
  launcher::pagePath = folder / "launcher.html";
  openWindow();
  EXPECT_EQ(webview_test::record().source, launcher::fileUrl(launcher::pagePath));
  takePosted();
  send(L"save");
  EXPECT_EQ(takePosted(), std::vector<std::wstring>{L"saved"});
}

TEST_F(WindowedLauncher, WithoutARuntimeTheLauncherSaysSoAndCloses)
{
  using Failure = webview_test::Runtime::Failure;
  for (const Failure failure : {Failure::EnvironmentAtOnce, Failure::EnvironmentCompletion}) {
    win32_test::reset();
    webview_test::Runtime runtime;
    runtime.failure = failure;
    openWindow(runtime);
    pump();
    EXPECT_FALSE(IsWindow(window));
    const std::vector<win32_test::MessageBoxRecord> boxes = win32_test::messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, window);
    EXPECT_TRUE(boxes[0].text.starts_with(L"Microsoft Edge WebView2 Runtime is needed for the launcher.\n"));
    EXPECT_EQ(boxes[0].caption, L"Talvoro Launcher");
    EXPECT_EQ(boxes[0].type, MB_ICONERROR);
  }
  // A controller that cannot be made leaves the window empty and open.
  win32_test::reset();
  webview_test::Runtime runtime;
  runtime.failure = Failure::Controller;
  openWindow(runtime);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_FALSE(launcher::hasWebView());
  EXPECT_TRUE(win32_test::messageBoxes().empty());
}

TEST_F(WindowedLauncher, OnlyTheLauncherPageItselfIsShownAndHeard)
{
  openWindow();
  const std::wstring page = launcher::fileUrl(launcher::pagePath);
  takePosted();
  // The page cannot leave for another document, however its address begins.
  const std::wstring others[] = {
      L"https://elsewhere.example/",
      launcher::fileUrl(dir / "other.html"),
      page + L"x",
      page + L".evil.html",
      page + L"/../../other.html",
      page + L"?q=1",
  };
  for (const std::wstring& elsewhere : others) {
    SCOPED_TRACE(launcher::toUtf8(elsewhere));
    ASSERT_TRUE(webview_test::pageNavigates(elsewhere));
    pump();
    EXPECT_EQ(webview_test::record().source, page);
  }
  // The same document however the address spells it.
  const std::wstring same = L"FILE://localhost" + page.substr(7, page.size() - 7 - 13) + L"./x/../launcher.htm%6C";
  ASSERT_TRUE(webview_test::pageNavigates(same));
  pump();
  EXPECT_TRUE(webview_test::record().source.ends_with(L"/launcher_assets/launcher.htm%6C"));  // not cancelled
  takePosted();
  ASSERT_TRUE(webview_test::deliverWebMessage(L"save", same));
  pump();
  EXPECT_EQ(takePosted(), std::vector<std::wstring>{L"saved"});
  // A jump within the page is no new document.
  ASSERT_TRUE(webview_test::pageNavigates(page + L"#settings"));
  pump();
  EXPECT_EQ(webview_test::record().source, page + L"#settings");
  takePosted();
  send(L"save");
  EXPECT_EQ(takePosted(), std::vector<std::wstring>{L"saved"});

  // Messages from another document, and messages that are not strings, do nothing.
  for (const std::wstring& elsewhere : others)
    ASSERT_TRUE(webview_test::deliverWebMessage(L"save", elsewhere));
  ASSERT_TRUE(webview_test::deliverNonStringMessage());
  pump();
  EXPECT_TRUE(takePosted().empty());
}

// The whole windowed mode on the test thread, driven by the page from another thread.
class WindowedMode : public WindowedLauncher {
protected:
  void SetUp() override
  {
    WindowedLauncher::SetUp();
    launcher::padFinder = [](bool*) { return posix::UniqueFd(); };
  }
  // Waits for the view to start loading the page, completes the load and runs the page's part.
  std::thread page(std::function<void()> afterLoad)
  {
    return std::thread([afterLoad] {
      while (webview_test::record().source.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      webview_test::completeNavigation(true);
      afterLoad();
    });
  }
};

TEST_F(WindowedMode, ClosingWaitsForTheRunningInstall)
{
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::copy_file(STAND_IN_RUNNER_ZIP, dir / "bin" / "Talvoro.zip");
  launcher::launcherIni.set("game", "iso", fixture("good.iso").string());
  webview_test::install({});
  std::thread pageSide = page([] {
    webview_test::deliverWebMessage(L"installiso");
    webview_test::deliverWebMessage(L"close");
  });
  EXPECT_EQ(launcher::runWindowed(SW_SHOWDEFAULT), 0);
  pageSide.join();
  // The start-up worker unpacked the runner; the install finished before the program ended.
  EXPECT_TRUE(std::filesystem::exists(dir / "bin" / "Talvoro.exe"));
  EXPECT_EQ(std::filesystem::file_size(dir / "game" / "DATA" / "STAGE1" / "MAPS" / "FIELD.BIN"), 1500000u);
  EXPECT_EQ(launcher::mainWindow.load(), nullptr);
}

TEST_F(WindowedMode, ScreenshotModeCapturesThePageAndCloses)
{
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::copy_file(STAND_IN_RUNNER_ZIP, dir / "bin" / "Talvoro.zip");
  launcher::shotPath = dir / "shot.png";
  ::setenv("TALVORO_LAUNCHER_JS", "document.body.click()", 1);
  ::setenv("TALVORO_LAUNCHER_SHOT_MS", "not a number", 1);
  webview_test::Runtime runtime;
  runtime.capturePicture = "PNG of the page";
  webview_test::install(runtime);
  std::optional<win32_test::WindowState> shown;
  std::thread pageSide = page([&shown] { shown = win32_test::windowState(launcher::mainWindow.load()); });
  EXPECT_EQ(launcher::runWindowed(SW_SHOWDEFAULT), 0);
  pageSide.join();
  ASSERT_TRUE(shown.has_value());
  EXPECT_TRUE(shown->visible);
  EXPECT_FALSE(shown->activated);
  EXPECT_EQ(shown->showCommands, std::vector<int>{SW_SHOWNOACTIVATE});
  ::unsetenv("TALVORO_LAUNCHER_JS");
  ::unsetenv("TALVORO_LAUNCHER_SHOT_MS");
  EXPECT_EQ(readFile(dir / "shot.png"), "PNG of the page");
  const webview_test::Record r = webview_test::record();
  EXPECT_EQ(r.executedScripts, std::vector<std::wstring>{L"setTimeout(()=>{document.body.click()},1200);"});
  EXPECT_EQ(r.captures, 1);
  // No start-up unpack in screenshot mode.
  EXPECT_FALSE(std::filesystem::exists(dir / "bin" / "Talvoro.exe"));
}

TEST_F(WindowedLauncher, AScreenshotThatCannotBeWrittenClosesTheWindow)
{
  launcher::shotPath = dir / "missing-folder" / "shot.png";
  openWindow();
  EXPECT_EQ(*win32_test::timerPeriod(window, 2), 3000u);
  // A picture file that cannot be made closes the window without a picture.
  SendMessageW(window, WM_TIMER, 2, 0);
  EXPECT_FALSE(win32_test::timerPeriod(window, 2).has_value());
  pump();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(webview_test::record().captures, 0);
}

}  // namespace
