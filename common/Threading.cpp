#include "common/Threading.h"

#include "common/HostPlatform.h"
#include "common/Logger.h"

#include <algorithm>
#include <atomic>
#include <immintrin.h>

// The parts of the threading primitives that need no operating-system call: spinning and the
// counting semaphore. Threads, operating-system semaphores and sleeping are in Linux/Threading.cpp.

namespace {

// Nanoseconds one group of 8 pause instructions takes; 0 until calibrated. Threads that spin
// first at the same time each calibrate and store the same kind of value, so no lock is needed.
std::atomic<uint32_t> s_pause_group_ns{0};

void PauseGroup()
{
  for (int i = 0; i < 8; i++)
    _mm_pause();
}

} // namespace

void Threading::CountingSemaphore::Post()
{
  if (m_count.fetch_add(1, std::memory_order_release) < 0)
    m_semaphore.Signal();
}

void Threading::CountingSemaphore::Wait()
{
  if (m_count.fetch_sub(1, std::memory_order_acquire) < 1)
    m_semaphore.Wait();
}

void CpuPauseOnce()
{
  _mm_pause();
}

void Threading::CalibrateMultiPause()
{
  const uint64_t frequency = HostPlatform::TicksPerSecond();
  // Let the processor leave any low-power state before measuring.
  const uint64_t warm_up_start = HostPlatform::CurrentTicks();
  while (HostPlatform::CurrentTicks() - warm_up_start < frequency / 100)
    PauseGroup();

  uint32_t best = UINT32_MAX;
  for (int measurement = 0; measurement < 5; measurement++)
  {
    uint64_t groups = 64, ticks;
    for (;; groups *= 2)
    {
      const uint64_t start = HostPlatform::CurrentTicks();
      for (uint64_t i = 0; i < groups; i++)
        PauseGroup();
      ticks = HostPlatform::CurrentTicks() - start;
      if (ticks > 100)
        break;
    }
    best = std::min(best, static_cast<uint32_t>(ticks * 1000000000u / frequency / groups + 1));
  }
  s_pause_group_ns.store(best, std::memory_order_relaxed);
  LogVerbose("MultiPause time: %uns", best);
}

uint32_t Threading::SpinForHalfMicrosecond()
{
  uint32_t group_ns = s_pause_group_ns.load(std::memory_order_relaxed);
  if (group_ns == 0)
  {
    CalibrateMultiPause();
    group_ns = s_pause_group_ns.load(std::memory_order_relaxed);
  }
  uint32_t spun = 0;
  while (spun < 500)
  {
    PauseGroup();
    spun += group_ns;
  }
  return spun;
}
