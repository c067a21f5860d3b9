#include "common/Assertions.h"

#include "common/CrashReport.h"
#include "common/Linux/DebuggerOutput.h"
#include "common/Linux/ThreadPause.h"
#include "common/Linux/WriteAll.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <execinfo.h>
#include <mutex>
#include <unistd.h>

namespace {

constexpr int kAbortExitCode = 0xBAADC0DE & 0xFF; // 222: Linux keeps 8 bits of an exit code

std::mutex g_assertion_mutex;

// Asks on the terminal when there is one to ask on; a process without one aborts.
AssertionChoice DefaultPolicy(const char* report_text)
{
  if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO))
    return AssertionChoice::Abort;
  WriteAllToFd(STDERR_FILENO, report_text);
  WriteAllToFd(STDERR_FILENO, "\n[a]bort, [r]etry, [i]gnore? ");
  char answer = 'a';
  while (read(STDIN_FILENO, &answer, 1) < 0 && errno == EINTR)
  {
  }
  if (answer == 'r' || answer == 'R')
    return AssertionChoice::Retry;
  if (answer == 'i' || answer == 'I')
    return AssertionChoice::Ignore;
  return AssertionChoice::Abort;
}

std::atomic<AssertionPolicy> g_policy{DefaultPolicy};

} // namespace

AssertionPolicy SetAssertionPolicy(AssertionPolicy policy)
{
  return g_policy.exchange(policy ? policy : DefaultPolicy);
}

void ReportAssertionFailure(const char* file, int line, const char* function, const char* message)
{
  std::unique_lock lock(g_assertion_mutex);

  // The stack walk loads its unwinder on first use; do that before the other threads stop, in
  // case one of them holds the loader's lock.
  static const bool unwinder_loaded = [] {
    void* frame;
    return backtrace(&frame, 1) >= 0;
  }();
  (void)unwinder_loaded;

  ThreadPause::StopOtherThreads();

  // Longer texts are cut to the buffer.
  char buffer[512];
  std::snprintf(buffer, sizeof(buffer), "%s:%d: assertion failed in function %s: %s\n", file, line, function, message);
  // Written directly to the descriptor: a stopped thread may hold the stdio lock of stderr.
  WriteAllToFd(STDERR_FILENO, buffer);
  DebuggerOutput::Write(buffer);

  std::snprintf(buffer, sizeof(buffer),
                "Assertion failed in function %s (%s:%d):\n\n%s\n\nPress Abort to exit, Retry to break to debugger, "
                "or Ignore to attempt to continue.",
                function, file, line, message);
  switch (g_policy.load()(buffer))
  {
    case AssertionChoice::Retry:
      // Stops in an attached debugger; without one the default action ends the process.
      raise(SIGTRAP);
      break;
    case AssertionChoice::Ignore:
      break;
    case AssertionChoice::Abort:
      // The other threads stay stopped until the process ends.
      CrashReport::WriteFromAssertion();
      _exit(kAbortExitCode);
  }
  ThreadPause::ResumeOtherThreads();
}
