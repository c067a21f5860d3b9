// The IOP recompiler: R3000A blocks translated to x86-64 and run from the IOP part of the
// recompiler code area. The provider, its page tables and stubs and the clearing of compiled code
// (core); the compile-time constants, flushes and templates (templates); one generator per
// instruction (integer, branch, load/store, system); the compilation of a block with its cycle
// accounting and event test (block). Everything here belongs to the thread that runs the IOP.
#pragma once

#include "vemux/x86/BlockIndex.h"
#include "vemux/x86/EeInstUsage.h"

#include "common/emitter/JitCall.h"
#include "vemux/IOP/IopCpuProvider.h"

#include <cstdint>

extern const IopCpuProvider IopRecompilerProvider;

// The dispatch stubs at the start of the IOP code area.
struct IopRecStubs
{
  uint8_t* lookupDispatch;
  uint8_t* compile;
  uint8_t* enter;
  uint8_t* exit;
  uint8_t* unmappedPage;
};
extern IopRecStubs iopRecStubs;

// Per 64 KiB page: the page's slot array biased so that adding the address times two lands on the
// word's slot, and the value that added to an address gives the key its block is recorded under
// (the segment removed, RAM mirrors kept apart).
extern uintptr_t iopRecLUT[0x10000];
extern uint32_t iopRecPhysLUT[0x10000];
extern BlockIndex iopRecBlocks;
extern uint8_t* iopRecCodeCursor;
extern uint8_t* iopRecCodeLimit;
// A block whose code reaches this point is given up, the recompiler reset and the block compiled
// again at the start of the emptied area.
extern uint8_t* iopRecCodeHardEnd;
// The highest end (segment bits cleared) of the RAM blocks compiled since the last reset.
extern uint32_t iopRecMaxCompiledAddress;
extern EeInstUsage* iopRecInstCache;
extern uint32_t iopRecInstCacheSize;

inline BASEBLOCK* iopRecSlotOf(uint32_t address)
{
  return reinterpret_cast<BASEBLOCK*>(iopRecLUT[address >> 16] + static_cast<uintptr_t>(address) * 2);
}
inline uint32_t iopRecPhysicalOf(uint32_t address)
{
  return address + iopRecPhysLUT[address >> 16];
}

// The host address the emitter's code base points at: register-file accesses become
// RBX-relative.
void* IopRecCodeBasePointer();
void iopRecReset();
// Points a block slot at compiled code; the reset then knows to put the stub back there.
void iopRecStoreSlot(BASEBLOCK* slot, BASEBLOCK code);
// Kind 0 an unmapped page, 1 an unaligned register jump: reported, the VM paused, the EE asked to
// stop; the generated caller then leaves through the exit stub.
VEMUX_JIT_CALL void iopRecInvalidJumpHandler(uint32_t kind);
// Pauses the VM and asks the EE to leave its loop; generated code then leaves through the exit
// stub.
void iopRecStopMachine();
// Compiles the block at `startPc`; called by the compile stub.
VEMUX_JIT_CALL void iopRecRecompile(uint32_t startPc);

// Test hook: a code limit and a hard end (offsets from the area's start) below the area's own, 0
// for the area's; they take effect at the next Reserve or Reset.
void iopRecSetCodeLimitsForTest(uint32_t limit, uint32_t hardEnd);

// ---- Compile state (block) ----
extern uint32_t iopRecPc;
extern int iopRecBranchKind;
extern uint32_t iopRecBlockCycles;
extern uint32_t iopRecCyclePenalty;
extern uint32_t iopRecBlockEndPc;
extern uint32_t iopRecBranchTargetPc;
extern bool iopRecBlockIsIdleLoop;
extern bool iopRecInDelaySlot;
extern EeInstUsage* iopRecCurrentUsage;

void iopRecCompileInstruction(bool delaySlot, bool swappedDelaySlot);
void iopRecEmitJumpToImmediate(uint32_t target);
// Ends the block with a jump to the IOP address in EAX.
void iopRecEmitJumpToRegister();
void iopRecEmitEventCheck(uint32_t newPc);
// Takes the EE-cycle equivalent of `cycles` IOP cycles from the budget; 0xFFFFFFFF: the count is
// in EAX. The last instruction emitted is the SUB, whose flags the caller may test.
void iopRecEmitAddEeCycles(uint32_t cycles);

// ---- Templates and compile-time state (templates) ----
namespace IopRecUsage {
inline constexpr uint32_t NoRename = 0x8000;
}

// Flags of iopRecFlushForCall.
namespace IopFlush {
inline constexpr uint32_t Constants = 0x001;
inline constexpr uint32_t SyncX86 = 0x020;
inline constexpr uint32_t ReleaseTemps = 0x040;
inline constexpr uint32_t ReleaseX86 = 0x080;
inline constexpr uint32_t StorePc = 0x200;
inline constexpr uint32_t ForHandlers = 0x000;
inline constexpr uint32_t ForHooks = 0x023;
inline constexpr uint32_t ForBlockEnd = 0x1FF;
inline constexpr uint32_t ForDebugger = 0x3FF;
} // namespace IopFlush

// The operand fields of the allocation word handed to generators.
namespace IopRecInfo {
inline constexpr uint32_t S = 0x4, T = 0x8, D = 0x10, Lo = 0x40, Hi = 0x80;
inline int Sreg(uint32_t info) { return (info >> 8) & 15; }
inline int Treg(uint32_t info) { return (info >> 12) & 15; }
inline int Dreg(uint32_t info) { return (info >> 16) & 15; }
inline int LoReg(uint32_t info) { return (info >> 20) & 15; }
inline int HiReg(uint32_t info) { return (info >> 24) & 15; }
} // namespace IopRecInfo

inline constexpr int kIopHi = 32;
inline constexpr int kIopLo = 33;

bool iopRecIsConst(int gpr);
void iopRecConstForget(int gpr);
void iopRecSetConst(int gpr, uint32_t value);
// Whether the register's current value is read after the instruction being compiled.
bool iopRecNeededLater(int gpr);
// A host register for the register when it is read later (the mode's), else an existing one or -1.
int iopRecHostIfNeeded(int gpr, int mode);
void iopRecDeleteGpr(int gpr, int flush);
void iopRecMoveGprToHost(int hostReg, int gpr);
void iopRecFlushForCall(uint32_t flags);
void iopRecFlushAllDirty();
void iopRecPushCompileState();
void iopRecPopCompileState();
int iopRecTryRenameGpr(int to, int from, int fromHost, int other, uint32_t usage);
bool iopRecSwapDelaySlotIfSafe(int rs, int rt, int rd);

using IopRecConstGen = void (*)();
using IopRecGen = void (*)(uint32_t info);
void iopRecGenRdRsRt(IopRecConstGen constant, IopRecGen constS, IopRecGen constT, IopRecGen generic, uint32_t usage);
void iopRecGenRtRsImm(IopRecConstGen constant, IopRecGen generic, uint32_t usage);
void iopRecGenRdRtSa(IopRecConstGen constant, IopRecGen generic, uint32_t usage);
void iopRecGenHiLo(IopRecConstGen constant, IopRecGen constS, IopRecGen constT, IopRecGen generic, bool writesHiLo);
void iopRecMoveGpr(int to, int from);

// ---- Generators ----
using IopRecGenerator = void (*)();
extern const IopRecGenerator iopRecOpcodeTable[64];
void iopRecGenInterpreted(void(VEMUX_JIT_CALL* routine)());
void psxUNK();
