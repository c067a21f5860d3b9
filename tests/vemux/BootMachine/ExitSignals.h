// SIGINT and SIGTERM as requests to leave the window host: they end the run the way closing the
// window does, so that the machine shuts down and the cache folder goes.
#pragma once

// Blocks both signals in this thread and every thread it starts later; call before any thread
// starts. A SIGINT ignored when the program started (a shell's background job) stays ignored.
void HoldExitSignals();

// Starts a thread that calls `on_exit_signal` at the first held signal that arrives (also one that
// arrived before this call); a second one ends the process at once, with status 128 + its number.
void WatchExitSignals(void (*on_exit_signal)());
