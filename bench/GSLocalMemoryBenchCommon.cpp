#include "GSLocalMemoryBenchCommon.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSLocalMemoryFunctions.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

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
