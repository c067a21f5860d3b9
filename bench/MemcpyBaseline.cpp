#include "MemcpyBaseline.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

double MemcpySeconds(size_t bytes, int64_t iterations)
{
  std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
  const auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < iterations; i++)
  {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
