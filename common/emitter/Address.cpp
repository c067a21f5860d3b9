#include "common/emitter/Address.h"

#include "common/emitter/Failure.h"

#include <cstdint>

namespace x86Emitter {

namespace {

bool IsRsp(RegOperand reg)
{
  return !IsEmpty(reg) && RegisterNumber(reg) == 4;
}

} // namespace

AddressExpr MakeAddressBaseIndex(RegOperand base, RegOperand index)
{
  return AddressExpr{base, index, 1, 0};
}

AddressExpr MakeAddress(RegOperand base, RegOperand index, int32_t factor, int64_t displacement)
{
  return AddressExpr{base, index, factor, displacement};
}

AddressExpr AddRegDisp(RegOperand reg, int64_t displacement)
{
  return AddressExpr{NoRegister, reg, 0, displacement};
}

void InitAddressRegDisp(AddressExpr* out, RegOperand reg, int64_t displacement)
{
  *out = AddRegDisp(reg, displacement);
}

AddressExpr MakeScaledIndex(RegOperand reg, int32_t factor)
{
  return AddressExpr{NoRegister, reg, factor, 0};
}

AddressExpr MakeAbsoluteAddress(int64_t displacement)
{
  return AddressExpr{NoRegister, NoRegister, 0, displacement};
}

AddressExpr AddRegister(AddressExpr address, RegOperand reg)
{
  if (!IsEmpty(address.index) && SameRegister(address.index, reg))
  {
    // Factor 0 already counts the index once.
    address.factor = (address.factor < 1 ? 1 : address.factor) + 1;
  }
  else if (!IsEmpty(address.base) && SameRegister(address.base, reg))
  {
    if (!IsEmpty(address.index))
      VEMUX_EMITTER_STOP("an address holds at most two registers");
    address.base = NoRegister;
    address.index = reg;
    address.factor = 2;
  }
  else if (IsEmpty(address.base))
  {
    address.base = reg;
  }
  else if (IsEmpty(address.index))
  {
    address.index = reg;
  }
  else
  {
    VEMUX_EMITTER_STOP("an address holds at most two registers");
  }
  return address;
}

MemOperand MakeMemAtPointer(const void* pointer)
{
  MemOperand mem;
  mem.displacement = static_cast<int64_t>(reinterpret_cast<uintptr_t>(pointer));
  return mem;
}

MemOperand MakeMemOperand(RegOperand base, RegOperand index, int32_t factor, int64_t displacement)
{
  MemOperand mem;
  mem.displacement = displacement;
  if (IsRsp(index))
  {
    // RSP cannot be an index: alone it is the base of the SIB form without index, beside another
    // unscaled register it trades places with that register.
    mem.base = RSP;
    mem.index = RSP;
    if (!IsEmpty(base) && !IsRsp(base))
    {
      if (factor > 1)
        VEMUX_EMITTER_STOP("RSP cannot be a scaled index");
      mem.index = base;
    }
    return mem;
  }
  if (IsEmpty(index))
  {
    mem.index = base;
    mem.base = IsRsp(base) ? RSP : NoRegister;
    return mem;
  }
  mem.base = base;
  mem.index = index;
  switch (factor)
  {
    case 0:
    case 1:
      mem.scale = 0;
      break;
    case 2:
      mem.scale = 1;
      break;
    case 4:
      mem.scale = 2;
      break;
    case 8:
      mem.scale = 3;
      break;
    case 3:
    case 5:
    case 9:
      // index * (factor - 1) + index itself.
      if (!IsEmpty(base))
        VEMUX_EMITTER_STOP("factors 3, 5 and 9 need the base slot for the index");
      mem.base = index;
      mem.scale = factor == 3 ? 1 : factor == 5 ? 2 : 3;
      break;
    default:
      VEMUX_EMITTER_STOP("an address factor must be 1, 2, 3, 4, 5, 8 or 9");
  }
  return mem;
}

MemOperand MakeMemOperand(const AddressExpr& address)
{
  return MakeMemOperand(address.base, address.index, address.factor, address.displacement);
}

} // namespace x86Emitter
