#include "vemux/GS/Renderers/DX11/GSPresentPacer.h"

#include "common/Threading.h"
#include "vemux/GS/Renderers/DX11/GSPresentClock.h"

#include <system_error>

GSPresentPacer& GSPresentPacer::Instance()
{
  static GSPresentPacer* const s_pacer = new GSPresentPacer(MakeSystemPresentClock());
  return *s_pacer;
}

GSPresentPacer::GSPresentPacer(std::unique_ptr<GSPresentClock> clock) : m_clock(std::move(clock))
{
}

GSPresentPacer::~GSPresentPacer() = default;

void GSPresentPacer::WaitWhilePending(std::unique_lock<std::mutex>& lock, bool hurry)
{
  if (!m_pending)
    return;
  const double since = Now();
  if (hurry)
    m_hurry.store(true);
  m_done_condition.wait(lock, [this] { return !m_pending; });
  m_join_wait_current += Now() - since;
}

void GSPresentPacer::WaitForFreeSlot(bool hurry)
{
  std::unique_lock lock(m_mutex);
  WaitWhilePending(lock, hurry);
}

void GSPresentPacer::QueuePresent(ReadyCheck ready_check, PresentAction present_action)
{
  // Waiting for the slot and filling it under one hold of the lock: two threads queueing at once
  // must not both find the slot free.
  std::unique_lock lock(m_mutex);
  WaitWhilePending(lock, false);
  m_join_wait_total += m_join_wait_current;
  m_join_wait_current = 0;
  m_hurry.store(false);
  if (!m_thread_started)
    StartThread();
  m_ready_check = std::move(ready_check);
  m_present_action = std::move(present_action);
  m_request_time = Now();
  m_pending = true;
  m_threaded_count++;
  m_work_condition.notify_one();
}

void GSPresentPacer::StartThread()
{
  Threading::Thread thread;
  if (!thread.Start([this] { ThreadMain(); }))
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "the present pacing thread could not start");
  // The thread serves the process's presents until the process ends.
  thread.Detach();
  m_thread_started = true;
}

void GSPresentPacer::ThreadMain()
{
  // The thread keeps the priority it was started with: raising it needs a privilege here.
  Threading::NameCurrentThread("zelt-present");
  std::unique_lock lock(m_mutex);
  for (;;)
  {
    m_work_condition.wait(lock, [this] { return m_pending; });
    // While the slot is pending nobody else touches it, so the callables run without the lock.
    const double request_time = m_request_time;
    lock.unlock();
    const uint64_t index = RunPacedPresent(true, request_time, &m_ready_check);
    if (m_present_action)
      m_present_action(index);
    lock.lock();
    m_ready_check = nullptr;
    m_present_action = nullptr;
    m_pending = false;
    m_done_condition.notify_all();
  }
}
