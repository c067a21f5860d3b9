#pragma once

#include <sys/types.h>

// Watching the started game from the window thread: "running" once its window is visible,
// "exited" once it has ended; and the page's "stop".
namespace launcher {

enum class GameWindow { Visible, NotVisible, NoDisplay };
// How the watch looks for the game's window; tests replace it.
extern GameWindow (*findGameWindow)(pid_t process);

// Starts timer 1 on the launcher window for the game just started.
void startWatchingGame();
// One tick of the watch (timer 1).
void watchGame();
// Asks the game to end and ends it when it is still there 3000 ms later. Blocks the window thread
// that long at most.
void stopGame();

}  // namespace launcher
