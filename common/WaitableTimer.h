#pragma once

#include <cstdint>

namespace Threading {

// A high-resolution one-shot timer that a thread arms and then sleeps on, for waits well below a
// millisecond. Implemented in Linux/WaitableTimer.cpp on the monotonic clock.
class WaitableTimer
{
public:
  // A timer the system refuses leaves the object invalid: setting it then always fails.
  WaitableTimer();
  ~WaitableTimer();
  WaitableTimer(const WaitableTimer&) = delete;
  WaitableTimer& operator=(const WaitableTimer&) = delete;

  bool IsValid() const { return m_fd >= 0; }
  // Arms the timer to expire once, `nanoseconds` (at least 1) from now; false when it cannot be set.
  bool SetRelative(uint64_t nanoseconds);
  // Sleeps until the armed timer expires or `timeout_ms` has passed; true when it expired.
  bool Wait(int timeout_ms);

private:
  int m_fd;
};

} // namespace Threading
