#include "common/Assertions.h"
#include "common/HostPlatform.h"
#include "common/Threading.h"
#include "common/WaitableTimer.h"

#include "common/OutputCapture.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <functional>
#include <string>

namespace {

uint64_t ThreadCpuNanoseconds()
{
  timespec used;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<uint64_t>(used.tv_sec) * 1000000000u + static_cast<uint64_t>(used.tv_nsec);
}

void Burn(uint64_t cpu_nanoseconds)
{
  const uint64_t start = ThreadCpuNanoseconds();
  volatile uint64_t sink = 0;
  while (ThreadCpuNanoseconds() - start < cpu_nanoseconds)
    sink = sink + 1;
}

std::string g_assertion_report;

AssertionChoice RecordAndIgnore(const char* report_text)
{
  g_assertion_report = report_text;
  return AssertionChoice::Ignore;
}

std::string CurrentThreadName()
{
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

} // namespace

TEST(Thread, StartsTheFunctionOnItsOwnThreadAndJoins)
{
  Threading::Thread thread;
  EXPECT_FALSE(thread.HasHandle());
  std::atomic<bool> ran{false};
  pthread_t runner{};
  std::function<void()> function = [&] {
    runner = pthread_self();
    ran = true;
  };
  ASSERT_TRUE(thread.Start(std::move(function)));
  EXPECT_FALSE(function) << "the caller's function is moved out";
  EXPECT_TRUE(thread.HasHandle());
  thread.Join();
  EXPECT_FALSE(thread.HasHandle());
  EXPECT_TRUE(ran.load());
  EXPECT_FALSE(pthread_equal(runner, pthread_self()));

  // A joined thread object can start again, here with a stack size of its own.
  thread.SetStackSize(256 * 1024);
  ASSERT_TRUE(thread.Start([&] { ran = false; }));
  thread.Join();
  EXPECT_FALSE(ran.load());
}

// A detached thread runs to its end with nothing left to join; the object can start again.
TEST(Thread, DetachedThreadRunsOnAndTheHandleIsEmpty)
{
  Threading::Thread thread;
  std::atomic<bool> release{false}, done{false};
  ASSERT_TRUE(thread.Start([&] {
    while (!release.load())
      sched_yield();
    done = true;
  }));
  thread.Detach();
  EXPECT_FALSE(thread.HasHandle());
  release = true;
  while (!done.load())
    sched_yield();
  ASSERT_TRUE(thread.Start([] {}));
  thread.Join();
}

TEST(Thread, NamesAreCutToTheSystemLimit)
{
  struct Case { const char* name; const char* seen; };
  const Case cases[] = {
    {"GS-SW-3", "GS-SW-3"},
    {"zelt-present", "zelt-present"},
    {"a-very-long-thread-name", "a-very-long-thr"},
  };
  for (const Case& c : cases)
  {
    std::string seen;
    Threading::Thread thread;
    thread.Start([&] {
      Threading::NameCurrentThread(c.name);
      seen = CurrentThreadName();
    });
    thread.Join();
    EXPECT_EQ(seen, c.seen);
  }
}

TEST(OSThreadHandle, CopiesNameTheSameThreadAndMovesEmptyTheSource)
{
  Threading::OSThreadHandle empty;
  EXPECT_EQ(empty.CpuCycleCount(), 0u);
  EXPECT_FALSE(empty.SetAffinity(0));

  Threading::OSThreadHandle self = Threading::OSThreadHandle::ForCallingThread();
  Threading::OSThreadHandle copy = self;
  EXPECT_TRUE(copy.HasHandle());
  Threading::OSThreadHandle moved = std::move(copy);
  EXPECT_FALSE(copy.HasHandle());
  EXPECT_TRUE(moved.HasHandle());
  self = std::move(empty);
  EXPECT_FALSE(self.HasHandle());
  EXPECT_GT(moved.CpuCycleCount(), 0u);
}

// The cycle count is the thread's CPU time at the processor's nominal clock.
TEST(OSThreadHandle, CountsTheThreadsCpuTimeInCycles)
{
  const Threading::OSThreadHandle self = Threading::OSThreadHandle::ForCallingThread();
  const uint64_t hz = HostPlatform::CpuClockHz() ? HostPlatform::CpuClockHz() : 1000000000u;
  const uint64_t cycles_before = self.CpuCycleCount();
  const uint64_t time_before = ThreadCpuNanoseconds();
  Burn(50000000);
  const uint64_t time_used = ThreadCpuNanoseconds() - time_before;
  const uint64_t cycles_used = self.CpuCycleCount() - cycles_before;
  const double expected = static_cast<double>(time_used) * static_cast<double>(hz) / 1e9;
  EXPECT_NEAR(static_cast<double>(cycles_used), expected, expected * 0.05);
}

TEST(OSThreadHandle, AffinityMaskZeroAllowsEveryProcessor)
{
  cpu_set_t original;
  ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
  int first_allowed = 0;
  while (!CPU_ISSET(first_allowed, &original))
    first_allowed++;
  ASSERT_LT(first_allowed, 64);

  std::atomic<bool> pinned_ok{false}, all_ok{false};
  Threading::Thread thread;
  thread.Start([&] {
    const Threading::OSThreadHandle self = Threading::OSThreadHandle::ForCallingThread();
    cpu_set_t now;
    pinned_ok = self.SetAffinity(uint64_t{1} << first_allowed) &&
                pthread_getaffinity_np(pthread_self(), sizeof(now), &now) == 0 && CPU_COUNT(&now) == 1 &&
                CPU_ISSET(first_allowed, &now);
    // Every processor may be more than the process started with (taskset), never fewer.
    cpu_set_t both;
    all_ok = self.SetAffinity(0) && pthread_getaffinity_np(pthread_self(), sizeof(now), &now) == 0 &&
             (CPU_AND(&both, &now, &original), CPU_EQUAL(&both, &original));
  });
  thread.Join();
  EXPECT_TRUE(pinned_ok.load());
  EXPECT_TRUE(all_ok.load());
}

// Misuse goes to the assertion handler; when the failure is ignored, the call goes on.
TEST(Thread, MisuseReachesTheAssertionHandler)
{
  const AssertionPolicy previous = SetAssertionPolicy(RecordAndIgnore);
  // The thread let go below may still be reading this after the test has returned.
  static std::atomic<bool> release;
  release = false;
  struct Case { const char* name; std::function<void()> misuse; const char* function; const char* message; };
  const Case cases[] = {
    {"join without thread", [] { Threading::Thread().Join(); }, "Threading::Thread::Join", "Can't join without a thread"},
    {"detach without thread", [] { Threading::Thread().Detach(); }, "Threading::Thread::Detach",
     "Can't detach without a thread"},
    {"destroy unjoined",
     [&] {
       Threading::Thread thread;
       thread.Start([&] {
         while (!release.load())
           sched_yield();
       });
     },
     "Threading::Thread::~Thread", "Thread should be detached or joined at destruction"},
    {"start twice",
     [] {
       Threading::Thread thread;
       thread.Start([] {});
       thread.Start([] {});
       thread.Join();
     },
     "Threading::Thread::Start", "Can't start an already-started thread"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    g_assertion_report.clear();
    const std::string err = CaptureOutput(c.misuse).err;
    EXPECT_NE(err.find(std::string("assertion failed in function ") + c.function + ": " + c.message), std::string::npos) << err;
    EXPECT_NE(g_assertion_report.find(c.message), std::string::npos);
  }
  release = true; // the detached thread ends on its own
  SetAssertionPolicy(previous);
}

TEST(WaitableTimer, WakesItsWaiterOnceAtTheDueTimeAndTimesOutWhenUnarmed)
{
  Threading::WaitableTimer timer;
  ASSERT_TRUE(timer.IsValid());
  EXPECT_FALSE(timer.Wait(1)) << "never armed";

  for (const uint64_t due : {uint64_t{0}, uint64_t{300000}})
  {
    SCOPED_TRACE(due);
    const uint64_t start = HostPlatform::CurrentTicks();
    ASSERT_TRUE(timer.SetRelative(due));
    EXPECT_TRUE(timer.Wait(1000));
    EXPECT_GE(HostPlatform::CurrentTicks() - start, due) << "not before the due time";
    EXPECT_FALSE(timer.Wait(1)) << "one expiry wakes one wait";
  }
}
