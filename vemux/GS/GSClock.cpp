#include "vemux/GS/GSClock.h"

#include "common/HostPlatform.h"

int64_t GSMonotonicNanoseconds()
{
  const uint64_t ticks = HostPlatform::CurrentTicks(), per_second = HostPlatform::TicksPerSecond();
  return static_cast<int64_t>(ticks / per_second * 1000000000u + ticks % per_second * 1000000000u / per_second);
}
