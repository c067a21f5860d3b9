#pragma once

#include "common/emitter/simd/SimdOpcode.h"

#include <cstdint>

// The instruction families the generic emit functions take, one read-only record per
// instruction.
namespace x86Emitter {

// x86 condition 0-15 in hardware order; -1 is unconditional.
using ConditionCode = int32_t;
inline constexpr ConditionCode kCondAlways = -1;
inline constexpr ConditionCode kCondO = 0, kCondNO = 1, kCondB = 2, kCondAE = 3, kCondE = 4, kCondNE = 5,
  kCondBE = 6, kCondA = 7, kCondS = 8, kCondNS = 9, kCondP = 10, kCondNP = 11, kCondL = 12, kCondGE = 13,
  kCondLE = 14, kCondG = 15;
inline constexpr ConditionCode kCondZ = kCondE, kCondNZ = kCondNE, kCondC = kCondB, kCondNC = kCondAE,
  kCondPE = kCondP, kCondPO = kCondNP;

// Group 1 (ADD 0, OR 1, ADC 2, SBB 3, AND 4, SUB 5, XOR 6, CMP 7). ADD, OR, AND, SUB and XOR also
// carry their packed (and, for ADD and SUB, scalar) floating-point forms; absent forms are 0.
struct AluGroup
{
  int32_t kind;
  SimdOpcode ps, pd, ss, sd;
};
extern const AluGroup kAdd, kOr, kAdc, kSbb, kAnd, kSub, kXor, kCmp;

// Group 2 shifts and rotates.
struct ShiftGroup
{
  int32_t kind;
};
extern const ShiftGroup kRol, kRor, kRcl, kRcr, kShl, kShr, kSar;

// Group 3. IMUL carries the floating-point multiplies and IDIV the divides.
struct UnaryGroup
{
  int32_t kind;
  SimdOpcode ps, pd, ss, sd;
};
extern const UnaryGroup kNot, kNeg, kMul, kImul, kDiv, kIdiv;

struct IncDecKind
{
  int32_t kind;
};
extern const IncDecKind kInc, kDec;

// CALL 0 or JMP 1 through a register, memory or to a pointer.
struct BranchKind
{
  int32_t kind;
};
extern const BranchKind kCall, kJmp;

// MOVZX 0 or MOVSX 1.
struct ExtendKind
{
  int32_t kind;
};
extern const ExtendKind kZeroExtend, kSignExtend;

// BSF 0F BC or BSR 0F BD.
struct BitScanKind
{
  uint8_t opcode;
};
extern const BitScanKind kBsf, kBsr;

} // namespace x86Emitter
