// The EE recompiler on small C kernels of different kinds, as a user runs a program: each kernel
// is built by mipsel gcc at -O2 for the R5900 and run as a whole process through
// `RunEEProgram --cpu recompiler`, and built for the MIPS II and run under qemu-mipsel, which
// translates the code (scripts/fixtures/ee-kernels). Each iteration is a round: each side's
// start-up (the same frame without work, empty.*), then qemu's kernel, RunEEProgram's and qemu's
// again. A round's ratio is the recompiler's time on the work over qemu's (the mean of its two
// runs), each side's start-up taken off, and "ratio" is the median over the rounds; "cpu_ratio"
// does the same with the processes' user and system time. Machines whose processors change speed
// every few seconds move whole runs by half their time: the sides of one round run at one speed,
// and a round split by a change does not move the median. Both sides print their results; a
// difference fails the benchmark, and the label shows them.
//
// BM_Kernel/<name>: one kernel. BM_StartUp: the empty program on both sides and "startup_ratio",
// RunEEProgram's start-up over qemu's. Its start-up is mostly page faults and mappings: tables that
// hold one value almost everywhere (the virtual TLB's maps, the fast-memory page table, the
// recompiler's block-entry arrays) are mapped from small files of that value and cost a page only
// where written, and the tool ends without tearing the machine down. What remains: loading the
// shared libraries, the recompiler's page lookup tables written whole, the reset's and the
// fast-memory rebuild's sweeps over the 8 MiB virtual map, the GS and output-capture threads,
// and the exit unmapping what was touched. BM_GeometricMean: the geometric mean of the kernel
// ratios measured before it in the same run.
//
// Where the recompiler's time goes on these kernels (perf): most of it in compiled code, one guest
// instruction at a time (each 32-bit result sign-extended into its 64-bit register) with every
// block ending in the recompiler's block-end code (its written registers stored, its cycles added
// to a register whose sign is the event test); a block that branches back to its own start, and a
// loop of up to 8 blocks within 256 bytes of its first ("search"), keep their most used registers
// in host registers across passes, while a longer loop ("softfloat", some 25 short blocks over
// about 600 bytes) writes them back at every block end. Then the event test, which that code enters
// at least every 3072 EE cycles and at each half scan line (half the tests update the timers): a
// tenth to a quarter of the time on most kernels, none measurable on "adler32", whose dependent
// chain leaves the processor room to run it alongside, and a third on "softfloat". Its host code
// (the IOP's and the timers' catch-up, the tool's stop check) runs some 25 ns a test; a test costs
// about that on the straight loops ("copy-bytes", "crc32-bitwise") and 85-95 ns on the branchy ones
// ("search", "softfloat"), where even a way out that only moves the deadline and jumps straight
// back to the linked block costs up to a tenth of the run. Last, for the random accesses of "sort",
// data cache misses that both sides share.
#include "BenchTiming.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string kKernels = EE_KERNELS_DIR;
const std::string kRunEEProgram = RUN_EE_PROGRAM;

// Wall and processor seconds, summed over runs.
struct Times
{
  double wall = 0;
  double cpu = 0;

  void Add(const Times& other)
  {
    wall += other.wall;
    cpu += other.cpu;
  }
};

// Runs `command`, adds its times and returns what it printed; false when it failed.
bool TimedCommand(const std::string& command, Times* times, std::string* output)
{
  const auto start = std::chrono::steady_clock::now();
  const double cpu = ChildrenCpuSeconds();
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe)
    return false;
  output->clear();
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    output->append(buffer, got);
  const int status = pclose(pipe);
  times->wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  times->cpu += ChildrenCpuSeconds() - cpu;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string EeCommand(const std::string& name)
{
  // The options the tests run their C programs with: the serial port and a stack.
  return "'" + kRunEEProgram + "' --elf '" + kKernels + "/" + name +
         ".elf' --map 0x1000F000:0x1000:0x1000F000 --map 0x01E00000:0x100000:0x01E00000 --reg sp=0x01F00000 "
         "--console-only --cpu recompiler --limit 1000000000000";
}

std::string QemuCommand(const std::string& name)
{
  return "qemu-mipsel '" + kKernels + "/" + name + ".mips2'";
}

struct SideTimes
{
  Times ee, qemu, eeStartup, qemuStartup;

  void Add(const SideTimes& round)
  {
    ee.Add(round.ee);
    qemu.Add(round.qemu);
    eeStartup.Add(round.eeStartup);
    qemuStartup.Add(round.qemuStartup);
  }
};

// One round: each side's empty program, then qemu's kernel, RunEEProgram's and qemu's again, so
// that qemu's time (the mean of its two runs) brackets RunEEProgram's; `times` holds the round's
// times, qemu's kernel already halved. The kernel's output in `ee_output`; false (with the
// benchmark skipped) when a run failed or the outputs differ.
bool RunRound(const std::string& name, benchmark::State& state, SideTimes* times, std::string* ee_output)
{
  *times = {};
  std::string qemu_output, empty;
  if (!TimedCommand(EeCommand("empty"), &times->eeStartup, &empty) ||
      !TimedCommand(QemuCommand("empty"), &times->qemuStartup, &empty))
  {
    state.SkipWithError("an empty program failed");
    return false;
  }
  if (name == "empty")
    return true;
  const auto runQemu = [&] {
    if (TimedCommand(QemuCommand(name), &times->qemu, &qemu_output))
      return true;
    state.SkipWithError(("qemu-mipsel failed on " + name).c_str());
    return false;
  };
  if (!runQemu())
    return false;
  if (!TimedCommand(EeCommand(name), &times->ee, ee_output))
  {
    state.SkipWithError(("RunEEProgram failed on " + name).c_str());
    return false;
  }
  if (!runQemu())
    return false;
  if (*ee_output != qemu_output)
  {
    state.SkipWithError(("the results differ: " + *ee_output + " / " + qemu_output).c_str());
    return false;
  }
  times->qemu.wall /= 2;
  times->qemu.cpu /= 2;
  return true;
}

std::map<std::string, double>& KernelRatios()
{
  static std::map<std::string, double> ratios;
  return ratios;
}

std::string OneLine(std::string text)
{
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  for (char& c : text)
    c = c == '\n' ? ';' : c;
  return text;
}

void BM_Kernel(benchmark::State& state, const std::string& name)
{
  SideTimes total;
  std::vector<double> ratios, cpuRatios;
  std::string output;
  for (auto _ : state)
  {
    SideTimes round;
    if (!RunRound(name, state, &round, &output))
      return;
    total.Add(round);
    ratios.push_back((round.ee.wall - round.eeStartup.wall) / (round.qemu.wall - round.qemuStartup.wall));
    cpuRatios.push_back((round.ee.cpu - round.eeStartup.cpu) / (round.qemu.cpu - round.qemuStartup.cpu));
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ee_s"] = total.ee.wall / n;
  state.counters["qemu_s"] = total.qemu.wall / n;
  state.counters["ee_startup_s"] = total.eeStartup.wall / n;
  state.counters["qemu_startup_s"] = total.qemuStartup.wall / n;
  const double ratio = Median(ratios);
  state.counters["ratio"] = ratio;
  state.counters["cpu_ratio"] = Median(cpuRatios);
  KernelRatios()[name] = ratio;
  state.SetLabel("both print: " + OneLine(output));
}

void BM_StartUp(benchmark::State& state)
{
  SideTimes total;
  std::string output;
  for (auto _ : state)
  {
    SideTimes round;
    if (!RunRound("empty", state, &round, &output))
      return;
    total.Add(round);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ee_startup_s"] = total.eeStartup.wall / n;
  state.counters["qemu_startup_s"] = total.qemuStartup.wall / n;
  state.counters["startup_ratio"] = total.eeStartup.wall / total.qemuStartup.wall;
  state.counters["startup_cpu_ratio"] = total.eeStartup.cpu / total.qemuStartup.cpu;
}

void BM_GeometricMean(benchmark::State& state)
{
  for (auto _ : state)
  {
  }
  double logs = 0;
  for (const auto& [name, ratio] : KernelRatios())
    logs += std::log(ratio);
  if (KernelRatios().empty())
  {
    state.SkipWithError("no kernel ran");
    return;
  }
  state.counters["kernels"] = static_cast<double>(KernelRatios().size());
  state.counters["geometric_mean_ratio"] = std::exp(logs / static_cast<double>(KernelRatios().size()));
}

} // namespace

BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Kernel, crc32_bitwise, std::string("crc32-bitwise"))->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(BM_Kernel, crc32_table, std::string("crc32-table"))->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(BM_Kernel, adler32, std::string("adler32"))->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(BM_Kernel, sort, std::string("sort"))->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(BM_Kernel, copy_bytes, std::string("copy-bytes"))->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(BM_Kernel, copy_words, std::string("copy-words"))->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(BM_Kernel, matrix, std::string("matrix"))->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(BM_Kernel, search, std::string("search"))->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(BM_Kernel, divide, std::string("divide"))->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(BM_Kernel, softfloat, std::string("softfloat"))->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_GeometricMean)->Iterations(1);
BENCHMARK_MAIN();
