// What the upper (FMAC) instruction handlers share: their analysis, the set-up of the second
// operand, the arithmetic emitters of the ADD/SUB/MUL/MADD/MSUB/MAX/MINI families, the fixed-point
// conversions and the MAC and status flag update.
#pragma once

#include "common/emitter/Registers.h"
#include "vemux/x86/microVU/MicroVuAnalysis.h"

// The second operand: Ft lane by lane, lane bc of Ft in every lane, the I register, the Q instance
// the instruction reads.
enum MvuOperandForm : int
{
  kMvuPlain = 1,
  kMvuBroadcast = 2,
  kMvuIForm = 3,
  kMvuQForm = 4,
};

// The operations of the clamping arithmetic table.
enum MvuFmacOp : int
{
  kMvuAdd = 0,
  kMvuSub = 1,
  kMvuMul = 2,
  kMvuMax = 3,
  kMvuMin = 4,
  kMvuAddGuarded = 5,
};

// Clamp selection: 1 the second operand, 2 Fs, 4 ACC.
inline constexpr int kMvuClampFt = 1, kMvuClampFs = 2, kMvuClampAcc = 4;

// The fields of an upper word.
inline int mVUUpperDest(uint32_t code)
{
  return static_cast<int>((code >> 21) & 15);
}
inline int mVUUpperFt(uint32_t code)
{
  return static_cast<int>((code >> 16) & 31);
}
inline int mVUUpperFs(uint32_t code)
{
  return static_cast<int>((code >> 11) & 31);
}
inline int mVUUpperFd(uint32_t code)
{
  return static_cast<int>((code >> 6) & 31);
}
inline int mVUUpperBc(uint32_t code)
{
  return static_cast<int>(code & 3);
}

class MvuRegisterCache;
// The register that becomes the dest lanes of `write`. With an empty dest field it is a private
// copy: taken as the destination it would stand in the register cache as a clean copy of that
// register.
x86Emitter::RegOperand mVUAcquireResult(MvuRegisterCache& cache, int load, int write, int xyzw, bool clone);

void mVUAnalyzeFmac(MicroVuUnit& unit, int form, bool isAcc, bool noFlags);
// Fs read with the dest lanes, Ft written with latency 4 on them (both skipped for VF0), no flags.
void mVUAnalyzeFsToFt(MicroVuUnit& unit);
// Sets the flag look-ahead's mark of a pair that writes the status and MAC flags.
void mVUMarkFlagWriter(MicroVuUnit& unit, int pass);
// The passes of a flag-writing instruction before its code: analysis as an FMAC, the flag mark;
// true in the code-generation pass.
bool mVUFlagWriterPass(MicroVuUnit& unit, int pass, int form, bool isAcc);
// The analysis of ABS, ITOF and FTOI; true in the code-generation pass when Ft is not VF0.
bool mVUFsToFtPass(MicroVuUnit& unit, int pass);

// The second operand's register and a scratch copy the flag code may overwrite (or no register).
struct MvuFtOperand
{
  x86Emitter::RegOperand reg;
  x86Emitter::RegOperand scratch;
};
MvuFtOperand mVUSetupFtOperand(MicroVuUnit& unit, int form, int clamp);

void mVUEmitFmac(MicroVuUnit& unit, int pass, int form, int op, bool isAcc, int clamp);
void mVUEmitMaddToFd(MicroVuUnit& unit, int pass, int form, int clamp);
void mVUEmitAccMulAdd(MicroVuUnit& unit, int pass, int form, int op, int clamp);
void mVUEmitMsubToFd(MicroVuUnit& unit, int pass, int form, int clamp);
// With no scale the plain conversion.
void mVUEmitItof(MicroVuUnit& unit, int pass, const uint32_t* scale);
void mVUEmitFtoi(MicroVuUnit& unit, int pass, const uint32_t* scale);
// The MAC and status flags of result r into the instances the block compiler planned; the
// scratch registers (either may be no register) are overwritten.
void mVUEmitMacStatusUpdate(MicroVuUnit& unit, x86Emitter::RegOperand r, x86Emitter::RegOperand t1,
                            x86Emitter::RegOperand t2);
// ACC's target lane moved to element 0 and back (the same shuffle both ways).
void mVUSwapAccLane(x86Emitter::RegOperand acc, int xyzw);

// The FD group (upper opcodes 60-63): sub-table bits 0-1, entry bits 6-10.
void mVUUpperFdDispatch(MicroVuUnit& unit, int pass);
// The outer product's second half, which sits in the main table.
void mVU_OPMSUB(MicroVuUnit& unit, int pass);

// The clamp selection a when all four lanes are written, else b.
inline int mVUClampByDest(const MicroVuUnit& unit, int a, int b)
{
  return mVUUpperDest(unit.code) == 15 ? a : b;
}
