#include "platform/posix/ChildProcess.h"

#include "platform/posix/FileReading.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <thread>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace posix {
namespace {

// Debian 12's C library header for these lacks C++ linkage, so the system calls are made directly.
int openProcessDescriptor(pid_t pid)
{
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

void signalProcessDescriptor(int pidfd, int signal)
{
  ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0);
}

std::vector<char*> pointerList(const std::vector<std::string>& texts)
{
  std::vector<char*> list;
  list.reserve(texts.size() + 1);
  for (const std::string& text : texts)
    list.push_back(const_cast<char*>(text.c_str()));
  list.push_back(nullptr);
  return list;
}

class FileActions {
public:
  FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions()
  {
    if (ok_)
      posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  // Records the first failure; later steps are skipped.
  void add(int result)
  {
    if (error_ == 0 && result != 0)
      error_ = result;
  }
  bool ok() const { return ok_; }
  int error() const { return error_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
  int error_ = 0;
};

// Whether a process of the group has not ended; ended ones that wait to be collected do not count.
bool groupHasLiveMember(pid_t group)
{
  DIR* processes = ::opendir("/proc");
  if (!processes)
    return false;
  bool live = false;
  while (dirent* entry = ::readdir(processes)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0')
      continue;
    std::string stat;
    if (!readWholeFile("/proc/" + std::string(entry->d_name) + "/stat", &stat))
      continue;
    // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
      continue;
    char state = 0;
    long parent = 0;
    long processGroup = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &parent, &processGroup) == 3 &&
        processGroup == group && state != 'Z' && state != 'X') {
      live = true;
      break;
    }
  }
  ::closedir(processes);
  return live;
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), pidfd_(other.pidfd_), ownGroup_(other.ownGroup_)
{
  other.pid_ = -1;
  other.pidfd_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
  if (this != &other) {
    release();
    pid_ = other.pid_;
    pidfd_ = other.pidfd_;
    ownGroup_ = other.ownGroup_;
    other.pid_ = -1;
    other.pidfd_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess()
{
  release();
}

void ChildProcess::release()
{
  if (pidfd_ >= 0)
    ::close(pidfd_);
  pid_ = -1;
  pidfd_ = -1;
}

bool ChildProcess::spawn(const SpawnRequest& request, int* errorCode)
{
  release();
  FileActions actions;
  if (!actions.ok()) {
    *errorCode = ENOMEM;
    return false;
  }
  // The standard descriptors are opened close-on-exec here; dup2 in the child clears
  // that flag on the copy.
  for (int target = 0; target < 3; ++target) {
    const int source = request.standardStreams[target];
    actions.add(source >= 0 ? posix_spawn_file_actions_adddup2(actions.get(), source, target)
                            : posix_spawn_file_actions_addclose(actions.get(), target));
  }
  // Descriptors this process itself inherited without close-on-exec stop here too.
  actions.add(posix_spawn_file_actions_addclosefrom_np(actions.get(), 3));
  if (!request.workingFolder.empty())
    actions.add(posix_spawn_file_actions_addchdir_np(actions.get(), request.workingFolder.c_str()));
  if (actions.error() != 0) {
    *errorCode = actions.error();
    return false;
  }
  // The program starts with every signal at its default and none blocked, whatever this process
  // inherited, so that asking it to end reaches it.
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    *errorCode = ENOMEM;
    return false;
  }
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (request.ownProcessGroup) {
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);
  std::vector<char*> argv = pointerList(request.arguments);
  std::vector<char*> envp = pointerList(request.environment);
  pid_t pid = -1;
  const int result = posix_spawn(&pid, request.program.c_str(), actions.get(), &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  if (result != 0) {
    *errorCode = result;
    return false;
  }
  // The child is not reaped before pidfd_open, so its id cannot have been reused.
  const int pidfd = openProcessDescriptor(pid);
  if (pidfd < 0) {
    *errorCode = errno;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
  }
  pid_ = pid;
  pidfd_ = pidfd;
  ownGroup_ = request.ownProcessGroup;
  return true;
}

bool ChildProcess::hasEnded(std::chrono::milliseconds timeout) const
{
  if (!held())
    return false;
  pollfd entry{pidfd_, POLLIN, 0};
  const int wait = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
  int ready;
  do
    ready = ::poll(&entry, 1, wait);
  while (ready < 0 && errno == EINTR);
  return ready > 0;
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout, int* exitCode)
{
  if (!hasEnded(timeout))
    return false;
  int status = 0;
  pid_t reaped;
  do
    reaped = ::waitpid(pid_, &status, 0);
  while (reaped < 0 && errno == EINTR);
  if (reaped != pid_)
    return false;
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
  release();
  return true;
}

bool ChildProcess::groupRuns() const
{
  if (!held())
    return false;
  if (!hasEnded(std::chrono::milliseconds(0)))
    return true;
  return ownGroup_ && groupHasLiveMember(pid_);
}

bool ChildProcess::groupEnds(std::chrono::milliseconds timeout) const
{
  const auto end = std::chrono::steady_clock::now() + timeout;
  if (!hasEnded(timeout))
    return false;
  for (;;) {
    if (!groupRuns())
      return true;
    if (std::chrono::steady_clock::now() >= end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void ChildProcess::askToEnd()
{
  signal(SIGTERM);
}

void ChildProcess::kill()
{
  signal(SIGKILL);
}

void ChildProcess::signal(int number)
{
  if (!held())
    return;
  // The leader is not collected while held, so the group's id is still its own.
  if (ownGroup_)
    ::kill(-pid_, number);
  else
    signalProcessDescriptor(pidfd_, number);
}

std::vector<std::string> currentEnvironment()
{
  std::vector<std::string> list;
  for (char** entry = environ; entry && *entry; ++entry)
    list.emplace_back(*entry);
  return list;
}

UniqueFd openNullDevice()
{
  return UniqueFd(::open("/dev/null", O_RDWR | O_CLOEXEC));
}

bool spawnTool(const std::filesystem::path& program, const std::vector<std::string>& arguments, ChildProcess* child)
{
  UniqueFd null = openNullDevice();
  SpawnRequest request;
  request.program = program;
  request.arguments = {program.string()};
  request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
  request.environment = currentEnvironment();
  for (int& stream : request.standardStreams)
    stream = null.get();
  int error = 0;
  return child->spawn(request, &error);
}

}  // namespace posix
