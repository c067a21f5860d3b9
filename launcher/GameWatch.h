#pragma once

#include <chrono>
#include <cstdint>
#include <sys/types.h>

// Watching the started game from the window thread: "running" once its window is visible,
// "exited" once the runner and every process of its group have ended; and the page's "stop".
namespace launcher {

enum class GameWindow { Visible, NotVisible, NoDisplay };
// How the watch looks for a window of the game's process group; it may wait on the display, so
// the watch calls it on a thread of its own. Tests replace it.
extern GameWindow (*findGameWindow)(pid_t group);
// How long a search may wait before the watch stops waiting for its answer and counts the game as
// up, as it does without a display.
extern std::chrono::milliseconds windowSearchTimeOut;

// The id of the watch's timer on the launcher window.
inline constexpr uintptr_t kWatchTimer = 1;

// Starts timer 1 on the launcher window for the game just started.
void startWatchingGame();
// One tick of the watch (timer 1).
void watchGame();
// Asks the runner's whole group to end and ends what is still there 3000 ms later. Blocks the
// window thread that long at most.
void stopGame();

}  // namespace launcher
