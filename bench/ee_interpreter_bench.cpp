// The EE's speed on the C fixture program's CRC-32 of 4 MiB (with the fill of its buffer) through
// RunEEProgram's machine, against the same C built for the MIPS II and run as a whole process
// under qemu-mipsel, which translates the code. qemu's start-up (the same build exiting at once)
// is timed too, so that each ratio is also given against qemu's time less its start-up (the
// "_without_startup" ratios). Every time is taken twice: wall time, and processor time (the
// running thread's for the EE, the child processes' user and system time for qemu), which a busy
// machine disturbs far less; the "cpu_" ratios are those of the processor times.
//
// BM_InterpreterCrc32Of4MiB: the interpreter against qemu; reports the times, the guest
// instructions per second and interpreter time / qemu time as "ratio".
// BM_RecompilerCrc32Of4MiB: the recompiler, the interpreter and qemu in each iteration; reports
// the times, the guest instructions per second under the recompiler (counted by the interpreter's
// run of the same program), recompiler time / qemu time as "ratio" and interpreter time /
// recompiler time as "interpreter_ratio". The recompiler's time includes compiling.
// The machine is loaded and the recompiler reserved once, before the timed runs, as a running
// machine has them: each run restarts the program with its code dropped but keeps the memory map,
// the fast-memory views and the pages touched before.
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include "BenchTiming.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

const std::string kFixtures = EE_FIXTURES_DIR;
const std::string kQemu = "qemu-mipsel '" + kFixtures + "/crc.mips2' >/dev/null";
const std::string kQemuStartup = "qemu-mipsel '" + kFixtures + "/crc-startup.mips2' >/dev/null";

double Seconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

// Wall and processor seconds, summed over runs.
struct Times
{
  double wall = 0;
  double cpu = 0;

  Times& operator+=(const Times& other)
  {
    wall += other.wall;
    cpu += other.cpu;
    return *this;
  }
};

double ThreadCpuSeconds()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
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

// One run of the program under `provider` from its start on the prepared machine added to
// `times`; false when it did not reach its BREAK. `instructions` gets the count the run reports.
bool TimedRun(EEProgramMachine& machine, const EEProgram& program, const EeCpuProvider& provider,
              benchmark::State& state, Times* times, uint64_t* instructions = nullptr)
{
  state.PauseTiming();
  machine.Restart(program);
  state.ResumeTiming();
  const auto start = std::chrono::steady_clock::now();
  const double cpu = ThreadCpuSeconds();
  const EEProgramResult result = machine.Run(provider, 100'000'000'000, true);
  *times += Times{Seconds(std::chrono::steady_clock::now() - start), ThreadCpuSeconds() - cpu};
  if (result.stop != EEProgramStop::Break)
  {
    state.SkipWithError("the program did not reach its BREAK");
    return false;
  }
  if (instructions)
    *instructions += result.instructions;
  return true;
}

// qemu's times summed over the iterations: the CRC program's whole process and its start-up.
struct QemuTimes
{
  Times whole;
  Times startup;
};

bool TimedCommand(const std::string& command, benchmark::State& state, Times* times)
{
  const auto start = std::chrono::steady_clock::now();
  const double cpu = ChildrenCpuSeconds();
  if (std::system(command.c_str()) != 0)
  {
    state.SkipWithError("qemu-mipsel failed");
    return false;
  }
  *times += Times{Seconds(std::chrono::steady_clock::now() - start), ChildrenCpuSeconds() - cpu};
  return true;
}

// One timed run of each qemu program added to `times`; false when one failed.
bool AddQemuTimes(QemuTimes* times, benchmark::State& state)
{
  return TimedCommand(kQemu, state, &times->whole) && TimedCommand(kQemuStartup, state, &times->startup);
}

// `ours` and qemu's times per iteration under `name`, and `ours` over qemu's, with and without
// qemu's start-up.
void ReportAgainstQemu(benchmark::State& state, const char* name, const Times& ours, const QemuTimes& qemu)
{
  const double iterations = static_cast<double>(state.iterations());
  state.counters[std::string(name) + "_s"] = ours.wall / iterations;
  state.counters[std::string(name) + "_cpu_s"] = ours.cpu / iterations;
  state.counters["qemu_s"] = qemu.whole.wall / iterations;
  state.counters["qemu_cpu_s"] = qemu.whole.cpu / iterations;
  state.counters["qemu_startup_s"] = qemu.startup.wall / iterations;
  state.counters["qemu_startup_cpu_s"] = qemu.startup.cpu / iterations;
  state.counters["ratio"] = ours.wall / qemu.whole.wall;
  state.counters["ratio_without_startup"] = ours.wall / (qemu.whole.wall - qemu.startup.wall);
  state.counters["cpu_ratio"] = ours.cpu / qemu.whole.cpu;
  state.counters["cpu_ratio_without_startup"] = ours.cpu / (qemu.whole.cpu - qemu.startup.cpu);
}

void BM_InterpreterCrc32Of4MiB(benchmark::State& state)
{
  EEProgram program;
  if (!LoadCrcProgram(&program, state))
    return;
  EEProgramMachine machine;
  if (!PrepareMachine(machine, program, false, state))
    return;
  Times interpreter;
  QemuTimes qemu;
  uint64_t instructions = 0;
  for (auto _ : state)
  {
    if (!TimedRun(machine, program, EeInterpreterProvider, state, &interpreter, &instructions) ||
        !AddQemuTimes(&qemu, state))
      return;
  }
  state.counters["guest_M_instructions_per_s"] = static_cast<double>(instructions) / interpreter.wall / 1e6;
  ReportAgainstQemu(state, "interpreter", interpreter, qemu);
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
  Times recompiler, interpreter;
  QemuTimes qemu;
  uint64_t instructions = 0;
  for (auto _ : state)
  {
    if (!TimedRun(machine, program, EeRecompilerProvider, state, &recompiler) ||
        !TimedRun(machine, program, EeInterpreterProvider, state, &interpreter, &instructions) ||
        !AddQemuTimes(&qemu, state))
      return;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["interpreter_s"] = interpreter.wall / iterations;
  state.counters["guest_M_instructions_per_s"] = static_cast<double>(instructions) / recompiler.wall / 1e6;
  state.counters["interpreter_ratio"] = interpreter.wall / recompiler.wall;
  ReportAgainstQemu(state, "recompiler", recompiler, qemu);
}

} // namespace

BENCHMARK(BM_InterpreterCrc32Of4MiB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecompilerCrc32Of4MiB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
