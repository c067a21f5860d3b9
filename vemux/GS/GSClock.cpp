#include "vemux/GS/GSClock.h"

#include <ctime>

int64_t GSMonotonicNanoseconds()
{
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
