#include "common/Threading.h"

using Threading::CountingSemaphore;
using Threading::WorkerGate;

namespace {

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

void CountingSemaphore::Post()
{
  if (m_count.fetch_add(1, std::memory_order_release) < 0)
    m_semaphore.Signal();
}

void CountingSemaphore::Wait()
{
  if (m_count.fetch_sub(1, std::memory_order_acquire) < 1)
    m_semaphore.Wait();
}

void WorkerGate::NotifyOfWork()
{
  // From the spinning state the addition gives 0, which ends the worker's spin without a signal.
  if (m_state.fetch_add(2, std::memory_order_release) == kStateSleeping)
    m_work_semaphore.Signal();
}

bool WorkerGate::ConsumeWork()
{
  int32_t state = m_state.load(std::memory_order_relaxed);
  for (;;)
  {
    const bool pending = HasPendingWork(state);
    const int32_t next = pending ? (state & kWaitingForIdleBit) : 0;
    if (m_state.compare_exchange_weak(state, next, std::memory_order_acq_rel))
    {
      if (!pending && ProducerWaitsForIdle(state))
        m_idle_semaphore.Signal();
      return pending;
    }
  }
}

void WorkerGate::ClearAllButWaitingBit()
{
  m_state.fetch_and(kWaitingForIdleBit, std::memory_order_acquire);
}

void WorkerGate::WaitForWork()
{
  int32_t state = m_state.load(std::memory_order_acquire);
  for (;;)
  {
    if (HasPendingWork(state))
    {
      if (m_state.compare_exchange_weak(state, state & kWaitingForIdleBit, std::memory_order_acq_rel))
        return;
      continue;
    }
    if (m_state.compare_exchange_weak(state, kStateSleeping, std::memory_order_acq_rel))
      break;
  }
  // Going to sleep is going idle: a producer waiting for that must not sleep on.
  if (ProducerWaitsForIdle(state))
    m_idle_semaphore.Signal();
  m_work_semaphore.Wait();
  ClearAllButWaitingBit();
}

void WorkerGate::SpinThenWaitForWork()
{
  int32_t state = m_state.load(std::memory_order_acquire);
  for (;;)
  {
    if (HasPendingWork(state))
    {
      if (m_state.compare_exchange_weak(state, state & kWaitingForIdleBit, std::memory_order_acq_rel))
        return;
      continue;
    }
    if (m_state.compare_exchange_weak(state, kStateSpinning, std::memory_order_release,
                                      std::memory_order_relaxed))
      break;
  }
  if (ProducerWaitsForIdle(state))
    m_idle_semaphore.Signal();

  uint32_t spun = 0;
  for (;;)
  {
    state = m_state.load(std::memory_order_acquire);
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
