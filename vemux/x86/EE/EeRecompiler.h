// The EE recompiler: guest code translated block by block into host code in the EE part of the
// recompiler code area, entered through a few generated stubs and left only by resuming the jump
// context that Execute saves. Page tables map every EE address to the host code that runs it; the
// block index records what is compiled. Everything here belongs to the EE's thread.
#pragma once

#include "vemux/x86/BlockIndex.h"

#include "common/Jmpctx.h"
#include "common/emitter/Address.h"
#include "common/emitter/JitCall.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeInterpreterFields.h"

#include <cstdint>

struct EeOpcodeRecord;

// A memory operand of `size` bytes at a host address.
inline x86Emitter::MemOperand recMem(const void* address, int size)
{
  x86Emitter::MemOperand mem = x86Emitter::MakeMemAtPointer(address);
  mem.access_size = size;
  return mem;
}

// The register fields of the instruction being compiled.
inline int recRs()
{
  return static_cast<int>(EeInterpreter::RsField());
}
inline int recRt()
{
  return static_cast<int>(EeInterpreter::RtField());
}
inline int recRd()
{
  return static_cast<int>(EeInterpreter::RdField());
}

// The word at an EE address as host memory holds it, read at its physical address without the
// TLB; 0 where no memory is.
uint32_t recWordAt(uint32_t address);

extern const EeCpuProvider EeRecompilerProvider;

class Error;
// The provider ready for a machine to select: the code area reserved and the provider's tables
// made on the first call. Null when the code area cannot be reserved; `error` then says why.
const EeCpuProvider* recProviderForMachine(Error* error);
// For tests of the interpreter fall-back: while set, the code area counts as unavailable.
void recWithholdCodeAreaForTest(bool withheld);
bool recCodeAreaWithheld();

// Per 64 KiB page of EE addresses: the page's BASEBLOCK array biased so that adding the address
// times two lands on the word's entry; and the value that added to an address gives its physical
// address.
extern uintptr_t recLUT[0x10000];
extern uint32_t recPhysLUT[0x10000];

inline BASEBLOCK* recBaseBlockOf(uint32_t address)
{
  return reinterpret_cast<BASEBLOCK*>(recLUT[address >> 16] + static_cast<uintptr_t>(address) * 2);
}
inline uint32_t recPhysicalOf(uint32_t address)
{
  return address + recPhysLUT[address >> 16];
}

// The generated stubs, at the start of the EE code area.
struct EeRecStubs
{
  uint8_t* eventDispatch;
  uint8_t* lookupDispatch;
  uint8_t* compile;
  uint8_t* enter;
  uint8_t* discardBlock;
  uint8_t* pageReset;
  uint8_t* unmappedPage;
};
extern EeRecStubs recStubs;

extern BlockIndex recBlocks;
extern uint8_t* recCodeCursor;
extern uint8_t* recCodeLimit;
// Where a block being compiled is given up (and the area rebuilt) so that it never reaches the
// guard page at the end of the EE part.
extern uint8_t* recCodeHardEnd;
extern bool recNeedsReset;
extern jmpctx recExitContext;
// The highest end address of compiled code outside the uncached windows; nothing above it needs
// clearing.
extern uint32_t recMaxCompiledAddress;
// Per 4 KiB page of EE RAM: instruction words checked by manual-page blocks (the counter's carry
// resets the page) and a copy of each compiled word as it was compiled.
extern uint16_t recManualPageCounters[0x8000];

// The address in the code area at which generated code addresses the EE registers through RBX.
uint8_t* recCodeBase();

// Rebuilds everything: stubs, tables, an empty index.
void recRebuildState();
// Forgets compiled code of `words` instruction words from EE address `start` (the Clear slot).
void recInvalidateRange(uint32_t start, uint32_t words);
// The same for an address known to hold compiled code, whatever segment it lies in.
void recDropBlocks(uint32_t start, uint32_t words);

// Called from generated code.
VEMUX_JIT_CALL void recRecompile(uint32_t start);
// Of the host's convention: the event dispatch calls it between blocks, where nothing but RBX and
// RBP holds a value.
void recEventCheck();
// Kind 0: a jump to an unmapped page; kind 1: a jump to an unaligned address.
VEMUX_JIT_CALL void recInvalidJumpHandler(uint32_t kind);
VEMUX_JIT_CALL void recDiscardManualBlock(uint32_t start, uint32_t words);

// The generator of an opcode record, or null when instructions of the record compile as a call
// of its interpreter body.
using EeRecGenerator = void (*)();
EeRecGenerator recGeneratorFor(const EeOpcodeRecord& record);
// Registers the generators of one family, each by an instruction word of its record.
struct EeRecGeneratorEntry
{
  uint32_t word;
  EeRecGenerator generator;
};
// The word of an MMI entry: the MMI opcode with its function and, in the MMI0-MMI3 groups, the
// sub-function in the sa field.
constexpr uint32_t MmiWord(uint32_t funct, uint32_t sa = 0)
{
  return (0x1Cu << 26) | (sa << 6) | funct;
}
void recRegisterIntegerGenerators();
void recRegisterCop0Generators();
void recRegisterSystemGenerators();
// The traps' own, registered with the system generators.
void recRegisterTrapGenerators();
void recRegisterBranchGenerators();
void recRegisterCopBranchGenerators();
void recRegisterLoadStoreGenerators();
void recRegisterFpuGenerators();
void recRegisterMmiGenerators();
// The generator of an undefined encoding's record (reported at compile time, no code), or null.
EeRecGenerator recUndefinedGenerator(const EeOpcodeRecord& record);
void recAddGenerators(const EeRecGeneratorEntry* entries, int count);

// For tools that run guest code under the recompiler: asked at every dispatched event test;
// answering true leaves Execute as a requested exit does. Null asks nothing.
using EeRecRunCheck = bool (*)();
void recSetRunCheck(EeRecRunCheck check);
// For tests of a full code area: blocks may start only below `startLimit` bytes into the EE part
// and are given up at `hardEnd` bytes (0 restores the normal limits). Takes effect at the next
// rebuild.
void recSetCodeLimitsForTest(uint32_t startLimit, uint32_t hardEnd);

// The block compiler's working memory: an image of EE RAM with each compiled word as it was
// compiled, and the usage records of the block being compiled.
#include "common/HeapArray.h"
struct EeInstUsage;
extern DynamicHeapArray<uint8_t, 4096> recRamShadow;
// Copies `length` bytes of EE RAM from `physical` into the shadow.
void recCopyToShadow(uint32_t physical, uint32_t length);
// Points a block entry at compiled code; the reset then knows to put the stub back there.
void recStoreBlockEntry(BASEBLOCK* entry, BASEBLOCK code);
// The one page of entries every unmapped 64 KiB page shares.
extern BASEBLOCK* recUnmappedPage;
extern EeInstUsage* recInstCache;
extern uint32_t recInstCacheCount;

// The block being compiled (see CompileState.h for what the allocator shares).
extern uint32_t recBlockCycles;
extern uint32_t recBlockEndPc;
// The EE address of the block being compiled.
extern uint32_t recBlockStartPc;
extern uint32_t recBranchTargetPc;
extern bool recInDelaySlot;
// The delay slot being compiled runs on its branch's not-taken path, where the interpreter runs it
// as an ordinary instruction: an exception there names the slot, not the branch.
extern bool recDelaySlotNotTaken;
// The conditional branch whose delay slot is being compiled ahead of its test, else 0: an
// exception in the slot is raised as one in the slot of a taken branch, and its exit makes it the
// slot's own where the branch is not taken.
extern uint32_t recSwappedBranch;
extern bool recMaySignalException;
extern bool recBlockIsIdleLoop;
extern BASEBLOCK* recCurrentBlockEntry;
extern BlockIndexEntry* recCurrentBlockRecord;

// Compiles the instruction at recCompilePc (in a delay slot, the slot; swapped: the slot ahead of
// its branch, which keeps the branch's instruction word and usage record).
void recCompileInstruction(bool delaySlot, bool swapped);
// A generator may compile the next instruction with its own: it runs straight after the one
// being compiled, in this block (not in a delay slot, not past the block's end).
bool recNextInstructionJoinable();
// The next instruction is compiled with the current one: its cycles are counted, and recCompilePc
// and the usage record pass it.
void recJoinNextInstruction();
// Compiles a branch's delay slot ahead of it when it touches none of the branch's registers.
bool recSwapDelaySlotIfSafe(uint32_t rs, uint32_t rt, uint32_t rd, bool allowLoadStore);
void recPushCompileState();
void recPopCompileState();
// After a branch's compare and an open rel32 jump taken when the branch is not.
void recFinishCondBranch(uint32_t target, uint8_t* notTakenSite, bool likely, bool swapped);
// The target of the conditional branch being compiled, from its delay slot's address.
uint32_t recBranchTarget();
// With everything written back: a test of the conditional branch `word` on its operands there, and
// the open rel32 jump taken where it branches.
uint8_t* recOpenJumpIfBranchTaken(uint32_t word);
// A set-on-less-than whose result the next instruction, a BEQ or BNE of it with r0, tests: the
// result's host register and GPR, the condition that made it 1 and where its SETcc ended. While
// nothing has been emitted since, the flags still hold that compare: the branch's write-back emits
// only moves, and the branch jumps on them.
struct RecSetLessFlags
{
  const uint8_t* end;
  int reg;
  int gpr;
  int condition;
};
extern RecSetLessFlags recSetLessFlags;
// Notes the flags after the SETcc of a set-on-less-than into `gpr` (in `reg`), when the next
// instruction can use them.
void recNoteSetLessFlags(int reg, int gpr, int condition);

// Block ends: to the address in EAX, to a known address, and the cycle update with event test.
// Compiled blocks never read eeCpuRegs.pc, so a block end to a known address stores it only on the
// ways out of compiled code: the event dispatch, and the compile stub while the target is not
// compiled.
void recEmitJumpToRegister();
void recEmitJumpToImmediate(uint32_t target);
// `carried`: the GPRs the host registers still hold at the jump to `next` (EeCarriedRegisters.h).
void recEmitEventCheck(uint32_t next, const CarriedRegs& carried = {});
// A JMP linked to the block at `target`, whose fallback stores pc for the compile stub.
void recEmitLinkedJump(uint32_t target, const CarriedRegs& carried = {});
// The block's cycles so far at the configured rate (at least 1); keeps the remainder.
uint32_t recComputeBlockCycles();
// The same without keeping anything.
uint32_t recScaledBlockCycles(uint32_t units);
// Forgets where registers are next touched; a new block's usage records are coming.
void recForgetNextTouches();
// Logs the warnings about the COP2 word just compiled (at `pc`) that the instructions after it
// call for.
void recCheckCop2Usage(uint32_t word, uint32_t pc);
// The compiler of the COP2 words other than the BC2 branches (the VU recompiler's macro mode);
// without one, or when it answers false, the word runs in the interpreter.
using EeRecCop2Compiler = bool (*)();
void recSetCop2Compiler(EeRecCop2Compiler compiler);
// Set by the first interlocked COP2 transfer of the block being compiled: later catch-ups of VU0
// in the block run it by the exact difference.
extern bool eeBlockHasCop2Interlock;
// Called from the debugger hooks of compiled code; a hit pauses the machine and leaves Execute.
VEMUX_JIT_CALL void recCheckBreakpointAtRun();
VEMUX_JIT_CALL void recMemoryCheckAtRun(uint32_t address, uint32_t sizeAndStore);
VEMUX_JIT_CALL void recClearBreakpointSkip();
