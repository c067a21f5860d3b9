// UNPACK through the interpreter loops and through the compiled routines: 64 KiB of quadwords
// (sixteen UNPACKs of 256 quadwords, wrapping around VU1's 16 KiB data memory) of V4-32 and V3-16
// with M set in MODE 0, against a memcpy of the same 64 KiB of output in the same run. Reports
// loop time / memcpy time as "ratio", compiled time / memcpy time as "compiled_ratio", loop time /
// compiled time as "compiled_speedup", and the output rates, in the thread's processor time.
#include "vemux/VIF/VifState.h"
#include "vemux/VIF/VifUnpack.h"
#include "vemux/x86/VIF/VifDynarec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr uint32_t kOutputBytes = 64 * 1024;
constexpr uint32_t kQuadwordsPerUnpack = 256;
constexpr uint32_t kUnpacks = kOutputBytes / 16 / kQuadwordsPerUnpack;
constexpr int kRepeats = 16;

// The thread's processor time: other work on the machine does not count.
double Now()
{
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void Unpack(benchmark::State& state, uint32_t cmd, uint32_t element_bytes)
{
  alignas(64) static uint8_t memory[0x4000];
  std::vector<uint8_t> data(kQuadwordsPerUnpack * element_bytes + 16);
  for (size_t i = 0; i < data.size(); i++)
    data[i] = static_cast<uint8_t>(i * 37);
  std::vector<uint8_t> source(kOutputBytes), copy(kOutputBytes);
  std::memcpy(source.data(), data.data(), std::min(data.size(), source.size()));

  VifUnitState unit{};
  VifRegisters regs{};
  regs.cycle.value = 0x0404;
  regs.mask.value = 0xE4E4E4E4;
  const VifUnpackTarget target{1, &unit, &regs, memory};
  // The data plus the word after it, as the VIF hands on an UNPACK followed by more packet data.
  const uint32_t readable = kQuadwordsPerUnpack * element_bytes + 4;
  const auto run = [&](void (*unpack)(const VifUnpackTarget&, const uint8_t*, uint32_t)) {
    for (int r = 0; r < kRepeats; r++)
    {
      for (uint32_t u = 0; u < kUnpacks; u++)
      {
        unit.cmd = cmd;
        unit.cmdAddr = u * 0x1000;
        unit.writeCycle = 0;
        regs.num.value = kQuadwordsPerUnpack;
        unpack(target, data.data(), readable);
      }
    }
    benchmark::DoNotOptimize(memory);
  };
  ResetVifDynarec(1);

  double ours = 0, compiled = 0, baseline = 0;
  for (auto _ : state)
  {
    const double start = Now();
    run(vifUnpack);
    const double loops_end = Now();
    run(vifRunUnpack);
    const double middle = Now();
    for (int r = 0; r < kRepeats; r++)
    {
      std::memcpy(copy.data(), source.data(), kOutputBytes);
      benchmark::DoNotOptimize(copy.data());
      benchmark::ClobberMemory();
    }
    const double end = Now();
    ours += loops_end - start;
    compiled += middle - loops_end;
    baseline += end - middle;
  }
  const double mib = static_cast<double>(kOutputBytes) * kRepeats * static_cast<double>(state.iterations()) / (1 << 20);
  state.counters["unpack_MiB_per_s"] = mib / ours;
  state.counters["memcpy_MiB_per_s"] = mib / baseline;
  state.counters["ratio"] = ours / baseline;
  state.counters["compiled_MiB_per_s"] = mib / compiled;
  state.counters["compiled_ratio"] = compiled / baseline;
  state.counters["compiled_speedup"] = ours / compiled;
}

void BM_UnpackV4_32Masked(benchmark::State& state)
{
  Unpack(state, 0x7C, 16);
}

void BM_UnpackV3_16Masked(benchmark::State& state)
{
  Unpack(state, 0x79, 6);
}

BENCHMARK(BM_UnpackV4_32Masked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnpackV3_16Masked)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
