#include "common/WorkerGate.h"

#include <cstdlib>

using Threading::WorkerGate;

namespace {

uint32_t ReadSpinBudgetNs()
{
  const char* microseconds = std::getenv("WAIT_SPIN_MICROSECONDS");
  return microseconds ? static_cast<uint32_t>(std::atoi(microseconds)) * 1000u : 50000u;
}

bool HasPendingWork(int32_t state)
{
  return (state & WorkerGate::kPendingWorkMask) != 0;
}

// Only a running worker's state carries the flag; the negative states have the bit set as a
// side effect of their encoding.
bool ProducerWaitsForIdle(int32_t state)
{
  return state >= 0 && (state & WorkerGate::kWaitingForIdleBit) != 0;
}

bool IsShutDown(int32_t state)
{
  return state < WorkerGate::kStateSpinning;
}

} // namespace

uint32_t Threading::SpinBudgetNs = ReadSpinBudgetNs();

void WorkerGate::NotifyOfWork()
{
  // From the spinning state the addition gives 0, which ends the worker's spin without a signal.
  if (m_state.fetch_add(2, std::memory_order_release) == kStateSleeping)
    m_work_semaphore.Signal();
}

bool WorkerGate::ConsumeWork()
{
  return TakeWorkOrGoIdle(0);
}

void WorkerGate::ClearAllButWaitingBit()
{
  m_state.fetch_and(kWaitingForIdleBit, std::memory_order_acquire);
}

bool WorkerGate::TakeWorkOrGoIdle(int32_t idle_state)
{
  int32_t state = m_state.load(std::memory_order_acquire);
  for (;;)
  {
    const int32_t next = HasPendingWork(state) ? (state & kWaitingForIdleBit) : idle_state;
    if (m_state.compare_exchange_weak(state, next, std::memory_order_acq_rel))
      break;
  }
  if (HasPendingWork(state))
    return true;
  // Running out of work is going idle: a producer waiting for that must not sleep on.
  if (ProducerWaitsForIdle(state))
    m_idle_semaphore.Signal();
  return false;
}

void WorkerGate::WaitForWork()
{
  if (TakeWorkOrGoIdle(kStateSleeping))
    return;
  m_work_semaphore.Wait();
  ClearAllButWaitingBit();
}

void WorkerGate::SpinThenWaitForWork()
{
  if (TakeWorkOrGoIdle(kStateSpinning))
    return;

  uint32_t spun = 0;
  for (;;)
  {
    int32_t state = m_state.load(std::memory_order_acquire);
    while (state < 0 && spun <= SpinBudgetNs)
    {
      spun += SpinForHalfMicrosecond();
      state = m_state.load(std::memory_order_acquire);
    }
    if (state >= 0)
      break; // a producer announced work while we spun
    if (m_state.compare_exchange_strong(state, kStateSleeping, std::memory_order_acq_rel))
    {
      m_work_semaphore.Wait();
      break;
    }
  }
  ClearAllButWaitingBit();
}

bool WorkerGate::WaitForIdleFrom(int32_t state)
{
  while (state >= 0)
  {
    if (m_state.compare_exchange_weak(state, state | kWaitingForIdleBit, std::memory_order_acq_rel))
    {
      m_idle_semaphore.Wait();
      return !IsShutDown(m_state.load(std::memory_order_acquire));
    }
  }
  return !IsShutDown(state);
}

bool WorkerGate::WaitUntilIdle()
{
  return WaitForIdleFrom(m_state.load(std::memory_order_acquire));
}

bool WorkerGate::SpinThenWaitUntilIdle()
{
  int32_t state = m_state.load(std::memory_order_acquire);
  uint32_t spun = 0;
  while (state >= 0 && spun <= SpinBudgetNs)
  {
    spun += SpinForHalfMicrosecond();
    state = m_state.load(std::memory_order_acquire);
  }
  return WaitForIdleFrom(state);
}

void WorkerGate::Shutdown()
{
  if (ProducerWaitsForIdle(m_state.exchange(kStateShutdown, std::memory_order_release)))
    m_idle_semaphore.Signal();
}

void WorkerGate::Reset()
{
  m_state.store(0, std::memory_order_relaxed);
}
