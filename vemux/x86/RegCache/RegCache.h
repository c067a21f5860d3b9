// Guest registers kept in host registers while a block is compiled: one table for the 16 general
// registers and one for the 16 XMM registers. An entry holds a guest register of a kind
// (AllocKind) and index; a request reads (the host copy must hold the value, which is loaded) or
// writes (the copy becomes newer than its home, which it is written back to before the register
// goes to something else, before calls into host code and at block ends). Victims are chosen by
// age and by the usage record of the instruction being compiled. Host registers are numbered as
// the emitter numbers them. Everything here belongs to the thread that compiles.
#pragma once

#include "vemux/x86/AllocKind.h"

#include "common/emitter/JitCall.h"
#include "common/emitter/Registers.h"

#include <cstdint>

// Bits of an allocation request.
namespace AllocMode {
inline constexpr int Read = 0x1;
inline constexpr int Write = 0x2;
// General registers only, not stored in the entry: a register the Windows x64 convention keeps
// across calls.
inline constexpr int CalleeSaved = 0x20;
// General registers only: avoid the registers the VU recompiler keeps in macro mode.
inline constexpr int VuContext = 0x40;
// EE GPRs in general registers only, not stored in the entry: the caller reads only the low word,
// so a pending sign extension (X86RegEntry::sextPending) stays pending.
inline constexpr int Low32 = 0x80;
} // namespace AllocMode

// What recFlushForCall does besides releasing the caller-saved registers, which it always does.
namespace FlushFlags {
inline constexpr uint32_t Constants = 0x001;       // store and forget every pending known constant
inline constexpr uint32_t SyncXmm = 0x002;         // write back dirty XMM entries, keep them
inline constexpr uint32_t ReleaseXmm = 0x004;      // release every XMM entry
inline constexpr uint32_t SyncX86 = 0x020;         // write back dirty general entries, keep them
inline constexpr uint32_t ReleaseX86Temps = 0x040; // release general entries of kind 0
inline constexpr uint32_t ReleaseX86 = 0x080;      // release general entries of other kinds
inline constexpr uint32_t ReleaseVu0 = 0x100;      // release VI (general) and VF (XMM) entries
inline constexpr uint32_t StorePc = 0x200;         // store the instruction's PC, once
inline constexpr uint32_t StoreCode = 0x800;       // store the instruction word, once
inline constexpr uint32_t Everything = 0xFFF;      // what calls into the interpreter use
} // namespace FlushFlags

struct XmmRegEntry
{
  uint8_t inUse;
  int8_t reg;
  uint8_t kind;
  uint8_t mode;
  // Used by the instruction being compiled: never evicted.
  uint8_t needed;
  uint16_t age;
};
static_assert(sizeof(XmmRegEntry) == 8);

struct X86RegEntry
{
  uint8_t inUse;
  int8_t reg;
  uint8_t mode;
  uint8_t needed;
  uint8_t kind;
  // An EE GPR whose host register holds a 32-bit result in its low word with the upper half not
  // yet written: the guest value is the low word's sign extension. Reads of the whole register
  // and write-backs sign-extend it first (_sext32X86reg).
  uint8_t sextPending;
  uint16_t age;
};
static_assert(sizeof(X86RegEntry) == 8);

extern XmmRegEntry XmmAllocTable[16];
extern X86RegEntry X86AllocTable[16];

// Actions of the evict functions: 0 release (write back when dirty, then free), 1 sync (write
// back when dirty, keep the entry, now clean and readable), 2 sync then free, 3 free without
// writing back.
namespace EvictAction {
inline constexpr int Release = 0;
inline constexpr int Sync = 1;
inline constexpr int SyncAndFree = 2;
inline constexpr int Discard = 3;
} // namespace EvictAction

// General registers. The functions that return a register never return an invalid one: when no
// register can be freed they report an assertion failure and stop the program.
void _resetX86Table();
bool _isX86regAllocatable(int reg);
int _getFreeX86reg(int mode);
int _obtainX86reg(int kind, int index, int mode);
// The register already holding the guest register, with the mode merged; -1 when none does.
int _checkX86reg(int kind, int index, int mode);
// The register holding the GPR (VI), or a new one only when the usage record says it is read
// again later; -1 otherwise.
int _cacheGPRinX86IfUsed(int gpr, int mode);
int _cacheVIinX86IfUsed(int vi, int mode);
bool _x86regHasMode(int kind, int index, int mode);
void _markGPRNeededX86(int gpr);
void _markIOPGPRNeededX86(int gpr);
void _markNeededX86(int kind, int index);
void _endInstructionX86();
void _storeX86regHome(int reg);
// An entry for a guest register whose whole value `reg` already holds, the same as its home.
void _holdLoadedX86reg(int reg, int kind, int index);
void _releaseX86reg(x86Emitter::RegOperand reg);
void _releaseX86regById(int reg);
void _dropX86reg(int reg);
void _evictGPRfromX86(int gpr, int action);
void _evictIOPGPRfromX86(int gpr, int action);
void _syncAllX86regs();
// A result built in a register of its own: the destination's register `d`, or a temporary when the
// destination is also a source (it is cleared before the sources are read); then the temporary
// becomes the destination's register and the destination's old register, now holding the
// temporary's entry, is freed without a write-back (a temporary has no home).
int _resultWorkX86reg(int d, bool destIsSource);
void _resultFinishX86reg(int work, int d);
// The EE GPR in `reg` now holds a 32-bit result in the low word; its sign extension is left pending.
void _setSext32PendingX86reg(int reg);
bool _isSext32PendingX86reg(int reg);
// Writes a pending sign extension into the upper half of `reg` (one MOVSXD), or of every register,
// where control leaves the current compile state for code that expects whole values.
void _sext32X86reg(int reg);
void _sext32AllX86regs();

// XMM registers.
void _resetXMMTable();
// A free register among the first `count`, evicting one when none is free.
int _getFreeXMMreg(int count);
int _takeTempXMMreg();
int _checkXMMreg(int kind, int index, int mode);
int _allocGPRtoXMMreg(int gpr, int mode);
int _bindFPRtoXMMreg(int fpr, int mode);
int _bindFPACCtoXMMreg(int mode);
// Mode 0 always takes a new register, which the VU recompiler tracks itself. XMM15 never holds a
// VF register.
int _bindVFtoXMMreg(int vf, int mode);
int _cacheGPRinXMMIfUsed(int gpr, int mode);
int _cacheFPRinXMMIfUsed(int fpr, int mode);
// Fills an entry directly (marked needed, age kept), releasing its occupant first when asked.
void _setXMMregEntry(int xmm, int kind, int index, int mode, bool releaseFirst);
bool _xmmRegHasMode(int kind, int index, int mode);
void _markGPRNeededXMM(int gpr);
void _markFPRNeededXMM(int fpr);
void _markFPACCNeededXMM();
void _endInstructionXMM();
void _storeXMMregHome(int xmm);
void _releaseXMMreg(int xmm);
void _dropXMMreg(int xmm);
void _syncXMMreg(int xmm);
void _syncAllXMMregs();
void _releaseVFXMMregs();
void _evictGPRfromXMM(int gpr, int action);
void _evictFPRfromXMM(int fpr, int action);

// Known constants, flushes and transfers.
void recFlushConstGPR(int gpr);
void recFlushConstGPRs(bool forget);
void recFlushForCall(uint32_t flags);
void recFlushEverything();
void recLoadGPRToHost(x86Emitter::RegOperand reg, int gpr, bool allocate);
void recLoadGPRToHost64(x86Emitter::RegOperand reg, int gpr, bool allocate);
void recStoreGPRLowToMem(const void* address, int gpr);

// Calls into an interpreter routine with everything flushed; the second also makes the block end
// with an event test after this instruction.
using RecInterpreterHandler = void(VEMUX_JIT_CALL*)();
void recEmitInterpreterCall(RecInterpreterHandler handler);
void recEmitInterpreterCallWithEventTest(RecInterpreterHandler handler);
