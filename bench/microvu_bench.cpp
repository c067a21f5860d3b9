// The VU recompiler's run-time look-ups, each timed alternately with its baseline in the same run
// on the thread's processor time; reports the medians and the ratio:
// - the quick-slot program look-up at the start of every run, against a std::unordered_map keyed
//   by start address (aim: at most 1.5);
// - the generated comparison of two 96-byte pipeline states, against memcmp (aim: at most 1).
#include "common/Error.h"
#include "common/emitter/Emitter.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuProgramCache.h"
#include "vemux/x86/microVU/MicroVuProviders.h"

#include "BenchTiming.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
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

} // namespace

BENCHMARK(QuickSlotLookup)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(CompareStates)->Unit(benchmark::kMillisecond)->Iterations(30);

BENCHMARK_MAIN();
