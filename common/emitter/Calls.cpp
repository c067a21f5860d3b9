#include "common/emitter/Calls.h"

#include "common/emitter/CodePosition.h"
#include "common/emitter/EncodeBytes.h"
#include "common/emitter/Failure.h"
#include "common/emitter/GeneralForms.h"

namespace x86Emitter {

namespace {

// Of the emitting thread, as its code pointer is.
thread_local constinit const CallBracket* s_callBracket = nullptr;

// Emits the call instruction `emit` places, inside the bracket when one is set.
template <typename Emit>
void Bracketed(const BranchKind& kind, Emit emit)
{
  const CallBracket* const bracket = kind.kind == kCall.kind ? s_callBracket : nullptr;
  if (bracket)
    bracket->before();
  emit();
  if (bracket)
    bracket->after();
}

constexpr int32_t kRcxNumber = 1;
constexpr int32_t kRdxNumber = 2;

int64_t DistanceFromEnd(const void* target, int instruction_length)
{
  return static_cast<int64_t>(reinterpret_cast<uintptr_t>(target) -
                              reinterpret_cast<uintptr_t>(CodePointer + instruction_length));
}

// An opcode byte and a 32-bit displacement.
void EmitRel32Branch(uint8_t opcode, int64_t distance)
{
  if (!FitsInt32(distance))
    VEMUX_EMITTER_STOP("branch target out of 32-bit reach");
  CodePointer = Encode::Dword(Encode::Byte(CodePointer, opcode), static_cast<uint32_t>(distance));
}

void PlaceArgs(RegOperand first, RegOperand second, int32_t size)
{
  if (IsEmpty(first))
    return;
  const RegOperand rcx = ViewAs(RCX, size);
  const RegOperand rdx = ViewAs(RDX, size);
  const bool second_in_rcx = !IsEmpty(second) && RegisterNumber(second) == kRcxNumber;
  if (second_in_rcx && RegisterNumber(first) == kRdxNumber)
  {
    EmitPushReg(RDX);
    EmitMovRegReg(rdx, rcx);
    EmitPopReg(RCX);
    return;
  }
  if (second_in_rcx)
  {
    EmitMovRegReg(rdx, ViewAs(second, size));
    EmitMovRegReg(rcx, ViewAs(first, size));
    return;
  }
  EmitMovRegReg(rcx, ViewAs(first, size));
  if (!IsEmpty(second))
    EmitMovRegReg(rdx, ViewAs(second, size));
}

void EmitCallTo(const void* function)
{
  if (FitsInt32(DistanceFromEnd(function, 5)))
  {
    EmitBranchToPointer(kCall, function);
    return;
  }
  EmitLea(RAX, MakeMemAtPointer(function), false);
  EmitIndirectViaReg(kCall, RAX);
}

void EmitCallTo(HostFunction function)
{
  EmitCallTo(function.Address());
}

int BranchRegField(const BranchKind& kind)
{
  return kind.kind == kCall.kind ? 2 : 4;
}

} // namespace

void PlaceArgs32(RegOperand first, RegOperand second)
{
  PlaceArgs(first, second, 4);
}

void PlaceArgs64(RegOperand first, RegOperand second)
{
  PlaceArgs(first, second, 8);
}

void EmitCallRegArgs32(HostFunction function, RegOperand first, RegOperand second)
{
  PlaceArgs32(first, second);
  EmitCallTo(function);
}

void EmitCallRegArgs64(HostFunction function, RegOperand first, RegOperand second)
{
  PlaceArgs64(first, second);
  EmitCallTo(function);
}

void EmitCallImmAndReg(HostFunction function, uint32_t first, RegOperand second)
{
  if (!IsEmpty(second))
    EmitMovRegReg(RDX, ViewAs(second, 8));
  EmitMovRegImm(RCX, first, false);
  EmitCallTo(function);
}

void EmitCallImmImm(HostFunction function, uint32_t first, uint32_t second)
{
  EmitMovRegImm(ECX, first, false);
  EmitMovRegImm(EDX, second, false);
  EmitCallTo(function);
}

void EmitCallHostConvention(HostConventionFunction function)
{
  EmitCallTo(function.Address());
}

void EmitCallMemArg(HostFunction function, const MemOperand& mem)
{
  EmitMovRegMem(ECX, mem);
  EmitCallTo(function);
}

void EmitCallWithAddressArg(HostFunction function, const MemOperand& mem)
{
  EmitLea(RCX, mem, false);
  EmitCallTo(function);
}

void EmitCallViaMemRegArgs(const MemOperand& mem, RegOperand first, RegOperand second)
{
  PlaceArgs64(first, second);
  EmitIndirectViaMem(kCall, mem);
}

void SetCallBracket(const CallBracket* bracket)
{
  s_callBracket = bracket;
}

const CallBracket* CurrentCallBracket()
{
  return s_callBracket;
}

void EmitIndirectViaReg(const BranchKind& kind, RegOperand reg)
{
  Bracketed(kind, [&] {
    // 64 bits is the default size of CALL and JMP: no W.
    const RegOperand target = ViewAs(reg, 4);
    uint8_t* p = Encode::RexReg(CodePointer, target);
    p = Encode::Byte(p, 0xFF);
    CodePointer = Encode::ModRmRegField(p, BranchRegField(kind), target);
  });
}

void EmitIndirectViaMem(const BranchKind& kind, const MemOperand& mem)
{
  Bracketed(kind, [&] {
    uint8_t* p = Encode::Rex(CodePointer, false, false, AddressNeedsRexX(mem), AddressNeedsRexB(mem), false);
    p = Encode::Byte(p, 0xFF);
    CodePointer = Encode::ModRmMem(p, BranchRegField(kind), mem, 0);
  });
}

void EmitBranchToPointer(const BranchKind& kind, const void* target)
{
  if (kind.kind == kCall.kind)
  {
    // The distance is taken once the bracket's code before the call is in place.
    Bracketed(kind, [&] { EmitRel32Branch(0xE8, DistanceFromEnd(target, 5)); });
    return;
  }
  const int64_t short_distance = DistanceFromEnd(target, 2);
  if (FitsInt8(short_distance))
  {
    CodePointer = Encode::Byte(Encode::Byte(CodePointer, 0xEB), static_cast<uint8_t>(short_distance));
    return;
  }
  EmitRel32Branch(0xE9, DistanceFromEnd(target, 5));
}

} // namespace x86Emitter
