// Runs the portable span benchmarks of every vector build the processor can run.
#include "vemux/GS/GSLocalMemory.h"

#include <benchmark/benchmark.h>

GSLocalMemory& GenericSpanBenchMemory();

GSLocalMemory& GenericSpanBenchMemory()
{
  static GSLocalMemory mem;
  return mem;
}

namespace isa_sse4 {
void RegisterGenericSpanBenchmarks(const char* build);
}
namespace isa_avx {
void RegisterGenericSpanBenchmarks(const char* build);
}
namespace isa_avx2 {
void RegisterGenericSpanBenchmarks(const char* build);
}

int main(int argc, char** argv)
{
  isa_sse4::RegisterGenericSpanBenchmarks("SSE4");
  if (__builtin_cpu_supports("avx"))
    isa_avx::RegisterGenericSpanBenchmarks("AVX");
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma"))
    isa_avx2::RegisterGenericSpanBenchmarks("AVX2");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
