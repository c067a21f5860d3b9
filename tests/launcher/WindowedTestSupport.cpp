#include "WindowedTestSupport.h"

#include "launcher/Launcher.h"
#include "launcher/ManualModule.h"
#include "launcher/PageHost.h"
#include "launcher/PagePost.h"
#include "launcher/Window.h"

#include <thread>

namespace launcher_test {

void WindowedLauncher::SetUp()
{
  win32_test::reset();
  filepicker_test::install({});
  std::filesystem::create_directories(dir / "launcher_assets");
  std::filesystem::create_directories(dir / "game");
  writeFile(dir / "launcher_assets" / "launcher.html", "<html></html>");
  launcher::exeDir = dir.path();
  launcher::gameDir = dir / "game";
  launcher::runnerPath = dir / "bin" / "Talvoro.exe";
  launcher::pagePath = dir / "launcher_assets" / "launcher.html";
  launcher::shotPath.clear();
  launcher::manualModule = MANUAL_MODULE;
  launcher::launcherIni = {};
  launcher::settingsIni = {};
}

void WindowedLauncher::TearDown()
{
  if (IsWindow(window))
    DestroyWindow(window);
  launcher::waitForWorkers();
  pump();
  webview_test::uninstall();
  filepicker_test::uninstall();
  win32_test::reset();
}

void WindowedLauncher::openWindow(const webview_test::Runtime& runtime)
{
  webview_test::install(runtime);
  window = launcher::createLauncherWindow();
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOWDEFAULT);
  launcher::createWebView();
  pump();
  if (runtime.failure == webview_test::Runtime::Failure::None) {
    ASSERT_TRUE(webview_test::completeNavigation(true));
    pump();
  }
}

void WindowedLauncher::pump()
{
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&msg);
}

bool WindowedLauncher::pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    pump();
    if (condition())
      return true;
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void WindowedLauncher::send(const std::wstring& message)
{
  ASSERT_TRUE(webview_test::deliverWebMessage(message));
  pump();
}

std::vector<std::wstring> WindowedLauncher::takePosted()
{
  const std::vector<std::wstring> all = webview_test::record().posted;
  std::vector<std::wstring> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen_, all.size())), all.end());
  seen_ = all.size();
  return fresh;
}

std::vector<std::wstring> WindowedLauncher::postedUntil(const std::function<bool(const std::wstring&)>& last)
{
  std::vector<std::wstring> texts;
  const bool found = pumpUntil([&] {
    bool done = false;
    for (const std::wstring& text : takePosted()) {
      texts.push_back(text);
      done = done || last(text);
    }
    return done;
  });
  EXPECT_TRUE(found) << "the awaited text never came; " << texts.size() << " texts came";
  return texts;
}

}  // namespace launcher_test
