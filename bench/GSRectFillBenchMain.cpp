#include "GSRectFillBench.h"

#include "vemux/GS/GSLocalMemory.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
  // One local memory exists at a time; every build draws into it.
  static GSLocalMemory mem;
  isa_sse4::RegisterRectFillBenchmarks(mem.storage);
  if (__builtin_cpu_supports("avx"))
    isa_avx::RegisterRectFillBenchmarks(mem.storage);
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma"))
    isa_avx2::RegisterRectFillBenchmarks(mem.storage);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
