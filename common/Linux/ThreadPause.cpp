#include "common/Linux/ThreadPause.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Odd while a stop is in force. A handler that reads an odd value waits until it changes, so a
// release between its read and its wait cannot be missed.
std::atomic<uint32_t> g_epoch{0};
std::atomic<int> g_stopped{0};
int g_signal = 0;

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the futex word is the atomic itself");

uint32_t* FutexWord()
{
  return reinterpret_cast<uint32_t*>(&g_epoch);
}

void WaitHandler(int)
{
  const int saved_errno = errno;
  const uint32_t epoch = g_epoch.load();
  if (epoch & 1)
  {
    g_stopped.fetch_add(1);
    while (g_epoch.load() == epoch)
      syscall(SYS_futex, FutexWord(), FUTEX_WAIT_PRIVATE, epoch, nullptr, nullptr, 0);
    g_stopped.fetch_sub(1);
  }
  errno = saved_errno;
}

// Takes the highest real-time signal that nothing handles. The handler stays installed for the
// life of the process: a thread that had the signal blocked may take it much later, and then
// finds no stop in force and returns.
int InstallHandler()
{
  for (int sig = SIGRTMAX; sig >= SIGRTMIN; sig--)
  {
    struct sigaction current = {};
    if (sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
      continue;
    struct sigaction action = {};
    action.sa_handler = WaitHandler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(sig, &action, nullptr) == 0)
      return sig;
  }
  return 0;
}

// Whether the thread blocks the stop's signal, as its status file says. Such a thread does not arrive
// until it unblocks the signal (a thread being created blocks every signal for a moment, some never
// unblock it), so it is signalled but not waited for: counting it would hold the stop for its whole
// limit. Read with system calls into the stack
// alone: a thread signalled before may already be stopped holding the allocator's lock.
bool BlocksSignal(pid_t tid)
{
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/self/task/%d/status", static_cast<int>(tid));
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0)
    return false;
  char text[4096];
  const ssize_t length = read(file, text, sizeof(text) - 1);
  close(file);
  if (length <= 0)
    return false;
  text[length] = '\0';
  const char* blocked = std::strstr(text, "SigBlk:");
  return blocked && ((std::strtoull(blocked + 7, nullptr, 16) >> (g_signal - 1)) & 1) != 0;
}

int SignalOtherThreads()
{
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks)
    return 0;
  const pid_t self = gettid();
  const pid_t process = getpid();
  int signalled = 0;
  while (const dirent* entry = readdir(tasks))
  {
    const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (tid > 0 && tid != self && syscall(SYS_tgkill, process, tid, g_signal) == 0 && !BlocksSignal(tid))
      signalled++;
  }
  closedir(tasks);
  return signalled;
}

} // namespace

namespace ThreadPause {

int StopOtherThreads()
{
  static std::once_flag installed;
  std::call_once(installed, [] { g_signal = InstallHandler(); });
  if (g_signal == 0)
    return 0;

  g_epoch.fetch_add(1); // odd: stop
  const int signalled = SignalOtherThreads();
  const timespec pause = {0, 1000000};
  for (int waited_ms = 0; g_stopped.load() < signalled && waited_ms < 200; waited_ms++)
    nanosleep(&pause, nullptr);
  return g_stopped.load();
}

void ResumeOtherThreads()
{
  if (g_signal == 0)
    return;
  g_epoch.fetch_add(1); // even: go
  syscall(SYS_futex, FutexWord(), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace ThreadPause
