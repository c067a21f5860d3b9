// The EE's speed on the C fixture program's CRC-32 of 4 MiB (with the fill of its buffer) through
// RunEEProgram's machine, against the same C built for the MIPS II and run as a whole process
// under qemu-mipsel, which translates the code.
//
// BM_InterpreterCrc32Of4MiB: the interpreter against qemu; reports both wall times, the guest
// instructions per second and interpreter time / qemu time as "ratio".
// BM_RecompilerCrc32Of4MiB: the recompiler, the interpreter and qemu in each iteration; reports
// the three wall times, the guest instructions per second under the recompiler (counted by the
// interpreter's run of the same program), recompiler time / qemu time as "ratio" and interpreter
// time / recompiler time as "interpreter_ratio". The recompiler's time includes compiling.
// The machine is loaded and the recompiler reserved once, before the timed runs, as a running
// machine has them: each run restarts the program with its code dropped but keeps the memory map,
// the fast-memory views and the pages touched before.
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

const std::string kFixtures = EE_FIXTURES_DIR;
const std::string kQemu = "qemu-mipsel '" + kFixtures + "/crc.mips2' >/dev/null";

double Seconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

bool LoadCrcProgram(EEProgram* program, benchmark::State& state)
{
  Error error;
  if (!LoadEEProgramElf(kFixtures + "/crc.elf", program, &error))
  {
    state.SkipWithError(error.description.c_str());
    return false;
  }
  // The serial port for the result and the stack.
  program->mappings.push_back({0x1000F000, 0x1000, 0x1000F000});
  program->mappings.push_back({0x01E00000, 0x100000, 0x01E00000});
  program->registers.emplace_back(29, 0x01F00000);
  return true;
}

// Loads the program; with `recompiler` also runs it once untimed under the recompiler, which
// reserves it and builds the fast-memory views.
bool PrepareMachine(EEProgramMachine& machine, const EEProgram& program, bool recompiler, benchmark::State& state)
{
  Error error;
  if (!machine.Load(program, &error))
  {
    state.SkipWithError(error.description.c_str());
    return false;
  }
  if (recompiler && machine.Run(EeRecompilerProvider, 100'000'000'000, true).stop != EEProgramStop::Break)
  {
    state.SkipWithError("the program did not reach its BREAK");
    return false;
  }
  return true;
}

// One run of the program under `provider` from its start on the prepared machine: its wall time,
// or a negative time when it did not reach its BREAK. `instructions` gets the count the run
// reports.
double TimedRun(EEProgramMachine& machine, const EEProgram& program, const EeCpuProvider& provider,
                benchmark::State& state, uint64_t* instructions = nullptr)
{
  state.PauseTiming();
  machine.Restart(program);
  state.ResumeTiming();
  const auto start = std::chrono::steady_clock::now();
  const EEProgramResult result = machine.Run(provider, 100'000'000'000, true);
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  if (result.stop != EEProgramStop::Break)
  {
    state.SkipWithError("the program did not reach its BREAK");
    return -1;
  }
  if (instructions)
    *instructions += result.instructions;
  return seconds;
}

double TimedQemu(benchmark::State& state)
{
  const auto start = std::chrono::steady_clock::now();
  if (std::system(kQemu.c_str()) != 0)
  {
    state.SkipWithError("qemu-mipsel failed");
    return -1;
  }
  return Seconds(std::chrono::steady_clock::now() - start);
}

void BM_InterpreterCrc32Of4MiB(benchmark::State& state)
{
  EEProgram program;
  if (!LoadCrcProgram(&program, state))
    return;
  EEProgramMachine machine;
  if (!PrepareMachine(machine, program, false, state))
    return;
  double interpreter = 0, baseline = 0;
  uint64_t instructions = 0;
  for (auto _ : state)
  {
    const double run = TimedRun(machine, program, EeInterpreterProvider, state, &instructions);
    const double qemu = run < 0 ? -1 : TimedQemu(state);
    if (qemu < 0)
      return;
    interpreter += run;
    baseline += qemu;
  }
  state.counters["interpreter_s"] = interpreter / static_cast<double>(state.iterations());
  state.counters["qemu_s"] = baseline / static_cast<double>(state.iterations());
  state.counters["guest_M_instructions_per_s"] = static_cast<double>(instructions) / interpreter / 1e6;
  state.counters["ratio"] = interpreter / baseline;
}

void BM_RecompilerCrc32Of4MiB(benchmark::State& state)
{
  EEProgram program;
  if (!LoadCrcProgram(&program, state))
    return;
  // The fast path is chosen as a machine's settings choose it by default.
  g_emulator_config.Cpu.Recompiler.EnableEE = true;
  g_emulator_config.Cpu.Recompiler.EnableFastmem = true;
  EEProgramMachine machine;
  if (!PrepareMachine(machine, program, true, state))
    return;
  double recompiler = 0, interpreter = 0, baseline = 0;
  uint64_t instructions = 0;
  for (auto _ : state)
  {
    const double rec = TimedRun(machine, program, EeRecompilerProvider, state);
    const double run = rec < 0 ? -1 : TimedRun(machine, program, EeInterpreterProvider, state, &instructions);
    const double qemu = run < 0 ? -1 : TimedQemu(state);
    if (qemu < 0)
      return;
    recompiler += rec;
    interpreter += run;
    baseline += qemu;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["recompiler_s"] = recompiler / iterations;
  state.counters["interpreter_s"] = interpreter / iterations;
  state.counters["qemu_s"] = baseline / iterations;
  state.counters["guest_M_instructions_per_s"] = static_cast<double>(instructions) / recompiler / 1e6;
  state.counters["ratio"] = recompiler / baseline;
  state.counters["interpreter_ratio"] = interpreter / recompiler;
}

} // namespace

BENCHMARK(BM_InterpreterCrc32Of4MiB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecompilerCrc32Of4MiB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
