#include "common/emitter/simd/SimdForms.h"
#include "common/emitter/simd/SimdOpcodeBuilders.h"

namespace x86Emitter {

using namespace SimdBuild;

namespace {

constexpr SimdOpcode kMovssLoad = OpF30F(0x10);
constexpr SimdOpcode kMovssStore = OpF30F(0x11);
constexpr SimdOpcode kMovsdLoad = OpF20F(0x10);
constexpr SimdOpcode kMovdToXmm = Op660F(0x6E, kTwoOperand | kWFromRm);
constexpr SimdOpcode kMovdFromXmm = Op660F(0x7E, kTwoOperand | kWFromRm);
constexpr SimdOpcode kMovqRegs = OpF30F(0x7E, kTwoOperand);
constexpr SimdOpcode kMovqStore = Op660F(0xD6, kTwoOperand);

// Only an absolute address is known to be aligned; any register in it may not be. Register sizes
// are powers of two.
bool IsAlignedFor(const MemOperand& mem, RegOperand reg)
{
  return IsEmpty(mem.base) && IsEmpty(mem.index) && (mem.displacement & (reg.size - 1)) == 0;
}

// MOVAPS and MOVUPS stand in for the longer integer and double moves.
const SimdMoveSet& LegacySet(const SimdMoveSet& set)
{
  return set.aligned_load == set.unaligned_load ? kMovaps : kMovapsMovups;
}

void EmitScalarMerge(SimdOpcode merge, RegOperand dst, RegOperand src1, RegOperand src2)
{
  if (SameRegister(src1, src2))
  {
    // The merge of a register with itself is the whole register.
    EmitSimdMove(kMovaps, dst, src1);
    return;
  }
  EmitSIMDImpl(merge, dst, src1, src2, 0);
}

} // namespace

void EmitSimdMove(const SimdMoveSet& set, RegOperand dst, RegOperand src)
{
  if (SameRegister(dst, src) && dst.size == src.size)
    return;
  EmitSIMDImpl(set.aligned_load, dst, dst, src, 0);
}

void EmitSimdLoad(const SimdMoveSet& set, RegOperand dst, const MemOperand& mem)
{
  const SimdMoveSet& legacy = LegacySet(set);
  EmitSIMDImplMem(IsAlignedFor(mem, dst) ? legacy.aligned_load : legacy.unaligned_load, dst, dst, mem, 0);
}

void EmitSimdStore(const SimdMoveSet& set, const MemOperand& mem, RegOperand src)
{
  const SimdOpcode op = IsAlignedFor(mem, src) ? set.aligned_store : LegacySet(set).unaligned_store;
  EmitSIMDImplMem(op, src, src, mem, 0);
}

void EmitSimdStoreForm(SimdOpcode load, const MemOperand& mem, RegOperand src)
{
  EmitSIMDImplMem((load + 1) | kTwoOperand, src, src, mem, 0);
}

void EmitMovssRegs(RegOperand dst, RegOperand src1, RegOperand src2)
{
  EmitScalarMerge(kMovssLoad, dst, src1, src2);
}

void EmitMovsdRegs(RegOperand dst, RegOperand src1, RegOperand src2)
{
  EmitScalarMerge(kMovsdLoad, dst, src1, src2);
}

void EmitMovssLoad(RegOperand dst, const MemOperand& mem)
{
  EmitSIMDImplMem(kMovssLoad, dst, dst, mem, 0);
}

void EmitMovssStore(const MemOperand& mem, RegOperand src)
{
  EmitSIMDImplMem(kMovssStore, src, src, mem, 0);
}

void EmitMovdToXmm(RegOperand xmm, RegOperand general)
{
  EmitSIMDImpl(kMovdToXmm, xmm, xmm, general, 0);
}

void EmitMovdLoad(RegOperand xmm, const MemOperand& mem)
{
  EmitSIMDImplMem(kMovdToXmm, xmm, xmm, mem, 0);
}

void EmitMovdFromXmm(RegOperand general, RegOperand xmm)
{
  EmitSIMDImpl(kMovdFromXmm, xmm, xmm, general, 0);
}

void EmitMovqRegs(RegOperand dst, RegOperand src)
{
  EmitSIMDImpl(kMovqRegs, dst, dst, src, 0);
}

void EmitMovqStore(const MemOperand& mem, RegOperand src)
{
  EmitSIMDImplMem(kMovqStore, src, src, mem, 0);
}

} // namespace x86Emitter
