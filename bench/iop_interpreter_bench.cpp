// The IOP interpreter's and recompiler's speed: the C fixture program (CRC-32, quicksort, string
// hash, Adler-32, bignum multiply) on the IOP test machine, against the same compiled bodies run
// as a whole process under qemu-mipsel. The interpreter's benchmark reports both wall times, the
// interpreted instructions per second, and interpreter time / qemu time as "ratio"; the
// recompiler's (compiling included) runs the interpreter and qemu in the same run and reports its
// time over qemu's as "ratio" (aim: at most 1.0) and over the interpreter's.
#include "IopTestMachine.h"

#include "vemux/x86/IOP/IopRecompiler.h"

#include "vemux/IOP/IopRegisters.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

const std::string kFixtures = IOP_FIXTURES_DIR;

double Seconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

// The test machine's set-up without a test around it.
class Machine final : public IopTest
{
public:
  void Start() { SetUp(); }
  void TestBody() override {}
};

// One run from a fresh machine: its wall time and guest instructions, or a negative time.
double TimedRun(Machine& machine, const std::vector<uint8_t>& image, const IopCpuProvider* provider,
                uint64_t* instructions)
{
  machine.Start();
  const uint64_t first = iopCpuRegs.cycle;
  const auto start = std::chrono::steady_clock::now();
  if (!RunIopProgram(image, 0x10000, 1'000'000, provider))
    return -1;
  const double seconds = Seconds(std::chrono::steady_clock::now() - start);
  *instructions += iopCpuRegs.cycle - first;
  return seconds;
}

// The same program as a whole process under qemu-mipsel: its wall time, or a negative time.
double TimedQemuRun()
{
  static const std::string command = "qemu-mipsel '" + kFixtures + "/programs.qemu.elf' >/dev/null";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0)
    return -1;
  return Seconds(std::chrono::steady_clock::now() - start);
}

// The fixture program's image, or an empty one with the benchmark marked as failed.
std::vector<uint8_t> LoadPrograms(benchmark::State& state)
{
  std::string error;
  std::vector<uint8_t> image = ReadFileBytes(kFixtures + "/programs.bin", &error);
  if (!error.empty())
  {
    state.SkipWithError(error.c_str());
    image.clear();
  }
  return image;
}

void BM_InterpreterPrograms(benchmark::State& state)
{
  const std::vector<uint8_t> image = LoadPrograms(state);
  if (image.empty())
    return;
  Machine machine;
  double interpreter = 0, baseline = 0;
  uint64_t instructions = 0;
  for (auto _ : state)
  {
    const double i = TimedRun(machine, image, &IopInterpreterProvider, &instructions);
    const double q = TimedQemuRun();
    if (i < 0 || q < 0)
    {
      state.SkipWithError(i < 0 ? "the program did not reach its break" : "qemu-mipsel failed");
      return;
    }
    interpreter += i;
    baseline += q;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["interpreter_s"] = interpreter / n;
  state.counters["qemu_s"] = baseline / n;
  state.counters["guest_M_instructions_per_s"] = static_cast<double>(instructions) / interpreter / 1e6;
  state.counters["ratio"] = interpreter / baseline;
}

void BM_RecompilerPrograms(benchmark::State& state)
{
  const std::vector<uint8_t> image = LoadPrograms(state);
  if (image.empty())
    return;
  IopRecompilerProvider.Reserve();
  Machine machine;
  double recompiler = 0, interpreter = 0, baseline = 0, reset = 0;
  uint64_t compiledInstructions = 0, interpretedInstructions = 0;
  for (auto _ : state)
  {
    const double r = TimedRun(machine, image, &IopRecompilerProvider, &compiledInstructions);
    const double i = TimedRun(machine, image, &IopInterpreterProvider, &interpretedInstructions);
    if (r < 0 || i < 0)
    {
      state.SkipWithError("the program did not reach its break");
      return;
    }
    recompiler += r;
    interpreter += i;
    // What of the recompiler's time is its reset (every slot back to the compile stub).
    const auto resetStart = std::chrono::steady_clock::now();
    IopRecompilerProvider.Reset();
    reset += Seconds(std::chrono::steady_clock::now() - resetStart);
    const double q = TimedQemuRun();
    if (q < 0)
    {
      state.SkipWithError("qemu-mipsel failed");
      return;
    }
    baseline += q;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["recompiler_s"] = recompiler / n;
  state.counters["recompiler_reset_s"] = reset / n;
  state.counters["interpreter_s"] = interpreter / n;
  state.counters["qemu_s"] = baseline / n;
  state.counters["recompiler_M_instructions_per_s"] = static_cast<double>(compiledInstructions) / recompiler / 1e6;
  state.counters["interpreter_M_instructions_per_s"] = static_cast<double>(interpretedInstructions) / interpreter / 1e6;
  state.counters["ratio"] = recompiler / baseline;
  state.counters["ratio_to_interpreter"] = recompiler / interpreter;
}

} // namespace

BENCHMARK(BM_InterpreterPrograms)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RecompilerPrograms)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
