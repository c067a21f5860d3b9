#pragma once

#include "platform/posix/ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace launcher {

// The game process while one is held (started and not yet seen to end).
extern posix::ChildProcess gameProcess;

// The archive tool that unpacks bin/Talvoro.zip, and how long an unpack may take before it is
// stopped. Tests point these elsewhere.
extern std::filesystem::path unpackTool;
extern std::chrono::milliseconds unpackTimeout;
// Whether the processor runs AVX2 code; the processor's own answer unless a test replaces it.
extern bool (*processorHasAvx2)();

// True when the runner exists on return: unpacked from Talvoro.zip beside it when missing. Only a
// complete unpack counts; a failed or stopped one leaves no runner behind. Callers take turns.
bool ensureRunnerUnpacked();
// How the started game is followed: watched from the window, which may stop it, or waited for by
// headless play. A watched game leads a process group of its own, so the watch and "stop" reach
// the processes it starts too; a waited-for one stays in the launcher's group, so that the
// terminal's interrupt reaches it.
enum class GameStart { Watched, Waited };
// Starts the runner for the installed game; on failure the error holds the player's text.
bool startGame(std::string* error, GameStart start);

}  // namespace launcher
