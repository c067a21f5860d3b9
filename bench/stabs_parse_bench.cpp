// Parsing every STABS string of the fixture corpus (C, the C library's types, C++, hand-written
// class records) 100 times, against strlen over the same strings in the same run: reports
// nanoseconds per byte for each and ours / strlen as "ratio". A structure of 1 000 and one of
// 10 000 members show that the time grows with the text alone: "linearity" is the larger one's
// time per byte over the smaller one's.
#include "syb/stabs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPasses = 100;

std::vector<std::string> Corpus()
{
  std::vector<std::string> strings;
  for (const auto& file : std::filesystem::directory_iterator(SYB_STABS_CORPUS_DIR))
  {
    if (file.path().extension() != ".txt")
      continue;
    std::ifstream in(file.path());
    for (std::string line; std::getline(in, line);)
      strings.push_back(line);
  }
  return strings;
}

// Seconds for `passes` parses of every string.
double Parse(const std::vector<std::string>& strings, int passes)
{
  const Clock::time_point start = Clock::now();
  for (int pass = 0; pass < passes; pass++)
  {
    for (const std::string& text : strings)
    {
      const char* cursor = text.c_str();
      syb::Outcome<syb::StabsParsedSymbol> symbol = syb::read_stabs_symbol(cursor);
      if (!symbol.success())
        std::abort();
      benchmark::DoNotOptimize(symbol->type.get());
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Strlen(const std::vector<std::string>& strings, int passes)
{
  const Clock::time_point start = Clock::now();
  size_t total = 0;
  for (int pass = 0; pass < passes; pass++)
  {
    for (const std::string& text : strings)
    {
      const char* data = text.c_str();
      benchmark::DoNotOptimize(data);
      total += std::strlen(data);
    }
  }
  benchmark::DoNotOptimize(total);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A structure with `count` members of nested types, and a member function per ten members.
std::string WideStructure(int count)
{
  std::string text = "wide:T1=s" + std::to_string(count * 4);
  for (int i = 0; i < count; i++)
    text += "m" + std::to_string(i) + ":(0," + std::to_string(i + 2) + ")=*(0,1)," + std::to_string(i * 32) + ",32;";
  for (int i = 0; i < count / 10; i++)
    text += "f" + std::to_string(i) + "::(0,1):f" + std::to_string(i) + ";2A.;";
  return text + ";";
}

// Over about 10 MB of text, after one pass that warms the allocator.
double NanosecondsPerByte(const std::string& text)
{
  const int passes = static_cast<int>(10'000'000 / text.size()) + 1;
  Parse({text}, 1);
  return Parse({text}, passes) * 1e9 / (static_cast<double>(text.size()) * passes);
}

void BM_StabsCorpusAgainstStrlen(benchmark::State& state)
{
  const std::vector<std::string> corpus = Corpus();
  if (corpus.empty())
  {
    state.SkipWithError("no STABS corpus");
    return;
  }
  size_t bytes = 0;
  for (const std::string& text : corpus)
    bytes += text.size();
  double ours = 0, baseline = 0;
  for (auto _ : state)
  {
    ours += Parse(corpus, kPasses);
    baseline += Strlen(corpus, kPasses);
  }
  const double total_bytes = static_cast<double>(bytes) * kPasses * static_cast<double>(state.iterations());
  state.counters["strings"] = static_cast<double>(corpus.size());
  state.counters["ours_ns_per_byte"] = ours * 1e9 / total_bytes;
  state.counters["strlen_ns_per_byte"] = baseline * 1e9 / total_bytes;
  state.counters["ratio"] = ours / baseline;

  const std::string small = WideStructure(1000);
  const std::string large = WideStructure(10000);
  const double small_ns = NanosecondsPerByte(small);
  const double large_ns = NanosecondsPerByte(large);
  state.counters["linearity"] = large_ns / small_ns;
}

} // namespace

BENCHMARK(BM_StabsCorpusAgainstStrlen)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
