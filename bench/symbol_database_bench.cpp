// Adding 200 000 functions with addresses to a symbol database and looking up 200 000 random
// addresses by the function covering them, against plain std::maps from address to function doing
// the same in the same run. Reports milliseconds and ours / theirs as "ratio" (adding and looking
// up together), "add_ratio" and "lookup_ratio" against a map of small records (name and size),
// and the same three against a map holding the database's own function records ("record_").
// The database also keeps its handle order and a name index, and a function record is 264 bytes,
// so adding touches several times the memory of the small map: on a machine where first touches
// of fresh pages are slow, that shows in "add_ratio" most.
#include "syb/symbol_database.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kFunctions = 200000;
constexpr int kLookups = 200000;
constexpr syb::u32 kBase = 0x00100000;
constexpr syb::u32 kFunctionSize = 0x40;

struct Workload
{
  std::vector<syb::u32> addresses; // distinct, in random order
  std::vector<std::string> names;
  std::vector<syb::u32> probes;
};

Workload MakeWorkload()
{
  std::mt19937 random(12345);
  Workload work;
  for (int i = 0; i < kFunctions; i++)
    work.addresses.push_back(kBase + static_cast<syb::u32>(i) * kFunctionSize);
  std::shuffle(work.addresses.begin(), work.addresses.end(), random);
  for (const syb::u32 address : work.addresses)
  {
    char name[16];
    std::snprintf(name, sizeof(name), "func_%08x", address);
    work.names.emplace_back(name);
  }
  std::uniform_int_distribution<syb::u32> anywhere(kBase - 0x100, kBase + kFunctions * kFunctionSize + 0x100);
  for (int i = 0; i < kLookups; i++)
    work.probes.push_back(anywhere(random));
  return work;
}

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start, Clock::time_point end)
{
  return std::chrono::duration<double, std::milli>(end - start).count();
}

struct Times
{
  double add = 0;
  double lookup = 0;
};

Times RunDatabase(const Workload& work)
{
  syb::SymbolDatabase database;
  const syb::SymbolHandle source = *database.find_or_add_source("Benchmark");
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kFunctions; i++)
  {
    syb::Outcome<syb::FunctionSymbol*> function = database.function_list.add_symbol(work.names[i], work.addresses[i], source, nullptr);
    (*function)->m_byte_size = kFunctionSize;
  }
  const Clock::time_point added = Clock::now();
  size_t found = 0;
  for (const syb::u32 probe : work.probes)
    found += database.function_list.symbol_covering(probe) != nullptr;
  benchmark::DoNotOptimize(found);
  return {Milliseconds(start, added), Milliseconds(added, Clock::now())};
}

struct SmallFunction
{
  std::string name;
  syb::u32 size;
};

SmallFunction MakeFunction(const std::string& name, SmallFunction*)
{
  return {name, kFunctionSize};
}

syb::FunctionSymbol MakeFunction(const std::string& name, syb::FunctionSymbol*)
{
  syb::FunctionSymbol function;
  function.m_symbol_name = name;
  function.m_byte_size = kFunctionSize;
  return function;
}

syb::u32 SizeOf(const SmallFunction& function)
{
  return function.size;
}

syb::u32 SizeOf(const syb::FunctionSymbol& function)
{
  return function.m_byte_size;
}

template <typename Function>
Times RunPlainMap(const Workload& work)
{
  std::map<syb::u32, Function> functions;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kFunctions; i++)
    functions.emplace(work.addresses[i], MakeFunction(work.names[i], static_cast<Function*>(nullptr)));
  const Clock::time_point added = Clock::now();
  size_t found = 0;
  for (const syb::u32 probe : work.probes)
  {
    auto after = functions.upper_bound(probe);
    if (after == functions.begin())
      continue;
    --after;
    found += probe < after->first + SizeOf(after->second);
  }
  benchmark::DoNotOptimize(found);
  return {Milliseconds(start, added), Milliseconds(added, Clock::now())};
}

void BM_SymbolDatabaseFunctionsByAddress(benchmark::State& state)
{
  const Workload work = MakeWorkload();
  Times ours, small, records;
  const auto sum = [](Times& into, const Times& run) {
    into.add += run.add;
    into.lookup += run.lookup;
  };
  for (auto _ : state)
  {
    sum(small, RunPlainMap<SmallFunction>(work));
    sum(records, RunPlainMap<syb::FunctionSymbol>(work));
    sum(ours, RunDatabase(work));
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_add_ms"] = ours.add / n;
  state.counters["ours_lookup_ms"] = ours.lookup / n;
  state.counters["map_add_ms"] = small.add / n;
  state.counters["map_lookup_ms"] = small.lookup / n;
  state.counters["add_ratio"] = ours.add / small.add;
  state.counters["lookup_ratio"] = ours.lookup / small.lookup;
  state.counters["ratio"] = (ours.add + ours.lookup) / (small.add + small.lookup);
  state.counters["record_add_ratio"] = ours.add / records.add;
  state.counters["record_lookup_ratio"] = ours.lookup / records.lookup;
  state.counters["record_ratio"] = (ours.add + ours.lookup) / (records.add + records.lookup);
}

} // namespace

BENCHMARK(BM_SymbolDatabaseFunctionsByAddress)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
