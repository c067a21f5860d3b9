// Worker-gate wake-up round trips per second against a std::condition_variable hand-off, both
// measured in the same run. One round trip: the producer announces work, the worker wakes, finds
// it and goes idle, and the producer's wait for idle returns. Reports both rates and
// gate / condition variable as "ratio".
#include "common/WorkerGate.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int kRoundTrips = 20000;

double Seconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

double GateRoundTrips(bool spin)
{
  Threading::WorkerGate gate;
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    for (;;)
    {
      spin ? gate.SpinThenWaitForWork() : gate.WaitForWork();
      const bool stopping = stop.load();
      while (gate.ConsumeWork())
      {
      }
      if (stopping)
        break;
    }
    gate.Shutdown();
  });
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRoundTrips; i++)
  {
    gate.NotifyOfWork();
    spin ? gate.SpinThenWaitUntilIdle() : gate.WaitUntilIdle();
  }
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  stop = true;
  gate.NotifyOfWork();
  worker.join();
  return kRoundTrips / seconds;
}

double ConditionVariableRoundTrips()
{
  std::mutex mutex;
  std::condition_variable work_cv, idle_cv;
  bool work = false, stop = false;
  std::thread worker([&] {
    std::unique_lock lock(mutex);
    for (;;)
    {
      work_cv.wait(lock, [&] { return work || stop; });
      if (stop)
        break;
      work = false;
      idle_cv.notify_one();
    }
  });
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRoundTrips; i++)
  {
    std::unique_lock lock(mutex);
    work = true;
    work_cv.notify_one();
    idle_cv.wait(lock, [&] { return !work; });
  }
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  work_cv.notify_one();
  worker.join();
  return kRoundTrips / seconds;
}

void Run(benchmark::State& state, bool spin)
{
  double gate = 0, baseline = 0;
  for (auto _ : state)
  {
    gate += GateRoundTrips(spin);
    baseline += ConditionVariableRoundTrips();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["gate_round_trips_per_s"] = gate / n;
  state.counters["condvar_round_trips_per_s"] = baseline / n;
  state.counters["ratio"] = gate / baseline;
}

void BM_WorkerGateSleeping(benchmark::State& state)
{
  Run(state, false);
}

void BM_WorkerGateSpinning(benchmark::State& state)
{
  Run(state, true);
}

} // namespace

BENCHMARK(BM_WorkerGateSleeping)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkerGateSpinning)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
