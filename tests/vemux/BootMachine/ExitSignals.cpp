#include "ExitSignals.h"

#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <thread>

namespace {

sigset_t s_held;

// The signal has to be caught, not ignored, to stay pending for sigwait; the handler never runs
// while the signal is blocked everywhere.
void Unreached(int)
{
}

} // namespace

void HoldExitSignals()
{
  sigemptyset(&s_held);
  for (const int signal_number : {SIGINT, SIGTERM})
  {
    struct sigaction previous = {};
    sigaction(signal_number, nullptr, &previous);
    if (signal_number == SIGINT && previous.sa_handler == SIG_IGN)
      continue;
    struct sigaction action = {};
    action.sa_handler = Unreached;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigaddset(&s_held, signal_number);
  }
  pthread_sigmask(SIG_BLOCK, &s_held, nullptr);
}

void WatchExitSignals(void (*on_exit_signal)())
{
  std::thread([on_exit_signal] {
    int signal_number = 0;
    if (sigwait(&s_held, &signal_number) != 0)
      return;
    on_exit_signal();
    if (sigwait(&s_held, &signal_number) == 0)
      std::_Exit(128 + signal_number);
  }).detach();
}
