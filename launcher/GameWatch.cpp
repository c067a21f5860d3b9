#include "launcher/GameWatch.h"

#include "launcher/PageHost.h"
#include "launcher/PagePost.h"
#include "launcher/Runner.h"
#include "platform/x11/TopLevelWindows.h"

namespace launcher {
namespace {

constexpr UINT_PTR kWatchTimer = 1;
constexpr UINT kWatchPeriodMs = 400;
constexpr std::chrono::milliseconds kStopGrace{3000};

bool runningPosted = false;

GameWindow findOnDisplay(pid_t process)
{
  switch (x11::findVisibleWindowOf(process)) {
  case x11::WindowSearch::Visible:
    return GameWindow::Visible;
  case x11::WindowSearch::NotVisible:
    return GameWindow::NotVisible;
  case x11::WindowSearch::NoDisplay:
    break;
  }
  return GameWindow::NoDisplay;
}

}  // namespace

GameWindow (*findGameWindow)(pid_t process) = findOnDisplay;

void startWatchingGame()
{
  runningPosted = false;
  SetTimer(mainWindow.load(), kWatchTimer, kWatchPeriodMs, nullptr);
}

void watchGame()
{
  if (!gameProcess.held()) {
    KillTimer(mainWindow.load(), kWatchTimer);
    return;
  }
  // The game runs as long as any process of the runner's group does: a runner may start the game
  // and leave, or wrap it.
  if (gameProcess.groupRuns()) {
    if (runningPosted)
      return;
    // Without a display there is no window to look for: the game counts as up once it runs.
    if (findGameWindow(gameProcess.id()) != GameWindow::NotVisible) {
      runningPosted = true;
      sendToPage(L"running");
    }
    return;
  }
  int exitCode = 0;
  (void)gameProcess.waitForExit(std::chrono::milliseconds(0), &exitCode);
  KillTimer(mainWindow.load(), kWatchTimer);
  sendToPage(L"exited");
}

void stopGame()
{
  if (!gameProcess.held())
    return;
  gameProcess.askToEnd();
  if (!gameProcess.groupEnds(kStopGrace))
    gameProcess.kill();
}

}  // namespace launcher
