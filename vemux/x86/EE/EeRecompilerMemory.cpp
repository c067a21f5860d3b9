// The EE recompiler's memory-access code: the shared handler dispatchers, the inline page lookup
// with its direct access, the compile-time forms of known addresses, and the ways out of a block
// when the guest faults in the middle of an instruction.
#include "vemux/x86/EE/EeRecompilerMemory.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/RegCache/RegCache.h"

#include "common/Assertions.h"
#include "common/U128.h"
#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeInterpreter.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/Vtlb.h"

#include <cstring>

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

// Leaves the block from inside an instruction: dirty registers and pending constants are written
// back (the compile state stays as it was, for the code that follows on the other path), the
// block's cycles are counted and the event stub runs the event test, then eeCpuRegs.pc, as the
// interpreter does after abandoning an instruction. `beforeLeaving`, when given, is called after
// the write-back with the address still in ECX.
void EmitLeaveBlock(VEMUX_JIT_CALL void (*beforeLeaving)(uint32_t))
{
  X86RegEntry x86[16];
  XmmRegEntry xmm[16];
  std::memcpy(x86, X86AllocTable, sizeof(x86));
  std::memcpy(xmm, XmmAllocTable, sizeof(xmm));
  const uint32_t flushed = eeRecConstFlushed;
  recFlushEverything();
  std::memcpy(X86AllocTable, x86, sizeof(x86));
  std::memcpy(XmmAllocTable, xmm, sizeof(xmm));
  eeRecConstFlushed = flushed;
  if (beforeLeaving)
    EmitCallRegArgs32(HostFunction(beforeLeaving), ECX);
  EmitAluMemImm(kAdd, recMem(&eeCpuRegs.cycle, 8), static_cast<int32_t>(recScaledBlockCycles(recBlockCycles)));
  EmitJumpTo(kCondAlways, recStubs.eventDispatch, false);
}

VEMUX_JIT_CALL void DropMisalignedLoad(uint32_t address)
{
  eeLogAddressError(address, false);
}

VEMUX_JIT_CALL void DropMisalignedStore(uint32_t address)
{
  eeLogAddressError(address, true);
}

// An aligned form at a misaligned address in ECX touches nothing: the access is logged and the
// guest goes on after the instruction, as the interpreter has it.
void EmitAlignmentCheck(int bits, bool store)
{
  if (bits <= 8 || bits > 64)
    return;
  EmitTestRegImm(CL, bits / 8 - 1);
  ForwardJump aligned;
  BeginForwardJump(&aligned, 4, kCondZ);
  EmitMovMemImm(recMem(&eeCpuRegs.pc, 4), static_cast<int32_t>(InstructionPc() + 4));
  EmitLeaveBlock(store ? DropMisalignedStore : DropMisalignedLoad);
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
  if (recInDelaySlot)
    EmitMovMemImm(delaySlot, 1);
  EmitBranchToPointer(kCall, target);
  if (recInDelaySlot)
    EmitMovMemImm(delaySlot, 0);
  EmitAluMemImm(kCmp, pc, next);
  ForwardJump same;
  BeginForwardJump(&same, 4, kCondE);
  EmitLeaveBlock(nullptr);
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
  const int64_t value = vtlbVirtualMap[address >> kVtlbPageShift] + address;
  if (value < 0)
  {
    const uint32_t id = static_cast<uint32_t>(vtlbVirtualMap[address >> kVtlbPageShift]) & 0xFF;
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

// The value of `bits` at mem from the data register.
void StoreData(int bits, bool xmm, const MemOperand& target, int data)
{
  MemOperand mem = target;
  mem.access_size = bits / 8;
  if (bits == 128)
    EmitSimdStore(kMovaps, mem, RegOperand{16, data});
  else if (xmm)
    EmitMovssStore(mem, RegOperand{16, data});
  else
    EmitMovMemReg(mem, RegOperand{bits / 8, data});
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
    EmitAlignmentCheck(bits, store);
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

} // namespace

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
}

int vtlbGenRead(int bits, bool sign, bool xmm, RegOperand address, RecDestination dest, bool checkAlignment)
{
  return GenRead(bits, sign, xmm, address, dest, checkAlignment);
}

int vtlbGenReadQuad(RecDestination dest)
{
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
    EmitSimdLoad(kMovaps, XMM0, HostMem(target.host, 16, RAX));
    return MoveToDestination(bits, xmm, dest);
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
