#include "vemux/x86/microVU/MicroVuClamp.h"

#include "common/emitter/Emitter.h"
#include "vemux/x86/microVU/MicroVuEmit.h"
#include "vemux/Config/Config.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"

using namespace x86Emitter;

alignas(16) const uint32_t mvuConstBlock[39][4] = {
  {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
  {0x80000000, 0x80000000, 0x80000000, 0x80000000},
  {0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF},
  {0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF},
  {0x7F800000, 0x7F800000, 0x7F800000, 0x7F800000},
  {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000},
  {0x3F490FDB, 0x3F490FDB, 0x3F490FDB, 0x3F490FDB},
  {0x3F7FFFF5, 0x3F7FFFF5, 0x3F7FFFF5, 0x3F7FFFF5},
  {0xBEAAA61C, 0xBEAAA61C, 0xBEAAA61C, 0xBEAAA61C},
  {0x3E4C40A6, 0x3E4C40A6, 0x3E4C40A6, 0x3E4C40A6},
  {0xBE0E6C63, 0xBE0E6C63, 0xBE0E6C63, 0xBE0E6C63},
  {0x3DC577DF, 0x3DC577DF, 0x3DC577DF, 0x3DC577DF},
  {0xBD6501C4, 0xBD6501C4, 0xBD6501C4, 0xBD6501C4},
  {0x3CB31652, 0x3CB31652, 0x3CB31652, 0x3CB31652},
  {0xBB84D7E7, 0xBB84D7E7, 0xBB84D7E7, 0xBB84D7E7},
  {0xBE2AAAA4, 0xBE2AAAA4, 0xBE2AAAA4, 0xBE2AAAA4},
  {0x3C08873E, 0x3C08873E, 0x3C08873E, 0x3C08873E},
  {0xB94FB21F, 0xB94FB21F, 0xB94FB21F, 0xB94FB21F},
  {0x362E9C14, 0x362E9C14, 0x362E9C14, 0x362E9C14},
  {0x3E7FFFA8, 0x3E7FFFA8, 0x3E7FFFA8, 0x3E7FFFA8},
  {0x3D0007F4, 0x3D0007F4, 0x3D0007F4, 0x3D0007F4},
  {0x3B29D3FF, 0x3B29D3FF, 0x3B29D3FF, 0x3B29D3FF},
  {0x3933E553, 0x3933E553, 0x3933E553, 0x3933E553},
  {0x36B63510, 0x36B63510, 0x36B63510, 0x36B63510},
  {0x353961AC, 0x353961AC, 0x353961AC, 0x353961AC},
  {0x4EFFFFFF, 0x4EFFFFFF, 0x4EFFFFFF, 0x4EFFFFFF},
  {0x41800000, 0x41800000, 0x41800000, 0x41800000},
  {0x45800000, 0x45800000, 0x45800000, 0x45800000},
  {0x47000000, 0x47000000, 0x47000000, 0x47000000},
  {0x3D800000, 0x3D800000, 0x3D800000, 0x3D800000},
  {0x39800000, 0x39800000, 0x39800000, 0x39800000},
  {0x38000000, 0x38000000, 0x38000000, 0x38000000},
  {0x7F7FFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
  {0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF},
  {0xFF7FFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
  {0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF},
  {0xFFFFFFFF, 0x80000000, 0xFFFFFFFF, 0x80000000},
  {0x00000000, 0x40000000, 0x00000000, 0x40000000},
  {0x80000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
};

namespace {

constexpr int kRowLowerBound = 3;
constexpr int kRowUpperBound = 4;
constexpr int kRowSignUpperX = 33;
constexpr int kRowSignUpper = 34;
constexpr int kRowSignLowerX = 35;
constexpr int kRowSignLower = 36;
constexpr int kRowMinMaxKeep = 37;
constexpr int kRowMinMaxExponent = 38;
constexpr int kRowSignOnlyX = 39;

bool CanClamp(const MicroVuUnit& unit, RegOperand reg)
{
  return mVUCanClamp(*unit.regCache, reg);
}

// The scalar form works on lane x, the packed one on all four lanes; the scratch registers are
// not needed.
template <int Mask>
void ClampedOp(MicroVuUnit& unit, RegOperand dest, RegOperand src, SimdOpcode op)
{
  const MvuClampSwitches clamp = mVUClampSwitches(unit);
  if (clamp.extra)
  {
    if (CanClamp(unit, dest))
      mVUClampOperand(unit, dest, Mask, true);
    if (CanClamp(unit, src))
      mVUClampOperand(unit, src, Mask, true);
  }
  EmitSimdRegReg(op, dest, src);
  if (clamp.extra && !clamp.sign && CanClamp(unit, dest))
    mVUClampResult(unit, dest, Mask, true);
}

void OpAddScalar(MicroVuUnit& unit, RegOperand dest, RegOperand src, RegOperand, RegOperand)
{
  ClampedOp<8>(unit, dest, src, kAdd.ss);
}

void OpSubScalar(MicroVuUnit& unit, RegOperand dest, RegOperand src, RegOperand, RegOperand)
{
  ClampedOp<8>(unit, dest, src, kSub.ss);
}

void OpMulScalar(MicroVuUnit& unit, RegOperand dest, RegOperand src, RegOperand, RegOperand)
{
  ClampedOp<8>(unit, dest, src, kImul.ss);
}

void OpMaxScalar(MicroVuUnit& unit, RegOperand dest, RegOperand src, RegOperand t1, RegOperand)
{
  mVUMinMaxScalar(unit, dest, src, t1, false);
}

void OpMinScalar(MicroVuUnit& unit, RegOperand dest, RegOperand src, RegOperand t1, RegOperand)
{
  mVUMinMaxScalar(unit, dest, src, t1, true);
}

void OpAddScalarGuarded(MicroVuUnit& unit, RegOperand dest, RegOperand src, RegOperand t1, RegOperand t2)
{
  if (g_emulator_config.Gamefixes.VuAddSub)
    mVUAddScalarExponentGuard(dest, src);
  else
    OpAddScalar(unit, dest, src, t1, t2);
}

void OpAddPacked(MicroVuUnit& unit, RegOperand dest, RegOperand src, RegOperand, RegOperand)
{
  ClampedOp<15>(unit, dest, src, kAdd.ps);
}

void OpSubPacked(MicroVuUnit& unit, RegOperand dest, RegOperand src, RegOperand, RegOperand)
{
  ClampedOp<15>(unit, dest, src, kSub.ps);
}

void OpMulPacked(MicroVuUnit& unit, RegOperand dest, RegOperand src, RegOperand, RegOperand)
{
  ClampedOp<15>(unit, dest, src, kImul.ps);
}

void OpMaxPacked(MicroVuUnit& unit, RegOperand dest, RegOperand src, RegOperand t1, RegOperand t2)
{
  mVUMinMaxPacked(unit, dest, src, t1, t2, false);
}

void OpMinPacked(MicroVuUnit& unit, RegOperand dest, RegOperand src, RegOperand t1, RegOperand t2)
{
  mVUMinMaxPacked(unit, dest, src, t1, t2, true);
}

// Takes a scratch register from the cache for an empty argument; true when it did.
bool TakeScratch(MicroVuUnit& unit, RegOperand& reg)
{
  if (!IsEmpty(reg))
    return false;
  reg = unit.regCache->acquireScratchXmm();
  return true;
}

// Two's-complement order of sign-magnitude patterns: negative lanes get their magnitude inverted.
void OrderKey(RegOperand key, RegOperand value)
{
  EmitSimdMove(kMovaps, key, value);
  EmitSimdShiftImm(kPsra.d, key, key, 31);
  EmitSimdShiftImm(kPsrl.d, key, key, 1);
  EmitSimdRegReg(kPxor, key, value);
}

} // namespace

const MvuArithOp mvuArithOpTable[12] = {
  OpAddScalar, OpSubScalar, OpMulScalar, OpMaxScalar, OpMinScalar, OpAddScalarGuarded,
  OpAddPacked, OpSubPacked, OpMulPacked, OpMaxPacked, OpMinPacked, OpAddPacked,
};

MvuClampSwitches mVUClampSwitches(const MicroVuUnit& unit)
{
  const auto& rec = g_emulator_config.Cpu.Recompiler;
  if (unit.index == 0)
    return {rec.vu0Overflow != 0, rec.vu0ExtraOverflow != 0, rec.vu0SignOverflow != 0};
  return {rec.vu1Overflow != 0, rec.vu1ExtraOverflow != 0, rec.vu1SignOverflow != 0};
}

void mVUClampResult(MicroVuUnit& unit, RegOperand reg, int xyzw, bool force)
{
  const MvuClampSwitches clamp = mVUClampSwitches(unit);
  if (clamp.extra ? !force : !clamp.overflow)
    return;
  if (!CanClamp(unit, reg))
    return;
  const bool scalar = mvuSingleLane(xyzw);
  EmitSimdRegMem(scalar ? kMin.ss : kMin.ps, reg, mvuConstOperand(kRowUpperBound));
  EmitSimdRegMem(scalar ? kMax.ss : kMax.ps, reg, mvuConstOperand(kRowLowerBound));
}

void mVUClampOperand(MicroVuUnit& unit, RegOperand reg, int xyzw, bool force)
{
  const MvuClampSwitches clamp = mVUClampSwitches(unit);
  if ((clamp.extra && !force) || !clamp.sign || !CanClamp(unit, reg))
  {
    mVUClampResult(unit, reg, xyzw, force);
    return;
  }
  const bool scalar = mvuSingleLane(xyzw);
  EmitSimdRegMem(kPmin.sd, reg, mvuConstOperand(scalar ? kRowSignUpperX : kRowSignUpper));
  EmitSimdRegMem(kPmin.ud, reg, mvuConstOperand(scalar ? kRowSignLowerX : kRowSignLower));
}

void mVUOpDivScalar(MicroVuUnit& unit, RegOperand dest, RegOperand src, RegOperand, RegOperand)
{
  ClampedOp<8>(unit, dest, src, kIdiv.ss);
}

void mVUMinMaxPacked(MicroVuUnit& unit, RegOperand dest, RegOperand src, RegOperand t1, RegOperand t2, bool isMin)
{
  const bool took1 = TakeScratch(unit, t1);
  const bool took2 = TakeScratch(unit, t2);
  OrderKey(t1, dest);
  OrderKey(t2, src);
  const RegOperand mask = isMin ? t2 : t1;
  EmitSimdRegReg(kPcmpgt.d, mask, isMin ? t1 : t2);
  EmitSimdRegReg(kPand, dest, mask);
  EmitSimdRegReg(kPandn, mask, src);
  EmitSimdRegReg(kPor, dest, mask);
  if (took1)
    unit.regCache->clearNeeded(t1);
  if (took2)
    unit.regCache->clearNeeded(t2);
}

void mVUMinMaxScalar(MicroVuUnit& unit, RegOperand dest, RegOperand src, RegOperand t1, bool isMin)
{
  const bool took = TakeScratch(unit, t1);
  EmitShufps(dest, dest, src, 0x00);
  EmitSimdRegMem(kPand, dest, mvuConstOperand(kRowMinMaxKeep));
  EmitSimdRegMem(kPor, dest, mvuConstOperand(kRowMinMaxExponent));
  EmitSimdRegRegImm(kPshuf.d, t1, dest, 0xEE);
  EmitSimdRegReg(isMin ? kMin.pd : kMax.pd, dest, t1);
  if (took)
    unit.regCache->clearNeeded(t1);
}

void mVUAddScalarExponentGuard(RegOperand dest, RegOperand src)
{
  EmitMovdFromXmm(EAX, dest);
  EmitMovdFromXmm(ECX, src);
  EmitShiftRegImm(kShr, EAX, 23);
  EmitShiftRegImm(kShr, ECX, 23);
  EmitAluRegImm(kAnd, EAX, 0xFF);
  EmitAluRegImm(kAnd, ECX, 0xFF);
  EmitAluRegReg(kSub, ECX, EAX);
  EmitAluRegImm(kCmp, ECX, -25);
  ForwardJump not_small;
  BeginForwardJump(&not_small, 1, kCondG);
  EmitSimdRegMem(kAnd.ps, src, mvuConstOperand(kRowSignOnlyX));
  ForwardJump done_small;
  BeginForwardJump(&done_small, 1, kCondAlways);
  SetForwardJumpTarget(not_small, 1);
  EmitAluRegImm(kCmp, ECX, 25);
  ForwardJump done_large;
  BeginForwardJump(&done_large, 1, kCondL);
  EmitSimdRegMem(kAnd.ps, dest, mvuConstOperand(kRowSignOnlyX));
  SetForwardJumpTarget(done_small, 1);
  SetForwardJumpTarget(done_large, 1);
  EmitSimdRegReg(kAdd.ss, dest, src);
}
