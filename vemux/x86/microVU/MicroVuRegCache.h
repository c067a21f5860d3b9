// A unit's register cache while one block is compiled: VF0-VF31, ACC (32) and I (33) in XMM0-XMM14,
// VI0-VI15 in general registers, with the lanes written and not yet stored, dirty VI registers,
// the registers the current instruction still needs and their ages for least-recently-used
// eviction.
#pragma once

#include "common/emitter/Registers.h"

#include <cstdint>

struct MvuXmmSlot
{
  // -1 none (free or scratch), 0-31 VF n, 32 ACC, 33 I.
  int32_t vfReg;
  // Lanes written and not stored (x = 8 ... w = 1); 0 a clean copy.
  int32_t writeMask;
  int32_t age;
  bool needed;
  // Loaded from VF0: never clamped.
  bool fromVf0;
};

struct MvuGprSlot
{
  // VI 0-15, -1 none.
  int32_t viReg;
  int32_t age;
  bool needed;
  bool dirty;
  // Bits 16-31 of the register are zero.
  bool zeroExtended;
  // The cache may hand the register out at all.
  bool usable;
};

inline constexpr int kMvuVfAcc = 32;
inline constexpr int kMvuVfI = 33;
// VI slot of the I register.
inline constexpr int kMvuViI = 21;

class MvuRegisterCache
{
public:
  explicit MvuRegisterCache(int vuIndex);

  // Starts a block: every slot free, EBX usable only without an emitter code base. In COP2 mode
  // the cache shares the host registers with the EE allocator: it adopts the VF and VI registers
  // the allocator holds, lets it choose new registers and mirrors its slots into its tables.
  void reset(bool cop2 = false);

  // A register holding vfLoad (-1 none) for an instruction that writes the lanes writeMask of
  // vfWrite (-1 read only); with cloneOnWrite the write goes to a new register and a cached
  // source stays intact. The register stays pinned until clearNeeded.
  x86Emitter::RegOperand acquireXmm(int vfLoad, int vfWrite, int writeMask, bool cloneOnWrite);
  // A pinned register without a guest register.
  x86Emitter::RegOperand acquireScratchXmm();
  // Stores a dirty register to its home; invalidate frees the other unpinned copies.
  void writeBackReg(x86Emitter::RegOperand reg, bool invalidate);
  // Unpins a register after the instruction; partial writes are merged into another copy or
  // stored.
  void clearNeeded(x86Emitter::RegOperand reg);

  // A 32-bit general register holding viLoad for an instruction that writes viWrite (-1 none);
  // backupOld saves viWrite's old value in the unit's viBackupValue; zeroExtend asks for bits
  // 16-31 zero.
  x86Emitter::RegOperand acquireGpr(int viLoad, int viWrite, bool backupOld, bool zeroExtend);
  void releaseGpr(x86Emitter::RegOperand reg);
  void dropViMapping(int vi, bool& backup);

  int pickXmmSlot(int vf);
  int oldestFreeXmm(int start);
  int pickGprSlot(int vi);
  int oldestFreeGpr(int start);

  // Forgets an XMM slot, or a general slot but for its usable flag.
  void freeXmm(int slot);
  void clearGpr(int slot);
  // Stores a dirty VI slot (0-15) into the register file.
  void flushGpr(int slot);
  // Emit the stores of a slot's written lanes / VI value, changing nothing.
  void storeXmm(int slot) const;
  void storeGpr(int slot) const;

  // COP2 mode: the allocator's tables take the slots the cache owns (a guest register or a pin)
  // and drop the entries of VF and VI kind whose slots are free.
  void mirrorSlots();
  // The EE allocator took back an XMM / general register (COP2 mode only).
  void forgetXmm(int slot);
  void forgetGpr(int slot);

  MvuXmmSlot xmm[15];
  MvuGprSlot gpr[16];
  int32_t ageCounter;
  int32_t vuIndex;
  void* mirror;
  bool cop2Mode;

private:
  // Stops code generation: every slot is pinned.
  [[noreturn]] void noSlot(const char* kind);
};

// Whether the cache may clamp the register: XMM15 always; a cached I register only with the I-bit
// fix; never a value loaded from VF0.
bool mVUCanClamp(const MvuRegisterCache& cache, x86Emitter::RegOperand reg);

// Before control leaves compiled code: every cached value stored; with forget every slot is
// emptied, without it clean copies and VI mappings stay.
void mVUFlushAll(MvuRegisterCache& cache, bool forget);
// Before a host call: XMM0-XMM5 and EAX, ECX, EDX, R8D-R11D stored; a slot is cleared with forget
// or when it is not pinned.
void mVUFlushCallerSaved(MvuRegisterCache& cache, bool forget);
// Stores every written value on an exit path while compilation goes on: the cache is unchanged.
void mVUWriteBackAll(MvuRegisterCache& cache);
// Free, unpinned XMM slots and free general slots the cache does not hand out.
int32_t mVUCountFreeXmm(const MvuRegisterCache& cache);
int32_t mVUCountFreeGpr(const MvuRegisterCache& cache);
