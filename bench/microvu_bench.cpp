// The VU recompiler's run-time look-ups, each timed alternately with its baseline in the same run
// on the thread's processor time; reports the medians and the ratio:
// - the quick-slot program look-up at the start of every run, against a std::unordered_map keyed
//   by start address (aim: at most 1.5);
// - the generated comparison of two 96-byte pipeline states, against memcmp (aim: at most 1).
// Compiled programs against the interpreter, in the thread's processor time of one run:
// - a 256-pair program of integer and memory lower words without branches, run 10 000 times by
//   each (aim: the interpreter at least 10 times slower), and its first run (compile and run)
//   against one interpreted run (reported);
// - the VU1 matrix x vector transform loop (4096 pairs of MULAx, MADDAy, MADDAz, MADDw), in pairs
//   per second, against the interpreter (aim: at least 20 times faster) and the same arithmetic in
//   host floats (aim: at most 6 times slower);
// - the same transform with the lower words of a real one (each vertex loaded one ahead by LQ, its
//   result stored by SQ, a DIV by its w), against the interpreter (aim: at least 20 times faster);
// - that transform ending in 32 XGKICKs of 16-quadword GIF packets to a GS thread that drains
//   them, with the "XgKickHack" fix off (argument 0, the default) and on (1), against the
//   interpreter.
#include "common/Error.h"
#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuProgramCache.h"
#include "vemux/x86/microVU/MicroVuProviders.h"

#include "BenchTiming.h"
#include "GifDrainingGs.h"
#include "VuTransformWork.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <ctime>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kLookups = 100000;
constexpr uint32_t kStarts = 8;

// A block that leaves the run at once, added to its list as the block compiler does.
void* LeavingBlock(MicroVuUnit& unit, uint32_t pc, const MvuPipelineState& state)
{
  void* const entry = x86Emitter::GetCodePointer();
  x86Emitter::EmitJumpToPointer(x86Emitter::kCondAlways, unit.exit);
  MvuBlock block{};
  block.pState = state;
  block.entry = entry;
  mVUAddBlock(*unit.current->blocks[pc / 8], block, unit);
  return entry;
}

bool SetUpUnit(benchmark::State& state)
{
  Error error;
  if (!eeReserveMachineMemory(&error) || !vuAttachMemory(&error) || !mVUSetUpUnits(&error))
  {
    state.SkipWithError(error.description.c_str());
    return false;
  }
  mVUSetBlockCompiler(LeavingBlock);
  mVUResetUnit(mvuUnit1);
  return true;
}

void QuickSlotLookup(benchmark::State& state)
{
  if (!SetUpUnit(state))
    return;
  // One program per start address, found through its quick slot from then on.
  std::unordered_map<uint32_t, void*> baseline;
  for (uint32_t i = 0; i < kStarts; i++)
  {
    vu1Regs.startPC = i * 0x100;
    baseline[i * 0x100] = mVULookupProgram1(i * 0x100, 100);
  }
  std::vector<double> ours, theirs;
  for (auto _ : state)
  {
    double since = ThreadSeconds();
    for (int n = 0; n < kLookups; n++)
    {
      const uint32_t start = (n % kStarts) * 0x100;
      vu1Regs.startPC = start;
      void* entry = mVULookupProgram1(start, 100);
      benchmark::DoNotOptimize(entry);
    }
    ours.push_back(ThreadSeconds() - since);
    since = ThreadSeconds();
    for (int n = 0; n < kLookups; n++)
    {
      const uint32_t start = (n % kStarts) * 0x100;
      vu1Regs.startPC = start;
      const auto found = baseline.find(start);
      void* entry = found == baseline.end() ? nullptr : found->second;
      benchmark::DoNotOptimize(entry);
    }
    theirs.push_back(ThreadSeconds() - since);
  }
  state.counters["lookup_ns"] = Median(ours) / kLookups * 1e9;
  state.counters["unordered_map_ns"] = Median(theirs) / kLookups * 1e9;
  state.counters["ratio"] = Median(ours) / Median(theirs);
  mVUSetBlockCompiler(nullptr);
  mVUResetUnit(mvuUnit1);
}

void CompareStates(benchmark::State& state)
{
  if (!SetUpUnit(state))
    return;
  const auto compare = reinterpret_cast<MvuCompareStates>(mvuUnit1.compareStates);
  std::vector<MvuPipelineState> states(64);
  for (size_t i = 0; i < states.size(); i++)
    std::memset(&states[i], static_cast<int>(i & 1), sizeof(MvuPipelineState));
  // memcmp through a pointer, as the look-up would call it: not inlined into a fixed-size compare.
  int (*volatile compare_bytes)(const void*, const void*, size_t) = std::memcmp;
  std::vector<double> ours, theirs;
  for (auto _ : state)
  {
    double since = ThreadSeconds();
    for (int n = 0; n < kLookups; n++)
      benchmark::DoNotOptimize(compare(&states[n & 62], &states[(n + 2) & 62]));
    ours.push_back(ThreadSeconds() - since);
    since = ThreadSeconds();
    for (int n = 0; n < kLookups; n++)
      benchmark::DoNotOptimize(compare_bytes(&states[n & 62], &states[(n + 2) & 62], sizeof(MvuPipelineState)));
    theirs.push_back(ThreadSeconds() - since);
  }
  state.counters["compare_ns"] = Median(ours) / kLookups * 1e9;
  state.counters["memcmp_ns"] = Median(theirs) / kLookups * 1e9;
  state.counters["ratio"] = Median(ours) / Median(theirs);
}

// Both providers from a reset VU1 with the program in micro memory; the block compiler is the
// real one.
bool SetUpPrograms(benchmark::State& state, const std::vector<uint32_t>& program)
{
  if (!SetUpUnit(state))
    return false;
  mVUSetBlockCompiler(nullptr);
  mVUResetUnit(mvuUnit1);
  std::memset(vu1Regs.microMem, 0, kVuLimits[1].memorySize);
  std::memcpy(vu1Regs.microMem, program.data(), program.size() * 4);
  vu1Recompiler.ClearPrograms(0, kVuLimits[1].memorySize);
  return true;
}

void RunOnce(BaseVUmicroCPU& provider)
{
  vuControl(vu1Regs, VuReg::Tpc) = 0;
  provider.SetStartAddress(0);
  vpuStat() |= VpuStat::Vu1Running;
  provider.ExecuteCycles(1'000'000);
}

// 256 pairs of integer arithmetic, loads and stores with NOP uppers, then the E-bit pair.
std::vector<uint32_t> IntegerMemoryProgram()
{
  constexpr uint32_t kNopUpper = 0x2FF, kEBit = 1u << 30;
  std::mt19937 random(11);
  std::vector<uint32_t> words;
  for (int i = 0; i < 256; i++)
  {
    const uint32_t it = 1 + random() % 15, is = random() % 16, id = 1 + random() % 15, f = 1 + random() % 31;
    const uint32_t imm = random() & 0x3FF;
    uint32_t lower;
    switch (i % 6)
    {
      case 0: lower = (0x40u << 25) | (it << 16) | (is << 11) | (id << 6) | 0x30; break; // IADD
      case 1: lower = (0x08u << 25) | (it << 16) | (is << 11) | imm; break;            // IADDIU
      case 2: lower = (0x00u << 25) | (15u << 21) | (f << 16) | (is << 11) | imm; break; // LQ
      case 3: lower = (0x01u << 25) | (15u << 21) | (it << 16) | (f << 11) | imm; break; // SQ
      case 4: lower = (0x04u << 25) | (8u << 21) | (it << 16) | (is << 11) | imm; break; // ILW
      default: lower = (0x40u << 25) | (it << 16) | (is << 11) | (id << 6) | 0x34; break; // IAND
    }
    words.insert(words.end(), {lower, kNopUpper});
  }
  words.insert(words.end(), {0x8000033C, kNopUpper | kEBit, 0x8000033C, kNopUpper});
  return words;
}

void IntegerMemoryProgramRuns(benchmark::State& state)
{
  constexpr int kProgramRuns = 10000;
  if (!SetUpPrograms(state, IntegerMemoryProgram()))
    return;
  double since = ThreadSeconds();
  RunOnce(vu1Recompiler);
  const double first = ThreadSeconds() - since;
  since = ThreadSeconds();
  RunOnce(vu1Interpreter);
  const double interpretedOnce = ThreadSeconds() - since;
  std::vector<double> ours, theirs;
  for (auto _ : state)
  {
    since = ThreadSeconds();
    for (int n = 0; n < kProgramRuns; n++)
      RunOnce(vu1Recompiler);
    ours.push_back(ThreadSeconds() - since);
    since = ThreadSeconds();
    for (int n = 0; n < kProgramRuns; n++)
      RunOnce(vu1Interpreter);
    theirs.push_back(ThreadSeconds() - since);
  }
  state.counters["recompiled_us"] = Median(ours) / kProgramRuns * 1e6;
  state.counters["interpreted_us"] = Median(theirs) / kProgramRuns * 1e6;
  state.counters["interpreter_over_recompiled"] = Median(theirs) / Median(ours);
  state.counters["first_run_over_interpreted"] = first / interpretedOnce;
  mVUResetUnit(mvuUnit1);
}

void TransformRuns(benchmark::State& state, bool with_lower, bool kicks = false)
{
  using namespace VuTransformWork;
  if (!SetUpPrograms(state, TransformProgram(with_lower, kicks)))
    return;
  SetRegisters();
  // The vertices in data memory for the loads.
  for (int vertex = 0; vertex < kVertices + 1; ++vertex)
    std::memcpy(vu1Regs.dataMem + 16 * vertex, &vu1Regs.VF[kFirstVertex + vertex % kVertexRegisters], 16);
  if (kicks)
    PlaceKickPackets();
  float vf[32][4];
  std::memcpy(vf, vu1Regs.VF, sizeof(vf));
  float results[4][4];
  std::vector<double> ours, interpreted, host;
  for (auto _ : state)
  {
    double since = ThreadSeconds();
    for (int run = 0; run < kRuns; ++run)
      RunOnce(vu1Recompiler);
    ours.push_back(ThreadSeconds() - since);
    // The GS thread takes the packets outside the timed runs.
    if (kicks)
      MTGS::WaitGS(false);
    since = ThreadSeconds();
    for (int run = 0; run < kRuns; ++run)
      RunOnce(vu1Interpreter);
    interpreted.push_back(ThreadSeconds() - since);
    if (kicks)
      MTGS::WaitGS(false);
    since = ThreadSeconds();
    for (int run = 0; run < kRuns * kHostRepeats; ++run)
    {
      benchmark::DoNotOptimize(vf);
      HostTransform(vf, results);
      benchmark::DoNotOptimize(results);
    }
    host.push_back((ThreadSeconds() - since) / kHostRepeats);
  }
  state.counters["recompiled_pairs_per_s"] = kRuns * kPairsPerRun / Median(ours);
  state.counters["interpreter_over_recompiled"] = Median(interpreted) / Median(ours);
  state.counters["recompiled_over_host"] = Median(ours) / Median(host);
  mVUResetUnit(mvuUnit1);
}

void TransformLoop(benchmark::State& state)
{
  TransformRuns(state, false);
}

void Vu1TransformLoadStoreDiv(benchmark::State& state)
{
  TransformRuns(state, true);
}

void Vu1TransformKicks(benchmark::State& state)
{
  using namespace VuTransformWork;
  g_emulator_config.Gamefixes.XGKick = state.range(0) != 0;
  std::atomic<uint64_t> quadwords{0};
  {
    const DrainingGsThread gs([&quadwords](const uint8_t*, uint32_t count) { quadwords += count; });
    std::memset(&eeGsPrivRegs, 0, sizeof(eeGsPrivRegs));
    gifUnit.Reset(false);
    if (gs.Started())
      TransformRuns(state, true, true);
    else
      state.SkipWithError("the GS thread did not start");
  }
  g_emulator_config.Gamefixes.XGKick = false;
  // Both providers sent every packet of every run.
  const uint64_t expected = 2 * state.iterations() * kRuns * kKicks * kKickQuadwords;
  if (!state.error_occurred() && quadwords != expected)
    state.SkipWithError("the GS did not receive every packet");
}

} // namespace

BENCHMARK(IntegerMemoryProgramRuns)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(TransformLoop)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(Vu1TransformLoadStoreDiv)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(Vu1TransformKicks)->ArgName("xgkick_fix")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(QuickSlotLookup)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(CompareStates)->Unit(benchmark::kMillisecond)->Iterations(30);

BENCHMARK_MAIN();
