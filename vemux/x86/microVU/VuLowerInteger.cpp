#include "vemux/x86/microVU/VuLowerInteger.h"

#include "common/emitter/Emitter.h"
#include "vemux/Config/Config.h"
#include "vemux/VU/VuLowerFields.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/microVU/MicroVuEmit.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"

using namespace x86Emitter;
using namespace VuLowerFields;

namespace {

enum class ThreeOp
{
  Add,
  Sub,
  And,
  Or,
};

void AnalyzeThreeOp(MicroVuUnit& unit)
{
  const uint32_t code = unit.code;
  if (Id(code) == 0)
    mVUInfo(unit).lower.isNop = true;
  mVUAnalyzeViRead(unit, 0, static_cast<int>(Is(code)));
  mVUAnalyzeViRead(unit, 1, static_cast<int>(It(code)));
  mVUAnalyzeViWrite(unit, static_cast<int>(Id(code)), 1);
}

void EmitThreeOp(MicroVuUnit& unit, ThreeOp op)
{
  MvuRegisterCache& cache = *unit.regCache;
  const uint32_t code = unit.code;
  const int is = static_cast<int>(Is(code)), it = static_cast<int>(It(code)), id = static_cast<int>(Id(code));
  const bool backup = mVUInfo(unit).lower.saveViForBranch;
  if (op == ThreeOp::Add && (is == 0 || it == 0))
  {
    const RegOperand source = cache.acquireGpr(is ? is : it, -1, false, false);
    const RegOperand dest = cache.acquireGpr(-1, id, backup, false);
    EmitMovRegReg(dest, source);
    cache.releaseGpr(dest);
    cache.releaseGpr(source);
    return;
  }
  if (op == ThreeOp::Sub && is == it)
  {
    const RegOperand dest = cache.acquireGpr(-1, id, backup, false);
    EmitAluRegReg(kXor, dest, dest);
    cache.releaseGpr(dest);
    return;
  }
  const RegOperand t = cache.acquireGpr(it, -1, false, false);
  const RegOperand dest = cache.acquireGpr(is, id, backup, false);
  switch (op)
  {
    case ThreeOp::Add: EmitAluRegReg(kAdd, dest, t); break;
    case ThreeOp::Sub: EmitAluRegReg(kSub, dest, t); break;
    case ThreeOp::And:
      if (is != it)
        EmitAluRegReg(kAnd, dest, t);
      break;
    case ThreeOp::Or:
      if (is != it)
        EmitAluRegReg(kOr, dest, t);
      break;
  }
  cache.releaseGpr(dest);
  cache.releaseGpr(t);
}

void ThreeOpHandler(MicroVuUnit& unit, int pass, ThreeOp op)
{
  if (pass == kMvuAnalyze)
    AnalyzeThreeOp(unit);
  else if (pass == kMvuEmit)
    EmitThreeOp(unit, op);
}

// Extracts the immediate of the word in micro memory into `reg` at run time ("IbitHack").
void EmitRuntimeImmediate(MicroVuUnit& unit, RegOperand reg, bool imm5)
{
  EmitMovRegMem(reg, mvuFarMem(vuRegisterFiles[unit.index].microMem + unit.compile.curPc * 4, 4));
  if (imm5)
  {
    EmitShiftRegImm(kShl, reg, 21);
    EmitShiftRegImm(kSar, reg, 27);
    return;
  }
  EmitMovRegReg(ECX, reg);
  EmitShiftRegImm(kShr, ECX, 10);
  EmitAluRegImm(kAnd, ECX, 0x7800);
  EmitAluRegImm(kAnd, reg, 0x7FF);
  EmitAluRegReg(kOr, reg, ECX);
}

enum class ImmOp
{
  Addi,
  Addiu,
  Subiu,
};

void ImmHandler(MicroVuUnit& unit, int pass, ImmOp op)
{
  const uint32_t code = unit.code;
  const int is = static_cast<int>(Is(code)), it = static_cast<int>(It(code));
  const int32_t imm = op == ImmOp::Addi ? static_cast<int16_t>(Imm5(code)) : static_cast<int32_t>(Imm15(code));
  const bool ibitHack = g_emulator_config.Gamefixes.Ibit;
  if (pass == kMvuAnalyze)
  {
    if (it == 0)
      mVUInfo(unit).lower.isNop = true;
    mVUAnalyzeViRead(unit, 0, is);
    mVUAnalyzeViWrite(unit, it, 1);
    if (op != ImmOp::Subiu && is == 0 && it != 0 && !ibitHack)
      unit.compile.viConst[it] = {1, static_cast<uint32_t>(imm)};
    return;
  }
  if (pass != kMvuEmit)
    return;
  MvuRegisterCache& cache = *unit.regCache;
  const bool backup = mVUInfo(unit).lower.saveViForBranch;
  const bool imm5 = op == ImmOp::Addi;
  if (op == ImmOp::Subiu || is != 0)
  {
    const RegOperand dest = cache.acquireGpr(is, it, backup, false);
    if (ibitHack)
    {
      EmitRuntimeImmediate(unit, EAX, imm5);
      EmitAluRegReg(op == ImmOp::Subiu ? kSub : kAdd, dest, EAX);
    }
    else if (imm != 0)
    {
      EmitAluRegImm(op == ImmOp::Subiu ? kSub : kAdd, dest, imm);
    }
    cache.releaseGpr(dest);
    return;
  }
  const RegOperand dest = cache.acquireGpr(-1, it, backup, false);
  if (ibitHack)
    EmitRuntimeImmediate(unit, dest, imm5);
  else if (imm == 0)
    EmitAluRegReg(kXor, dest, dest);
  else
    EmitMovRegImm(dest, imm, false);
  cache.releaseGpr(dest);
}

} // namespace

void mVU_IADD(MicroVuUnit& unit, int pass)
{
  ThreeOpHandler(unit, pass, ThreeOp::Add);
}

void mVU_ISUB(MicroVuUnit& unit, int pass)
{
  ThreeOpHandler(unit, pass, ThreeOp::Sub);
}

void mVU_IAND(MicroVuUnit& unit, int pass)
{
  ThreeOpHandler(unit, pass, ThreeOp::And);
}

void mVU_IOR(MicroVuUnit& unit, int pass)
{
  ThreeOpHandler(unit, pass, ThreeOp::Or);
}

void mVU_IADDI(MicroVuUnit& unit, int pass)
{
  ImmHandler(unit, pass, ImmOp::Addi);
}

void mVU_IADDIU(MicroVuUnit& unit, int pass)
{
  ImmHandler(unit, pass, ImmOp::Addiu);
}

void mVU_ISUBIU(MicroVuUnit& unit, int pass)
{
  ImmHandler(unit, pass, ImmOp::Subiu);
}
