#pragma once

#include "common/Threading.h"

#include <atomic>
#include <cstdint>

namespace Threading {

// Through the gate, producer threads wake one worker thread and wait for it to run out of work.
// The state is >= 0 while the worker runs (bits 0-29 count announced work in steps of 2, bit 30
// marks a producer waiting for idle), -1 while it sleeps, -2 while it spins before sleeping, and
// kStateShutdown once the worker has left.
class WorkerGate
{
public:
  static constexpr int32_t kStateSleeping = -1;
  static constexpr int32_t kStateSpinning = -2;
  static constexpr int32_t kStateShutdown = INT32_MIN;
  static constexpr int32_t kWaitingForIdleBit = 0x40000000;
  static constexpr int32_t kPendingWorkMask = 0x3FFFFFFF;

  // Producer side.
  void NotifyOfWork();
  // False when the gate has been shut down (the worker is gone).
  bool WaitUntilIdle();
  bool SpinThenWaitUntilIdle();

  // Worker side. ConsumeWork reports whether work was pending and clears it.
  bool ConsumeWork();
  void WaitForWork();
  void SpinThenWaitForWork();
  void Shutdown();
  // Before the worker starts.
  void Reset();

  int32_t State() const { return m_state.load(std::memory_order_acquire); }

private:
  // With work pending, clears it and returns true; otherwise enters `idle_state` (0 running,
  // sleeping or spinning) and wakes a producer waiting for idle.
  bool TakeWorkOrGoIdle(int32_t idle_state);
  bool WaitForIdleFrom(int32_t state);
  void ClearAllButWaitingBit();

  OSSemaphore m_work_semaphore;
  OSSemaphore m_idle_semaphore;
  std::atomic<int32_t> m_state{0};
};

// How long a spinning side of the gate spins before it sleeps: "WAIT_SPIN_MICROSECONDS" × 1000
// when that variable is set at start-up, else 50 µs.
extern uint32_t SpinBudgetNs;

} // namespace Threading
