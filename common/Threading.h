#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

// Threads, semaphores, sleeping and spinning. What needs the operating system is implemented in
// Linux/Threading.cpp, the rest in Threading.cpp; the worker gate has its own header.
namespace Threading {

// Names one thread of this process for affinity and CPU-time queries. The thread must still be
// running when a query is made through the handle. Copies name the same thread; a moved-from
// handle is empty.
class OSThreadHandle
{
public:
  OSThreadHandle() = default;
  OSThreadHandle(const OSThreadHandle&) = default;
  OSThreadHandle& operator=(const OSThreadHandle&) = default;
  OSThreadHandle(OSThreadHandle&& other) noexcept;
  OSThreadHandle& operator=(OSThreadHandle&& other) noexcept;
  ~OSThreadHandle() = default;

  static OSThreadHandle ForCallingThread();

  bool HasHandle() const { return m_has_handle; }
  // Processor cycles the thread has used: its CPU time at the processor's nominal clock (at
  // 1 GHz when the clock is unknown). 0 without a handle.
  uint64_t CpuCycleCount() const;
  // Bit n allows processor n; 0 allows every processor the process was started on. False when the
  // system refuses the mask or there is no handle.
  bool SetAffinity(uint64_t processor_mask) const;

protected:
  void Set(uint64_t native) { m_native = native, m_has_handle = true; }
  void Clear() { m_native = 0, m_has_handle = false; }
  uint64_t Native() const { return m_native; }

private:
  uint64_t m_native = 0;
  bool m_has_handle = false;
};

// A thread that is started once and must be joined or detached before it is destroyed.
class Thread : public OSThreadHandle
{
public:
  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  // 0 keeps the system's default stack size.
  void SetStackSize(uint32_t bytes) { m_stack_size = bytes; }
  // `function` is left empty whether or not the thread starts.
  bool Start(std::function<void()>&& function);
  void Join();
  // Lets the thread run to its end on its own; the handle becomes empty.
  void Detach();

private:
  uint32_t m_stack_size = 0;
};

// Names the calling thread for debuggers and process listings (cut to the system's limit).
void NameCurrentThread(const char* name);

// A counting semaphore of the operating system, starting at 0.
class OSSemaphore
{
public:
  OSSemaphore();
  ~OSSemaphore();
  OSSemaphore(const OSSemaphore&) = delete;
  OSSemaphore& operator=(const OSSemaphore&) = delete;

  void Signal();
  void Wait();

private:
  alignas(8) unsigned char m_storage[32];
};

// A semaphore that enters the kernel only when a thread has to wait: a negative count is the
// number of waiting threads.
class CountingSemaphore
{
public:
  void Post();
  void Wait();

private:
  std::atomic<int32_t> m_count{0};
  OSSemaphore m_semaphore;
};

void SleepMs(int milliseconds);
// Sleeps until the performance counter reaches `ticks`; the last stretch is spun so that the
// wake-up lands close to the target.
void SleepUntilTicks(uint64_t ticks);
// Spins in groups of pause instructions for at least 500 ns; returns the nanoseconds spun.
uint32_t SpinForHalfMicrosecond();
// Measures how long a group of 8 pause instructions takes; done on the first spin.
void CalibrateMultiPause();

} // namespace Threading

void CpuPauseOnce();
