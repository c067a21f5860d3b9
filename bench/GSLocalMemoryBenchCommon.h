#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// Seconds that `iterations` memcpy calls of `bytes` bytes (at most 4 MiB) take, for the ratio
// "x_memcpy": this time over the benchmark's own (1.0 is memcpy speed, higher is faster).
double GSBenchMemcpySeconds(size_t bytes, int64_t iterations);

void RegisterTransferBenchmarks();
void RegisterTextureReadBenchmarks();
