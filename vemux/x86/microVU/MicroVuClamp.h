// Clamping of VU vector values in XMM registers to the VU's finite range, the clamping
// arithmetic emitters of the upper instructions, and the read-only vector constants.
#pragma once

#include "common/emitter/Registers.h"
#include "vemux/x86/microVU/MicroVuEmit.h"
#include "vemux/x86/microVU/MicroVuTypes.h"

#include <cstdint>

// Rows 1-39 of the constants, four lanes each; mvuConstRow(1) is the absolute-value mask.
extern const uint32_t mvuConstBlock[39][4];
inline const uint32_t* mvuConstRow(int row)
{
  return mvuConstBlock[row - 1];
}
inline x86Emitter::MemOperand mvuConstOperand(int row)
{
  return mvuMem(mvuConstRow(row), 16);
}

// Rows the upper instructions use.
namespace MvuConstRows {
inline constexpr int Abs = 1;
inline constexpr int Sign = 2;
inline constexpr int FltMax = 4;
inline constexpr int Exponent = 5;
inline constexpr int Below2To31 = 26;
// 16, 4096, 32768 and their reciprocals.
inline constexpr int FtoiScale[] = {0, 27, 28, 29};
inline constexpr int ItofScale[] = {0, 30, 31, 32};
} // namespace MvuConstRows

// The unit's clamp switches.
struct MvuClampSwitches
{
  bool overflow;
  bool extra;
  bool sign;
};
MvuClampSwitches mVUClampSwitches(const MicroVuUnit& unit);

// MIN/MAX against +-FLT_MAX (NaN becomes +FLT_MAX); with the extra switch only when forced.
void mVUClampResult(MicroVuUnit& unit, x86Emitter::RegOperand reg, int xyzw, bool force);
// With the sign switch (and extra off or forced) keeps the sign of infinities and NaNs; otherwise
// the result clamp.
void mVUClampOperand(MicroVuUnit& unit, x86Emitter::RegOperand reg, int xyzw, bool force);

using MvuArithOp = void (*)(MicroVuUnit& unit, x86Emitter::RegOperand dest, x86Emitter::RegOperand src,
                            x86Emitter::RegOperand scratch1, x86Emitter::RegOperand scratch2);
// Add, subtract, multiply, maximum, minimum, guarded add: scalar forms 0-5, four-lane forms 6-11.
extern const MvuArithOp mvuArithOpTable[12];
void mVUOpDivScalar(MicroVuUnit& unit, x86Emitter::RegOperand dest, x86Emitter::RegOperand src,
                    x86Emitter::RegOperand scratch1, x86Emitter::RegOperand scratch2);

// The VU's ordering of raw sign-magnitude patterns; a scratch may be empty and is then taken from
// the register cache.
void mVUMinMaxPacked(MicroVuUnit& unit, x86Emitter::RegOperand dest, x86Emitter::RegOperand src,
                     x86Emitter::RegOperand scratch1, x86Emitter::RegOperand scratch2, bool isMin);
// Lane x only; lanes y, z and w of dest are left undefined.
void mVUMinMaxScalar(MicroVuUnit& unit, x86Emitter::RegOperand dest, x86Emitter::RegOperand src,
                     x86Emitter::RegOperand scratch1, bool isMin);
// ADDSS after replacing the operand 25 or more binary orders smaller by a signed zero.
void mVUAddScalarExponentGuard(x86Emitter::RegOperand dest, x86Emitter::RegOperand src);
