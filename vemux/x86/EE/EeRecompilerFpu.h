// What the FPU generators' two paths share: the sign masks, operand loads into temporaries, the
// guard-bit truncation of an addition's smaller operand, the zero tests of the divides, the
// control-word switches and the condition bit; and the full-precision emitters the selectors
// hand to the FPU template when "fpuFullMode" is set.
#pragma once

#include "vemux/x86/EE/EeRecTemplates.h"

#include "vemux/EE/EeFpu.h"

#include "common/emitter/Address.h"
#include "common/emitter/Registers.h"

#include <cstdint>

namespace EeRecFpu {

inline constexpr uint32_t kClearInvalidDivide = ~(EeFpuFlags::kInvalid | EeFpuFlags::kDivideByZero);
inline constexpr uint32_t kClearOverflowUnderflow = ~(EeFpuFlags::kOverflow | EeFpuFlags::kUnderflow);
inline constexpr uint32_t kSetInvalid = EeFpuFlags::kInvalid | EeFpuFlags::kStickyInvalid;
inline constexpr uint32_t kSetDivide = EeFpuFlags::kDivideByZero | EeFpuFlags::kStickyDivideByZero;
inline constexpr uint32_t kSetOverflow = EeFpuFlags::kOverflow | EeFpuFlags::kStickyOverflow;
inline constexpr uint32_t kSetUnderflow = EeFpuFlags::kUnderflow | EeFpuFlags::kStickyUnderflow;

alignas(16) extern const uint32_t FpuAbsMask[4];
alignas(16) extern const uint32_t FpuNegMask[4];
alignas(16) extern const uint32_t FpuMulFixResult[4];

x86Emitter::RegOperand X(int xmm);
x86Emitter::MemOperand Table(const void* table);
x86Emitter::MemOperand Fcr31();
x86Emitter::MemOperand Fpr(int index);
int Fs();
int Ft();
int Fd();

void OrFcr31(uint32_t bits);
void AndFcr31(uint32_t bits);

// An operand's value copied into lane 0 of `xmm`: from its register, or from the register file.
void LoadOperand(int xmm, bool inRegister, int reg, const x86Emitter::MemOperand& home);
void LoadFs(int xmm, EeRecInfo info);
void LoadFt(int xmm, EeRecInfo info);
void LoadAcc(int xmm, EeRecInfo info);
// A temporary holding fs (ft).
int TempWithFs(EeRecInfo info);
int TempWithFt(EeRecInfo info);
void MoveResult(int regd, int from);

// Of the two singles, the smaller keeps one guard bit below the larger one's mantissa: the bits
// beyond it are cleared, and 25 or more exponent steps below it leave a zero of its sign.
void TruncateOperands(int a, int b);
// A zero divisor: I for a zero dividend `d`, D otherwise (`z` is overwritten).
void SetZeroDivisorFlags(int d, int z);
// Jumps (32-bit) when lane 0 of `v` is not zero as a value (-0, and denormals under DAZ, are
// zero); `z` is overwritten.
uint8_t* JumpIfNonZero(int v, int z);

// Clears I and D; a negative root operand in `r` (-0 too) sets I and loses its sign.
void TakeRootMagnitude(int r);

// Switches to the divide control word when it differs from the EE's; answers whether it did.
bool EnterDivideWord();
// Switches to the EE's word with round-to-nearest through `word` when the EE's word rounds
// otherwise; answers whether it did.
bool EnterNearestWord(uint32_t* word);
// Restores the EE's control word after a switch.
void LeaveSwitchedWord(bool switched);

// Sets C when the flags of the last comparison satisfy `setCondition`, clears it otherwise.
void SetConditionFromFlags(uint8_t* (*openSetJump)(uint8_t));

// The full-precision emitters: double-precision arithmetic converted back with the EE's overflow,
// underflow and accumulator-overflow rules.
void recFullADD(EeRecInfo info);
void recFullSUB(EeRecInfo info);
void recFullADDA(EeRecInfo info);
void recFullSUBA(EeRecInfo info);
void recFullMUL(EeRecInfo info);
void recFullMULA(EeRecInfo info);
void recFullMADD(EeRecInfo info);
void recFullMSUB(EeRecInfo info);
void recFullMADDA(EeRecInfo info);
void recFullMSUBA(EeRecInfo info);
void recFullDIV(EeRecInfo info);
void recFullSQRT(EeRecInfo info);
void recFullRSQRT(EeRecInfo info);
void recFullABS(EeRecInfo info);
void recFullNEG(EeRecInfo info);
void recFullMAX(EeRecInfo info);
void recFullMIN(EeRecInfo info);
void recFullC_EQ(EeRecInfo info);
void recFullC_LT(EeRecInfo info);
void recFullC_LE(EeRecInfo info);

} // namespace EeRecFpu
