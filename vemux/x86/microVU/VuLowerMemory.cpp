#include "vemux/x86/microVU/VuLowerMemory.h"

#include "common/emitter/Emitter.h"
#include "common/emitter/simd/SimdMaskMoves.h"
#include "vemux/Config/Config.h"
#include "vemux/VU/VuLowerFields.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuEmit.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"

using namespace x86Emitter;
using namespace VuLowerFields;

namespace {

MemOperand Sized(MemOperand mem, int size)
{
  mem.access_size = size;
  return mem;
}

// The operand at a byte offset of the unit's data memory known while compiling.
MemOperand FixedOperand(const MicroVuUnit& unit, uint32_t offset, int size)
{
  return mvuFarMem(vuRegisterFiles[unit.index].dataMem + offset, size);
}

// Where an instruction's quadword is: in EAX as a quadword index, or a byte offset known now.
struct Address
{
  bool runtime;
  uint32_t offset;
};

MemOperand Operand(MicroVuUnit& unit, const Address& address, int size)
{
  return address.runtime ? mVUWrapAddress(unit, size) : FixedOperand(unit, address.offset, size);
}

// Loads the immediate of the word in micro memory into ECX when the code runs ("IbitHack").
void EmitRuntimeImm11(MicroVuUnit& unit)
{
  EmitMovRegMem(ECX, mvuFarMem(vuRegisterFiles[unit.index].microMem + unit.compile.curPc * 4, 4));
  EmitShiftRegImm(kShl, ECX, 21);
  EmitShiftRegImm(kSar, ECX, 21);
}

// The address imm11(b) of LQ, SQ, ILW and ISW. With VI0 as base the address is known while
// compiling, except a negative offset on VU0, which reaches VU1's registers.
Address BaseAndOffset(MicroVuUnit& unit, int base)
{
  const uint32_t code = unit.code;
  const int32_t imm = Imm11(code);
  const bool ibitHack = g_emulator_config.Gamefixes.Ibit;
  if (base == 0 && !ibitHack)
  {
    if (unit.index == 1)
      return {false, (static_cast<uint32_t>(imm) * 16) & 0x3FF0};
    if (imm >= 0)
      return {false, (static_cast<uint32_t>(imm) & 0xFF) * 16};
    EmitMovRegImm(EAX, imm, false);
    return {true, 0};
  }
  MvuRegisterCache& cache = *unit.regCache;
  if (base != 0)
  {
    const RegOperand reg = cache.acquireGpr(base, -1, false, false);
    EmitMovExtend16(kZeroExtend, EAX, ViewAs(reg, 2));
    cache.releaseGpr(reg);
  }
  else
  {
    EmitAluRegReg(kXor, EAX, EAX);
  }
  if (ibitHack)
  {
    EmitRuntimeImm11(unit);
    EmitAluRegReg(kAdd, EAX, ECX);
  }
  else if (imm != 0)
  {
    EmitAluRegImm(kAdd, EAX, imm);
  }
  return {true, 0};
}

// The address (b) of ILWR and ISWR.
Address RegisterAddress(MicroVuUnit& unit, int base)
{
  if (base == 0)
    return {false, 0};
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand reg = cache.acquireGpr(base, -1, false, false);
  EmitMovExtend16(kZeroExtend, EAX, ViewAs(reg, 2));
  cache.releaseGpr(reg);
  return {true, 0};
}

// The address (b++) or (--b), stepping b in its cached register. Without a base the step forms
// address quadword 0, but for (--VI0): VU1's last quadword, and on VU0 quadword 0xFFFF of a
// decremented zero, which lies in the window onto VU1's registers.
Address StepAddress(MicroVuUnit& unit, int base, bool decrement)
{
  if (base == 0 && !(decrement && unit.index == 0))
    return {false, decrement ? 0x3FF0u : 0u};
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand reg = cache.acquireGpr(base, base, mVUInfo(unit).lower.saveViForBranch, false);
  if (decrement)
    EmitIncDecReg(kDec, reg);
  EmitMovExtend16(kZeroExtend, EAX, ViewAs(reg, 2));
  if (!decrement)
    EmitIncDecReg(kInc, reg);
  cache.releaseGpr(reg);
  return {true, 0};
}

void EmitLoadLanes(MicroVuUnit& unit, const Address& address, int ft, int dest)
{
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand result = cache.acquireXmm(-1, ft, dest, true);
  mVULoadByMask(result, Operand(unit, address, 16), dest);
  cache.clearNeeded(result);
}

void EmitStoreLanes(MicroVuUnit& unit, const Address& address, int fs, int dest)
{
  // Fewer than four lanes take a private copy: the store may shuffle it.
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand value = cache.acquireXmm(fs, dest == 15 ? -1 : 0, dest, true);
  mVUStoreByMask(value, Operand(unit, address, 16), dest, true);
  cache.clearNeeded(value);
}

// The low half of lane x, else y, else z, else w.
void EmitLoadHalf(MicroVuUnit& unit, const Address& address, int it, int dest)
{
  const int lane = (dest & 8) ? 0 : (dest & 4) ? 1 : (dest & 2) ? 2 : 3;
  MemOperand mem = Operand(unit, address, 2);
  mem.displacement += lane * 4;
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand result = cache.acquireGpr(-1, it, mVUInfo(unit).lower.saveViForBranch, false);
  EmitMovExtend16Mem(kZeroExtend, result, mem);
  cache.releaseGpr(result);
}

void EmitStoreHalf(MicroVuUnit& unit, const Address& address, int it, int dest)
{
  if (dest == 0)
    return;
  const MemOperand mem = Operand(unit, address, 4);
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand value = cache.acquireGpr(it, -1, false, true);
  for (int lane = 0; lane < 4; lane++)
  {
    if (!mVULaneSet(dest, lane))
      continue;
    MemOperand word = mem;
    word.displacement += lane * 4;
    EmitMovMemReg(word, value);
  }
  cache.releaseGpr(value);
}

enum class Step
{
  None,
  Increment,
  Decrement,
};

void LoadHandler(MicroVuUnit& unit, int pass, Step step)
{
  const uint32_t code = unit.code;
  const int ft = mVUField(Ft(code)), is = mVUField(Is(code)), dest = mVUField(Dest(code));
  const bool loads = ft != 0 && dest != 0;
  if (pass == kMvuAnalyze)
  {
    MvuLowerInfo& lower = mVUInfo(unit).lower;
    mVUAnalyzeViRead(unit, 0, is);
    const bool steps = step != Step::None && is != 0;
    if (steps)
      mVUAnalyzeViWrite(unit, is, 1);
    if (!loads)
    {
      lower.isNop = !steps;
      lower.skipVfWrite = steps;
      return;
    }
    mVUAnalyzeVfWrite(unit, ft, dest);
    return;
  }
  if (pass != kMvuEmit)
    return;
  const Address address = step == Step::None ? BaseAndOffset(unit, is) : StepAddress(unit, is, step == Step::Decrement);
  if (loads && !mVUInfo(unit).lower.skipVfWrite)
    EmitLoadLanes(unit, address, ft, dest);
}

void StoreHandler(MicroVuUnit& unit, int pass, Step step)
{
  const uint32_t code = unit.code;
  const int fs = mVUField(Fs(code)), it = mVUField(It(code)), dest = mVUField(Dest(code));
  if (pass == kMvuAnalyze)
  {
    mVUInfo(unit).lower.writesMemory = true;
    mVUAnalyzeVfRead(unit, 0, fs, dest);
    mVUAnalyzeViRead(unit, 0, it);
    if (step != Step::None && it != 0)
      mVUAnalyzeViWrite(unit, it, 1);
    return;
  }
  if (pass != kMvuEmit)
    return;
  const Address address = step == Step::None ? BaseAndOffset(unit, it) : StepAddress(unit, it, step == Step::Decrement);
  if (dest != 0)
    EmitStoreLanes(unit, address, fs, dest);
}

void LoadWordHandler(MicroVuUnit& unit, int pass, bool registerForm)
{
  const uint32_t code = unit.code;
  const int it = mVUField(It(code)), is = mVUField(Is(code));
  if (pass == kMvuAnalyze)
  {
    if (it == 0)
      mVUInfo(unit).lower.isNop = true;
    mVUAnalyzeViRead(unit, 0, is);
    mVUAnalyzeViWrite(unit, it, 4);
    return;
  }
  if (pass != kMvuEmit)
    return;
  const Address address = registerForm ? RegisterAddress(unit, is) : BaseAndOffset(unit, is);
  EmitLoadHalf(unit, address, it, mVUField(Dest(code)));
}

void StoreWordHandler(MicroVuUnit& unit, int pass, bool registerForm)
{
  const uint32_t code = unit.code;
  const int it = mVUField(It(code)), is = mVUField(Is(code));
  if (pass == kMvuAnalyze)
  {
    mVUInfo(unit).lower.writesMemory = true;
    mVUAnalyzeViRead(unit, 0, is);
    mVUAnalyzeViRead(unit, 1, it);
    return;
  }
  if (pass != kMvuEmit)
    return;
  const Address address = registerForm ? RegisterAddress(unit, is) : BaseAndOffset(unit, is);
  EmitStoreHalf(unit, address, it, mVUField(Dest(code)));
}

} // namespace

MemOperand mVUWrapAddress(MicroVuUnit& unit, int size)
{
  VuRegisters& regs = vuRegisterFiles[unit.index];
  const AddressExpr quadword = MakeAddress(RAX, NoRegister, 1, 0);
  if (unit.index == 1)
  {
    EmitAluRegImm(kAnd, EAX, 0x3FF);
    EmitShiftRegImm(kShl, EAX, 4);
    return Sized(MakeMemOperand(RebaseAddress(RCX, regs.dataMem, quadword)), size);
  }
  EmitTestRegImm(EAX, 0x400);
  ForwardJump memory;
  BeginForwardJump(&memory, 4, kCondZ);
  if (mVUVu1ThreadInUse())
    EmitBranchToPointer(kCall, unit.waitVu1Thread);
  EmitAluRegImm(kAnd, EAX, 0x3F);
  EmitLoadAddress(RCX, vu1Regs.VF);
  ForwardJump done;
  BeginForwardJump(&done, 4, kCondAlways);
  SetForwardJumpTarget(memory, 4);
  EmitAluRegImm(kAnd, EAX, 0xFF);
  EmitLoadAddress(RCX, regs.dataMem);
  SetForwardJumpTarget(done, 4);
  EmitShiftRegImm(kShl, EAX, 4);
  return Sized(MakeMemOperand(MakeAddress(RCX, RAX, 1, 0)), size);
}

void mVU_LQ(MicroVuUnit& unit, int pass)
{
  LoadHandler(unit, pass, Step::None);
}

void mVU_LQI(MicroVuUnit& unit, int pass)
{
  LoadHandler(unit, pass, Step::Increment);
}

void mVU_LQD(MicroVuUnit& unit, int pass)
{
  LoadHandler(unit, pass, Step::Decrement);
}

void mVU_SQ(MicroVuUnit& unit, int pass)
{
  StoreHandler(unit, pass, Step::None);
}

void mVU_SQI(MicroVuUnit& unit, int pass)
{
  StoreHandler(unit, pass, Step::Increment);
}

void mVU_SQD(MicroVuUnit& unit, int pass)
{
  StoreHandler(unit, pass, Step::Decrement);
}

void mVU_ILW(MicroVuUnit& unit, int pass)
{
  LoadWordHandler(unit, pass, false);
}

void mVU_ILWR(MicroVuUnit& unit, int pass)
{
  LoadWordHandler(unit, pass, true);
}

void mVU_ISW(MicroVuUnit& unit, int pass)
{
  StoreWordHandler(unit, pass, false);
}

void mVU_ISWR(MicroVuUnit& unit, int pass)
{
  StoreWordHandler(unit, pass, true);
}
