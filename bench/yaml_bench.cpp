// Parsing texts that insert one anchored node into many new collections (aliases, and "<<"
// defaults merged into every entry), against a plain text of the same size in the same run.
// Reports nanoseconds per byte for each, their ratio to the plain text ("ratio_*"), and how the
// time per byte changes when the texts double ("doubling_*", 1 when parsing is linear).
#include "common/YAML.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

// Entries of the three shapes; the plain one holds as many nodes as the others without
// referring to anything.
std::string Text(const char* shape, int entries)
{
  const std::string kind = shape;
  std::string text = kind == "plain" ? "" : "base: &b {x: 1, y: 2, z: 3}\n";
  for (int i = 0; i < entries; i++)
  {
    const std::string key = "entry" + std::to_string(i);
    if (kind == "plain")
      text += key + ": {a: {x: 1, y: 2, z: 3}}\n";
    else if (kind == "alias")
      text += key + ": {a: *b}\n";
    else
      text += key + ": {<<: *b, w: 0}\n";
  }
  return text;
}

double NanosecondsPerByte(const std::string& text)
{
  const auto start = std::chrono::steady_clock::now();
  const std::optional<YAML::Node> root = ParseYAMLFromString(text, "bench.yaml", nullptr, true);
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  benchmark::DoNotOptimize(root);
  return root ? ns / static_cast<double>(text.size()) : -1;
}

void BM_YAMLSharedNodes(benchmark::State& state)
{
  constexpr int kEntries = 20000;
  double plain = 0, alias = 0, merge = 0, alias_doubled = 0, merge_doubled = 0;
  for (auto _ : state)
  {
    plain += NanosecondsPerByte(Text("plain", kEntries));
    alias += NanosecondsPerByte(Text("alias", kEntries));
    merge += NanosecondsPerByte(Text("merge", kEntries));
    alias_doubled += NanosecondsPerByte(Text("alias", 2 * kEntries));
    merge_doubled += NanosecondsPerByte(Text("merge", 2 * kEntries));
  }
  if (alias < 0 || merge < 0 || alias_doubled < 0 || merge_doubled < 0)
  {
    state.SkipWithError("a text did not parse");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["plain_ns_per_byte"] = plain / n;
  state.counters["alias_ns_per_byte"] = alias / n;
  state.counters["merge_ns_per_byte"] = merge / n;
  state.counters["ratio_alias"] = alias / plain;
  state.counters["ratio_merge"] = merge / plain;
  state.counters["doubling_alias"] = alias_doubled / alias;
  state.counters["doubling_merge"] = merge_doubled / merge;
}

} // namespace

BENCHMARK(BM_YAMLSharedNodes)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
