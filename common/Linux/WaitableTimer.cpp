#include "common/WaitableTimer.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Threading {

WaitableTimer::WaitableTimer() : m_fd(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK))
{
}

WaitableTimer::~WaitableTimer()
{
  if (m_fd >= 0)
    close(m_fd);
}

bool WaitableTimer::SetRelative(uint64_t nanoseconds)
{
  if (m_fd < 0)
    return false;
  // A zero due time would disarm the timer instead of expiring it at once.
  nanoseconds = std::max<uint64_t>(nanoseconds, 1);
  itimerspec due = {};
  due.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1000000000u);
  due.it_value.tv_nsec = static_cast<long>(nanoseconds % 1000000000u);
  return timerfd_settime(m_fd, 0, &due, nullptr) == 0;
}

bool WaitableTimer::Wait(int timeout_ms)
{
  if (m_fd < 0)
    return false;
  pollfd entry = {m_fd, POLLIN, 0};
  int ready;
  while ((ready = poll(&entry, 1, timeout_ms)) < 0 && errno == EINTR)
  {
  }
  if (ready <= 0)
    return false;
  // Reading the expiry count clears it, so the next wait sleeps again.
  uint64_t expirations = 0;
  return read(m_fd, &expirations, sizeof(expirations)) == static_cast<ssize_t>(sizeof(expirations));
}

} // namespace Threading
