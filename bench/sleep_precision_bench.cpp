// Wake-up error |wake - target| of the precise sleep (Threading::SleepUntilTicks) against
// std::this_thread::sleep_until, both measured in the same run over the same targets. Reports
// the 50th and 99th percentiles of both in microseconds, baseline / ours as "p50_ratio" and
// "p99_ratio", and the processor time each spends per sleep.
#include "common/HostPlatform.h"
#include "common/PerfTimer.h"
#include "common/Threading.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr int kSamples = 300;

double ThreadCpuMicroseconds()
{
  timespec used;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) * 1e6 + static_cast<double>(used.tv_nsec) / 1e3;
}

double Percentile(std::vector<double> values, double fraction)
{
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

double ErrorMicroseconds(uint64_t wake, uint64_t target)
{
  const uint64_t error = wake > target ? wake - target : target - wake;
  return PerfTimer::TicksToSeconds(error) * 1e6;
}

void BM_SleepPrecision(benchmark::State& state)
{
  std::vector<double> ours, theirs;
  double our_cpu = 0, their_cpu = 0;
  for (auto _ : state)
  {
    for (int i = 0; i < kSamples; i++)
    {
      // Targets between 0.5 and 2.5 ms ahead, as frame pacing asks for.
      const double ahead_ns = 500000.0 + (i % 9) * 250000.0;

      double cpu = ThreadCpuMicroseconds();
      uint64_t target = HostPlatform::CurrentTicks() + PerfTimer::NanosecondsToTicks(ahead_ns);
      Threading::SleepUntilTicks(target);
      ours.push_back(ErrorMicroseconds(HostPlatform::CurrentTicks(), target));
      our_cpu += ThreadCpuMicroseconds() - cpu;

      // steady_clock and the performance counter both read CLOCK_MONOTONIC here.
      cpu = ThreadCpuMicroseconds();
      const auto deadline = std::chrono::steady_clock::now() +
                            std::chrono::nanoseconds(static_cast<int64_t>(ahead_ns));
      target = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count());
      std::this_thread::sleep_until(deadline);
      theirs.push_back(ErrorMicroseconds(HostPlatform::CurrentTicks(), target));
      their_cpu += ThreadCpuMicroseconds() - cpu;
    }
  }
  const double our_p50 = Percentile(ours, 0.5), our_p99 = Percentile(ours, 0.99);
  const double their_p50 = Percentile(theirs, 0.5), their_p99 = Percentile(theirs, 0.99);
  state.counters["ours_p50_us"] = our_p50;
  state.counters["ours_p99_us"] = our_p99;
  state.counters["sleep_until_p50_us"] = their_p50;
  state.counters["sleep_until_p99_us"] = their_p99;
  state.counters["p50_ratio"] = their_p50 / our_p50;
  state.counters["p99_ratio"] = their_p99 / our_p99;
  state.counters["ours_cpu_us_per_sleep"] = our_cpu / static_cast<double>(ours.size());
  state.counters["sleep_until_cpu_us_per_sleep"] = their_cpu / static_cast<double>(theirs.size());
}

} // namespace

BENCHMARK(BM_SleepPrecision)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
