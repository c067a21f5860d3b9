#include "common/PerfTimer.h"

#include "common/HostPlatform.h"

namespace {

// Counter ticks per nanosecond.
double TickRate()
{
  static const double rate = static_cast<double>(HostPlatform::TicksPerSecond()) / 1e9;
  return rate;
}

double TicksToNanoseconds(uint64_t ticks)
{
  return static_cast<double>(ticks) / TickRate();
}

} // namespace

uint64_t PerfTimer::ReadTicks()
{
  return HostPlatform::CurrentTicks();
}

double PerfTimer::TicksToSeconds(uint64_t ticks)
{
  return TicksToNanoseconds(ticks) / 1e9;
}

uint64_t PerfTimer::SecondsToTicks(double seconds)
{
  return static_cast<uint64_t>(seconds * 1e9 * TickRate());
}

uint64_t PerfTimer::NanosecondsToTicks(double nanoseconds)
{
  return static_cast<uint64_t>(nanoseconds * TickRate());
}

void PerfTimer::Restart()
{
  m_start_ticks = ReadTicks();
}

double PerfTimer::ElapsedSeconds() const
{
  return TicksToNanoseconds(ReadTicks() - m_start_ticks) / 1e9;
}

double PerfTimer::ElapsedMilliseconds() const
{
  return TicksToNanoseconds(ReadTicks() - m_start_ticks) / 1e6;
}

double PerfTimer::ElapsedNanoseconds() const
{
  return TicksToNanoseconds(ReadTicks() - m_start_ticks);
}

double PerfTimer::LapSeconds()
{
  const uint64_t now = ReadTicks();
  const double nanoseconds = TicksToNanoseconds(now - m_start_ticks);
  m_start_ticks = now;
  return nanoseconds / 1e9;
}

double PerfTimer::LapMilliseconds()
{
  const uint64_t now = ReadTicks();
  const double nanoseconds = TicksToNanoseconds(now - m_start_ticks);
  m_start_ticks = now;
  return nanoseconds / 1e6;
}

bool PerfTimer::LapIfSecondsElapsed(double seconds)
{
  const uint64_t now = ReadTicks();
  if (TicksToNanoseconds(now - m_start_ticks) / 1e9 < seconds)
    return false;
  m_start_ticks = now;
  return true;
}
