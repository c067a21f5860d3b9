// The CPU-thread loop's task queue. Posters from any thread append under the mutex; the loop's
// thread takes the whole list at once and runs it outside the mutex, so a task may post again.
#include "vemux/VM/VMManager.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct CpuThreadQueue
{
  std::mutex mutex;
  std::condition_variable posted;
  std::condition_variable finished;
  std::deque<std::function<void()>> tasks;
  std::thread::id loop_thread;
  bool open = false;
  bool stop_requested = false;
  // Counts tasks run, so that a blocking poster knows when its own has run.
  uint64_t next_ticket = 0;
  uint64_t done_ticket = 0;
};

CpuThreadQueue& Queue()
{
  static CpuThreadQueue queue;
  return queue;
}

} // namespace

bool VMManager::PostToCpuThread(std::function<void()> work, bool block)
{
  CpuThreadQueue& queue = Queue();
  std::unique_lock lock(queue.mutex);
  if (!queue.open)
    return false;
  if (block && std::this_thread::get_id() == queue.loop_thread)
  {
    lock.unlock();
    work();
    return true;
  }
  queue.tasks.push_back(std::move(work));
  const uint64_t ticket = ++queue.next_ticket;
  queue.posted.notify_all();
  if (block)
    queue.finished.wait(lock, [&] { return queue.done_ticket >= ticket; });
  return true;
}

void VMManager::Internal::OpenCpuThreadQueue()
{
  CpuThreadQueue& queue = Queue();
  std::lock_guard lock(queue.mutex);
  queue.loop_thread = std::this_thread::get_id();
  queue.open = true;
  queue.stop_requested = false;
}

void VMManager::Internal::CloseCpuThreadQueue()
{
  CpuThreadQueue& queue = Queue();
  {
    std::lock_guard lock(queue.mutex);
    queue.open = false;
  }
  // What was posted before the close still runs, so no blocking poster waits for ever.
  RunCpuThreadTasks();
  std::lock_guard lock(queue.mutex);
  queue.loop_thread = {};
}

void VMManager::Internal::RunCpuThreadTasks()
{
  CpuThreadQueue& queue = Queue();
  std::unique_lock lock(queue.mutex);
  if (std::this_thread::get_id() != queue.loop_thread)
    return;
  while (!queue.tasks.empty())
  {
    std::deque<std::function<void()>> tasks;
    tasks.swap(queue.tasks);
    lock.unlock();
    for (std::function<void()>& task : tasks)
    {
      task();
      std::lock_guard done(queue.mutex);
      queue.done_ticket++;
      queue.finished.notify_all();
    }
    lock.lock();
  }
}

bool VMManager::Internal::WaitForCpuThreadTasks()
{
  CpuThreadQueue& queue = Queue();
  std::unique_lock lock(queue.mutex);
  queue.posted.wait(lock, [&] { return !queue.tasks.empty() || queue.stop_requested; });
  return !queue.stop_requested;
}

bool VMManager::Internal::CpuThreadLoopStopRequested()
{
  CpuThreadQueue& queue = Queue();
  std::lock_guard lock(queue.mutex);
  return queue.stop_requested;
}

void VMManager::Internal::RequestCpuThreadLoopStop()
{
  CpuThreadQueue& queue = Queue();
  std::lock_guard lock(queue.mutex);
  queue.stop_requested = true;
  queue.posted.notify_all();
}
