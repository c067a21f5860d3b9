// EE memory access through the virtual TLB against a plain array of the same 32 MiB: vtlbRead32
// and vtlbWrite32 on direct pages against a load and a store at the same offsets, each an
// out-of-line call as the interpreter's accesses are, walking the memory word by word and at
// random lines. Then a handler page against calling the same accessor through a pointer. Each
// benchmark reports both rates and vtlb time / baseline time as "ratio".
#include "vemux/Config/Config.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/EE/VtlbAccess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRamSize = 32u << 20;
constexpr uint32_t kKseg0 = 0x80000000;
constexpr uint32_t kHardware = 0x10000000;

uint8_t* g_ram = nullptr;
std::vector<int64_t> g_virtual_map;

void SetUpMemory()
{
  if (g_ram)
    return;
  g_ram = static_cast<uint8_t*>(std::aligned_alloc(0x1000, kRamSize));
  std::memset(g_ram, 1, kRamSize);
  g_virtual_map.resize(kVtlbVirtualPages);
  vtlbVirtualMap = g_virtual_map.data();
  g_emulator_config.Cpu.Recompiler.EnableEECache = false;
  vtlbResetTables();
  vtlbMapPhysicalToHost(g_ram, 0, kRamSize, 0);
  vtlbMapVirtual(kKseg0, 0, kRamSize);
}

__attribute__((noinline)) uint32_t PlainRead32(uint32_t address)
{
  uint32_t value;
  std::memcpy(&value, g_ram + (address - kKseg0), 4);
  return value;
}

__attribute__((noinline)) void PlainWrite32(uint32_t address, uint32_t value)
{
  std::memcpy(g_ram + (address - kKseg0), &value, 4);
}

double Seconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

// The next address of a walk: word by word, or a random line (a 32-bit LCG) of the 32 MiB.
template <bool Random>
uint32_t Next(uint32_t offset)
{
  return Random ? (offset * 1664525u + 1013904223u) & (kRamSize - 64) : (offset + 4) & (kRamSize - 4);
}

template <bool Random, bool Write, typename Access>
double Walk(Access access)
{
  constexpr uint32_t kAccesses = kRamSize / 4;
  uint32_t offset = 0;
  uint32_t sum = 0;
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < kAccesses; ++i)
  {
    if constexpr (Write)
      access(kKseg0 + offset, i);
    else
      sum += access(kKseg0 + offset);
    offset = Next<Random>(offset);
  }
  benchmark::DoNotOptimize(sum);
  return Seconds(std::chrono::steady_clock::now() - start);
}

template <bool Random, bool Write>
void BM_DirectPages(benchmark::State& state)
{
  SetUpMemory();
  double vtlb = 0, plain = 0;
  for (auto _ : state)
  {
    if constexpr (Write)
    {
      plain += Walk<Random, true>(PlainWrite32);
      vtlb += Walk<Random, true>(vtlbWrite32);
    }
    else
    {
      plain += Walk<Random, false>(PlainRead32);
      vtlb += Walk<Random, false>(vtlbRead32);
    }
  }
  const double accesses = static_cast<double>(kRamSize / 4) * static_cast<double>(state.iterations());
  state.counters["vtlb_M_per_s"] = accesses / vtlb / 1e6;
  state.counters["plain_M_per_s"] = accesses / plain / 1e6;
  state.counters["ratio"] = vtlb / plain;
}

VEMUX_JIT_CALL uint32_t HardwareRead32(uint32_t address)
{
  return address ^ 0x5A5A5A5A;
}

uint32_t(VEMUX_JIT_CALL* volatile g_hardware_read)(uint32_t) = HardwareRead32;

__attribute__((noinline)) uint32_t CallThroughPointer(uint32_t address)
{
  return g_hardware_read(address);
}

void BM_HandlerPage(benchmark::State& state)
{
  SetUpMemory();
  static const uint32_t id = [] {
    VtlbAccessorSet set{};
    set.read32 = HardwareRead32;
    const uint32_t handler = vtlbAddHandlerSet(set);
    vtlbMapPhysicalToHandler(handler, kHardware, 0x10000);
    vtlbMapVirtual(kKseg0 + kHardware, kHardware, 0x10000);
    return handler;
  }();
  benchmark::DoNotOptimize(id);
  constexpr uint32_t kAccesses = 1u << 22;
  double vtlb = 0, direct = 0;
  for (auto _ : state)
  {
    uint32_t sum = 0;
    auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < kAccesses; ++i)
      sum += CallThroughPointer(kKseg0 + kHardware + ((i * 4) & 0xFFFF));
    direct += Seconds(std::chrono::steady_clock::now() - start);
    start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < kAccesses; ++i)
      sum += vtlbRead32(kKseg0 + kHardware + ((i * 4) & 0xFFFF));
    vtlb += Seconds(std::chrono::steady_clock::now() - start);
    benchmark::DoNotOptimize(sum);
  }
  const double accesses = static_cast<double>(kAccesses) * static_cast<double>(state.iterations());
  state.counters["vtlb_M_per_s"] = accesses / vtlb / 1e6;
  state.counters["pointer_M_per_s"] = accesses / direct / 1e6;
  state.counters["ratio"] = vtlb / direct;
}

} // namespace

BENCHMARK(BM_DirectPages<false, false>)->Name("vtlbRead32/sequential")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectPages<false, true>)->Name("vtlbWrite32/sequential")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectPages<true, false>)->Name("vtlbRead32/random_lines")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectPages<true, true>)->Name("vtlbWrite32/random_lines")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandlerPage)->Name("vtlbRead32/handler_page")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
