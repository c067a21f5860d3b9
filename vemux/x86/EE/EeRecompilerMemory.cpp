// The EE recompiler's memory-access code: the shared handler dispatchers, the inline page lookup
// with its direct access, the compile-time forms of known addresses, and the ways out of a block
// when the guest faults in the middle of an instruction.
#include "vemux/x86/EE/EeRecompilerMemory.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/EeCycleRegister.h"
#include "vemux/x86/RegCache/RegCache.h"

#include "common/Assertions.h"
#include "common/U128.h"
#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeInterpreter.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeExceptions.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/EE/VtlbAccess.h"
#include "vemux/EE/VtlbFastmem.h"

#include <cstring>
#include <unordered_map>
#include <vector>

using namespace x86Emitter;

uint8_t* vtlbIndirectDispatchers = nullptr;

namespace {

constexpr uint32_t kSlotBytes = 32;
// The 128-bit dispatchers do not fit their slots: each slot jumps to its body here.
constexpr uint32_t kOverflowStart = 448;
constexpr uint32_t kIntcStat = 0x1000F000;

// The 16-byte value a 128-bit access of a known address hands its handler by pointer.
alignas(16) u128 s_quadSlot;

int SizeIndex(int bits)
{
  return bits == 8 ? 0 : bits == 16 ? 1 : bits == 32 ? 2 : bits == 64 ? 3 : 4;
}

uint8_t* DispatcherSlot(bool write, bool sign, int sizeIndex)
{
  return vtlbIndirectDispatchers + (write ? 256 : 0) + (sign ? 160 : 0) + sizeIndex * kSlotBytes;
}

// A memory operand at a host address, rebased through `scratch` when no encoding reaches it.
MemOperand HostMem(const void* address, int size, RegOperand scratch)
{
  MemOperand mem = MakeMemOperand(RebaseAddress(scratch, address, AddressExpr{}));
  mem.access_size = size;
  return mem;
}

MemOperand AtRcx(int size)
{
  MemOperand mem = MakeMemOperand(RCX, NoRegister, 1, 0);
  mem.access_size = size;
  return mem;
}

// RAX (or EAX) = the zero- or sign-extended value of `bits` at mem.
void LoadExtended(int bits, bool sign, const MemOperand& mem)
{
  if (bits == 8)
    EmitMovExtend8Mem(sign ? kSignExtend : kZeroExtend, sign ? RAX : EAX, mem);
  else if (bits == 16)
    EmitMovExtend16Mem(sign ? kSignExtend : kZeroExtend, sign ? RAX : EAX, mem);
  else if (bits == 32 && sign)
    EmitMovsxdRegMem(RAX, mem);
  else
    EmitMovRegMem(bits == 64 ? RAX : EAX, mem);
}

// RAX = the value a handler answered in AL, AX or EAX, extended to 64 bits.
void ExtendResult(int bits, bool sign)
{
  if (bits == 8)
    EmitMovExtend8(sign ? kSignExtend : kZeroExtend, sign ? RAX : EAX, AL);
  else if (bits == 16)
    EmitMovExtend16(sign ? kSignExtend : kZeroExtend, sign ? RAX : EAX, AX);
  else if (bits == 32 && sign)
    EmitCdqe();
}

void EmitDispatcher(bool write, bool sign, int sizeIndex, uint8_t** overflow)
{
  uint8_t* const slot = DispatcherSlot(write, sign, sizeIndex);
  const bool quad = sizeIndex == 4;
  uint8_t* const body = quad ? *overflow : slot;
  SetCodePointer(body);
  const int frame = quad && !write ? 56 : 40;
  EmitAluRegImm(kSub, RSP, frame);
  EmitMovExtend8(kZeroExtend, EAX, AL);
  EmitAluRegReg(kSub, ECX, EAX);
  if (quad && !write)
  {
    // The handler writes the value into the caller's buffer (RCX) and answers its address.
    EmitMovRegReg(EDX, ECX);
    EmitLea(RCX, MakeMemOperand(RSP, NoRegister, 1, 32), false);
  }
  EmitLoadAddress(R8, &vtlbHandlerTable[sizeIndex][write ? 1 : 0][0]);
  MemOperand entry = MakeMemOperand(R8, RAX, 8, 0);
  entry.access_size = 8;
  EmitIndirectViaMem(kCall, entry);
  if (quad && !write)
  {
    MemOperand value = MakeMemOperand(RAX, NoRegister, 1, 0);
    value.access_size = 16;
    EmitSimdLoad(kMovaps, XMM0, value);
  }
  else if (!write)
  {
    ExtendResult(8 << sizeIndex, sign);
  }
  EmitAluRegImm(kAdd, RSP, frame);
  EmitRet();
  if (quad)
  {
    *overflow = GetCodePointer();
    SetCodePointer(slot);
    EmitJumpTo(kCondAlways, body, false);
  }
  if (GetCodePointer() > slot + kSlotBytes)
    ReportAssertionFailure(__FILE__, __LINE__, __func__, "A memory dispatcher outgrew its slot");
}

// The address of the instruction being compiled, and the pc the guest continues at after it.
uint32_t InstructionPc()
{
  return recInDelaySlot ? recCompilePc : recCompilePc - 4;
}

// An exception here is one in a branch's delay slot (EPC names the branch) only where the branch
// is taken; on the not-taken path the interpreter runs the slot as an ordinary instruction.
bool InTakenDelaySlot()
{
  return recInDelaySlot && !recDelaySlotNotTaken;
}

// The log line of a dropped misaligned access, called on the way out of the block.
VEMUX_JIT_CALL void DropMisalignedLoad(uint32_t address)
{
  eeLogAddressError(address, false);
}

VEMUX_JIT_CALL void DropMisalignedStore(uint32_t address)
{
  eeLogAddressError(address, true);
}

// The compile state at a point of a block that may leave it, for code emitted after the block's
// tail: a fast access's exception exit, a misaligned fast access that is dropped, or an
// instruction whose interpreter body raises its exception there.
struct ColdExit
{
  X86RegEntry x86[16];
  XmmRegEntry xmm[16];
  uint64_t constValues[32];
  uint32_t constMask;
  uint32_t constFlushed;
  uint32_t blockCycles;
  uint32_t nextPc;
  bool inDelaySlot;
  // The branch whose test follows this delay slot (recSwappedBranch), else 0.
  uint32_t swappedBranch;
  // A dropped misaligned access (the address in ECX), a store or a load; otherwise the guest
  // took an exception and pc holds its vector.
  bool drop;
  bool store;
  // An instruction left to its interpreter body on this way out, with its word.
  RecInterpreterHandler body;
  uint32_t code;
  // The rel32 jump to the exit when it is emitted after the tail.
  uint8_t* site;
  // Exception exits: the fast access the exit belongs to.
  uint64_t access;
};
std::vector<ColdExit> s_coldExits;

// Where the patch code of a fast access goes when the guest takes an exception there.
struct FaultExit
{
  uint8_t* exit;
  uint32_t nextPc;
  bool inDelaySlot;
};
std::unordered_map<uint64_t, FaultExit> s_faultExits;

ColdExit Snapshot()
{
  ColdExit state{};
  std::memcpy(state.x86, X86AllocTable, sizeof(state.x86));
  std::memcpy(state.xmm, XmmAllocTable, sizeof(state.xmm));
  std::memcpy(state.constValues, eeRecConstValues, sizeof(state.constValues));
  state.constMask = eeRecConstMask;
  state.constFlushed = eeRecConstFlushed;
  state.blockCycles = recBlockCycles;
  state.nextPc = InstructionPc() + 4;
  state.inDelaySlot = InTakenDelaySlot();
  state.swappedBranch = recSwappedBranch;
  return state;
}

void Restore(const ColdExit& state)
{
  std::memcpy(X86AllocTable, state.x86, sizeof(state.x86));
  std::memcpy(XmmAllocTable, state.xmm, sizeof(state.xmm));
  std::memcpy(eeRecConstValues, state.constValues, sizeof(state.constValues));
  eeRecConstMask = state.constMask;
  eeRecConstFlushed = state.constFlushed;
}

// An exception in a delay slot compiled ahead of its branch's test was raised as one in the slot of
// a taken branch. Where the branch (its operands as the slot left them) is not taken, it becomes
// the one the interpreter raises at the slot as an ordinary instruction: BD clear, EPC at the slot.
// A nested exception, which writes neither, left BD clear.
void EmitSlotExceptionOfNotTakenBranch(uint32_t branch)
{
  const MemOperand cause = recMem(&eeCpuRegs.cop0[Cop0::Cause], 4);
  EmitTestMemImm(cause, static_cast<int32_t>(kEeCauseBd));
  uint8_t* const unchanged = OpenJz8(0);
  uint8_t* const taken = recOpenJumpIfBranchTaken(branch);
  EmitAluMemImm(kAnd, cause, static_cast<int32_t>(~kEeCauseBd));
  EmitAluMemImm(kAdd, recMem(&eeCpuRegs.cop0[Cop0::EPC], 4), 4);
  PatchJump8(unchanged);
  PatchJump32(taken);
}

// Writes back what `state` holds, counts its cycles and runs the event test, then eeCpuRegs.pc,
// as the interpreter does after abandoning an instruction.
void EmitColdExit(const ColdExit& state)
{
  Restore(state);
  // A register jump's pending target is not the guest's pc on this way out.
  for (X86RegEntry& entry : X86AllocTable)
  {
    if (entry.inUse && entry.kind == AllocEePcWriteback)
      entry.inUse = 0;
  }
  recFlushEverything();
  if (state.drop)
  {
    EmitMovMemImm(recMem(&eeCpuRegs.pc, 4), static_cast<int32_t>(state.nextPc));
    EmitCallRegArgs32(HostFunction(state.store ? DropMisalignedStore : DropMisalignedLoad), ECX);
  }
  else if (state.body)
  {
    // The body runs as the interpreter runs it: pc after the instruction, the delay-slot flag set
    // in the slot of a taken branch.
    EmitMovMemImm(recMem(&eeCpuRegs.pc, 4), static_cast<int32_t>(state.nextPc));
    EmitMovMemImm(recMem(&eeCpuRegs.code, 4), static_cast<int32_t>(state.code));
    if (state.inDelaySlot)
      EmitMovMemImm(recMem(&eeCpuRegs.inDelaySlot, 4), 1);
    EmitCallRegArgs32(HostFunction(state.body));
  }
  if (!state.drop && state.swappedBranch)
    EmitSlotExceptionOfNotTakenBranch(state.swappedBranch);
  EmitAluRegImm(kAdd, kEeCycleReg, static_cast<int32_t>(recScaledBlockCycles(state.blockCycles)));
  EmitJumpTo(kCondAlways, recStubs.eventDispatch, false);
}

// Leaves the block from inside an instruction, on the path of a run-time lookup where nothing the
// calls clobber is in use: as a cold exit, but emitted in place (the compile state stays as it
// was for the code that follows on the other path).
void EmitLeaveBlock(const ColdExit& state)
{
  const ColdExit now = Snapshot();
  EmitColdExit(state);
  Restore(now);
}

// An aligned form at a misaligned address in ECX touches nothing: the access is logged and the
// guest goes on after the instruction, as the interpreter has it. With `cold`, the state there,
// the exit comes after the block's tail.
void EmitAlignmentCheck(int bits, bool store, const ColdExit* cold)
{
  if (bits <= 8 || bits > 64)
    return;
  EmitTestRegImm(CL, bits / 8 - 1);
  ColdExit state = cold ? *cold : Snapshot();
  state.drop = true;
  state.store = store;
  if (cold)
  {
    state.site = EmitJumpRel32(kCondNZ, 0);
    s_coldExits.push_back(state);
    return;
  }
  ForwardJump aligned;
  BeginForwardJump(&aligned, 4, kCondZ);
  EmitLeaveBlock(state);
  SetForwardJumpTarget(aligned, 4);
}

// Calls a handler (or a dispatcher) with the instruction's pc in eeCpuRegs, so that a TLB miss
// raises the guest's exception there; when it did, the block is left for the exception vector.
void EmitHandlerCall(const void* target)
{
  const int32_t next = static_cast<int32_t>(InstructionPc() + 4);
  const MemOperand pc = recMem(&eeCpuRegs.pc, 4);
  const MemOperand delaySlot = recMem(&eeCpuRegs.inDelaySlot, 4);
  EmitMovMemImm(pc, next);
  if (InTakenDelaySlot())
    EmitMovMemImm(delaySlot, 1);
  EmitBranchToPointer(kCall, target);
  if (InTakenDelaySlot())
    EmitMovMemImm(delaySlot, 0);
  EmitAluMemImm(kCmp, pc, next);
  ForwardJump same;
  BeginForwardJump(&same, 4, kCondE);
  EmitLeaveBlock(Snapshot());
  SetForwardJumpTarget(same, 4);
}

// RCX = map entry + the address in ECX, sign set for a handler page (RAX = the entry).
void EmitPageLookup()
{
  EmitMovRegReg(EAX, ECX);
  EmitShiftRegImm(kShr, EAX, 12);
  MemOperand entry = MakeMemOperand(RebaseAddress(R8, vtlbVirtualMap, MakeScaledIndex(RAX, 8)));
  entry.access_size = 8;
  EmitMovRegMem(RAX, entry);
  EmitAluRegReg(kAdd, RCX, RAX);
}

// The value of a known address's page: a host address, or a handler id with the physical address.
struct ConstTarget
{
  bool handler;
  uint32_t id;
  uint32_t physical;
  uint8_t* host;
};

ConstTarget ResolveConst(uint32_t address)
{
  // The entry and the address add as the generated code's 64-bit ADD does, wrapping.
  const uint64_t entry = static_cast<uint64_t>(vtlbVirtualMap[address >> kVtlbPageShift]);
  const int64_t value = static_cast<int64_t>(entry + address);
  if (value < 0)
  {
    const uint32_t id = static_cast<uint32_t>(entry) & 0xFF;
    return {true, id, static_cast<uint32_t>(value) - id, nullptr};
  }
  return {false, 0, 0, reinterpret_cast<uint8_t*>(value)};
}

const void* HandlerAt(int bits, bool write, uint32_t id)
{
  return reinterpret_cast<const void*>(vtlbHandlerTable[SizeIndex(bits)][write ? 1 : 0][id]);
}

// The loaded value in RAX (XMM0 for 128 bits) into the destination; answers it.
int MoveToDestination(int bits, bool xmm, RecDestination dest)
{
  if (bits == 128)
  {
    const int reg = dest ? dest() : XMM0.id;
    EmitSimdMove(kMovaps, RegOperand{16, reg}, XMM0);
    return reg;
  }
  if (xmm)
  {
    const int reg = dest ? dest() : XMM0.id;
    EmitMovdToXmm(RegOperand{16, reg}, EAX);
    return reg;
  }
  const int reg = dest ? dest() : RAX.id;
  EmitMovRegReg(RegOperand{8, reg}, RAX);
  return reg;
}

// The value of `bits` at mem from the data register (any general register).
void StoreData(int bits, bool xmm, const MemOperand& target, int data)
{
  MemOperand mem = target;
  mem.access_size = bits / 8;
  if (bits == 128)
    EmitSimdStore(kMovaps, mem, RegOperand{16, data});
  else if (xmm)
    EmitMovssStore(mem, RegOperand{16, data});
  else
    EmitMovMemReg(mem, ViewAs(RegOperand{8, data}, bits / 8));
}

// Where the calls of a write keep its value: RDX, or the 16-byte slot for 128 bits.
void PlaceWriteData(int bits, bool xmm, int data)
{
  if (bits == 128)
    EmitSimdStore(kMovaps, recMem(&s_quadSlot, 16), RegOperand{16, data});
  else if (xmm)
    EmitMovdFromXmm(EDX, RegOperand{16, data});
  else if (data != RDX.id)
    EmitMovRegReg(RDX, RegOperand{8, data});
}

// A run-time address: with everything the calls do not keep flushed, the page lookup; on a host
// page `direct` accesses [RCX], on a handler page the dispatcher is called.
template <typename Direct>
void EmitRuntimeAccess(int bits, bool store, bool sign, RegOperand address, bool checkAlignment, Direct direct)
{
  if (address.id != ECX.id)
    EmitMovRegReg(ECX, ViewAs(address, 4));
  recFlushForCall(0);
  if (checkAlignment)
    EmitAlignmentCheck(bits, store, nullptr);
  EmitPageLookup();
  ForwardJump handler, done;
  BeginForwardJump(&handler, 4, kCondS);
  direct();
  BeginForwardJump(&done, 4, kCondAlways);
  SetForwardJumpTarget(handler, 4);
  if (store && bits == 128)
    EmitLoadAddress(RDX, &s_quadSlot);
  EmitHandlerCall(DispatcherSlot(store, !store && sign && bits < 64, SizeIndex(bits)));
  SetForwardJumpTarget(done, 4);
}

int GenRead(int bits, bool sign, bool xmm, RegOperand address, RecDestination dest, bool checkAlignment)
{
  EmitRuntimeAccess(bits, false, sign, address, checkAlignment, [bits, sign] {
    if (bits == 128)
      EmitSimdLoad(kMovaps, XMM0, AtRcx(16));
    else
      LoadExtended(bits, sign, AtRcx(bits / 8));
  });
  return MoveToDestination(bits, xmm, dest);
}

// Fast memory: the access goes straight to the view of the whole EE address space based in RBP,
// unless its guest pc has faulted there before.
bool FastPathApplies()
{
  return g_emulator_config.Cpu.Recompiler.EnableFastmem && vtlbFastmemBase && !vtlbIsFaultingGuestPc(InstructionPc());
}

// The guest address is the base and RBP the index: with RBP as the base the encoding needs a
// displacement byte, and a load addressed by base, index and displacement takes a cycle longer on
// some processors.
MemOperand FastMem(int size)
{
  MemOperand mem = MakeMemOperand(RCX, RBP, 1, 0);
  mem.access_size = size;
  return mem;
}

uint32_t InUseMask(bool xmm)
{
  uint32_t mask = 0;
  for (int reg = 0; reg < 16; reg++)
    mask |= ((xmm ? XmmAllocTable[reg].inUse : X86AllocTable[reg].inUse) ? 1u : 0u) << reg;
  return mask;
}

// The fast access emitted from `code`: padded to 5 bytes so that a jump can replace it, recorded
// for the patching of a fault, with an exception exit after the block's tail.
void FinishFastAccess(uint8_t* code, int bits, bool sign, bool load, bool vector, int data, ColdExit state)
{
  // Filled out with prefixes that change nothing, not a NOP after it (which slows the tightest
  // loops): a DS override and, for one of 3 bytes (never with a REX prefix), an empty REX one.
  uint8_t* const end = GetCodePointer();
  const ptrdiff_t missing = code + 5 - end;
  if (missing > 0)
  {
    static constexpr uint8_t kPrefixes[] = {0x3E, 0x40};
    std::memmove(code + missing, code, static_cast<size_t>(end - code));
    std::memcpy(code, kPrefixes, static_cast<size_t>(missing));
    SetCodePointer(code + 5);
  }
  const uint32_t size = static_cast<uint32_t>(GetCodePointer() - code);
  vtlbRecordFastmemAccess(reinterpret_cast<uint64_t>(code), size, InstructionPc(), InUseMask(false), InUseMask(true),
                          RCX.id, static_cast<uint32_t>(data), static_cast<uint32_t>(bits), sign, load, vector);
  state.access = reinterpret_cast<uint64_t>(code);
  s_coldExits.push_back(state);
}

int FastRead(int bits, bool sign, bool xmm, RegOperand address, RecDestination dest, bool checkAlignment)
{
  const bool vector = xmm || bits == 128;
  if (address.id != ECX.id)
    EmitMovRegReg(ECX, ViewAs(address, 4));
  // Without a destination the value lands in XMM0, which may hold a guest register: it goes home
  // first.
  if (vector && !dest)
    _releaseXMMreg(XMM0.id);
  const ColdExit before = Snapshot();
  const int reg = dest ? dest() : (vector ? XMM0.id : RAX.id);
  // Until the access the destination holds nothing of the guest's: it is written back on the way
  // out only when it held its register before, and constants its allocation forgot still stand.
  ColdExit state = Snapshot();
  std::memcpy(state.constValues, before.constValues, sizeof(state.constValues));
  state.constMask = before.constMask;
  state.constFlushed = before.constFlushed;
  if (vector && reg < 16 && !(before.xmm[reg].inUse && before.xmm[reg].kind == state.xmm[reg].kind &&
                              before.xmm[reg].reg == state.xmm[reg].reg))
    state.xmm[reg].inUse = 0;
  if (!vector && !(before.x86[reg].inUse && before.x86[reg].kind == state.x86[reg].kind &&
                   before.x86[reg].reg == state.x86[reg].reg))
    state.x86[reg].inUse = 0;
  if (checkAlignment)
    EmitAlignmentCheck(bits, false, &state);
  uint8_t* const code = GetCodePointer();
  const RegOperand r64{8, reg}, r32{4, reg}, x{16, reg};
  if (bits == 128)
    EmitSimdLoad(kMovaps, x, FastMem(16));
  else if (xmm)
    EmitMovssLoad(x, FastMem(4));
  else if (bits == 8)
    EmitMovExtend8Mem(sign ? kSignExtend : kZeroExtend, sign ? r64 : r32, FastMem(1));
  else if (bits == 16)
    EmitMovExtend16Mem(sign ? kSignExtend : kZeroExtend, sign ? r64 : r32, FastMem(2));
  else if (bits == 32 && sign && dest)
    EmitMovRegMem(r32, FastMem(4));
  else if (bits == 32 && sign)
    EmitMovsxdRegMem(r64, FastMem(4));
  else
    EmitMovRegMem(bits == 64 ? r64 : r32, FastMem(bits / 8));
  FinishFastAccess(code, bits, sign, true, vector, reg, state);
  // A word loaded into a GPR's register leaves its sign extension pending, as a 32-bit result
  // does: a plain load takes a cycle less than a sign-extending one on some processors. (A fault
  // the access takes writes the register sign-extended.)
  if (bits == 32 && sign && dest)
    _setSext32PendingX86reg(reg);
  return reg;
}

void FastWrite(int bits, bool xmm, RegOperand address, int data, bool checkAlignment)
{
  if (address.id != ECX.id)
    EmitMovRegReg(ECX, ViewAs(address, 4));
  const ColdExit state = Snapshot();
  if (checkAlignment)
    EmitAlignmentCheck(bits, true, &state);
  uint8_t* const code = GetCodePointer();
  StoreData(bits, xmm, FastMem(bits / 8), data);
  FinishFastAccess(code, bits, false, false, xmm || bits == 128, data, state);
}

// A faulted fast access performed on the interrupted registers, as its patch code would: the
// address's page through the full accessors, the loaded value where the fast access puts it, and
// on a guest exception the access's exit with the registers as they were. A rebuild is asked for.
uintptr_t PerformFaultedAccess(uint64_t codeAddress, const FastmemAccessRecord& record, const FaultExit& exit,
                               PageFaultHandler::Context& fault)
{
  if (!fault.gpr || !fault.xmm)
    return 0;
  const uint32_t address = static_cast<uint32_t>(fault.gpr[record.addressRegister]);
  const int bits = record.sizeBits;
  uint64_t& gpr = fault.gpr[record.dataRegister];
  uint8_t* const xmm = fault.xmm[record.dataRegister & 15];
  eeCpuRegs.pc = exit.nextPc;
  if (exit.inDelaySlot)
    eeCpuRegs.inDelaySlot = 1;
  // The interrupted code keeps the cycle count in its register, less the deadline; the handlers
  // read and add to the count in eeCpuRegs, and may move the deadline.
  uint64_t& cycleRegister = fault.gpr[kEeCycleReg.id];
  eeCpuRegs.cycle = eeCycleFromRegister(cycleRegister);
  // Only now: the request moves the deadline.
  EeRecompilerProvider.Reset();
  u128 quad{};
  uint64_t value = 0;
  if (record.load)
  {
    switch (bits)
    {
      case 8: value = record.signExtend ? static_cast<uint64_t>(static_cast<int8_t>(vtlbRead8(address))) : vtlbRead8(address); break;
      case 16: value = record.signExtend ? static_cast<uint64_t>(static_cast<int16_t>(vtlbRead16(address))) : vtlbRead16(address); break;
      case 32: value = record.signExtend ? static_cast<uint64_t>(static_cast<int32_t>(vtlbRead32(address))) : vtlbRead32(address); break;
      case 64: value = vtlbRead64(address); break;
      default: quad = vtlbRead128(address); break;
    }
  }
  else
  {
    const bool fromXmm = record.vectorData || bits == 128;
    uint64_t data = gpr;
    if (fromXmm)
      std::memcpy(bits == 128 ? static_cast<void*>(&quad) : static_cast<void*>(&data), xmm, bits == 128 ? 16 : 4);
    switch (bits)
    {
      case 8: vtlbWrite8(address, static_cast<uint8_t>(data)); break;
      case 16: vtlbWrite16(address, static_cast<uint16_t>(data)); break;
      case 32: vtlbWrite32(address, static_cast<uint32_t>(data)); break;
      case 64: vtlbWrite64(address, data); break;
      default: vtlbWrite128(address, &quad); break;
    }
  }
  if (exit.inDelaySlot)
    eeCpuRegs.inDelaySlot = 0;
  cycleRegister = eeCycleRegisterValue();
  if (eeCpuRegs.pc != exit.nextPc)
    return reinterpret_cast<uintptr_t>(exit.exit);
  if (record.load)
  {
    if (bits == 128)
    {
      std::memcpy(xmm, &quad, 16);
    }
    else if (record.vectorData)
    {
      // MOVSS from memory clears the rest of the register.
      std::memset(xmm, 0, 16);
      std::memcpy(xmm, &value, 4);
    }
    else
    {
      gpr = value;
    }
  }
  return static_cast<uintptr_t>(codeAddress + record.codeSize);
}

// The code a patched fast access jumps to: the access through the page lookup, with the
// registers the calls clobber kept and the loaded value put where the fast access put it; a
// guest exception goes on to the access's exit.
uintptr_t PatchFastAccess(uint64_t codeAddress, const FastmemAccessRecord& record, PageFaultHandler::Context& context)
{
  const auto found = s_faultExits.find(codeAddress);
  constexpr uint32_t kThunkRoom = 512;
  if (found == s_faultExits.end() || !recCodeCursor)
    return 0;
  const FaultExit& exit = found->second;
  if (recCodeCursor + kThunkRoom > recCodeHardEnd)
  {
    // No room for the patch code: the access is performed here, every time it faults, until the
    // rebuild it asks for compiles the instruction on the lookup path.
    return PerformFaultedAccess(codeAddress, record, exit, context);
  }
  const int bits = record.sizeBits;
  const bool vector = record.vectorData;
  const EeCycleBracketScope cycleKeptAroundCalls;
  SetCodeBase(recCodeBase());
  SetCodePointer(recCodeCursor);
  uint8_t* const thunk = GetCodePointer();

  // RAX, RCX, RDX, R8-R11 pushed, XMM0-5 kept above the shadow space; 16-byte alignment stays.
  static constexpr int kSaved[] = {0, 1, 2, 8, 9, 10, 11};
  constexpr int kFrame = 32 + 6 * 16 + 8;
  for (int reg : kSaved)
    EmitPushReg(RegOperand{8, reg});
  EmitAluRegImm(kSub, RSP, kFrame);
  auto xmmSlot = [](int xmm) { return MakeMemOperand(RSP, NoRegister, 1, 32 + 16 * xmm); };
  auto gprSlot = [](int reg) {
    int index = 0;
    while (kSaved[index] != reg)
      index++;
    return MakeMemOperand(RSP, NoRegister, 1, kFrame + 8 * (6 - index));
  };
  for (int xmm = 0; xmm < 6; xmm++)
  {
    MemOperand slot = xmmSlot(xmm);
    slot.access_size = 16;
    EmitSimdStore(kMovaps, slot, RegOperand{16, xmm});
  }
  auto restore = [&] {
    for (int xmm = 0; xmm < 6; xmm++)
    {
      MemOperand slot = xmmSlot(xmm);
      slot.access_size = 16;
      EmitSimdLoad(kMovaps, RegOperand{16, xmm}, slot);
    }
    EmitAluRegImm(kAdd, RSP, kFrame);
    for (int i = 6; i >= 0; i--)
      EmitPopReg(RegOperand{8, kSaved[i]});
  };

  if (record.addressRegister != static_cast<uint8_t>(RCX.id))
    EmitMovRegReg(ECX, RegOperand{4, record.addressRegister});
  if (!record.load)
    PlaceWriteData(bits, vector && bits == 32, record.dataRegister);
  const MemOperand pc = recMem(&eeCpuRegs.pc, 4);
  const MemOperand delaySlot = recMem(&eeCpuRegs.inDelaySlot, 4);
  EmitMovMemImm(pc, static_cast<int32_t>(exit.nextPc));
  if (exit.inDelaySlot)
    EmitMovMemImm(delaySlot, 1);
  EmitPageLookup();
  ForwardJump handler, done;
  BeginForwardJump(&handler, 4, kCondS);
  if (!record.load)
  {
    if (bits == 128)
      EmitSimdLoad(kMovaps, XMM0, recMem(&s_quadSlot, 16));
    StoreData(bits, false, AtRcx(bits / 8), bits == 128 ? XMM0.id : RDX.id);
  }
  else if (bits == 128)
  {
    EmitSimdLoad(kMovaps, XMM0, AtRcx(16));
  }
  else
  {
    LoadExtended(bits, record.signExtend, AtRcx(bits / 8));
  }
  BeginForwardJump(&done, 4, kCondAlways);
  SetForwardJumpTarget(handler, 4);
  if (!record.load && bits == 128)
    EmitLoadAddress(RDX, &s_quadSlot);
  EmitBranchToPointer(kCall, DispatcherSlot(!record.load, record.load && record.signExtend && bits < 64, SizeIndex(bits)));
  SetForwardJumpTarget(done, 4);
  if (exit.inDelaySlot)
    EmitMovMemImm(delaySlot, 0);
  EmitAluMemImm(kCmp, pc, static_cast<int32_t>(exit.nextPc));
  ForwardJump fault;
  BeginForwardJump(&fault, 4, kCondNE);

  if (record.load)
  {
    // The value goes where the fast access put it: into the kept copy when the register is one
    // the thunk restores.
    const int dest = record.dataRegister;
    if (vector)
    {
      if (bits == 32)
        EmitMovdToXmm(XMM0, EAX);
      MemOperand slot = xmmSlot(dest);
      slot.access_size = 16;
      if (dest < 6)
        EmitSimdStore(kMovaps, slot, XMM0);
      else
        EmitSimdMove(kMovaps, RegOperand{16, dest}, XMM0);
    }
    else if (dest <= 2 || (dest >= 8 && dest <= 11))
    {
      MemOperand slot = gprSlot(dest);
      slot.access_size = 8;
      EmitMovMemReg(slot, RAX);
    }
    else
    {
      EmitMovRegReg(RegOperand{8, dest}, RAX);
    }
  }
  restore();
  EmitJumpTo(kCondAlways, reinterpret_cast<uint8_t*>(codeAddress) + record.codeSize, false);
  SetForwardJumpTarget(fault, 4);
  restore();
  EmitJumpTo(kCondAlways, exit.exit, false);
  recCodeCursor = GetCodePointer();

  // The fast access becomes a jump here.
  uint8_t* const site = reinterpret_cast<uint8_t*>(codeAddress);
  const int32_t displacement = static_cast<int32_t>(thunk - (site + 5));
  site[0] = 0xE9;
  std::memcpy(site + 1, &displacement, 4);
  return reinterpret_cast<uintptr_t>(thunk);
}

} // namespace

void vtlbGenVirtualToPhysical()
{
  vtlbEnsureVirtualToPhysicalMap();
  EmitMovRegReg(EAX, ECX);
  EmitAluRegImm(kAnd, ECX, 0xFFF);
  EmitShiftRegImm(kShr, EAX, 12);
  // RDX, never a guest register's, reaches the map when no displacement does.
  MemOperand entry = MakeMemOperand(RebaseAddress(RDX, vtlbVirtualToPhysicalMap, MakeScaledIndex(RAX, 4)));
  entry.access_size = 4;
  EmitMovRegMem(EAX, entry);
  EmitAluRegReg(kOr, EAX, ECX);
}

void vtlbGenIndirectDispatchers()
{
  vtlbIndirectDispatchers = GetCodePointer();
  std::memset(vtlbIndirectDispatchers, 0xCC, kVtlbDispatcherBytes);
  uint8_t* overflow = vtlbIndirectDispatchers + kOverflowStart;
  for (int write = 0; write < 2; write++)
  {
    for (int size = 0; size < 5; size++)
    {
      EmitDispatcher(write != 0, false, size, &overflow);
      if (!write && size < 3)
        EmitDispatcher(false, true, size, &overflow);
    }
  }
  if (overflow > vtlbIndirectDispatchers + kVtlbDispatcherBytes)
    ReportAssertionFailure(__FILE__, __LINE__, __func__, "The memory dispatchers outgrew their block");
  SetCodePointer(vtlbIndirectDispatchers + kVtlbDispatcherBytes);
  s_faultExits.clear();
  vtlbSetFastmemPatcher(PatchFastAccess);
}

void recResetColdExits()
{
  s_coldExits.clear();
}

void recAddColdInterpreterExit(uint8_t* site, RecInterpreterHandler body)
{
  ColdExit state = Snapshot();
  state.site = site;
  state.body = body;
  state.code = eeCpuRegs.code;
  s_coldExits.push_back(state);
}

void recEmitColdExits()
{
  for (const ColdExit& state : s_coldExits)
  {
    if (state.site)
    {
      const int32_t displacement = static_cast<int32_t>(GetCodePointer() - (state.site + 4));
      std::memcpy(state.site, &displacement, 4);
    }
    else
    {
      s_faultExits[state.access] = {GetCodePointer(), state.nextPc, state.inDelaySlot};
    }
    EmitColdExit(state);
  }
  s_coldExits.clear();
}

int vtlbGenRead(int bits, bool sign, bool xmm, RegOperand address, RecDestination dest, bool checkAlignment)
{
  if (FastPathApplies())
    return FastRead(bits, sign, xmm, address, dest, checkAlignment);
  return GenRead(bits, sign, xmm, address, dest, checkAlignment);
}

int vtlbGenReadQuad(RecDestination dest)
{
  if (FastPathApplies())
    return FastRead(128, false, true, ECX, dest, false);
  return GenRead(128, false, true, ECX, dest, false);
}

int vtlbGenReadConst(int bits, bool sign, bool xmm, uint32_t address, RecDestination dest)
{
  const ConstTarget target = ResolveConst(address);
  if (target.handler)
  {
    if (bits == 32 && target.physical == kIntcStat && !g_emulator_config.Speedhacks.IntcStat)
    {
      LoadExtended(32, sign, HostMem(eeHwRegs + (kIntcStat & 0xFFFF), 4, RAX));
      return MoveToDestination(bits, xmm, dest);
    }
    recFlushForCall(0);
    if (bits == 128)
    {
      EmitLoadAddress(RCX, &s_quadSlot);
      EmitMovRegImm(EDX, target.physical, false);
    }
    else
    {
      EmitMovRegImm(ECX, target.physical, false);
    }
    EmitHandlerCall(HandlerAt(bits, false, target.id));
    if (bits == 128)
    {
      MemOperand value = MakeMemOperand(RAX, NoRegister, 1, 0);
      value.access_size = 16;
      EmitSimdLoad(kMovaps, XMM0, value);
    }
    else
    {
      ExtendResult(bits, sign);
    }
    return MoveToDestination(bits, xmm, dest);
  }
  if (bits == 128)
  {
    // Straight into the destination, as XMM0 may hold a guest register here; a read of RAM
    // without one changes nothing and is left out.
    if (!dest)
      return -1;
    const int reg = dest();
    EmitSimdLoad(kMovaps, RegOperand{16, reg}, HostMem(target.host, 16, RAX));
    return reg;
  }
  LoadExtended(bits, sign, HostMem(target.host, bits / 8, RAX));
  return MoveToDestination(bits, xmm, dest);
}

int vtlbGenReadQuadConst(uint32_t address, RecDestination dest)
{
  return vtlbGenReadConst(128, false, true, address, dest);
}

void vtlbGenWrite(int bits, bool xmm, RegOperand address, int data, bool checkAlignment)
{
  if (FastPathApplies())
  {
    FastWrite(bits, xmm, address, data, checkAlignment);
    return;
  }
  PlaceWriteData(bits, xmm, data);
  EmitRuntimeAccess(bits, true, false, address, checkAlignment, [bits] {
    if (bits == 128)
    {
      EmitSimdLoad(kMovaps, XMM0, recMem(&s_quadSlot, 16));
      StoreData(128, true, AtRcx(16), XMM0.id);
    }
    else
    {
      StoreData(bits, false, AtRcx(bits / 8), RDX.id);
    }
  });
}

void vtlbGenWriteConst(int bits, bool xmm, uint32_t address, int data)
{
  const ConstTarget target = ResolveConst(address);
  if (!target.handler)
  {
    StoreData(bits, xmm, HostMem(target.host, bits / 8, RAX), data);
    return;
  }
  PlaceWriteData(bits, xmm, data);
  recFlushForCall(0);
  EmitMovRegImm(ECX, target.physical, false);
  if (bits == 128)
    EmitLoadAddress(RDX, &s_quadSlot);
  EmitHandlerCall(HandlerAt(bits, true, target.id));
}
