// A breakpoint condition's per-hit cost: EvaluateCompiledExpression of "r4 == 0x10 && [sp+8] != 0"
// against the same test written in C++ over the same registers and memory, in the same run.
// Reports ours / the C++'s time as "ratio".
#include "BenchTiming.h"

#include "vemux/RunEEProgram/EEProgramRun.h"
#include "common/Error.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/debugger/MipsExpressionFunctions.h"
#include "vemux/debugger/R5900DebugInterface.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kEvaluations = 200000;

void BM_ConditionAgainstCpp(benchmark::State& state)
{
  EEProgramMachine machine;
  Error error;
  if (!machine.Load(EEProgramFromWords(0x00100000, {0, 0, 0, 0}), &error))
  {
    state.SkipWithError(error.description.c_str());
    return;
  }
  eeCpuRegs.gpr[4] = u128::From64(0x10);
  eeCpuRegs.gpr[29] = u128::From64(0x00100000);
  g_ee_debug_interface.WriteU32(0x00100008, 1);

  std::vector<ExpressionToken> tokens;
  MipsExpressionFunctions functions(&g_ee_debug_interface, nullptr, false);
  std::string text;
  if (!CompileExpression("r4 == 0x10 && [sp+8] != 0", functions, tokens, text))
  {
    state.SkipWithError(text.c_str());
    return;
  }
  double ours = 0, theirs = 0;
  for (auto _ : state)
  {
    ours = Milliseconds([&] {
      for (int i = 0; i < kEvaluations; i++)
      {
        uint64_t result = 0;
        EvaluateCompiledExpression(&g_ee_debug_interface, tokens, result, text);
        benchmark::DoNotOptimize(result);
      }
    });
    theirs = Milliseconds([&] {
      for (int i = 0; i < kEvaluations; i++)
      {
        const uint64_t sp = g_ee_debug_interface.GetRegisterValue(0, 29).Low();
        const bool hit = g_ee_debug_interface.GetRegisterValue(0, 4).Low() == 0x10 &&
                         g_ee_debug_interface.ReadU32(static_cast<uint32_t>(sp + 8), nullptr) != 0;
        benchmark::DoNotOptimize(hit);
      }
    });
  }
  state.counters["ratio"] = ours / theirs;
  state.counters["ours_ns_per_hit"] = ours * 1e6 / kEvaluations;
  state.counters["cpp_ns_per_hit"] = theirs * 1e6 / kEvaluations;
}

} // namespace

BENCHMARK(BM_ConditionAgainstCpp)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
