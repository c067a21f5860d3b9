// The game database's whole first load of a generated 10 000-entry file against the YAML parse of
// the same text alone ("ratio_load"), and an executable's CRC of 16 MiB against memcpy of the same
// bytes ("ratio_crc"), each pair measured in the same run.
#include "common/YAML.h"
#include "vemux/VM/Files/ElfImage.h"
#include "vemux/VM/Files/GameDatabaseLoader.h"

#include "BenchTiming.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void BM_GameDatabaseFirstLoad(benchmark::State& state)
{
  std::ifstream in(VM_BENCH_GAMEDB, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string yaml = text.str();
  double load = 0, parse = 0;
  size_t titles = 0;
  for (auto _ : state)
  {
    parse += Milliseconds([&] {
      const std::optional<YAML::Node> root = ParseYAMLFromString(yaml, "GameIndex.yaml", nullptr, false);
      benchmark::DoNotOptimize(root);
    });
    load += Milliseconds([&] {
      GameDatabase::Internal::TitleMap map;
      GameDatabase::Internal::LoadDatabaseFile(VM_BENCH_GAMEDB, &map);
      titles = map.size();
    });
  }
  if (titles < 9000)
  {
    state.SkipWithError("the database did not load");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["titles"] = static_cast<double>(titles);
  state.counters["load_ms"] = load / n;
  state.counters["parse_ms"] = parse / n;
  state.counters["ratio_load"] = load / parse;
}

void BM_ElfCrc(benchmark::State& state)
{
  constexpr size_t kSize = size_t{16} << 20;
  char path[] = "/tmp/vemux-crc-bench-XXXXXX";
  const int fd = mkstemp(path);
  std::vector<uint8_t> bytes(kSize);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < kSize; i += 8)
  {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    std::memcpy(&bytes[i], &x, 8);
  }
  const bool written = fd >= 0 && write(fd, bytes.data(), kSize) == static_cast<ssize_t>(kSize);
  if (fd >= 0)
    close(fd);
  ElfImage elf;
  const bool loaded = written && elf.LoadFromFile(path, true, nullptr);
  unlink(path);
  if (!loaded)
  {
    state.SkipWithError("the image did not load");
    return;
  }
  std::vector<uint8_t> copy(kSize);
  double crc = 0, copying = 0;
  for (auto _ : state)
  {
    copying += Milliseconds([&] {
      std::memcpy(copy.data(), elf.GetData().data(), kSize);
      benchmark::ClobberMemory();
    });
    crc += Milliseconds([&] { benchmark::DoNotOptimize(elf.ComputeCRC()); });
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["crc_ms"] = crc / n;
  state.counters["memcpy_ms"] = copying / n;
  state.counters["ratio_crc"] = crc / copying;
}

} // namespace

BENCHMARK(BM_GameDatabaseFirstLoad)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ElfCrc)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
