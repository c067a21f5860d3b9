// The VU1 micro-mode interpreter on a matrix x vector transform: 4096 FMAC-class pairs per
// iteration (two runs of a 2048-pair program: 511 vertices of MULAx, MADDAy, MADDAz, MADDw, then
// an E-bit end), against the same arithmetic in plain host floats. Reports interpreted pairs per
// second and interpreter time / host time as "ratio", both in the thread's processor time.
#include "vemux/EE/EeDataArea.h"
#include "vemux/VU/VuMicro.h"
#include "vemux/VU/VuRegisters.h"

#include "common/Error.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int kVertices = 511;
constexpr int kPairsPerRun = 2048;
constexpr int kRuns = 2;
// The host transform is short next to the clock's own cost: it is timed over many repeats.
constexpr int kHostRepeats = 64;
// Rows of the matrix in VF1-VF4, vertices cycling through VF5-VF27, results through VF28-VF31.
constexpr uint32_t kFirstVertex = 5, kVertexRegisters = 23, kFirstResult = 28;
constexpr uint32_t kXyzw = 15u << 21;

constexpr uint32_t FdGroup(uint32_t bc, uint32_t sub_op, uint32_t fs, uint32_t ft)
{
  return kXyzw | (ft << 16) | (fs << 11) | (sub_op << 6) | 0x3C | bc;
}

std::vector<uint32_t> TransformProgram()
{
  constexpr uint32_t kLowerNop = 0x8000033C, kUpperNop = 0x2FF, kEBit = 1u << 30;
  std::vector<uint32_t> words;
  for (int vertex = 0; vertex < kVertices; ++vertex)
  {
    const uint32_t v = kFirstVertex + vertex % kVertexRegisters;
    const uint32_t out = kFirstResult + vertex % 4;
    const uint32_t uppers[4] = {
        FdGroup(0, 6, 1, v),                      // MULAx ACC, VF1, VFv.x
        FdGroup(1, 2, 2, v),                      // MADDAy ACC, VF2, VFv.y
        FdGroup(2, 2, 3, v),                      // MADDAz ACC, VF3, VFv.z
        kXyzw | (v << 16) | (4 << 11) | (out << 6) | 11, // MADDw VFout, VF4, VFv.w
    };
    for (uint32_t upper : uppers)
      words.insert(words.end(), {kLowerNop, upper});
  }
  while (words.size() < 2 * kPairsPerRun)
    words.insert(words.end(), {kLowerNop, kUpperNop});
  words[2 * (kPairsPerRun - 2) + 1] |= kEBit;
  return words;
}

void SetRegisters()
{
  for (uint32_t reg = 1; reg < 32; ++reg)
  {
    for (int lane = 0; lane < 4; ++lane)
    {
      const float value = 0.25f * static_cast<float>(reg) + static_cast<float>(lane);
      std::memcpy(&vu1Regs.VF[reg].lane[lane], &value, 4);
    }
  }
}

// The same transform in host floats, the vertices and rows taken from the register file.
void HostTransform(const float (*vf)[4], float (*results)[4])
{
  for (int vertex = 0; vertex < kVertices; ++vertex)
  {
    const float* v = vf[kFirstVertex + vertex % kVertexRegisters];
    float* out = results[vertex % 4];
    for (int lane = 0; lane < 4; ++lane)
    {
      float acc = vf[1][lane] * v[0];
      acc = vf[2][lane] * v[1] + acc;
      acc = vf[3][lane] * v[2] + acc;
      out[lane] = vf[4][lane] * v[3] + acc;
    }
  }
}

// The thread's processor time, so that other work on the machine does not count.
double ThreadSeconds()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_Vu1TransformLoop(benchmark::State& state)
{
  Error error;
  if (!eeReserveMachineMemory(&error) || !vuAttachMemory(&error))
  {
    state.SkipWithError(error.description.c_str());
    return;
  }
  const std::vector<uint32_t> program = TransformProgram();
  std::memcpy(vu1Regs.microMem, program.data(), program.size() * 4);
  SetRegisters();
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

} // namespace

BENCHMARK(BM_Vu1TransformLoop)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_MAIN();
