// DisassembleEeInstruction over 1 000 000 generated EE words, against GNU objdump decoding the same
// words from a file to /dev/null, started from here in the same run. Reports our words per second
// and ours / objdump's wall time as "ratio".
#include "ObjdumpTiming.h"

#include "vemux/debugger/EeDisassembler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kWords = 1000000;

std::vector<uint32_t> Words()
{
  std::mt19937 random(1);
  std::vector<uint32_t> words(kWords);
  for (uint32_t& word : words)
    word = random();
  return words;
}

void BM_DisassembleAgainstObjdump(benchmark::State& state)
{
  const std::vector<uint32_t> words = Words();
  double ours = 0, theirs = 0;
  for (auto _ : state)
  {
    theirs = ObjdumpMilliseconds(words);
    if (theirs < 0)
    {
      state.SkipWithError("mipsel-linux-gnu-objdump did not run");
      return;
    }
    std::string text;
    ours = Milliseconds([&] {
      for (uint32_t i = 0; i < kWords; ++i)
      {
        text.clear();
        DisassembleEeInstruction(text, words[i], 0x00100000 + 4 * i, false);
        benchmark::DoNotOptimize(text.data());
      }
    });
  }
  state.counters["ratio"] = ours / theirs;
  state.counters["words_per_second"] = kWords / (ours / 1000.0);
  state.counters["ours_ms"] = ours;
  state.counters["objdump_ms"] = theirs;
}

} // namespace

BENCHMARK(BM_DisassembleAgainstObjdump)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
