// The EE recompiler's compile cost: a 1024-instruction block of integer ALU instructions compiled
// again and again, against the EE interpreter (RunEEProgram's machine) executing the same block
// once. Reports guest instructions compiled per second, instructions interpreted per second, and
// compile time / interpretation time of the block as "ratio" (how many interpreted passes one
// compile costs).
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kBlock = 0x100000;
constexpr int kWords = 1024;

double Seconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

// 1023 seeded register and immediate ALU instructions that cannot trap, then the BREAK that
// ends the page.
std::vector<uint32_t> AluBlock()
{
  static constexpr uint32_t kRegisterFuncts[] = {0x21, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2A, 0x2B, 0x2D, 0x2F};
  static constexpr uint32_t kImmediateOps[] = {9, 10, 11, 12, 13, 14, 15, 25};
  std::mt19937 random(105);
  std::vector<uint32_t> words;
  for (int i = 0; i < kWords - 1; i++)
  {
    const uint32_t rs = 2 + random() % 14, rt = 2 + random() % 14, rd = 2 + random() % 14;
    if (random() % 2)
      words.push_back((rs << 21) | (rt << 16) | (rd << 11) | kRegisterFuncts[random() % 10]);
    else
      words.push_back((kImmediateOps[random() % 8] << 26) | (rs << 21) | (rt << 16) | (random() & 0xFFFF));
  }
  return words;
}

void BM_CompileAgainstInterpretingAluBlock(benchmark::State& state)
{
  g_emulator_config.Cpu.Recompiler.EnableFastmem = false;
  EEProgram program = EEProgramFromWords(kBlock, AluBlock());
  EEProgramMachine machine;
  Error error;
  if (!machine.Load(program, &error))
  {
    state.SkipWithError(error.description.c_str());
    return;
  }
  // Everything is reserved and the block is compiled once before timing.
  if (machine.Run(EeRecompilerProvider, 1'000'000, false).stop != EEProgramStop::Break)
  {
    state.SkipWithError("the recompiled block did not reach its BREAK");
    return;
  }

  constexpr int kPasses = 50;
  double compile = 0, interpret = 0;
  for (auto _ : state)
  {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPasses; i++)
    {
      recInvalidateRange(kBlock, kWords);
      recRecompile(kBlock);
    }
    compile += Seconds(std::chrono::steady_clock::now() - start);

    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPasses; i++)
    {
      machine.Prepare(kBlock, {});
      if (machine.Run(EeInterpreterProvider, 10'000, false).stop != EEProgramStop::Break)
      {
        state.SkipWithError("the interpreted block did not reach its BREAK");
        return;
      }
    }
    interpret += Seconds(std::chrono::steady_clock::now() - start);
  }
  const double instructions = static_cast<double>(state.iterations()) * kPasses * kWords;
  state.counters["compiled_M_instructions_per_s"] = instructions / compile / 1e6;
  state.counters["interpreted_M_instructions_per_s"] = instructions / interpret / 1e6;
  state.counters["ratio"] = compile / interpret;
}

} // namespace

BENCHMARK(BM_CompileAgainstInterpretingAluBlock)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
