#include "launcher/GameWatch.h"

#include "launcher/PageHost.h"
#include "launcher/PagePost.h"
#include "launcher/Runner.h"
#include "platform/x11/TopLevelWindows.h"

#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace launcher {
namespace {

constexpr UINT kWatchPeriodMs = 400;
constexpr std::chrono::milliseconds kStopGrace{3000};

bool runningPosted = false;

// The window search in flight and its answer. A search may wait long on a display that does not
// answer, so it runs on a thread of its own, one at a time, and the watch reads its answer on a
// later tick. The thread shares this state, so one that outlives the watch touches nothing freed.
struct SearchState {
  std::mutex mutex;
  bool inFlight = false;
  std::chrono::steady_clock::time_point started;
  std::optional<GameWindow> answer;
};
std::shared_ptr<SearchState> search = std::make_shared<SearchState>();

// This tick's view of the game's window: the answer of a finished search; NoDisplay once a search
// has waited past its time-out (no display answers, so the game counts as up once it runs);
// otherwise NotVisible, starting a search when none is in flight.
GameWindow lookForGameWindow(pid_t group)
{
  std::lock_guard<std::mutex> lock(search->mutex);
  if (const std::optional<GameWindow> answer = std::exchange(search->answer, std::nullopt))
    return *answer;
  const auto now = std::chrono::steady_clock::now();
  if (search->inFlight)
    return now - search->started > windowSearchTimeOut ? GameWindow::NoDisplay : GameWindow::NotVisible;
  try {
    std::thread([state = search, find = findGameWindow, group] {
      const GameWindow found = find(group);
      std::lock_guard<std::mutex> done(state->mutex);
      state->answer = found;
      state->inFlight = false;
    }).detach();
    search->inFlight = true;
    search->started = now;
  } catch (const std::system_error&) {
    // No thread to search on now; the next tick tries again.
  }
  return GameWindow::NotVisible;
}

GameWindow findOnDisplay(pid_t group)
{
  switch (x11::findVisibleWindowOf(group)) {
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

GameWindow (*findGameWindow)(pid_t group) = findOnDisplay;
std::chrono::milliseconds windowSearchTimeOut{3000};

void startWatchingGame()
{
  runningPosted = false;
  search = std::make_shared<SearchState>();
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
    if (lookForGameWindow(gameProcess.id()) != GameWindow::NotVisible) {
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
