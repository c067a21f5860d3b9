#include "common/Assertions.h"

#include "common/OutputCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

std::atomic<uint64_t> g_progress{0};
uint64_t g_seen_before = 0;
uint64_t g_seen_after = 0;

// Samples the workers' progress twice while the report is open.
AssertionChoice SampleProgressAndIgnore(const char*)
{
  g_seen_before = g_progress.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  g_seen_after = g_progress.load();
  return AssertionChoice::Ignore;
}

} // namespace

TEST(AssertionThreads, OtherThreadsStandStillDuringTheReportAndRunAfterIgnore)
{
  std::atomic<bool> quit{false};
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; i++)
  {
    workers.emplace_back([&quit] {
      while (!quit.load(std::memory_order_relaxed))
        g_progress.fetch_add(1, std::memory_order_relaxed);
    });
  }
  // A thread asleep in a system call stops as well.
  workers.emplace_back([&quit] {
    while (!quit.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (g_progress.load() < 1000)
    std::this_thread::yield();

  const AssertionPolicy previous = SetAssertionPolicy(SampleProgressAndIgnore);
  CaptureOutput([] { ReportAssertionFailure("f", 1, "g", "pause"); });
  SetAssertionPolicy(previous);
  EXPECT_EQ(g_seen_before, g_seen_after);

  const uint64_t resumed_from = g_progress.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (g_progress.load() == resumed_from && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_GT(g_progress.load(), resumed_from);

  quit = true;
  for (auto& worker : workers)
    worker.join();
}
