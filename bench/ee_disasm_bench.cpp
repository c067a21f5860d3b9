// DisassembleEeInstruction over 1 000 000 generated EE words, and DisassembleIopInstruction over
// the same words, each against GNU objdump decoding them for its processor (mips:5900, mips:3000)
// from a file to /dev/null, started from here in the same run. Reports our words per second and
// ours / objdump's wall time as "ratio".
#include "ObjdumpTiming.h"

#include "vemux/debugger/EeDisassembler.h"
#include "vemux/debugger/IopDisassembler.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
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

// Times `print` over the words against objdump for `machine`.
template <typename Print>
void AgainstObjdump(benchmark::State& state, const char* machine, Print print)
{
  const std::vector<uint32_t> words = Words();
  double ours = 0, theirs = 0;
  for (auto _ : state)
  {
    theirs = ObjdumpMilliseconds(words, machine);
    if (theirs < 0)
    {
      state.SkipWithError("mipsel-linux-gnu-objdump did not run");
      return;
    }
    ours = Milliseconds([&] {
      for (uint32_t i = 0; i < kWords; ++i)
        print(words[i], 0x00100000 + 4 * i);
    });
  }
  state.counters["ratio"] = ours / theirs;
  state.counters["words_per_second"] = kWords / (ours / 1000.0);
  state.counters["ours_ms"] = ours;
  state.counters["objdump_ms"] = theirs;
}

void BM_DisassembleAgainstObjdump(benchmark::State& state)
{
  std::string text;
  AgainstObjdump(state, "mips:5900", [&](uint32_t word, uint32_t pc) {
    text.clear();
    DisassembleEeInstruction(text, word, pc, false);
    benchmark::DoNotOptimize(text.data());
  });
}

void BM_IopDisassembleAgainstObjdump(benchmark::State& state)
{
  AgainstObjdump(state, "mips:3000", [](uint32_t word, uint32_t pc) {
    benchmark::DoNotOptimize(DisassembleIopInstruction(word, pc));
  });
}

} // namespace

BENCHMARK(BM_DisassembleAgainstObjdump)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IopDisassembleAgainstObjdump)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
