#pragma once

// The per-thread message queue behind PostMessageW, GetMessageW and the timers. Internal to the
// stand-ins; the web view stand-in also posts work items through it, which run when the thread
// dispatches them, the way a runtime's completion handlers arrive through the message loop.

#include "platform/win32/Win32.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace win32_internal {

using Clock = std::chrono::steady_clock;

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT period;
  Clock::time_point due;
};

struct ThreadQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<MSG> messages;
  std::vector<Timer> timers;
  bool quitPosted = false;
  int quitCode = 0;
  std::map<WPARAM, std::function<void()>> tasks;
  WPARAM nextTask = 1;
};

// The message that carries a work item; wParam names it.
constexpr UINT kTaskMessage = 0xC0DE;

std::shared_ptr<ThreadQueue> currentQueue();
// Takes the next message under the queue's lock; false when nothing is ready.
bool takeMessage(ThreadQueue& queue, MSG* msg);
void post(ThreadQueue& queue, const MSG& msg);
// Drops the window's posted messages and timers.
void forgetWindow(ThreadQueue& queue, HWND window);
void clearAllQueues();

// Runs the function on the thread that owns the window (false when the window is gone), or on
// the calling thread, once that thread dispatches the message.
bool postTaskToWindowThread(HWND window, std::function<void()> task);
void postTaskToCurrentThread(std::function<void()> task);

}  // namespace win32_internal
