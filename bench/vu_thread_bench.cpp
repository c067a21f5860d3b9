// The VU1 thread's hand-over cost: 10^6 small writes into VU1 data memory (16 bytes each, walking
// the memory) queued through the command ring and executed on the VU1 thread, until the thread is
// idle, against the same writes done on the EE's thread. Reports the writes per second of both
// and ring time / direct time as "ratio", in wall time.
#include "vemux/Config/Config.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuThread.h"

#include "common/Error.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace {

constexpr uint32_t kWrites = 1000000;
constexpr uint32_t kWriteBytes = 16;
constexpr uint32_t kMemoryMask = 0x3FF0;

double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_Vu1RingDataWrites(benchmark::State& state)
{
  Error error;
  if (!eeReserveMachineMemory(&error) || !vuAttachMemory(&error))
  {
    state.SkipWithError(error.description.c_str());
    return;
  }
  g_emulator_config.Cpu.Recompiler.EnableVU1 = true;
  g_emulator_config.Speedhacks.vuThread = true;
  if (!mtvuThread.Open())
  {
    state.SkipWithError("the VU1 thread did not start");
    return;
  }
  uint32_t value[4] = {1, 2, 3, 4};
  double ring = 0, direct = 0;
  for (auto _ : state)
  {
    auto start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < kWrites; ++i)
    {
      value[0] = i;
      mtvuThread.QueueDataMemoryWrite((i * kWriteBytes) & kMemoryMask, value, kWriteBytes);
    }
    mtvuThread.WaitUntilIdle();
    ring += Seconds(start);

    start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < kWrites; ++i)
    {
      value[0] = i;
      std::memcpy(vu1Regs.dataMem + ((i * kWriteBytes) & kMemoryMask), value, kWriteBytes);
      benchmark::ClobberMemory();
    }
    direct += Seconds(start);
  }
  mtvuThread.Close();
  eeReleaseMachineMemory();
  const double writes = static_cast<double>(kWrites) * static_cast<double>(state.iterations());
  state.counters["ring_M_writes_per_s"] = writes / ring / 1e6;
  state.counters["direct_M_writes_per_s"] = writes / direct / 1e6;
  state.counters["ratio"] = ring / direct;
}

} // namespace

BENCHMARK(BM_Vu1RingDataWrites)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
