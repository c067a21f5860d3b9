// The FPU bodies. Arithmetic runs on the host's single-precision SSE under the EE thread's
// control word (round toward zero and denormals as zero by default); this file is built with
// -frounding-math so that nothing is evaluated at build time under round to nearest. Operands
// with exponent 255 act as the largest normal and denormals as zero, and results that come out
// infinite or denormal are saturated or flushed, with the overflow and underflow flags.
#include "vemux/EE/EeInterpreterBodies.h"
#include "vemux/EE/EeInterpreterFields.h"

#include "vemux/EE/EeFpu.h"
#include "vemux/EE/VtlbAccess.h"

#include "common/Logger.h"

#include <bit>
#include <cmath>

namespace {

using namespace EeInterpreter;
using namespace EeFpuFlags;

constexpr uint32_t kSign = 0x80000000;
constexpr uint32_t kMax = 0x7F7FFFFF;
// The square root of the largest normal, for infinite or NaN square-root operands.
constexpr uint32_t kSqrtMax = 0x5F7FFFFF;

uint32_t& Fcr31()
{
  return eeFpuRegs.fcr[31];
}

uint32_t FsField()
{
  return (eeCpuRegs.code >> 11) & 0x1F;
}

uint32_t FtField()
{
  return (eeCpuRegs.code >> 16) & 0x1F;
}

uint32_t FdField()
{
  return (eeCpuRegs.code >> 6) & 0x1F;
}

uint32_t& Fs()
{
  return eeFpuRegs.fpr[FsField()];
}

uint32_t& Ft()
{
  return eeFpuRegs.fpr[FtField()];
}

uint32_t& Fd()
{
  return eeFpuRegs.fpr[FdField()];
}

uint32_t Exponent(uint32_t bits)
{
  return (bits >> 23) & 0xFF;
}

float F(uint32_t bits)
{
  return std::bit_cast<float>(bits);
}

uint32_t B(float value)
{
  return std::bit_cast<uint32_t>(value);
}

// The largest normal with the sign of `bits`.
uint32_t SignedMax(uint32_t bits)
{
  return (bits & kSign) | kMax;
}

// A divide's or square root's result: infinity saturates and a denormal flushes, flags untouched.
uint32_t Saturate(uint32_t bits)
{
  if ((bits & ~kSign) == 0x7F800000)
    return SignedMax(bits);
  if (Exponent(bits) == 0)
    return bits & kSign;
  return bits;
}

using Operation = float (*)(float, float);

float Add(float a, float b)
{
  return a + b;
}

float Subtract(float a, float b)
{
  return a - b;
}

float Multiply(float a, float b)
{
  return a * b;
}

// ADD_S, SUB_S and MUL_S and their ACC forms.
template <Operation op>
uint32_t Arithmetic()
{
  return fpuCheckResult(B(op(F(fpuClampOperand(Fs())), F(fpuClampOperand(Ft())))));
}

// MADD_S and MSUB_S: ACC and the product are clamped as well.
template <Operation op>
uint32_t MultiplyAccumulate()
{
  const uint32_t product = fpuClampOperand(B(F(fpuClampOperand(Fs())) * F(fpuClampOperand(Ft()))));
  return fpuCheckResult(B(op(F(fpuClampOperand(eeFpuRegs.acc)), F(product))));
}

// MADDA_S and MSUBA_S: ACC and the product as they are.
template <Operation op>
uint32_t MultiplyAccumulateIntoAcc()
{
  return fpuCheckResult(B(op(F(eeFpuRegs.acc), F(fpuClampOperand(Fs())) * F(fpuClampOperand(Ft())))));
}

void ClearOverflowUnderflow()
{
  Fcr31() &= ~(kOverflow | kUnderflow);
}

void SetCondition(bool condition)
{
  Fcr31() = condition ? (Fcr31() | kCondition) : (Fcr31() & ~kCondition);
}

bool ConditionSet()
{
  return (Fcr31() & kCondition) != 0;
}

// The larger (Larger true) or smaller of two patterns compared as signed integers; with both
// signs set the order turns round, as for the floats they are.
uint32_t Extreme(bool larger)
{
  const int32_t a = static_cast<int32_t>(Fs()), b = static_cast<int32_t>(Ft());
  const bool bothNegative = a < 0 && b < 0;
  const bool pickA = (a > b) == (larger != bothNegative);
  return static_cast<uint32_t>(pickA ? a : b);
}

uint32_t MemoryAddress()
{
  return Rs32() + static_cast<uint32_t>(SignedImmediate());
}

} // namespace

uint32_t fpuClampOperand(uint32_t bits)
{
  switch (Exponent(bits))
  {
    case 255:
      return SignedMax(bits);
    case 0:
      return bits & kSign;
    default:
      return bits;
  }
}

uint32_t fpuCheckResult(uint32_t bits)
{
  if ((bits & ~kSign) == 0x7F800000)
  {
    Fcr31() |= kOverflow | kStickyOverflow;
    return SignedMax(bits);
  }
  if (Exponent(bits) == 0 && (bits & 0x7FFFFF) != 0)
  {
    Fcr31() = (Fcr31() & ~kOverflow) | kUnderflow | kStickyUnderflow;
    return bits & kSign;
  }
  ClearOverflowUnderflow();
  return bits;
}

// Arithmetic group.
VEMUX_JIT_CALL void EeInterpreter::ADD_S() { Fd() = Arithmetic<Add>(); }
VEMUX_JIT_CALL void EeInterpreter::SUB_S() { Fd() = Arithmetic<Subtract>(); }
VEMUX_JIT_CALL void EeInterpreter::MUL_S() { Fd() = Arithmetic<Multiply>(); }
VEMUX_JIT_CALL void EeInterpreter::ADDA_S() { eeFpuRegs.acc = Arithmetic<Add>(); }
VEMUX_JIT_CALL void EeInterpreter::SUBA_S() { eeFpuRegs.acc = Arithmetic<Subtract>(); }
VEMUX_JIT_CALL void EeInterpreter::MULA_S() { eeFpuRegs.acc = Arithmetic<Multiply>(); }
VEMUX_JIT_CALL void EeInterpreter::MADD_S() { Fd() = MultiplyAccumulate<Add>(); }
VEMUX_JIT_CALL void EeInterpreter::MSUB_S() { Fd() = MultiplyAccumulate<Subtract>(); }
VEMUX_JIT_CALL void EeInterpreter::MADDA_S() { eeFpuRegs.acc = MultiplyAccumulateIntoAcc<Add>(); }
VEMUX_JIT_CALL void EeInterpreter::MSUBA_S() { eeFpuRegs.acc = MultiplyAccumulateIntoAcc<Subtract>(); }

// Divides and square roots.
VEMUX_JIT_CALL void EeInterpreter::DIV_S()
{
  const uint32_t fs = Fs(), ft = Ft();
  if (Exponent(ft) == 0)
  {
    Fcr31() |= Exponent(fs) == 0 ? (kInvalid | kStickyInvalid) : (kDivideByZero | kStickyDivideByZero);
    Fd() = SignedMax(fs ^ ft);
    return;
  }
  Fd() = Saturate(B(F(fpuClampOperand(fs)) / F(fpuClampOperand(ft))));
}

VEMUX_JIT_CALL void EeInterpreter::SQRT_S()
{
  const uint32_t ft = Ft();
  Fcr31() &= ~(kInvalid | kDivideByZero);
  if (Exponent(ft) == 0)
  {
    Fd() = ft & kSign;
    return;
  }
  if (ft & kSign)
    Fcr31() |= kInvalid | kStickyInvalid;
  Fd() = Exponent(ft) == 255 ? kSqrtMax : B(std::sqrt(F(ft & ~kSign)));
}

VEMUX_JIT_CALL void EeInterpreter::RSQRT_S()
{
  const uint32_t fs = Fs(), ft = Ft();
  Fcr31() &= ~(kInvalid | kDivideByZero);
  if (Exponent(ft) == 0)
  {
    Fcr31() |= kDivideByZero | kStickyDivideByZero;
    Fd() = SignedMax(ft);
    return;
  }
  uint32_t divisor;
  if (ft & kSign)
  {
    Fcr31() |= kInvalid | kStickyInvalid;
    divisor = fpuClampOperand(Exponent(ft) == 255 ? kSqrtMax : B(std::sqrt(F(ft & ~kSign))));
  }
  else
  {
    divisor = B(std::sqrt(F(fpuClampOperand(ft))));
  }
  Fd() = Saturate(B(F(fpuClampOperand(fs)) / F(divisor)));
}

// Moves and sign operations on the raw patterns.
VEMUX_JIT_CALL void EeInterpreter::MOV_S() { Fd() = Fs(); }

VEMUX_JIT_CALL void EeInterpreter::ABS_S()
{
  Fd() = Fs() & ~kSign;
  ClearOverflowUnderflow();
}

VEMUX_JIT_CALL void EeInterpreter::NEG_S()
{
  Fd() = Fs() ^ kSign;
  ClearOverflowUnderflow();
}

VEMUX_JIT_CALL void EeInterpreter::MAX_S()
{
  Fd() = Extreme(true);
  ClearOverflowUnderflow();
}

VEMUX_JIT_CALL void EeInterpreter::MIN_S()
{
  Fd() = Extreme(false);
  ClearOverflowUnderflow();
}

// Conversions.
VEMUX_JIT_CALL void EeInterpreter::CVT_S()
{
  Fd() = B(static_cast<float>(static_cast<int32_t>(Fs())));
}

VEMUX_JIT_CALL void EeInterpreter::CVT_W()
{
  const uint32_t fs = Fs();
  if ((fs & 0x7F800000) <= 0x4E800000)
    Fd() = static_cast<uint32_t>(static_cast<int32_t>(F(fs)));
  else
    Fd() = (fs & kSign) ? 0x80000000 : 0x7FFFFFFF;
}

// Compares.
VEMUX_JIT_CALL void EeInterpreter::C_F() { SetCondition(false); }
VEMUX_JIT_CALL void EeInterpreter::C_EQ() { SetCondition(F(fpuClampOperand(Fs())) == F(fpuClampOperand(Ft()))); }
VEMUX_JIT_CALL void EeInterpreter::C_LT() { SetCondition(F(fpuClampOperand(Fs())) < F(fpuClampOperand(Ft()))); }
VEMUX_JIT_CALL void EeInterpreter::C_LE() { SetCondition(F(fpuClampOperand(Fs())) <= F(fpuClampOperand(Ft()))); }

// Branches on the condition.
VEMUX_JIT_CALL void EeInterpreter::BC1F() { CoprocessorBranch(!ConditionSet(), false); }
VEMUX_JIT_CALL void EeInterpreter::BC1T() { CoprocessorBranch(ConditionSet(), false); }
VEMUX_JIT_CALL void EeInterpreter::BC1FL() { CoprocessorBranch(!ConditionSet(), true); }
VEMUX_JIT_CALL void EeInterpreter::BC1TL() { CoprocessorBranch(ConditionSet(), true); }

// Register transfers.
VEMUX_JIT_CALL void EeInterpreter::MFC1() { WriteGpr(RtField(), SignExtend32(Fs())); }
VEMUX_JIT_CALL void EeInterpreter::MTC1() { Fs() = Rt32(); }

VEMUX_JIT_CALL void EeInterpreter::CFC1()
{
  const uint32_t fs = FsField();
  WriteGpr(RtField(), fs == 0 ? 0x2E00 : fs == 31 ? SignExtend32(Fcr31()) : 0);
}

VEMUX_JIT_CALL void EeInterpreter::CTC1()
{
  if (FsField() == 31)
    Fcr31() = Rt32();
}

// Loads and stores; a misaligned address is logged and skipped.
VEMUX_JIT_CALL void EeInterpreter::LWC1()
{
  const uint32_t address = MemoryAddress();
  if (address & 3)
  {
    LogError("FPU (LWC1 Opcode): Invalid Unaligned Memory Address");
    return;
  }
  Ft() = vtlbRead32(address);
}

VEMUX_JIT_CALL void EeInterpreter::SWC1()
{
  const uint32_t address = MemoryAddress();
  if (address & 3)
  {
    LogError("FPU (SWC1 Opcode): Invalid Unaligned Memory Address");
    return;
  }
  vtlbWrite32(address, Ft());
}
