#include "common/emitter/CodePosition.h"
#include "common/emitter/EncodeBytes.h"
#include "common/emitter/GeneralForms.h"

namespace x86Emitter {

namespace {

int64_t HostAddress(const void* address)
{
  return static_cast<int64_t>(reinterpret_cast<uintptr_t>(address));
}

bool IsRbx(RegOperand reg)
{
  return !IsSimdRegister(reg) && RegisterNumber(reg) == 3;
}

// The shorter MOV, ADD and SHL sequences that compute an address in a register. Returns false
// when the address needs the LEA itself.
bool EmitLeaShortForm(RegOperand to, const MemOperand& mem, bool preserve_flags)
{
  if (!FitsInt32(mem.displacement))
    return false;
  const int32_t displacement = static_cast<int32_t>(mem.displacement);
  const bool has_base = !IsEmpty(mem.base);
  if (!has_base && IsEmpty(mem.index))
  {
    EmitMovRegImm(to, displacement, preserve_flags);
    return true;
  }
  if (!has_base && mem.scale == 0)
  {
    const RegOperand source = ViewAs(mem.index, to.size);
    if (displacement == 0)
    {
      EmitMovRegReg(to, source);
      return true;
    }
    if (preserve_flags)
      return false;
    EmitMovRegReg(to, source);
    EmitAluRegImm(kAdd, to, displacement);
    return true;
  }
  if (!has_base)
  {
    if (displacement != 0 || preserve_flags)
      return false;
    EmitMovRegReg(to, ViewAs(mem.index, to.size));
    EmitShiftRegImm(kShl, to, static_cast<uint8_t>(mem.scale));
    return true;
  }
  if (mem.scale != 0)
    return false;
  const RegOperand base = ViewAs(mem.base, to.size);
  if (RegisterNumber(mem.index) == 4)
  {
    // RSP alone.
    if (!preserve_flags)
    {
      EmitMovRegReg(to, base);
      if (displacement != 0)
        EmitAluRegImm(kAdd, to, displacement);
      return true;
    }
    if (displacement != 0)
      return false;
    EmitMovRegReg(to, base);
    return true;
  }
  if (displacement != 0 || preserve_flags)
    return false;
  const RegOperand index = ViewAs(mem.index, to.size);
  if (SameRegister(to, index) && !SameRegister(to, base))
  {
    // Moving the base first would overwrite the index.
    EmitAluRegReg(kAdd, to, base);
    return true;
  }
  EmitMovRegReg(to, base);
  EmitAluRegReg(kAdd, to, index);
  return true;
}

} // namespace

void EmitLea(RegOperand to, const MemOperand& mem, bool preserve_flags)
{
  if (EmitLeaShortForm(to, mem, preserve_flags))
    return;
  const bool absolute = IsEmpty(mem.base) && IsEmpty(mem.index);
  const int bytes_before_modrm = (to.size == 2) + (to.size == 8 || IsExtended(to)) + 1;
  if (absolute && !IsAddressInReach(mem.displacement, bytes_before_modrm, 0))
  {
    // Beyond every displacement: the address itself as an immediate.
    EmitMovRegImm64(to, mem.displacement, preserve_flags);
    return;
  }
  uint8_t* p = Encode::OperandSizePrefix(CodePointer, to.size);
  p = Encode::RexRegMem(p, to, mem);
  p = Encode::Byte(p, 0x8D);
  CodePointer = Encode::ModRmRegMem(p, to, mem, 0);
}

void EmitLeaReg(RegOperand to, const MemOperand& mem, bool preserve_flags)
{
  EmitLea(to, mem, preserve_flags);
}

void EmitLoadAddress(RegOperand reg, const void* address)
{
  const int64_t target = HostAddress(address);
  const int64_t from_lea_end = target - HostAddress(CodePointer + 7);
  const int64_t from_base = target - HostAddress(CodeBase);
  if (!FitsInt32(from_lea_end) && (!CodeBase || !FitsInt32(from_base) || IsRbx(reg)))
  {
    EmitMovRegImm64(reg, target, true);
    return;
  }
  if (IsRbx(reg) && CodeBase)
  {
    // RBX holds the code base; it is never loaded relative to itself.
    uint8_t* const saved = CodeBase;
    CodeBase = nullptr;
    EmitLea(reg, MakeMemAtPointer(address), true);
    CodeBase = saved;
    return;
  }
  EmitLea(reg, MakeMemAtPointer(address), true);
}

void EmitStoreImm64(const void* address, RegOperand scratch, int64_t value)
{
  MemOperand mem = MakeMemAtPointer(address);
  mem.access_size = 8;
  if (FitsInt32(value))
  {
    EmitMovMemImm(mem, static_cast<int32_t>(value));
    return;
  }
  EmitMovRegImm64(scratch, value, true);
  EmitMovMemReg(mem, scratch);
}

AddressExpr RebaseAddress(RegOperand scratch, const void* address, AddressExpr expr)
{
  const int64_t target = HostAddress(address);
  if (FitsInt32(target))
  {
    expr.displacement += target;
    return expr;
  }
  if (CodeBase && FitsInt32(target - HostAddress(CodeBase)))
  {
    expr = AddRegister(expr, RBX);
    expr.displacement += target - HostAddress(CodeBase);
    return expr;
  }
  EmitLea(scratch, MakeMemAtPointer(address), false);
  return AddRegister(expr, scratch);
}

} // namespace x86Emitter
