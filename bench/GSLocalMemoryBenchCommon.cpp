#include "GSLocalMemoryBenchCommon.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSLocalMemoryFunctions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

const std::vector<GSBenchBuild>& GSBenchBuilds()
{
  static const std::vector<GSBenchBuild> builds = [] {
    std::vector<GSBenchBuild> runnable = {{"SSE4", isa_sse4::GSLocalMemoryFunctions::InstallFormatFunctions}};
    if (__builtin_cpu_supports("avx"))
      runnable.push_back({"AVX", isa_avx::GSLocalMemoryFunctions::InstallFormatFunctions});
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma"))
      runnable.push_back({"AVX2", isa_avx2::GSLocalMemoryFunctions::InstallFormatFunctions});
    return runnable;
  }();
  return builds;
}

GSLocalMemory& GSBenchMemory()
{
  static GSLocalMemory mem;
  static const bool filled = [] {
    std::mt19937 rng(5);
    for (uint32_t i = 0; i < kGSLocalMemorySize; i += 4)
    {
      const uint32_t v = rng();
      std::memcpy(mem.storage + i, &v, 4);
    }
    for (int i = 0; i < 256; i++)
      mem.clut.palette32[i] = rng();
    return true;
  }();
  (void)filled;
  return mem;
}

void GSBenchAgainstMemcpy(benchmark::State& state, size_t bytes, const std::function<void()>& job, size_t local_bytes)
{
  using Clock = std::chrono::steady_clock;
  static std::vector<uint8_t> from(kGSLocalMemorySize, 1), to(kGSLocalMemorySize, 2);
  const auto seconds = [](Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::vector<double> ours, copies, local_copies;
  for (auto _ : state)
  {
    const Clock::time_point start = Clock::now();
    job();
    benchmark::ClobberMemory();
    ours.push_back(seconds(start));
  }
  const auto copy = [&](size_t n, std::vector<double>& times) {
    for (size_t i = 0; i < ours.size(); i++)
    {
      const Clock::time_point start = Clock::now();
      std::memcpy(to.data(), from.data(), n);
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
      times.push_back(seconds(start));
    }
  };
  copy(bytes, copies);
  if (local_bytes != 0 && local_bytes != bytes)
    copy(local_bytes, local_copies);
  const auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  const double ours_median = median(ours);
  state.counters["x_memcpy"] = median(copies) / ours_median;
  if (!local_copies.empty())
    state.counters["x_memcpy_local"] = median(local_copies) / ours_median;
}

int main(int argc, char** argv)
{
  RegisterTransferBenchmarks();
  RegisterTextureReadBenchmarks();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
