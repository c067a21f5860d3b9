#include "GSLocalMemoryBenchCommon.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSLocalMemoryFunctions.h"

#include <benchmark/benchmark.h>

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

double GSBenchMemcpySeconds(size_t bytes, int64_t iterations)
{
  static std::vector<uint8_t> from(kGSLocalMemorySize, 1), to(kGSLocalMemorySize, 2);
  const auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < iterations; i++)
  {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
