#include "common/Assertions.h"
#include "common/HostPlatform.h"
#include "common/Threading.h"

#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

static_assert(sizeof(pthread_t) <= sizeof(uint64_t));

namespace Threading {

static pthread_t ToPthread(uint64_t native)
{
  return static_cast<pthread_t>(native);
}

OSThreadHandle::OSThreadHandle(OSThreadHandle&& other) noexcept
  : m_native(other.m_native), m_has_handle(other.m_has_handle)
{
  other.Clear();
}

OSThreadHandle& OSThreadHandle::operator=(OSThreadHandle&& other) noexcept
{
  if (this != &other)
  {
    m_native = other.m_native;
    m_has_handle = other.m_has_handle;
    other.Clear();
  }
  return *this;
}

OSThreadHandle OSThreadHandle::ForCallingThread()
{
  OSThreadHandle handle;
  handle.Set(static_cast<uint64_t>(pthread_self()));
  return handle;
}

uint64_t OSThreadHandle::CpuCycleCount() const
{
  clockid_t clock;
  timespec used;
  if (!m_has_handle || pthread_getcpuclockid(ToPthread(m_native), &clock) != 0 ||
      clock_gettime(clock, &used) != 0)
    return 0;
  const uint64_t nanoseconds = static_cast<uint64_t>(used.tv_sec) * 1000000000u + static_cast<uint64_t>(used.tv_nsec);
  const uint64_t hz = HostPlatform::CpuClockHz();
  if (hz == 0)
    return nanoseconds;
  return static_cast<uint64_t>(static_cast<double>(nanoseconds) * (static_cast<double>(hz) / 1e9));
}

// The processors the process was started on (a cpuset or taskset may narrow them), read when the
// library loads. A thread whose pinning is cleared gets this set back, never more.
static cpu_set_t ReadStartingAffinity()
{
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0)
  {
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
      CPU_SET(cpu, &set);
  }
  return set;
}
static const cpu_set_t s_starting_affinity = ReadStartingAffinity();

bool OSThreadHandle::SetAffinity(uint64_t processor_mask) const
{
  if (!m_has_handle)
    return false;
  cpu_set_t set = s_starting_affinity;
  if (processor_mask != 0)
  {
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; cpu++)
    {
      if ((processor_mask >> cpu) & 1)
        CPU_SET(cpu, &set);
    }
  }
  return pthread_setaffinity_np(ToPthread(m_native), sizeof(set), &set) == 0;
}

// Runs the heap-held function of a started thread and frees it.
static void* ThreadEntryTrampoline(void* heap_function)
{
  std::unique_ptr<std::function<void()>> function(static_cast<std::function<void()>*>(heap_function));
  (*function)();
  return nullptr;
}

Thread::~Thread()
{
  if (HasHandle())
  {
    ReportAssertionFailure(__FILE__, __LINE__, "Threading::Thread::~Thread",
                           "Thread should be detached or joined at destruction");
    pthread_detach(ToPthread(Native()));
  }
}

bool Thread::Start(std::function<void()>&& function)
{
  if (HasHandle())
  {
    ReportAssertionFailure(__FILE__, __LINE__, "Threading::Thread::Start", "Can't start an already-started thread");
    // Ignored: the running thread is let go, as nothing can join it any more.
    pthread_detach(ToPthread(Native()));
    Clear();
  }

  auto heap_function = std::make_unique<std::function<void()>>(std::move(function));
  function = nullptr;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (m_stack_size != 0)
    pthread_attr_setstacksize(&attributes, std::max<size_t>(m_stack_size, PTHREAD_STACK_MIN));
  pthread_t thread;
  const int rc = pthread_create(&thread, &attributes, ThreadEntryTrampoline, heap_function.get());
  pthread_attr_destroy(&attributes);
  if (rc != 0)
    return false;
  heap_function.release(); // the thread owns it now
  Set(static_cast<uint64_t>(thread));
  return true;
}

void Thread::Join()
{
  if (!HasHandle())
  {
    ReportAssertionFailure(__FILE__, __LINE__, "Threading::Thread::Join", "Can't join without a thread");
    return;
  }
  if (pthread_join(ToPthread(Native()), nullptr) != 0)
    ReportAssertionFailure(__FILE__, __LINE__, "Threading::Thread::Join", "pthread_join() for thread join failed");
  Clear();
}

void Thread::Detach()
{
  if (!HasHandle())
  {
    ReportAssertionFailure(__FILE__, __LINE__, "Threading::Thread::Detach", "Can't detach without a thread");
    return;
  }
  pthread_detach(ToPthread(Native()));
  Clear();
}

void NameCurrentThread(const char* name)
{
  // The kernel keeps 15 bytes of a thread's name.
  char short_name[16];
  std::strncpy(short_name, name, sizeof(short_name) - 1);
  short_name[sizeof(short_name) - 1] = '\0';
  pthread_setname_np(pthread_self(), short_name);
}

OSSemaphore::OSSemaphore()
{
  static_assert(sizeof(sem_t) <= sizeof(m_storage) && alignof(sem_t) <= 8);
  sem_init(reinterpret_cast<sem_t*>(m_storage), 0, 0);
}

OSSemaphore::~OSSemaphore()
{
  sem_destroy(reinterpret_cast<sem_t*>(m_storage));
}

void OSSemaphore::Signal()
{
  sem_post(reinterpret_cast<sem_t*>(m_storage));
}

void OSSemaphore::Wait()
{
  while (sem_wait(reinterpret_cast<sem_t*>(m_storage)) != 0 && errno == EINTR)
  {
  }
}

void SleepMs(int milliseconds)
{
  if (milliseconds <= 0)
  {
    sched_yield();
    return;
  }
  timespec remaining{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
  {
  }
}

// Per thread: how late the timer wakes this thread. The sleep aims that much before the target
// and spins the rest. The estimate tracks the 80th percentile of the wake-up delay (it rises four
// steps for a late wake-up and falls one step for an early one), so the rare very late wake-up of
// a busy machine does not make every later sleep spin for long.
namespace {
struct PreciseSleepState
{
  bool prepared = false;
  uint64_t wake_latency = 50000;
};
thread_local PreciseSleepState t_precise_sleep;
constexpr uint64_t kMaxWakeLatencyNs = 2000000;

void TrackWakeLatency(PreciseSleepState& state, bool late)
{
  const uint64_t step = std::max<uint64_t>(state.wake_latency / 32, 1000);
  if (late)
    state.wake_latency = std::min(state.wake_latency + 4 * step, kMaxWakeLatencyNs);
  else
    state.wake_latency -= std::min(state.wake_latency, step);
}
} // namespace

void SleepUntilTicks(uint64_t ticks)
{
  // Ticks are nanoseconds of CLOCK_MONOTONIC.
  const uint64_t now = HostPlatform::CurrentTicks();
  if (ticks <= now || ticks - now < 100)
    return;

  PreciseSleepState& state = t_precise_sleep;
  if (!state.prepared)
  {
    // Let the timer wake this thread on time rather than batching its wake-ups.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    state.prepared = true;
  }

  if (ticks - now > state.wake_latency)
  {
    const uint64_t wake = ticks - state.wake_latency;
    const timespec until{static_cast<time_t>(wake / 1000000000u), static_cast<long>(wake % 1000000000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
    {
    }
    TrackWakeLatency(state, HostPlatform::CurrentTicks() > ticks);
  }
  else
  {
    TrackWakeLatency(state, false);
  }
  while (HostPlatform::CurrentTicks() < ticks)
    CpuPauseOnce();
}

} // namespace Threading
