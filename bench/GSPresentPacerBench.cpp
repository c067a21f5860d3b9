// The refresh estimator once its ring is full: every sample classifies the display (a sorted copy
// of the 32 intervals) and, on a steady 59.94 Hz display that is not yet found variable, looks for
// one (a second sorted copy). Timed against the plain work of one sample: storing the interval in a
// ring and sorting a 32-double copy with std::sort, in the same run. "x_plain_sort" is the
// estimator's time per sample over the plain sort's.
#include "vemux/GS/Renderers/DX11/GSPresentClock.h"
#include "vemux/GS/Renderers/DX11/GSPresentPacer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr size_t kBatch = 4096;

// Nanosecond intervals of a 59.94 Hz display with 0.3 % jitter.
std::vector<int64_t> JitteredIntervals()
{
  std::mt19937 rng(3122);
  std::uniform_real_distribution<double> jitter(-0.003, 0.003);
  std::vector<int64_t> intervals(kBatch);
  for (int64_t& interval : intervals)
    interval = static_cast<int64_t>(GSPresentPacer::kFieldPeriod * (1.0 + jitter(rng)) * 1e9);
  return intervals;
}

void AddRefreshSampleAgainstPlainSort(benchmark::State& state)
{
  const std::vector<int64_t> intervals = JitteredIntervals();
  GSPresentPacer pacer(MakeSystemPresentClock());
  pacer.Configure(GSPresentPacerOptions{});
  uint32_t count = 1;
  int64_t ticks = 1000000000;
  // Past the first 32 samples and the detection score of 120.
  for (int i = 0; i < 200; i++)
    pacer.AddRefreshSample(count++, ticks += intervals[static_cast<size_t>(i)]);

  std::array<double, 32> ring{};
  uint64_t stored = 0;
  double sink = 0, estimator = 0, plain = 0;
  for (auto _ : state)
  {
    auto start = std::chrono::steady_clock::now();
    for (const int64_t interval : intervals)
      pacer.AddRefreshSample(count++, ticks += interval);
    estimator += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    start = std::chrono::steady_clock::now();
    for (const int64_t interval : intervals)
    {
      ring[stored++ % ring.size()] = static_cast<double>(interval) * 1e-9;
      std::array<double, 32> sorted = ring;
      std::sort(sorted.begin(), sorted.end());
      sink += sorted[16];
    }
    plain += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  benchmark::DoNotOptimize(sink);
  if (pacer.Statistics().vrr_detected || pacer.Statistics().refresh_state != 1)
    state.SkipWithError("the display should read as fixed and not variable-refresh");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
  state.counters["x_plain_sort"] = estimator / plain;
}

BENCHMARK(AddRefreshSampleAgainstPlainSort)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
