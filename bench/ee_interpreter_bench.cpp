// The EE interpreter's speed: the C fixture program's CRC-32 of 4 MiB (with the fill of its buffer)
// through RunEEProgram's machine, against the same C built for the MIPS II and run as a whole
// process under qemu-mipsel, which translates the code. Reports both wall times, the guest
// instructions per second, and interpreter time / qemu time as "ratio".
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

const std::string kFixtures = EE_FIXTURES_DIR;

double Seconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

void BM_InterpreterCrc32Of4MiB(benchmark::State& state)
{
  EEProgram program;
  Error error;
  if (!LoadEEProgramElf(kFixtures + "/crc.elf", &program, &error))
  {
    state.SkipWithError(error.description.c_str());
    return;
  }
  // The serial port for the result and the stack.
  program.mappings.push_back({0x1000F000, 0x1000, 0x1000F000});
  program.mappings.push_back({0x01E00000, 0x100000, 0x01E00000});
  program.registers.emplace_back(29, 0x01F00000);
  const std::string qemu = "qemu-mipsel '" + kFixtures + "/crc.mips2' >/dev/null";

  EEProgramMachine machine;
  double interpreter = 0, baseline = 0;
  uint64_t instructions = 0;
  for (auto _ : state)
  {
    state.PauseTiming();
    if (!machine.Load(program, &error))
    {
      state.SkipWithError(error.description.c_str());
      return;
    }
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    const EEProgramResult result = machine.Run(1'000'000'000, true);
    interpreter += Seconds(std::chrono::steady_clock::now() - start);
    if (result.stop != EEProgramStop::Break)
    {
      state.SkipWithError("the program did not reach its BREAK");
      return;
    }
    instructions += result.instructions;

    start = std::chrono::steady_clock::now();
    if (std::system(qemu.c_str()) != 0)
    {
      state.SkipWithError("qemu-mipsel failed");
      return;
    }
    baseline += Seconds(std::chrono::steady_clock::now() - start);
  }
  state.counters["interpreter_s"] = interpreter / static_cast<double>(state.iterations());
  state.counters["qemu_s"] = baseline / static_cast<double>(state.iterations());
  state.counters["guest_M_instructions_per_s"] = static_cast<double>(instructions) / interpreter / 1e6;
  state.counters["ratio"] = interpreter / baseline;
}

} // namespace

BENCHMARK(BM_InterpreterCrc32Of4MiB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
