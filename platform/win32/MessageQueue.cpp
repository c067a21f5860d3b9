// One message queue per thread. GetMessageW returns posted messages first, then the quit request,
// then a timer that is due; while there is nothing it sleeps until a post or the next timer. A
// timer produces at most one WM_TIMER per period, however long the thread was busy.

#include "platform/win32/Win32Test.h"
#include "platform/win32/WindowTable.h"

#include <algorithm>

namespace win32_internal {
namespace {

std::mutex registryMutex;
std::vector<std::weak_ptr<ThreadQueue>> registry;

}  // namespace

// Takes the next message in the system's order: posted, quit, due timer.
bool takeMessage(ThreadQueue& queue, MSG* msg)
{
  if (!queue.messages.empty()) {
    *msg = queue.messages.front();
    queue.messages.pop_front();
    return true;
  }
  if (queue.quitPosted) {
    queue.quitPosted = false;
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, 0, {}};
    return true;
  }
  const Clock::time_point now = Clock::now();
  for (Timer& timer : queue.timers) {
    if (timer.due <= now) {
      timer.due = now + std::chrono::milliseconds(timer.period);
      *msg = MSG{timer.window, WM_TIMER, timer.id, 0, 0, {}};
      return true;
    }
  }
  return false;
}

std::shared_ptr<ThreadQueue> currentQueue()
{
  thread_local std::shared_ptr<ThreadQueue> queue;
  if (!queue) {
    queue = std::make_shared<ThreadQueue>();
    std::lock_guard<std::mutex> lock(registryMutex);
    std::erase_if(registry, [](const std::weak_ptr<ThreadQueue>& q) { return q.expired(); });
    registry.push_back(queue);
  }
  return queue;
}

void post(ThreadQueue& queue, const MSG& msg)
{
  std::lock_guard<std::mutex> lock(queue.mutex);
  queue.messages.push_back(msg);
  queue.wake.notify_all();
}

void forgetWindow(ThreadQueue& queue, HWND window)
{
  std::lock_guard<std::mutex> lock(queue.mutex);
  std::erase_if(queue.messages, [&](const MSG& m) { return m.hwnd == window; });
  std::erase_if(queue.timers, [&](const Timer& t) { return t.window == window; });
}

void clearAllQueues()
{
  std::lock_guard<std::mutex> lock(registryMutex);
  for (const std::weak_ptr<ThreadQueue>& weak : registry) {
    if (const std::shared_ptr<ThreadQueue> queue = weak.lock()) {
      std::lock_guard<std::mutex> queueLock(queue->mutex);
      queue->messages.clear();
      queue->timers.clear();
      queue->tasks.clear();
      queue->quitPosted = false;
    }
  }
}

namespace {

void postTask(ThreadQueue& queue, std::function<void()> task)
{
  std::lock_guard<std::mutex> lock(queue.mutex);
  const WPARAM id = queue.nextTask++;
  queue.tasks.emplace(id, std::move(task));
  queue.messages.push_back(MSG{nullptr, kTaskMessage, id, 0, 0, {}});
  queue.wake.notify_all();
}

}  // namespace

bool postTaskToWindowThread(HWND window, std::function<void()> task)
{
  const std::shared_ptr<ThreadQueue> queue = queueOfWindow(window);
  if (!queue)
    return false;
  postTask(*queue, std::move(task));
  return true;
}

void postTaskToCurrentThread(std::function<void()> task)
{
  postTask(*currentQueue(), std::move(task));
}

}  // namespace win32_internal

using win32_internal::currentQueue;
using win32_internal::takeMessage;
using win32_internal::ThreadQueue;

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  const MSG msg{window, message, wParam, lParam, 0, {}};
  if (!window) {
    win32_internal::post(*currentQueue(), msg);
    return TRUE;
  }
  if (!win32_internal::postToWindow(window, msg)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL GetMessageW(MSG* msg, HWND /*window*/, UINT /*filterMin*/, UINT /*filterMax*/)
{
  const std::shared_ptr<ThreadQueue> queue = currentQueue();
  std::unique_lock<std::mutex> lock(queue->mutex);
  for (;;) {
    if (takeMessage(*queue, msg))
      return msg->message == WM_QUIT ? FALSE : TRUE;
    if (queue->timers.empty()) {
      queue->wake.wait(lock);
    } else {
      const auto next = std::min_element(queue->timers.begin(), queue->timers.end(),
                                         [](const auto& a, const auto& b) { return a.due < b.due; });
      queue->wake.wait_until(lock, next->due);
    }
  }
}

BOOL PeekMessageW(MSG* msg, HWND /*window*/, UINT /*filterMin*/, UINT /*filterMax*/, UINT remove)
{
  if (remove != PM_REMOVE)
    return FALSE;
  const std::shared_ptr<ThreadQueue> queue = currentQueue();
  std::lock_guard<std::mutex> lock(queue->mutex);
  return takeMessage(*queue, msg) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* /*msg*/)
{
  return FALSE;
}

LRESULT DispatchMessageW(const MSG* msg)
{
  if (!msg)
    return 0;
  if (!msg->hwnd && msg->message == win32_internal::kTaskMessage) {
    std::function<void()> task;
    {
      const std::shared_ptr<ThreadQueue> queue = currentQueue();
      std::lock_guard<std::mutex> lock(queue->mutex);
      const auto it = queue->tasks.find(msg->wParam);
      if (it == queue->tasks.end())
        return 0;
      task = std::move(it->second);
      queue->tasks.erase(it);
    }
    task();
    return 0;
  }
  return SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode)
{
  const std::shared_ptr<ThreadQueue> queue = currentQueue();
  std::lock_guard<std::mutex> lock(queue->mutex);
  queue->quitPosted = true;
  queue->quitCode = exitCode;
  queue->wake.notify_all();
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
  const std::shared_ptr<ThreadQueue> queue = win32_internal::queueOfWindow(window);
  if (!queue || proc) {
    SetLastError(queue ? ERROR_NOT_SUPPORTED : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  elapse = std::max(elapse, USER_TIMER_MINIMUM);
  std::lock_guard<std::mutex> lock(queue->mutex);
  std::erase_if(queue->timers, [&](const auto& t) { return t.window == window && t.id == id; });
  queue->timers.push_back({window, id, elapse, win32_internal::Clock::now() + std::chrono::milliseconds(elapse)});
  queue->wake.notify_all();
  return id;
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
  const std::shared_ptr<ThreadQueue> queue = win32_internal::queueOfWindow(window);
  if (!queue)
    return FALSE;
  std::lock_guard<std::mutex> lock(queue->mutex);
  return std::erase_if(queue->timers, [&](const auto& t) { return t.window == window && t.id == id; }) > 0;
}

namespace win32_test {

std::optional<UINT> timerPeriod(HWND window, UINT_PTR id)
{
  const std::shared_ptr<ThreadQueue> queue = win32_internal::queueOfWindow(window);
  if (!queue)
    return std::nullopt;
  std::lock_guard<std::mutex> lock(queue->mutex);
  for (const auto& t : queue->timers)
    if (t.window == window && t.id == id)
      return t.period;
  return std::nullopt;
}

}  // namespace win32_test
