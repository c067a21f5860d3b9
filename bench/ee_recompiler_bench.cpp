// The EE recompiler's compile cost: a 1024-instruction block of integer ALU instructions compiled
// again and again, against the EE interpreter (RunEEProgram's machine) executing the same block
// once. Reports guest instructions compiled per second, instructions interpreted per second, and
// compile time / interpretation time of the block as "ratio" (how many interpreted passes one
// compile costs). Then a loop of loads and stores run through fast memory against the same loop
// through the page lookup: "ratio" is the fast run's time over the lookup's.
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

constexpr uint32_t IType(uint32_t op, uint32_t rt, uint32_t rs, uint32_t imm)
{
  return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF);
}

// 65536 passes of word, doubleword and byte loads and stores of a data page, 13 instructions each.
EEProgram LoadStoreLoop()
{
  constexpr uint32_t kData = 0x200000;
  const std::vector<uint32_t> words = {
    IType(15, 4, 0, kData >> 16), IType(13, 2, 0, 0xFFFF), IType(9, 2, 2, 1), // lui, ori, addiu
    IType(0x23, 5, 4, 0), IType(0x23, 6, 4, 4), (5u << 21) | (6u << 16) | (5u << 11) | 0x21, // lw, lw, addu
    IType(0x2B, 5, 4, 8), IType(0x37, 7, 4, 16), IType(0x3F, 7, 4, 24), // sw, ld, sd
    IType(0x24, 8, 4, 1), IType(0x28, 8, 4, 33), IType(0x21, 9, 4, 2), IType(0x29, 9, 4, 40), // lbu, sb, lh, sh
    IType(9, 2, 2, static_cast<uint32_t>(-1)), IType(5, 0, 2, static_cast<uint32_t>(-12)), 0, // addiu, bne, nop
  };
  EEProgram program = EEProgramFromWords(kBlock, words);
  program.mappings.push_back({kData, 0x1000, kData});
  return program;
}

// Seconds of `passes` runs of the loop under the recompiler, compiled once before.
double TimeLoop(EEProgramMachine& machine, bool fastmem, int passes, benchmark::State& state)
{
  g_emulator_config.Cpu.Recompiler.EnableFastmem = fastmem;
  Error error;
  if (!machine.Load(LoadStoreLoop(), &error) ||
      machine.Run(EeRecompilerProvider, 1'000'000'000, false).stop != EEProgramStop::Break)
  {
    state.SkipWithError("the load/store loop did not reach its BREAK");
    return 0;
  }
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < passes; i++)
  {
    machine.Prepare(kBlock, {});
    machine.Run(EeRecompilerProvider, 1'000'000'000, false);
  }
  return Seconds(std::chrono::steady_clock::now() - start);
}

void BM_LoadStoreLoopFastMemoryAgainstLookup(benchmark::State& state)
{
  EEProgramMachine machine;
  constexpr int kPasses = 5;
  double fast = 0, lookup = 0;
  for (auto _ : state)
  {
    fast += TimeLoop(machine, true, kPasses, state);
    lookup += TimeLoop(machine, false, kPasses, state);
  }
  g_emulator_config.Cpu.Recompiler.EnableFastmem = false;
  const double instructions = static_cast<double>(state.iterations()) * kPasses * 65536 * 13;
  state.counters["fast_M_instructions_per_s"] = instructions / fast / 1e6;
  state.counters["lookup_M_instructions_per_s"] = instructions / lookup / 1e6;
  state.counters["ratio"] = fast / lookup;
}

} // namespace

BENCHMARK(BM_LoadStoreLoopFastMemoryAgainstLookup)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CompileAgainstInterpretingAluBlock)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
