// The VU micro recompiler's units: their set-up, reset, runs and program cache, as the providers
// and the block compiler reach them.
#pragma once

#include "common/emitter/CodePosition.h"
#include "common/emitter/JitCall.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/microVU/MicroVuTypes.h"

#include <cstdint>

class Error;
class SaveStateBase;

// Room a unit keeps free at the end of its code area for the block compiled after the limit was
// passed: more than the largest block the compiler writes.
inline constexpr uint32_t kMvuCodeMargin = 0x100000;

// Gives both units their constants, register caches, program lists and code areas; once per
// process (later calls only repeat a failure). False with the reason when the code area could not
// be reserved.
bool mVUSetUpUnits(Error* error = nullptr);

// Deletes both units' register caches (at process exit).
void mVUDeleteRegisterCaches();

// "EnableVU1" and "vuThread" both on.
inline bool mVUVu1ThreadInUse()
{
  return g_emulator_config.Cpu.Recompiler.EnableVU1 && g_emulator_config.Speedhacks.vuThread;
}
// The emitter's code base for the unit's code on the calling thread: a fixed point inside the
// register record the unit's code reaches most, VU1's own record on its thread, the EE's otherwise.
inline void mVUSetEmitterBase(const MicroVuUnit& unit)
{
  x86Emitter::CodeBase = unit.index == 1 && mVUVu1ThreadInUse() ? reinterpret_cast<uint8_t*>(&vu1Regs.VI[0])
                                                                 : reinterpret_cast<uint8_t*>(&eeCpuRegs) + 0x80;
}

// Emits the stubs at the start of the code area, frees every program and clears the counters.
// codeAreaFull is the after-run's reset: it keeps the pipeline state the stopped run continues
// from and does not flush VU1 from inside a run; a machine reset does both.
void mVUResetUnit(MicroVuUnit& unit, bool codeAreaFull = false);
// Marks the unit's cached programs for re-checking against micro memory.
void mVUClearPrograms(MicroVuUnit& unit);
// Runs the unit for `cycles` from its TPC while it is marked running.
void mVUExecuteCycles(MicroVuUnit& unit, uint32_t cycles);

// Called by the exit stubs: codeNext, the code-area limit, the cycle accounts; returns the EE
// cycles added.
uint32_t VEMUX_JIT_CALL mVUAfterRun0();
uint32_t VEMUX_JIT_CALL mVUAfterRun1();

// The generated stubs (MicroVuStubs.cpp).
void mVUEmitStubs(MicroVuUnit& unit);
using MvuCompareStates = uint32_t(VEMUX_JIT_CALL*)(const MvuPipelineState* a, const MvuPipelineState* b);
using MvuEntry = void(VEMUX_JIT_CALL*)(uint32_t startPc, uint32_t cycles);

// The save-state hook: both units' saved pipeline states, VU0 first. A loaded state that the
// analysis could not have produced is refused and nothing is applied.
bool mVUFreezeSavedStates(SaveStateBase& state);
// False when the state could not come from the analysis.
bool mVUIsValidPipelineState(const MvuPipelineState& state);
