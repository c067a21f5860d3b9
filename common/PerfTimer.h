#pragma once

#include <cstdint>

// A stopwatch on the performance counter (HostPlatform::CurrentTicks).
class PerfTimer
{
public:
  PerfTimer() { Restart(); }

  static uint64_t ReadTicks();
  static double TicksToSeconds(uint64_t ticks);
  static uint64_t SecondsToTicks(double seconds);
  static uint64_t NanosecondsToTicks(double nanoseconds);

  void Restart();
  double ElapsedSeconds() const;
  double ElapsedMilliseconds() const;
  double ElapsedNanoseconds() const;
  // The elapsed time, then the stopwatch restarts.
  double LapSeconds();
  double LapMilliseconds();
  // Restarts and returns true when at least `seconds` have passed; otherwise changes nothing.
  bool LapIfSecondsElapsed(double seconds);

private:
  uint64_t m_start_ticks;
};
