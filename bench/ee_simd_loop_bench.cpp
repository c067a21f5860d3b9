// The EE recompiler against the interpreter on three loops of 10^7 guest instructions: one of
// multimedia instructions, one of FPU arithmetic (compiled by the single-precision path and, under
// "fpuFullMode", by the full-precision path), and one of COP2 macro words, VU0's matrix x vector
// transform (MULAx, MADDAy, MADDAz, MADDw per vertex, compiled through the VU recompiler's VU0
// unit), each a counted loop whose body is almost all instructions of its kind. Reports guest instructions per second under each and "ratio", the
// interpreter's time over the recompiler's (the aim is at least 10).
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuUnits.h"
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/microVU/MicroVuMacro.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr uint32_t kCode = 0x100000;
constexpr uint64_t kGuestInstructions = 10'000'000;

uint32_t Mmi(uint32_t funct, uint32_t sa, uint32_t rd, uint32_t rs, uint32_t rt)
{
  return 28u << 26 | rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
}

uint32_t Cop1S(uint32_t funct, uint32_t fd, uint32_t fs, uint32_t ft)
{
  return 17u << 26 | 16u << 21 | ft << 16 | fs << 11 | fd << 6 | funct;
}

uint32_t Mtc1(uint32_t rt, uint32_t fs)
{
  return 17u << 26 | 4u << 21 | rt << 16 | fs << 11;
}

constexpr uint32_t Lui(uint32_t rt, uint32_t imm)
{
  return 15u << 26 | rt << 16 | imm;
}
constexpr uint32_t Ori(uint32_t rt, uint32_t rs, uint32_t imm)
{
  return 13u << 26 | rs << 21 | rt << 16 | imm;
}

// The loop's setup, then `body` repeated with the counter in r2 (ADDIU, BNE, NOP closing each
// pass) so that the whole run is about 10^7 instructions. Answers the instructions run.
uint64_t LoopProgram(const std::vector<uint32_t>& setup, const std::vector<uint32_t>& body, EEProgram* program)
{
  const uint64_t perPass = body.size() + 3;
  const uint32_t passes = static_cast<uint32_t>(kGuestInstructions / perPass);
  std::vector<uint32_t> words = setup;
  words.push_back(Lui(2, passes >> 16));
  words.push_back(Ori(2, 2, passes & 0xFFFF));
  words.insert(words.end(), body.begin(), body.end());
  words.push_back(9u << 26 | 2u << 21 | 2u << 16 | 0xFFFF); // ADDIU r2, r2, -1
  words.push_back(5u << 26 | 2u << 21 | (0xFFFFu - static_cast<uint32_t>(body.size()) - 1)); // BNE r2, r0, body
  words.push_back(0);
  *program = EEProgramFromWords(kCode, words);
  return setup.size() + 2 + passes * perPass + 1;
}

// 24 multimedia instructions over r8-r20, HI and LO.
std::vector<uint32_t> MmiBody()
{
  return {
    Mmi(0x08, 0, 8, 9, 10),   // PADDW
    Mmi(0x08, 5, 11, 8, 12),  // PSUBH
    Mmi(0x08, 3, 13, 11, 9),  // PMAXW
    Mmi(0x09, 18, 14, 13, 8), // PAND
    Mmi(0x29, 18, 15, 14, 10), // POR
    Mmi(0x09, 19, 16, 15, 11), // PXOR
    Mmi(0x09, 14, 17, 16, 13), // PCPYLD
    Mmi(0x08, 18, 18, 17, 14), // PEXTLW
    Mmi(0x34, 3, 19, 0, 18),   // PSLLH 3
    Mmi(0x09, 28, 20, 19, 15), // PMULTH
    Mmi(0x09, 16, 9, 20, 16),  // PMADDH
    Mmi(0x09, 8, 10, 0, 0),    // PMFHI
    Mmi(0x08, 16, 12, 10, 17), // PADDSW
    Mmi(0x08, 2, 8, 12, 18),   // PCGTW
    Mmi(0x30, 0, 11, 0, 0),    // PMFHL.LW
    Mmi(0x08, 19, 13, 11, 19), // PPACW
    Mmi(0x29, 10, 14, 13, 20), // PINTEH
    Mmi(0x28, 1, 15, 0, 14),   // PABSW
    Mmi(0x28, 27, 16, 15, 14), // QFSRV
    Mmi(0x29, 14, 17, 16, 9),  // PCPYUD
    Mmi(0x28, 16, 18, 17, 10), // PADDUW
    Mmi(0x09, 27, 19, 0, 18),  // PREVH
    Mmi(0x3F, 5, 20, 0, 19),   // PSRAW 5
    Mmi(0x28, 3, 9, 20, 12),   // PMINW
  };
}

// 24 FPU instructions over values that stay near 1: f1 = 1.0001, f2 = 0.9999.
std::vector<uint32_t> FpuBody()
{
  return {
    Cop1S(0x02, 3, 3, 1),  Cop1S(0x02, 3, 3, 2),  Cop1S(0x00, 4, 3, 5),  Cop1S(0x01, 4, 4, 5),
    Cop1S(0x1A, 0, 3, 4),  Cop1S(0x1E, 0, 1, 2),  Cop1S(0x1C, 6, 3, 2),  Cop1S(0x1D, 7, 6, 1),
    Cop1S(0x28, 8, 6, 7),  Cop1S(0x29, 9, 6, 7),  Cop1S(0x03, 10, 8, 9), Cop1S(0x04, 11, 0, 10),
    Cop1S(0x05, 12, 7, 0), Cop1S(0x07, 13, 12, 0), Cop1S(0x06, 14, 13, 0), Cop1S(0x00, 15, 14, 11),
    Cop1S(0x18, 0, 15, 3), Cop1S(0x1F, 0, 4, 1),  Cop1S(0x1C, 16, 2, 2), Cop1S(0x34, 0, 16, 15),
    Cop1S(0x01, 17, 16, 5), Cop1S(0x02, 18, 17, 2), Cop1S(0x16, 19, 18, 1), Cop1S(0x00, 5, 5, 0),
  };
}

std::vector<uint32_t> FpuSetup()
{
  return {Lui(3, 0x3F80), Ori(3, 3, 0x0347), Mtc1(3, 1), Lui(3, 0x3F7F), Ori(3, 3, 0xF972), Mtc1(3, 2),
          Lui(3, 0x3F80), Mtc1(3, 3), Mtc1(3, 5), Mtc1(3, 4)};
}

// Six vertices of VU0's transform: rows in VF1-VF4, vertices in VF5-VF10, results in VF11-VF14.
std::vector<uint32_t> MacroTransformBody()
{
  constexpr uint32_t kCop2 = 0x4A000000, kXyzw = 15u << 21;
  auto accForm = [&](uint32_t bc, uint32_t op, uint32_t fs, uint32_t ft) {
    return kCop2 | kXyzw | ft << 16 | fs << 11 | op << 6 | 0x3C | bc;
  };
  std::vector<uint32_t> body;
  for (uint32_t vertex = 0; vertex < 6; vertex++)
  {
    const uint32_t v = 5 + vertex, out = 11 + vertex % 4;
    body.insert(body.end(), {accForm(0, 6, 1, v), accForm(1, 2, 2, v), accForm(2, 2, 3, v),
                             kCop2 | kXyzw | v << 16 | 4u << 11 | out << 6 | 11});
  }
  return body;
}

double Seconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

// One run of the loop from its start under the provider, in seconds; 0 when it did not reach its
// BREAK.
double TimeRun(EEProgramMachine& machine, const EeCpuProvider& provider)
{
  const uint64_t limit = &provider == &EeInterpreterProvider ? 2 * kGuestInstructions : 1'000'000'000'000ull;
  machine.Prepare(kCode, {});
  const auto start = std::chrono::steady_clock::now();
  const EEProgramResult run = machine.Run(provider, limit, false);
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  return run.stop == EEProgramStop::Break ? seconds : 0;
}

void RunLoopUnderOptions(benchmark::State& state, const std::vector<uint32_t>& setup,
                         const std::vector<uint32_t>& body)
{
  EEProgram program;
  const uint64_t instructions = LoopProgram(setup, body, &program);
  EEProgramMachine machine;
  // COP2 words reach VU0 through the VU's unit links, and compile through the VU recompiler.
  vuInstallUnits();
  mVUMacroInstall();
  Error error;
  const bool loaded = machine.Load(program, &error) && vuAttachMemory(&error);
  // VU0's registers near 1 so that the transform neither overflows nor underflows.
  for (int i = 1; i < 32; i++)
    vu0Regs.VF[i] = {{0x3F800000u + i, 0x3F7F0000u + i, 0x3F810000u - i, 0x3F800000u - i}};
  // The recompiler is reserved and the loop compiled by a first run, outside the timing.
  if (!loaded || TimeRun(machine, EeRecompilerProvider) == 0)
  {
    state.SkipWithError("the loop did not load or reach its BREAK");
    return;
  }
  double recompiled = 0, interpreted = 0;
  for (auto _ : state)
  {
    const double r = TimeRun(machine, EeRecompilerProvider);
    const double i = TimeRun(machine, EeInterpreterProvider);
    if (r == 0 || i == 0)
    {
      state.SkipWithError("the loop did not reach its BREAK");
      return;
    }
    recompiled += r;
    interpreted += i;
  }
  const double total = static_cast<double>(instructions) * static_cast<double>(state.iterations());
  state.counters["recompiled_M_instructions_per_s"] = total / recompiled / 1e6;
  state.counters["interpreted_M_instructions_per_s"] = total / interpreted / 1e6;
  state.counters["ratio"] = interpreted / recompiled;
}

void RunLoop(benchmark::State& state, const std::vector<uint32_t>& setup, const std::vector<uint32_t>& body,
             bool fpuFullMode = false)
{
  auto& options = g_emulator_config.Cpu.Recompiler;
  const uint32_t saved = options.bitset;
  options.EnableFastmem = false;
  options.fpuFullMode = fpuFullMode;
  RunLoopUnderOptions(state, setup, body);
  options.bitset = saved;
}

void BM_MmiLoopRecompiledAgainstInterpreted(benchmark::State& state)
{
  RunLoop(state, {}, MmiBody());
}

void BM_FpuLoopRecompiledAgainstInterpreted(benchmark::State& state)
{
  RunLoop(state, FpuSetup(), FpuBody());
}

void BM_FpuFullPrecisionLoopRecompiledAgainstInterpreted(benchmark::State& state)
{
  RunLoop(state, FpuSetup(), FpuBody(), true);
}

void BM_Vu0MacroTransformRecompiledAgainstInterpreted(benchmark::State& state)
{
  RunLoop(state, {}, MacroTransformBody());
}

} // namespace

BENCHMARK(BM_MmiLoopRecompiledAgainstInterpreted)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FpuLoopRecompiledAgainstInterpreted)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FpuFullPrecisionLoopRecompiledAgainstInterpreted)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Vu0MacroTransformRecompiledAgainstInterpreted)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
