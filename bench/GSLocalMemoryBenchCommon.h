#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace benchmark {
class State;
}

class GSLocalMemory;

// One vector build of the local-memory functions that this processor can run.
struct GSBenchBuild
{
  const char* name;
  void (*install)();
};

// SSE4, AVX and AVX2, as far as the processor runs them.
const std::vector<GSBenchBuild>& GSBenchBuilds();

// The local memory every benchmark works on, filled with a fixed random pattern, with a palette
// of random colours.
GSLocalMemory& GSBenchMemory();

// Runs the job once per iteration, then as many memcpy calls of `bytes` bytes (at most 4 MiB),
// and reports the counter "x_memcpy": the median memcpy time over the median job time (1.0 is
// memcpy speed, higher is faster). Medians keep the ratio steady on a machine that other work
// loads. Where the job moves local_bytes of local memory for its host bytes (formats that own
// only some bits of 32-bit words), "x_memcpy_local" is the same ratio against memcpy of those.
void GSBenchAgainstMemcpy(benchmark::State& state, size_t bytes, const std::function<void()>& job,
                          size_t local_bytes = 0);

void RegisterTransferBenchmarks();
void RegisterTextureReadBenchmarks();
