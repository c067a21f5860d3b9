#pragma once

#include <cstdint>
#include <memory>

// Where the present pacer reads the time and how it waits: the performance counter, a
// high-resolution waitable timer and the pause instruction. The process's pacer uses the system's;
// tests drive the pacer on a scripted clock.
class GSPresentClock
{
public:
  virtual ~GSPresentClock() = default;

  virtual uint64_t TicksPerSecond() = 0;
  virtual int64_t Ticks() = 0;
  // Makes the timer; false when there is none, and the waits then spin.
  virtual bool CreateTimer() = 0;
  // Sets the timer to a relative one-shot due time in 100-ns units and waits for it, for at most
  // 100 ms; false, without waiting, when the timer cannot be set.
  virtual bool SleepOnTimer(int64_t units) = 0;
  // One pause instruction.
  virtual void Pause() = 0;
};

std::unique_ptr<GSPresentClock> MakeSystemPresentClock();
