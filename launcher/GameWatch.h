#pragma once

#include <sys/types.h>

// Watching the started game from the window thread: "running" once its window is visible,
// "exited" once the runner and every process of its group have ended; and the page's "stop".
namespace launcher {

enum class GameWindow { Visible, NotVisible, NoDisplay };
// How the watch looks for the game's window; tests replace it.
extern GameWindow (*findGameWindow)(pid_t process);

// Starts timer 1 on the launcher window for the game just started.
void startWatchingGame();
// One tick of the watch (timer 1).
void watchGame();
// Asks the runner's whole group to end and ends what is still there 3000 ms later. Blocks the
// window thread that long at most.
void stopGame();

}  // namespace launcher
