// The FD group of the upper instructions (opcodes 60-63, entry by bits 6-10): the accumulator
// forms, the fixed-point conversions, ABS, CLIP, the outer product and NOP.
#include "vemux/x86/microVU/VuUpperFmac.h"

#include "common/emitter/Emitter.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/microVU/MicroVuClamp.h"
#include "vemux/x86/microVU/MicroVuEmit.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"

#include <array>

using namespace x86Emitter;

namespace {

const uint32_t* Scale(const int (&rows)[4], int k)
{
  return rows[k] ? mvuConstRow(rows[k]) : nullptr;
}

#define MVU_UPPER(name, body)                                                                                          \
  void mVU_##name(MicroVuUnit& unit, int pass)                                                                         \
  {                                                                                                                    \
    body;                                                                                                              \
  }

MVU_UPPER(ADDAbc, mVUEmitFmac(unit, pass, kMvuBroadcast, kMvuAdd, true, 0))
MVU_UPPER(SUBAbc, mVUEmitFmac(unit, pass, kMvuBroadcast, kMvuSub, true, 0))
MVU_UPPER(MADDAbc, mVUEmitAccMulAdd(unit, pass, kMvuBroadcast, 0, 2))
MVU_UPPER(MSUBAbc, mVUEmitAccMulAdd(unit, pass, kMvuBroadcast, 1, 0))
MVU_UPPER(MULAbc, mVUEmitFmac(unit, pass, kMvuBroadcast, kMvuMul, true, 2))
MVU_UPPER(MULAw, mVUEmitFmac(unit, pass, kMvuBroadcast, kMvuMul, true, mVUClampByDest(unit, 3, 2)))
MVU_UPPER(MULAq, mVUEmitFmac(unit, pass, kMvuQForm, kMvuMul, true, 0))
MVU_UPPER(ADDAq, mVUEmitFmac(unit, pass, kMvuQForm, kMvuAdd, true, 0))
MVU_UPPER(SUBAq, mVUEmitFmac(unit, pass, kMvuQForm, kMvuSub, true, 0))
MVU_UPPER(MADDAq, mVUEmitAccMulAdd(unit, pass, kMvuQForm, 0, 0))
MVU_UPPER(MSUBAq, mVUEmitAccMulAdd(unit, pass, kMvuQForm, 1, 0))
MVU_UPPER(MULAi, mVUEmitFmac(unit, pass, kMvuIForm, kMvuMul, true, 0))
MVU_UPPER(ADDAi, mVUEmitFmac(unit, pass, kMvuIForm, kMvuAdd, true, 0))
MVU_UPPER(SUBAi, mVUEmitFmac(unit, pass, kMvuIForm, kMvuSub, true, 0))
MVU_UPPER(MADDAi, mVUEmitAccMulAdd(unit, pass, kMvuIForm, 0, 0))
MVU_UPPER(MSUBAi, mVUEmitAccMulAdd(unit, pass, kMvuIForm, 1, 0))
MVU_UPPER(ADDA, mVUEmitFmac(unit, pass, kMvuPlain, kMvuAdd, true, 0))
MVU_UPPER(SUBA, mVUEmitFmac(unit, pass, kMvuPlain, kMvuSub, true, 0))
MVU_UPPER(MULA, mVUEmitFmac(unit, pass, kMvuPlain, kMvuMul, true, 0))
MVU_UPPER(MADDA, mVUEmitAccMulAdd(unit, pass, kMvuPlain, 0, 0))
MVU_UPPER(MSUBA, mVUEmitAccMulAdd(unit, pass, kMvuPlain, 1, 0))
MVU_UPPER(ITOF0, mVUEmitItof(unit, pass, nullptr))
MVU_UPPER(ITOF4, mVUEmitItof(unit, pass, Scale(MvuConstRows::ItofScale, 1)))
MVU_UPPER(ITOF12, mVUEmitItof(unit, pass, Scale(MvuConstRows::ItofScale, 2)))
MVU_UPPER(ITOF15, mVUEmitItof(unit, pass, Scale(MvuConstRows::ItofScale, 3)))
MVU_UPPER(FTOI0, mVUEmitFtoi(unit, pass, nullptr))
MVU_UPPER(FTOI4, mVUEmitFtoi(unit, pass, Scale(MvuConstRows::FtoiScale, 1)))
MVU_UPPER(FTOI12, mVUEmitFtoi(unit, pass, Scale(MvuConstRows::FtoiScale, 2)))
MVU_UPPER(FTOI15, mVUEmitFtoi(unit, pass, Scale(MvuConstRows::FtoiScale, 3)))

#undef MVU_UPPER

void mVU_NOP(MicroVuUnit&, int) {}

void mVU_ABS(MicroVuUnit& unit, int pass)
{
  if (!mVUFsToFtPass(unit, pass))
    return;
  const uint32_t code = unit.code;
  const int ft = mVUUpperFt(code), fs = mVUUpperFs(code), xyzw = mVUUpperDest(code);
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand r = mVUAcquireResult(cache, fs, ft, xyzw, !(fs == ft && xyzw == 15));
  EmitSimdRegMem(kAnd.ps, r, mvuConstOperand(MvuConstRows::Abs));
  cache.clearNeeded(r);
}

// The judgements of x, y and z against |w| by integer comparison of the bit patterns; zeros and
// denormals judge as +0.
void mVU_CLIP(MicroVuUnit& unit, int pass)
{
  const uint32_t code = unit.code;
  const int fs = mVUUpperFs(code), ft = mVUUpperFt(code);
  if (pass == kMvuAnalyze)
  {
    MvuInstrInfo& info = mVUInfo(unit);
    info.cFlag.update = true;
    MvuVfUse* const reads = info.upper.vfRead;
    for (int lane = 0; lane < 4; lane++)
    {
      if (fs != 0 && mVULaneSet(mVUUpperDest(code), lane))
      {
        mVURaiseStall(unit, mVUVfLaneLatency(unit.compile.block.pState, fs, lane));
        reads[0].reg = static_cast<uint8_t>(fs);
        mVUSetVfUseLane(reads[0], lane, 1);
      }
    }
    if (ft != 0)
    {
      mVURaiseStall(unit, mVUVfLaneLatency(unit.compile.block.pState, ft, 3));
      reads[1].reg = static_cast<uint8_t>(ft);
      reads[1].w = 1;
    }
    return;
  }
  if (pass != kMvuEmit)
    return;
  MvuRegisterCache& cache = *unit.regCache;
  const MvuFlagSlot& clip = mVUInfo(unit).cFlag;
  VuRegisters& regs = vuRegisterFiles[unit.index];
  auto instance = [&](int n) { return mvuMem(n > 3 ? &regs.VI[VuReg::Clip].lane[0] : &unit.clipFlag[n], 4); };
  const RegOperand s = cache.acquireXmm(fs, 0, 15, true);
  const RegOperand t = cache.acquireXmm(ft, 0, 1, true);
  const RegOperand t1 = cache.acquireScratchXmm();
  const RegOperand t2 = cache.acquireScratchXmm();
  EmitSimdRegRegImm(kPshuf.d, t, t, 0);
  EmitMovRegMem(EAX, instance(clip.lastWriteInst));
  EmitShiftRegImm(kShl, EAX, 6);
  EmitSimdMove(kMovaps, t1, s);
  EmitSimdRegMem(kPand, t1, mvuConstOperand(MvuConstRows::Exponent));
  EmitSimdRegReg(kPxor, t2, t2);
  EmitSimdRegReg(kPcmpeq.d, t1, t2);
  EmitSimdRegReg(kPandn, t1, s);
  EmitSimdRegMem(kPand, t, mvuConstOperand(MvuConstRows::Abs));
  EmitSimdMove(kMovaps, s, t1);
  EmitSimdRegMem(kPxor, s, mvuConstOperand(MvuConstRows::Sign));
  EmitSimdRegReg(kPcmpgt.d, t1, t);
  EmitSimdRegReg(kPcmpgt.d, s, t);
  EmitSimd3RegImm(kPblend.w, s, s, t1, 0x55);
  EmitSimdRegReg(kPack.sswb, s, s);
  EmitPmovmskb(ECX, s);
  EmitAluRegImm(kAnd, ECX, 0x3F);
  EmitAluRegImm(kAnd, EAX, 0xFFFFFF);
  EmitAluRegReg(kOr, EAX, ECX);
  EmitMovMemReg(instance(clip.writeInst), EAX);
  cache.clearNeeded(s);
  cache.clearNeeded(t);
  cache.clearNeeded(t1);
  cache.clearNeeded(t2);
}

// ACC.x = Fs.y * Ft.z, ACC.y = Fs.z * Ft.x, ACC.z = Fs.x * Ft.y on the dest lanes; OPMSUB
// subtracts the same products from ACC into Fd.
void EmitOuterShuffles(RegOperand fs, RegOperand ft)
{
  EmitSimdRegRegImm(kPshuf.d, fs, fs, 0xC9);
  EmitSimdRegRegImm(kPshuf.d, ft, ft, 0xD2);
}

void mVU_OPMULA(MicroVuUnit& unit, int pass)
{
  if (!mVUFlagWriterPass(unit, pass, kMvuPlain, true))
    return;
  MvuRegisterCache& cache = *unit.regCache;
  const uint32_t code = unit.code;
  const int xyzw = mVUUpperDest(code);
  const RegOperand ft = cache.acquireXmm(mVUUpperFt(code), 0, xyzw, true);
  const RegOperand fs = mVUAcquireResult(cache, mVUUpperFs(code), kMvuVfAcc, xyzw, true);
  EmitOuterShuffles(fs, ft);
  mvuArithOpTable[kMvuMul + 6](unit, fs, ft, NoRegister, NoRegister);
  cache.clearNeeded(ft);
  mVUEmitMacStatusUpdate(unit, fs, NoRegister, NoRegister);
  cache.clearNeeded(fs);
}

constexpr MvuSubTables MakeFdTables()
{
  MvuSubTables t = mVUUnknownSubTables();
  const MvuHandler itof[] = {mVU_ITOF0, mVU_ITOF4, mVU_ITOF12, mVU_ITOF15};
  const MvuHandler ftoi[] = {mVU_FTOI0, mVU_FTOI4, mVU_FTOI12, mVU_FTOI15};
  for (int k = 0; k < 4; k++)
  {
    t[k][0] = mVU_ADDAbc;
    t[k][1] = mVU_SUBAbc;
    t[k][2] = mVU_MADDAbc;
    t[k][3] = mVU_MSUBAbc;
    t[k][4] = itof[k];
    t[k][5] = ftoi[k];
    t[k][6] = k == 3 ? mVU_MULAw : mVU_MULAbc;
  }
  t[0][7] = mVU_MULAq; t[1][7] = mVU_ABS; t[2][7] = mVU_MULAi; t[3][7] = mVU_CLIP;
  t[0][8] = mVU_ADDAq; t[1][8] = mVU_MADDAq; t[2][8] = mVU_ADDAi; t[3][8] = mVU_MADDAi;
  t[0][9] = mVU_SUBAq; t[1][9] = mVU_MSUBAq; t[2][9] = mVU_SUBAi; t[3][9] = mVU_MSUBAi;
  t[0][10] = mVU_ADDA; t[1][10] = mVU_MADDA; t[2][10] = mVU_MULA;
  t[0][11] = mVU_SUBA; t[1][11] = mVU_MSUBA; t[2][11] = mVU_OPMULA; t[3][11] = mVU_NOP;
  return t;
}

constexpr MvuSubTables kFdTables = MakeFdTables();

} // namespace

void mVUUpperFdDispatch(MicroVuUnit& unit, int pass)
{
  mVUSubDispatch(kFdTables, unit, pass);
}

void mVU_OPMSUB(MicroVuUnit& unit, int pass)
{
  if (!mVUFlagWriterPass(unit, pass, kMvuPlain, false))
    return;
  MvuRegisterCache& cache = *unit.regCache;
  const uint32_t code = unit.code;
  const RegOperand ft = cache.acquireXmm(mVUUpperFt(code), 0, 15, true);
  const RegOperand fs = cache.acquireXmm(mVUUpperFs(code), 0, 15, true);
  const RegOperand r =
    mVUAcquireResult(cache, kMvuVfAcc, mVUUpperFd(code), mVUUpperDest(code), true);
  EmitOuterShuffles(fs, ft);
  mvuArithOpTable[kMvuMul + 6](unit, fs, ft, NoRegister, NoRegister);
  mvuArithOpTable[kMvuSub + 6](unit, r, fs, NoRegister, NoRegister);
  cache.clearNeeded(fs);
  cache.clearNeeded(ft);
  mVUEmitMacStatusUpdate(unit, r, NoRegister, NoRegister);
  cache.clearNeeded(r);
}
