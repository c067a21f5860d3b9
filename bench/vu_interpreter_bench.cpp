// The VU1 micro-mode interpreter on a matrix x vector transform: 4096 FMAC-class pairs per
// iteration (two runs of a 2048-pair program: 511 vertices of MULAx, MADDAy, MADDAz, MADDw, then
// an E-bit end), against the same arithmetic in plain host floats. A second form adds the lower
// words of a real transform: each vertex loaded from data memory by LQ one vertex ahead, its
// result stored by SQ, and a DIV of 1 by its w. A third runs the same transform as COP2 macro
// operations through the EE interpreter's COP2 entry. Each reports interpreted pairs (or
// operations) per second and interpreter time / host time as "ratio", in the thread's processor
// time.
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeInterpreterBodies.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeUnitLinks.h"
#include "vemux/VU/VuUnits.h"
#include "vemux/VU/VuMicro.h"
#include "vemux/VU/VuRegisters.h"

#include "common/Error.h"

#include "VuTransformWork.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <vector>

namespace {

using namespace VuTransformWork;

// The thread's processor time, so that other work on the machine does not count.
double ThreadSeconds()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void RunVu1Transform(benchmark::State& state, bool with_lower)
{
  Error error;
  if (!eeReserveMachineMemory(&error) || !vuAttachMemory(&error))
  {
    state.SkipWithError(error.description.c_str());
    return;
  }
  const std::vector<uint32_t> program = TransformProgram(with_lower);
  std::memcpy(vu1Regs.microMem, program.data(), program.size() * 4);
  SetRegisters();
  // The vertices in data memory for the loads.
  for (int vertex = 0; vertex < kVertices + 1; ++vertex)
    std::memcpy(vu1Regs.dataMem + 16 * vertex, &vu1Regs.VF[kFirstVertex + vertex % kVertexRegisters], 16);
  float vf[32][4];
  std::memcpy(vf, vu1Regs.VF, sizeof(vf));
  float results[4][4];

  double interpreter = 0, host = 0;
  uint64_t pairs = 0;
  for (auto _ : state)
  {
    double start = ThreadSeconds();
    for (int run = 0; run < kRuns; ++run)
    {
      vuControl(vu1Regs, VuReg::Tpc) = 0;
      vpuStat() |= VpuStat::Vu1Running;
      vu1Interpreter.ExecuteCycles(1'000'000);
    }
    interpreter += ThreadSeconds() - start;
    pairs += kRuns * kPairsPerRun;

    start = ThreadSeconds();
    for (int run = 0; run < kRuns * kHostRepeats; ++run)
    {
      benchmark::DoNotOptimize(vf);
      HostTransform(vf, results);
      benchmark::DoNotOptimize(results);
    }
    host += (ThreadSeconds() - start) / kHostRepeats;
  }
  if (vuControl(vu1Regs, VuReg::Tpc) != kPairsPerRun)
    state.SkipWithError("the program did not end at its E bit");
  state.counters["pairs_M_per_s"] = static_cast<double>(pairs) / interpreter / 1e6;
  state.counters["interpreter_us"] = interpreter / static_cast<double>(state.iterations()) * 1e6;
  state.counters["host_us"] = host / static_cast<double>(state.iterations()) * 1e6;
  state.counters["ratio"] = interpreter / host;
  eeReleaseMachineMemory();
}

void BM_Vu1TransformLoop(benchmark::State& state)
{
  RunVu1Transform(state, false);
}

void BM_Vu1TransformLoadStoreDiv(benchmark::State& state)
{
  RunVu1Transform(state, true);
}

// The transform's four upper words per vertex as COP2 words (VU0 registers), each dispatched
// through the EE interpreter's COP2 body.
void BM_Vu0MacroTransform(benchmark::State& state)
{
  Error error;
  if (!eeReserveMachineMemory(&error) || !vuAttachMemory(&error))
  {
    state.SkipWithError(error.description.c_str());
    return;
  }
  vuInstallUnits();
  std::vector<uint32_t> words;
  for (int vertex = 0; vertex < kVertices; ++vertex)
  {
    const uint32_t v = kFirstVertex + vertex % kVertexRegisters;
    const uint32_t out = kFirstResult + vertex % 4;
    words.insert(words.end(), {0x4A000000 | FdGroup(0, 6, 1, v), 0x4A000000 | FdGroup(1, 2, 2, v),
                               0x4A000000 | FdGroup(2, 2, 3, v),
                               0x4A000000 | kXyzw | (v << 16) | (4 << 11) | (out << 6) | 11});
  }
  SetRegisters();
  std::memcpy(vu0Regs.VF, vu1Regs.VF, sizeof(vu0Regs.VF));
  float vf[32][4];
  std::memcpy(vf, vu0Regs.VF, sizeof(vf));
  float results[4][4];
  double macro = 0, host = 0;
  uint64_t operations = 0;
  for (auto _ : state)
  {
    double start = ThreadSeconds();
    for (int run = 0; run < kRuns; ++run)
    {
      for (uint32_t word : words)
      {
        eeCpuRegs.code = word;
        EeInterpreter::COP2();
      }
    }
    macro += ThreadSeconds() - start;
    operations += kRuns * words.size();

    start = ThreadSeconds();
    for (int run = 0; run < kRuns * kHostRepeats; ++run)
    {
      benchmark::DoNotOptimize(vf);
      HostTransform(vf, results);
      benchmark::DoNotOptimize(results);
    }
    host += (ThreadSeconds() - start) / kHostRepeats;
  }
  state.counters["operations_M_per_s"] = static_cast<double>(operations) / macro / 1e6;
  state.counters["ratio"] = macro / host;
  Ee::SetUnitLinks(nullptr);
  eeReleaseMachineMemory();
}

} // namespace

BENCHMARK(BM_Vu1TransformLoop)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Vu1TransformLoadStoreDiv)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Vu0MacroTransform)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_MAIN();
