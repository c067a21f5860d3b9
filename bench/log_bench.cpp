// The cost of a log call whose level no sink admits, against an empty loop that only keeps its
// counter alive. Reports nanoseconds per call for both and the difference.
#include "common/Logger.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kCalls = 10'000'000;

double NanosecondsPerCall(void (*body)(int))
{
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; i++)
    body(i);
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kCalls;
}

void BM_RejectedLogCall(benchmark::State& state)
{
  Logger::SetConsoleSinkLevel(3); // detail messages are filtered out
  double logged = 0, empty = 0;
  for (auto _ : state)
  {
    empty += NanosecondsPerCall([](int i) { benchmark::DoNotOptimize(i); });
    logged += NanosecondsPerCall([](int i) { LogVerbose("rejected %d %s", i, "text"); });
  }
  Logger::SetConsoleSinkLevel(0);
  const double n = static_cast<double>(state.iterations());
  state.counters["rejected_ns_per_call"] = logged / n;
  state.counters["empty_loop_ns_per_call"] = empty / n;
  state.counters["added_ns_per_call"] = (logged - empty) / n;
}

} // namespace

BENCHMARK(BM_RejectedLogCall)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
