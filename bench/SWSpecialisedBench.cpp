// The specialised software drawing functions' benchmarks, one set per vector build.
#include "vemux/GS/GSLocalMemory.h"

#include <benchmark/benchmark.h>

namespace isa_sse4 {
void RegisterSpecialisedBenchmarks(const char* build);
}
namespace isa_avx {
void RegisterSpecialisedBenchmarks(const char* build);
}
namespace isa_avx2 {
void RegisterSpecialisedBenchmarks(const char* build);
}

GSLocalMemory& SWBenchMemory();

// One local memory for the whole run: only one may be mapped at a time.
GSLocalMemory& SWBenchMemory()
{
  static GSLocalMemory mem;
  return mem;
}

int main(int argc, char** argv)
{
  isa_sse4::RegisterSpecialisedBenchmarks("SSE4");
  isa_avx::RegisterSpecialisedBenchmarks("AVX");
  isa_avx2::RegisterSpecialisedBenchmarks("AVX2");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
