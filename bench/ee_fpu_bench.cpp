// An FPU-heavy loop of about 10^7 guest instructions (adds, multiplies, the accumulator forms,
// divides, roots, maxima, compares) run by the EE interpreter, by the recompiler's
// single-precision FPU path and by its full-precision path, in one run. Reports millions of guest
// instructions per second for each and the ratios interpreter time / recompiled time.
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr uint32_t kLoop = 0x100000;

constexpr uint32_t Single(uint32_t funct, uint32_t fd, uint32_t fs, uint32_t ft)
{
  return (17u << 26) | (16u << 21) | (ft << 16) | (fs << 11) | (fd << 6) | funct;
}
constexpr uint32_t Mtc1(uint32_t rt, uint32_t fs)
{
  return (17u << 26) | (4u << 21) | (rt << 16) | (fs << 11);
}
constexpr uint32_t Lui(uint32_t rt, uint32_t imm)
{
  return (15u << 26) | (rt << 16) | imm;
}

// 16 instructions a pass (13 FPU), 589 824 passes, then the BREAK.
constexpr uint32_t kPasses = 9 << 16;
constexpr int kPassInstructions = 16;

EEProgram FpuLoop()
{
  const std::vector<uint32_t> words = {
    Lui(4, 0x3F80), Mtc1(4, 1), Lui(4, 0x3F00), Mtc1(4, 2), Lui(4, 0x4000), Mtc1(4, 3), Lui(2, kPasses >> 16),
    // The pass.
    Single(0x00, 4, 1, 2),  // add.s
    Single(0x02, 5, 4, 3),  // mul.s
    Single(0x01, 6, 5, 1),  // sub.s
    Single(0x1A, 0, 1, 2),  // mula.s
    Single(0x1C, 7, 3, 2),  // madd.s
    Single(0x1D, 8, 4, 2),  // msub.s
    Single(0x03, 9, 5, 3),  // div.s
    Single(0x04, 10, 0, 3), // sqrt.s
    Single(0x28, 11, 4, 5), // max.s
    Single(0x29, 12, 4, 5), // min.s
    Single(0x34, 0, 4, 5),  // c.lt.s
    Single(0x18, 0, 6, 7),  // adda.s
    Single(0x07, 13, 8, 0), // neg.s
    (9u << 26) | (2u << 21) | (2u << 16) | 0xFFFF, // addiu $2, $2, -1
    (5u << 26) | (2u << 21) | ((-15) & 0xFFFF),    // bne $2, $0, pass
    0,                                             // nop
  };
  return EEProgramFromWords(kLoop, words);
}

double Seconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

// Seconds of one run of the loop under `provider` (a recompiler compiles it in a first run).
double TimeRun(EEProgramMachine& machine, const EeCpuProvider& provider, benchmark::State& state)
{
  Error error;
  if (!machine.Load(FpuLoop(), &error))
  {
    state.SkipWithError(error.description.c_str());
    return 0;
  }
  const bool interpreter = &provider == &EeInterpreterProvider;
  const uint64_t limit = interpreter ? 100'000'000 : 100'000'000'000;
  if (!interpreter && machine.Run(provider, limit, false).stop != EEProgramStop::Break)
  {
    state.SkipWithError("the recompiled loop did not reach its BREAK");
    return 0;
  }
  machine.Prepare(kLoop, {});
  const auto start = std::chrono::steady_clock::now();
  const EEProgramStop stop = machine.Run(provider, limit, false).stop;
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  if (stop != EEProgramStop::Break)
    state.SkipWithError("the loop did not reach its BREAK");
  return seconds;
}

void BM_FpuLoopRecompiledAgainstInterpreted(benchmark::State& state)
{
  auto& options = g_emulator_config.Cpu.Recompiler;
  const uint32_t saved = options.bitset;
  options.EnableFastmem = false;
  EEProgramMachine machine;
  double interpreted = 0, single = 0, full = 0;
  for (auto _ : state)
  {
    interpreted += TimeRun(machine, EeInterpreterProvider, state);
    options.fpuFullMode = false;
    single += TimeRun(machine, EeRecompilerProvider, state);
    options.fpuFullMode = true;
    full += TimeRun(machine, EeRecompilerProvider, state);
  }
  options.bitset = saved;
  const double instructions = static_cast<double>(state.iterations()) * kPasses * kPassInstructions;
  state.counters["interpreted_M_instructions_per_s"] = instructions / interpreted / 1e6;
  state.counters["single_M_instructions_per_s"] = instructions / single / 1e6;
  state.counters["full_M_instructions_per_s"] = instructions / full / 1e6;
  state.counters["ratio_single"] = interpreted / single;
  state.counters["ratio_full"] = interpreted / full;
}

} // namespace

BENCHMARK(BM_FpuLoopRecompiledAgainstInterpreted)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
