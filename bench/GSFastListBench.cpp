// The fast list under the mix of operations the texture cache puts on its lists (a new element at
// the front, an element removed by its handle, one moved to the front, a walk from the front),
// against std::list doing the same operations with iterators as handles, timed in the same run:
// "x_std_list" is std::list's time over the fast list's (above 1: the fast list is faster).
#include "vemux/GS/Renderers/Common/GSFastList.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <list>
#include <random>
#include <vector>

namespace {

enum class Op : uint8_t
{
  Push,
  Remove,
  BringToFront,
  Walk,
};

struct Step
{
  Op op;
  uint32_t pick; // which live element, modulo their count
};

// About 1000 live elements; pushes and removes balance, moves and walks as in a draw.
std::vector<Step> Workload()
{
  std::mt19937 rng(126);
  std::vector<Step> steps;
  uint32_t live = 0;
  for (int i = 0; i < 200000; i++)
  {
    const uint32_t r = rng() % 100;
    Op op = r < 30 ? Op::Push : r < 60 ? Op::Remove : r < 95 ? Op::BringToFront : Op::Walk;
    if (live < 1000 && op == Op::Remove)
      op = Op::Push;
    if (live == 0)
      op = Op::Push;
    live += op == Op::Push ? 1 : op == Op::Remove ? -1 : 0;
    steps.push_back({op, static_cast<uint32_t>(rng())});
  }
  return steps;
}

// Runs the workload over a list and its handles; returns a checksum of what the walks saw.
template <typename List, typename Handle, typename Push, typename Remove, typename Front>
uint64_t Run(const std::vector<Step>& steps, List& list, std::vector<Handle>& handles, Push push, Remove remove,
             Front bring_to_front)
{
  uint64_t sum = 0;
  uint32_t value = 0;
  for (const Step& s : steps)
  {
    switch (s.op)
    {
      case Op::Push:
        handles.push_back(push(list, ++value));
        break;
      case Op::Remove:
      {
        const size_t i = s.pick % handles.size();
        remove(list, handles[i]);
        handles[i] = handles.back();
        handles.pop_back();
        break;
      }
      case Op::BringToFront:
        bring_to_front(list, handles[s.pick % handles.size()]);
        break;
      case Op::Walk:
      {
        // A lookup walks until it finds what it wants, a few dozen elements in.
        int n = 0;
        for (auto it = list.begin(); it != list.end() && n < 32; ++it, ++n)
          sum += *it;
        break;
      }
    }
  }
  return sum;
}

uint64_t RunFastList(const std::vector<Step>& steps)
{
  FastList<uint32_t> list;
  std::vector<uint16_t> handles;
  return Run(
    steps, list, handles, [](FastList<uint32_t>& l, uint32_t v) { return l.PushFront(v); },
    [](FastList<uint32_t>& l, uint16_t h) { l.Remove(h); },
    [](FastList<uint32_t>& l, uint16_t h) { l.BringToFront(h); });
}

uint64_t RunStdList(const std::vector<Step>& steps)
{
  using List = std::list<uint32_t>;
  List list;
  std::vector<List::iterator> handles;
  return Run(
    steps, list, handles,
    [](List& l, uint32_t v) {
      l.push_front(v);
      return l.begin();
    },
    [](List& l, List::iterator h) { l.erase(h); }, [](List& l, List::iterator h) { l.splice(l.begin(), l, h); });
}

void MixedWorkload(benchmark::State& state)
{
  const std::vector<Step> steps = Workload();
  double fast = 0, plain = 0;
  for (auto _ : state)
  {
    auto start = std::chrono::steady_clock::now();
    const uint64_t a = RunFastList(steps);
    fast += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    const uint64_t b = RunStdList(steps);
    plain += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (a != b)
      state.SkipWithError("the two lists saw different elements");
    benchmark::DoNotOptimize(a);
  }
  state.SetItemsProcessed(static_cast<int64_t>(steps.size()) * state.iterations());
  state.counters["x_std_list"] = plain / fast;
}

BENCHMARK(MixedWorkload)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
