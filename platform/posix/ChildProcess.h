#pragma once

#include "platform/posix/UniqueFd.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace posix {

// How to start a program: its arguments (the first is its own name), its whole environment, its
// working folder (empty: this process's) and the descriptors that become its standard input,
// output and error (-1: closed). Nothing else of the starting process is inherited.
struct SpawnRequest {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  std::filesystem::path workingFolder;
  int standardStreams[3] = {-1, -1, -1};
  // The program leads a process group of its own, which the processes it starts join.
  bool ownProcessGroup = false;
};

// A started program, held through a process descriptor so a timed wait needs no signal handler.
// Letting go of it does not end the program.
class ChildProcess {
public:
  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Starts the program; on failure the error code is the errno value of the failed step.
  bool spawn(const SpawnRequest& request, int* errorCode);
  bool held() const { return pid_ > 0; }
  pid_t id() const { return pid_; }
  // Waits for the end, at most the timeout (negative: without limit). When the program has ended,
  // collects its exit code (128 + the signal number when a signal ended it), lets go of it and
  // returns true.
  bool waitForExit(std::chrono::milliseconds timeout, int* exitCode);
  // Whether the program ends within the timeout; it stays held either way.
  bool hasEnded(std::chrono::milliseconds timeout) const;
  // Whether the program, or, when it leads its own group, any process of that group still runs.
  // Until the program is collected its id stays taken, so the group's id names no other group.
  bool groupRuns() const;
  // Whether the group stops running within the timeout (polled, as other members of the group
  // give no signal when they end); it stays held either way.
  bool groupEnds(std::chrono::milliseconds timeout) const;
  // Asks the program, and with it its whole group, to end (SIGTERM).
  void askToEnd();
  // Ends the program, and with it its whole group, at once.
  void kill();

private:
  void release();
  void signal(int number);

  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool ownGroup_ = false;
};

// This process's own environment as NAME=VALUE texts.
std::vector<std::string> currentEnvironment();
// /dev/null open for reading and writing, to hand to a program as a standard stream.
UniqueFd openNullDevice();
// Starts a helper tool with this process's environment and its standard streams on /dev/null.
bool spawnTool(const std::filesystem::path& program, const std::vector<std::string>& arguments, ChildProcess* child);

}  // namespace posix
