// Emitting a fixed mix of a million instructions into the recompiler code area, against memcpy of
// the bytes they encode to, timed alternately in the same run on the thread's processor time (so
// that other work on the machine does not count). Reports the median times and emit / memcpy as
// "ratio" (the emitter runs on every block compile; the aim is at most 30).
#include "common/RecompilerCodeArea.h"
#include "common/emitter/Emitter.h"

#include "BenchTiming.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstring>
#include <vector>

using namespace x86Emitter;

namespace {

constexpr int kRounds = 50000; // of 20 instructions each

uint32_t g_registers[64];

void VEMUX_JIT_CALL HostFunction(uint32_t, uint32_t)
{
}

// What a recompiled block is made of: loads and stores of guest registers near the code base,
// arithmetic, flags, short branches, SIMD forms and calls into host code.
void EmitMix(uint8_t* start)
{
  SetCodePointer(start);
  SetCodeBase(reinterpret_cast<uint8_t*>(g_registers));
  for (int i = 0; i < kRounds; i++)
  {
    const MemOperand guest = MakeMemAtPointer(&g_registers[i & 31]);
    EmitMovRegMem(ECX, guest);
    EmitAluRegImm(kAdd, ECX, i & 0xFFF);
    EmitMovMemReg(guest, ECX);
    EmitMovsxdRegReg(RCX, ECX);
    EmitLea(RAX, MakeMemOperand(RCX, RDX, 4, 8), true);
    EmitShiftRegImm(kShl, EAX, 3);
    EmitAluRegReg(kXor, EAX, EDX);
    EmitCmovRegReg(kCondL, EAX, ECX);
    EmitTestRegImm(EAX, 0x100);
    ForwardJump skip{};
    BeginForwardJump(&skip, 1, kCondNE);
    EmitMovRegImm(EDX, i, false);
    SetForwardJumpTarget(skip, 1);
    EmitSimdLoad(kMovdqaMovdqu, XMM1, MakeMemOperand(RSI, NoRegister, 0, 16));
    EmitSimd3Reg(kPadd.d, XMM2, XMM1, XMM3);
    EmitSimdStore(kMovdqaMovdqu, MakeMemOperand(RSI, NoRegister, 0, 32), XMM2);
    EmitCallRegArgs32(HostFunction, ECX, EDX);
    EmitPushReg(R12);
    EmitPopReg(R12);
    EmitJumpToPointer(kCondAlways, start);
  }
}

void EmitMillionInstructions(benchmark::State& state)
{
  uint8_t* const area = RecompilerCodeArea::Base();
  if (!area)
  {
    state.SkipWithError("no code area");
    return;
  }
  uint8_t* const start = area + RecompilerCodeArea::kEeOffset;
  EmitMix(start);
  const size_t bytes = static_cast<size_t>(GetCodePointer() - start);
  std::vector<uint8_t> copy(bytes, 0);

  std::vector<double> emits, copies;
  for (auto _ : state)
  {
    double since = ThreadSeconds();
    EmitMix(start);
    benchmark::ClobberMemory();
    emits.push_back(ThreadSeconds() - since);
    since = ThreadSeconds();
    std::memcpy(copy.data(), start, bytes);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    copies.push_back(ThreadSeconds() - since);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["emit_ms"] = Median(emits) * 1e3;
  state.counters["memcpy_ms"] = Median(copies) * 1e3;
  state.counters["ratio"] = Median(emits) / Median(copies);
}

} // namespace

BENCHMARK(EmitMillionInstructions)->Unit(benchmark::kMillisecond)->Iterations(200);

BENCHMARK_MAIN();
