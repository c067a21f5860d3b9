#pragma once

#include "common/emitter/Registers.h"

#include <cstdint>

namespace x86Emitter {

// An unsized address under construction: base + index * factor + displacement. Factor 0 and 1
// both mean one; the displacement may be a whole 64-bit host address.
struct AddressExpr
{
  RegOperand base = NoRegister;
  RegOperand index = NoRegister;
  int32_t factor = 0;
  int64_t displacement = 0;
};

// A sized memory operand ready to encode. A single register sits in the index slot with scale 0
// and no base; RSP alone is base and index at once (the SIB form without index). With neither
// base nor index the displacement is an absolute host address.
struct MemOperand
{
  int32_t access_size = 0; // bytes: 0 unspecified, 1, 2, 4, 8, 16 for SIMD
  RegOperand base = NoRegister;
  RegOperand index = NoRegister;
  int32_t scale = 0; // 0-3 for times 1, 2, 4, 8
  int64_t displacement = 0;
};

AddressExpr MakeAddressBaseIndex(RegOperand base, RegOperand index);
AddressExpr MakeAddress(RegOperand base, RegOperand index, int32_t factor, int64_t displacement);
// The register goes into the index slot with factor 0 and no base.
AddressExpr AddRegDisp(RegOperand reg, int64_t displacement);
void InitAddressRegDisp(AddressExpr* out, RegOperand reg, int64_t displacement);
AddressExpr MakeScaledIndex(RegOperand reg, int32_t factor);
AddressExpr MakeAbsoluteAddress(int64_t displacement);
// Adds a register: the index again raises the factor, the base again becomes the index times 2,
// otherwise it fills the free slot. A third register stops the program.
AddressExpr AddRegister(AddressExpr address, RegOperand reg);

// An operand of unspecified size at a host address; callers set the access size when the
// instruction needs one.
MemOperand MakeMemAtPointer(const void* pointer);
// Normalises an address: a lone register moves into the index slot, RSP never stays an index,
// factors become scales and 3, 5 and 9 use the index as base as well. Other factors, or a factor
// that needs the base slot while a base is given, stop the program.
MemOperand MakeMemOperand(RegOperand base, RegOperand index, int32_t factor, int64_t displacement);
MemOperand MakeMemOperand(const AddressExpr& address);

} // namespace x86Emitter
