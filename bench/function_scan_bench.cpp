// MIPSAnalyst::ScanForFunctions over a 4 MiB text segment of generated functions (prologue, a loop,
// epilogue and padding), against GNU objdump disassembling the same bytes to /dev/null, started from
// here in the same run. Reports ours / objdump's wall time as "ratio".
#include "ObjdumpTiming.h"

#include "syb/elf.h"
#include "syb/symbol_database.h"
#include "vemux/debugger/ElfMemoryReader.h"
#include "vemux/debugger/MIPSAnalyst.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kBase = 0x00100000;
constexpr uint32_t kBytes = 4 << 20;

std::vector<uint32_t> Functions()
{
  // addiu sp,sp,-32; sd ra,16(sp); addiu v0,v0,1; bne v0,a0,-1; nop; ld ra,16(sp); jr ra;
  // addiu sp,sp,32; then zero padding to 16 bytes.
  static const uint32_t kBody[] = {0x27BDFFE0, 0xFFBF0010, 0x24420001, 0x1444FFFE, 0x00000000, 0xDFBF0010,
    0x03E00008, 0x27BD0020};
  std::vector<uint32_t> words;
  while (words.size() * 4 < kBytes)
    words.insert(words.end(), std::begin(kBody), std::end(kBody));
  words.resize(kBytes / 4);
  return words;
}

void BM_ScanAgainstObjdump(benchmark::State& state)
{
  const std::vector<uint32_t> words = Functions();
  syb::ElfImage elf;
  elf.image.resize(kBytes);
  std::memcpy(elf.image.data(), words.data(), kBytes);
  elf.segments.push_back({1, 0, kBase, kBase, kBytes, kBytes, 5, 16});
  ElfMemoryReader reader(elf);
  double ours = 0, theirs = 0;
  size_t functions = 0;
  for (auto _ : state)
  {
    theirs = ObjdumpMilliseconds(words);
    if (theirs < 0)
    {
      state.SkipWithError("mipsel-linux-gnu-objdump did not run");
      return;
    }
    syb::SymbolDatabase database;
    ours = Milliseconds([&] { MIPSAnalyst::ScanForFunctions(database, reader, kBase, kBase + kBytes, true); });
    functions = database.function_list.size();
  }
  state.counters["ratio"] = ours / theirs;
  state.counters["functions"] = static_cast<double>(functions);
  state.counters["ours_ms"] = ours;
  state.counters["objdump_ms"] = theirs;
}

} // namespace

BENCHMARK(BM_ScanAgainstObjdump)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
