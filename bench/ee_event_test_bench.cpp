// The EE event test, which the interpreter runs after every branch, against an indirect call of
// DoNothing: with nothing due, and with ten events pending that are not due yet. Each benchmark
// reports both rates and event test time / baseline time as "ratio"; the second also its time
// against the empty case as "ratio_to_empty". BM_EventTestAsCompiledCodeRunsIt runs it as the
// recompiler does on a program: each test at the cycle the previous one asked for, on the program
// tool's machine as a load leaves it (its IOP, the timers and blanking signals of a reset machine,
// the GS thread taking the vsyncs); it reports the processor nanoseconds per test and the share of
// tests that update the timers.
#include "vemux/EE/DoNothing.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/EE/EeTimers.h"
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

constexpr int kCalls = 1 << 20;

void (*volatile g_do_nothing)() = DoNothing;

double Seconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double>(d).count();
}

// A reset EE whose timers and blanking signals lie far ahead, with the DMA controller running.
void SetUpMachine(int pending_events)
{
  eeResetCpu();
  eeResetHardware();
  eeCpuRegs.cycle = 1000;
  eeNextCounterStart = eeCpuRegs.cycle;
  eeNextCounterDelta = 0x40000000;
  eeHwRegister32(EeReg::DmacCtrl) = 1;
  constexpr int32_t kIds[] = {kEeEventVif1Dma,   kEeEventGifDma,       kEeEventSif0Dma, kEeEventSif1Dma,
                              kEeEventVif0Dma,   kEeEventIpuOutDma,    kEeEventIpuInDma, kEeEventScratchpadOutDma,
                              kEeEventVif1Mfifo, kEeEventVu1ThreadBusy};
  for (int i = 0; i < pending_events; i++)
    eeScheduleEvent(kIds[i], 100000 + i);
}

// The processor time of this thread alone: the GS thread's work at the vsyncs, and time the
// thread waits for the processor, stay out.
double ThreadCpuSeconds()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double TimeEventTests()
{
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; i++)
    eeEventTest();
  return Seconds(std::chrono::steady_clock::now() - start);
}

double TimeDoNothing()
{
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; i++)
    g_do_nothing();
  return Seconds(std::chrono::steady_clock::now() - start);
}

void Report(benchmark::State& state, double event_test, double baseline)
{
  const double calls = static_cast<double>(kCalls) * static_cast<double>(state.iterations());
  state.counters["event_test_M_per_s"] = calls / event_test / 1e6;
  state.counters["do_nothing_M_per_s"] = calls / baseline / 1e6;
  state.counters["ratio"] = event_test / baseline;
}

void BM_EventTestNothingDue(benchmark::State& state)
{
  SetUpMachine(0);
  double event_test = 0, baseline = 0;
  for (auto _ : state)
  {
    baseline += TimeDoNothing();
    event_test += TimeEventTests();
  }
  Report(state, event_test, baseline);
}

void BM_EventTestTenPending(benchmark::State& state)
{
  double pending = 0, empty = 0, baseline = 0;
  for (auto _ : state)
  {
    SetUpMachine(0);
    empty += TimeEventTests();
    SetUpMachine(10);
    pending += TimeEventTests();
    baseline += TimeDoNothing();
  }
  Report(state, pending, baseline);
  state.counters["ratio_to_empty"] = pending / empty;
}

void BM_EventTestAsCompiledCodeRunsIt(benchmark::State& state)
{
  EEProgramMachine machine;
  Error error;
  if (!machine.Load(EEProgramFromWords(0x00100000, {}), &error))
  {
    state.SkipWithError(error.description.c_str());
    return;
  }
  double seconds = 0;
  uint64_t tests = 0, timer_updates = 0;
  for (auto _ : state)
  {
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < kCalls; i++)
    {
      eeCpuRegs.cycle = eeCpuRegs.nextEventAt;
      const uint64_t timers_at = eeNextCounterStart;
      eeEventTest();
      timer_updates += eeNextCounterStart != timers_at;
    }
    seconds += ThreadCpuSeconds() - start;
    tests += kCalls;
  }
  state.counters["ns_per_test"] = seconds * 1e9 / static_cast<double>(tests);
  state.counters["timer_update_share"] = static_cast<double>(timer_updates) / static_cast<double>(tests);
}

} // namespace

BENCHMARK(BM_EventTestNothingDue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventTestTenPending)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventTestAsCompiledCodeRunsIt)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
