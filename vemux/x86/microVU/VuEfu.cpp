// The elementary function unit of VU1: each instruction computes P at once in single precision
// and writes it into the P instance its readers will use once the latency has passed. VU0 has no
// such unit: there the instructions, WAITP and MFP do nothing.
#include "common/emitter/Emitter.h"
#include "vemux/VU/VuLowerFields.h"
#include "vemux/x86/microVU/MicroVuClamp.h"
#include "vemux/x86/microVU/MicroVuEmit.h"
#include "vemux/x86/microVU/MicroVuRegCache.h"
#include "vemux/x86/microVU/VuLowerSpecial.h"

using namespace x86Emitter;
using namespace VuLowerFields;

namespace {

constexpr RegOperand kNoScratch{16, -1};

// Constant rows: 1.0, pi/4, the arctangent series T1-T8, the sine series S2-S5 and the
// exponential series E1-E6.
constexpr int kRowOne = 6;
constexpr int kRowQuarterPi = 7;
constexpr int kRowAtan1 = 8;
constexpr int kRowSin2 = 16;
constexpr int kRowExp1 = 20;

MemOperand Scalar(int row)
{
  return mvuMem(mvuConstRow(row), 4);
}

// Which lanes of fs an instruction takes into its copy.
enum class EfuSource
{
  Dest,  // the dest field's lanes
  All,   // all four lanes (the arctangent of two lanes)
  Fsf,   // lane fsf in element 0
};

struct EfuContext
{
  MicroVuUnit& unit;
  RegOperand f;

  void Add(RegOperand dest, RegOperand src) const { mvuArithOpTable[0](unit, dest, src, kNoScratch, kNoScratch); }
  void Sub(RegOperand dest, RegOperand src) const { mvuArithOpTable[1](unit, dest, src, kNoScratch, kNoScratch); }
  void Mul(RegOperand dest, RegOperand src) const { mvuArithOpTable[2](unit, dest, src, kNoScratch, kNoScratch); }
  void Div(RegOperand dest, RegOperand src) const { mVUOpDivScalar(unit, dest, src, kNoScratch, kNoScratch); }
  RegOperand Scratch() const { return unit.regCache->acquireScratchXmm(); }
  void Release(RegOperand reg) const { unit.regCache->clearNeeded(reg); }

  // P = 1 / P, through f.
  void Reciprocal() const
  {
    EmitMovssLoad(f, Scalar(kRowOne));
    Div(f, XMM15);
    EmitMovssRegs(XMM15, XMM15, f);
  }

  // P = (x*x + y*y) + z*z of f, each product and sum rounded. Plain multiplies and adds in this
  // order: of two NaNs they keep the first operand's on every processor, where the dot-product
  // instruction's choice differs between makers.
  void SquareSum() const
  {
    EmitSimdRegReg(kImul.ps, f, f);
    EmitMovssRegs(XMM15, XMM15, f);
    const RegOperand lane = Scratch();
    EmitSimdRegRegImm(kPshuf.d, lane, f, 0x55);
    EmitSimdRegReg(kAdd.ss, XMM15, lane);
    EmitSimdRegRegImm(kPshuf.d, lane, f, 0xAA);
    EmitSimdRegReg(kAdd.ss, XMM15, lane);
    Release(lane);
  }

  // P = pi/4 + T1 u + T2 u^3 + ... + T8 u^15 with u in element 0 of `u`; `term` is clobbered.
  void AtanSeries(RegOperand u, RegOperand term) const
  {
    EmitMovssRegs(XMM15, XMM15, u);
    EmitSimdRegMem(kImul.ss, XMM15, Scalar(kRowAtan1));
    const RegOperand power = Scratch();
    EmitSimdMove(kMovaps, power, u);
    for (int k = 2; k <= 8; k++)
    {
      Mul(power, u);
      Mul(power, u);
      EmitSimdMove(kMovaps, term, power);
      EmitSimdRegMem(kImul.ss, term, Scalar(kRowAtan1 + k - 1));
      Add(XMM15, term);
    }
    EmitSimdRegMem(kAdd.ss, XMM15, Scalar(kRowQuarterPi));
    Release(power);
  }

  // EATANxy and EATANxz: u = (other - x) / (x + other), other in lane `lane` of f.
  void AtanOfLanes(uint8_t lane) const
  {
    const RegOperand other = Scratch();
    EmitSimdRegRegImm(kPshuf.d, other, f, lane);
    EmitMovssRegs(XMM15, XMM15, other);
    Sub(other, f);
    Add(f, XMM15);
    Div(other, f);
    AtanSeries(other, f);
    Release(other);
  }
};

using EfuBody = void (*)(const EfuContext& c);

void Esadd(const EfuContext& c)
{
  c.SquareSum();
}

void Ersadd(const EfuContext& c)
{
  c.SquareSum();
  c.Reciprocal();
}

void Eleng(const EfuContext& c)
{
  c.SquareSum();
  EmitSimdRegReg(kSqrt.ss, XMM15, XMM15);
}

void Erleng(const EfuContext& c)
{
  Eleng(c);
  c.Reciprocal();
}

void Esum(const EfuContext& c)
{
  const RegOperand t = c.Scratch();
  EmitSimdRegRegImm(kPshuf.d, t, c.f, 0x1B);
  mvuArithOpTable[6](c.unit, c.f, t, kNoScratch, kNoScratch);
  EmitSimdRegRegImm(kPshuf.d, t, c.f, 0x01);
  c.Add(c.f, t);
  EmitMovssRegs(XMM15, XMM15, c.f);
  c.Release(t);
}

void Ercpr(const EfuContext& c)
{
  EmitMovssRegs(XMM15, XMM15, c.f);
  c.Reciprocal();
}

void Esqrt(const EfuContext& c)
{
  EmitSimdRegMem(kAnd.ps, c.f, mvuConstOperand(MvuConstRows::Abs));
  EmitSimdRegReg(kSqrt.ss, XMM15, c.f);
}

void Ersqrt(const EfuContext& c)
{
  Esqrt(c);
  c.Reciprocal();
}

void Esin(const EfuContext& c)
{
  const RegOperand square = c.Scratch(), power = c.Scratch();
  EmitMovssRegs(XMM15, XMM15, c.f);
  c.Mul(c.f, c.f);
  EmitSimdMove(kMovaps, square, c.f);
  c.Mul(c.f, XMM15);
  EmitSimdMove(kMovaps, power, c.f);
  for (int k = 2; k <= 4; k++)
  {
    if (k > 2)
      EmitSimdMove(kMovaps, c.f, power);
    EmitSimdRegMem(kImul.ss, c.f, Scalar(kRowSin2 + k - 2));
    c.Add(XMM15, c.f);
    c.Mul(power, square);
  }
  EmitSimdRegMem(kImul.ss, power, Scalar(kRowSin2 + 3));
  c.Add(XMM15, power);
  c.Release(power);
  c.Release(square);
}

void Eatan(const EfuContext& c)
{
  EmitMovssRegs(XMM15, XMM15, c.f);
  EmitSimdRegMem(kSub.ss, c.f, Scalar(kRowOne));
  EmitSimdRegMem(kAdd.ss, XMM15, Scalar(kRowOne));
  c.Div(c.f, XMM15);
  const RegOperand term = c.Scratch();
  c.AtanSeries(c.f, term);
  c.Release(term);
}

void EatanXy(const EfuContext& c)
{
  c.AtanOfLanes(0x01);
}

void EatanXz(const EfuContext& c)
{
  c.AtanOfLanes(0x02);
}

void Eexp(const EfuContext& c)
{
  const RegOperand term = c.Scratch(), power = c.Scratch();
  EmitMovssRegs(XMM15, XMM15, c.f);
  EmitSimdRegMem(kImul.ss, XMM15, Scalar(kRowExp1));
  EmitSimdRegMem(kAdd.ss, XMM15, Scalar(kRowOne));
  EmitSimdMove(kMovaps, term, c.f);
  c.Mul(term, c.f);
  EmitSimdMove(kMovaps, power, term);
  for (int k = 2; k <= 4; k++)
  {
    EmitSimdRegMem(kImul.ss, term, Scalar(kRowExp1 + k - 1));
    c.Add(XMM15, term);
    c.Mul(power, c.f);
    EmitSimdMove(kMovaps, term, power);
  }
  EmitSimdRegMem(kImul.ss, term, Scalar(kRowExp1 + 4));
  c.Add(XMM15, term);
  c.Mul(power, c.f);
  EmitSimdRegMem(kImul.ss, power, Scalar(kRowExp1 + 5));
  c.Add(XMM15, power);
  c.Mul(XMM15, XMM15);
  c.Mul(XMM15, XMM15);
  EmitMovssLoad(power, Scalar(kRowOne));
  c.Div(power, XMM15);
  EmitMovssRegs(XMM15, XMM15, power);
  c.Release(power);
  c.Release(term);
}

int SourceLanes(uint32_t code, EfuSource source)
{
  switch (source)
  {
    case EfuSource::Dest: return mVUField(Dest(code));
    case EfuSource::All: return 15;
    default: return 8 >> Fsf(code);
  }
}

void Efu(MicroVuUnit& unit, int pass, EfuSource source, int latency, EfuBody body)
{
  const uint32_t code = unit.code;
  if (pass == kMvuAnalyze)
  {
    if (unit.index == 0)
    {
      mVUInfo(unit).lower.isNop = true;
      return;
    }
    // The two-lane arctangents read the lanes their dest field names.
    const int read = source == EfuSource::Fsf ? 8 >> Fsf(code) : mVUField(Dest(code));
    mVUAnalyzeVfRead(unit, 0, mVUField(Fs(code)), read);
    unit.compile.scratch.pLat = static_cast<uint8_t>(latency);
    mVUAnalyzePStall(unit);
    return;
  }
  if (pass != kMvuEmit)
    return;
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand f = cache.acquireXmm(mVUField(Fs(code)), 0, SourceLanes(code, source), true);
  // The P instance being written goes to element 0 and back.
  const uint8_t swap = mVUInfo(unit).pWrite != 0 ? 0x27 : 0xC6;
  EmitSimdRegRegImm(kPshuf.d, XMM15, XMM15, swap);
  body(EfuContext{unit, f});
  EmitMovssStore(mvuMem(&vu1Regs.pendingP, 4), XMM15);
  EmitSimdRegRegImm(kPshuf.d, XMM15, XMM15, swap);
  cache.clearNeeded(f);
}

} // namespace

void mVU_ESADD(MicroVuUnit& unit, int pass)
{
  Efu(unit, pass, EfuSource::Dest, 11, Esadd);
}

void mVU_ERSADD(MicroVuUnit& unit, int pass)
{
  Efu(unit, pass, EfuSource::Dest, 18, Ersadd);
}

void mVU_ELENG(MicroVuUnit& unit, int pass)
{
  Efu(unit, pass, EfuSource::Dest, 18, Eleng);
}

void mVU_ERLENG(MicroVuUnit& unit, int pass)
{
  Efu(unit, pass, EfuSource::Dest, 24, Erleng);
}

void mVU_EATANxy(MicroVuUnit& unit, int pass)
{
  Efu(unit, pass, EfuSource::All, 54, EatanXy);
}

void mVU_EATANxz(MicroVuUnit& unit, int pass)
{
  Efu(unit, pass, EfuSource::All, 54, EatanXz);
}

void mVU_ESUM(MicroVuUnit& unit, int pass)
{
  Efu(unit, pass, EfuSource::Dest, 12, Esum);
}

void mVU_ERCPR(MicroVuUnit& unit, int pass)
{
  Efu(unit, pass, EfuSource::Fsf, 12, Ercpr);
}

void mVU_ESQRT(MicroVuUnit& unit, int pass)
{
  Efu(unit, pass, EfuSource::Fsf, 12, Esqrt);
}

void mVU_ERSQRT(MicroVuUnit& unit, int pass)
{
  Efu(unit, pass, EfuSource::Fsf, 18, Ersqrt);
}

void mVU_ESIN(MicroVuUnit& unit, int pass)
{
  Efu(unit, pass, EfuSource::Fsf, 29, Esin);
}

void mVU_EATAN(MicroVuUnit& unit, int pass)
{
  Efu(unit, pass, EfuSource::Fsf, 54, Eatan);
}

void mVU_EEXP(MicroVuUnit& unit, int pass)
{
  Efu(unit, pass, EfuSource::Fsf, 44, Eexp);
}

void mVU_WAITP(MicroVuUnit& unit, int pass)
{
  if (pass != kMvuAnalyze)
    return;
  if (unit.index == 0)
    mVUInfo(unit).lower.isNop = true;
  else
    mVUAnalyzePStall(unit);
}

void mVU_MFP(MicroVuUnit& unit, int pass)
{
  const uint32_t code = unit.code;
  const int ft = mVUField(Ft(code)), dest = mVUField(Dest(code));
  if (pass == kMvuAnalyze)
  {
    if (unit.index == 0 || ft == 0 || dest == 0)
      mVUInfo(unit).lower.isNop = true;
    else
      mVUAnalyzeVfWrite(unit, ft, dest);
    return;
  }
  if (pass != kMvuEmit)
    return;
  MvuRegisterCache& cache = *unit.regCache;
  const RegOperand result = cache.acquireXmm(-1, ft, dest, true);
  EmitSimdRegRegImm(kPshuf.d, result, XMM15, mVUInfo(unit).pRead == 0 ? 0xAA : 0xFF);
  cache.clearNeeded(result);
}
