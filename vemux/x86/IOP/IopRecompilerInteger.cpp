// The IOP's integer generators: immediate forms, three-register forms, shifts, multiply, divide
// and the HI/LO moves. Known operands fold at compile time; the rest goes through the templates.
#include "vemux/x86/IOP/IopRecGenSupport.h"
#include "vemux/x86/IOP/IopRecGenerators.h"


using namespace x86Emitter;
using namespace IopRecFields;

namespace {

bool SValid(uint32_t info)
{
  return info & IopRecInfo::S;
}
bool TValid(uint32_t info)
{
  return info & IopRecInfo::T;
}

// ---- Immediate forms ----

void ConstAddi()
{
  iopRecConstValues[Rt()] = Const(Rs()) + Simm();
}
void GenAddi(uint32_t info)
{
  const int t = IopRecInfo::Treg(info);
  if (!SValid(info) || IopRecInfo::Sreg(info) != t)
    MovFrom(R32(t), SValid(info), IopRecInfo::Sreg(info), Rs());
  if (Simm() != 0)
    EmitAluRegImm(kAdd, R32(t), static_cast<int32_t>(Simm()));
}
void ADDIU()
{
  iopRecGenRtRsImm(ConstAddi, GenAddi, 0x840);
}

template <bool Signed>
void ConstSetLessImm()
{
  iopRecConstValues[Rt()] = Signed ? static_cast<int32_t>(Const(Rs())) < static_cast<int32_t>(Simm())
                                   : Const(Rs()) < Simm();
}
template <bool Signed>
void GenSetLessImm(uint32_t info)
{
  const int t = IopRecInfo::Treg(info);
  const int work = _resultWorkX86reg(t, Rt() == Rs());
  int s = IopRecInfo::Sreg(info);
  if (!SValid(info) || s == work)
  {
    // The source is compared from its home unless a register still holds it.
    s = -1;
  }
  EmitAluRegReg(kXor, R32(work), R32(work));
  if (s >= 0)
    EmitAluRegImm(kCmp, R32(s), static_cast<int32_t>(Simm()));
  else
    EmitAluMemImm(kCmp, Home(Rs()), static_cast<int32_t>(Simm()));
  EmitSetcc(Signed ? kCondL : kCondB, Low8(work));
  _resultFinishX86reg(work, t);
}
void SLTI()
{
  iopRecGenRtRsImm(ConstSetLessImm<true>, GenSetLessImm<true>, 0x8840);
}
void SLTIU()
{
  iopRecGenRtRsImm(ConstSetLessImm<false>, GenSetLessImm<false>, 0x8840);
}

const AluGroup& LogicalKind(int kind)
{
  return kind == 0 ? kAnd : kind == 2 ? kXor : kOr;
}
uint32_t Logical(int kind, uint32_t a, uint32_t b)
{
  switch (kind)
  {
    case 0:
      return a & b;
    case 1:
      return a | b;
    case 2:
      return a ^ b;
    default:
      return ~(a | b);
  }
}

void iopRecGenLogicalImm(uint32_t info, int kind)
{
  const int t = IopRecInfo::Treg(info);
  const bool same = SValid(info) && IopRecInfo::Sreg(info) == t;
  if (Imm() == 0 && kind == 0)
  {
    EmitAluRegReg(kXor, R32(t), R32(t));
    return;
  }
  if (!same)
    MovFrom(R32(t), SValid(info), IopRecInfo::Sreg(info), Rs());
  if (Imm() != 0)
    EmitAluRegImm(LogicalKind(kind), R32(t), static_cast<int32_t>(Imm()));
}
template <int Kind>
void ConstLogicalImm()
{
  iopRecConstValues[Rt()] = Logical(Kind, Const(Rs()), Imm());
}
template <int Kind>
void GenLogicalImm(uint32_t info)
{
  iopRecGenLogicalImm(info, Kind);
}
template <int Kind>
void LogicalImm()
{
  iopRecGenRtRsImm(ConstLogicalImm<Kind>, GenLogicalImm<Kind>, 0x840);
}

void LUI()
{
  const int rt = Rt();
  if (rt == 0)
    return;
  iopRecConstForget(rt);
  iopRecDeleteGpr(rt, 0);
  iopRecSetConst(rt, Imm() << 16);
}

// ---- Three-register forms ----

void ConstAdd()
{
  iopRecConstValues[Rd()] = Const(Rs()) + Const(Rt());
}
void AddConstOperand(int d, bool valid, int host, int gpr, uint32_t c)
{
  if (!valid || host != d)
    MovFrom(R32(d), valid, host, gpr);
  if (c != 0)
    EmitAluRegImm(kAdd, R32(d), static_cast<int32_t>(c));
}
void GenAddConstS(uint32_t info)
{
  AddConstOperand(IopRecInfo::Dreg(info), TValid(info), IopRecInfo::Treg(info), Rt(), Const(Rs()));
}
void GenAddConstT(uint32_t info)
{
  AddConstOperand(IopRecInfo::Dreg(info), SValid(info), IopRecInfo::Sreg(info), Rs(), Const(Rt()));
}
void GenAdd(uint32_t info)
{
  const int d = IopRecInfo::Dreg(info), s = IopRecInfo::Sreg(info), t = IopRecInfo::Treg(info);
  if (!SValid(info) || !TValid(info))
  {
    if (SValid(info))
    {
      MovFrom(R32(d), true, s, Rs());
      EmitAluRegMem(kAdd, R32(d), Home(Rt()));
    }
    else if (TValid(info))
    {
      MovFrom(R32(d), true, t, Rt());
      EmitAluRegMem(kAdd, R32(d), Home(Rs()));
    }
    else
    {
      EmitMovRegMem(R32(d), Home(Rs()));
      EmitAluRegMem(kAdd, R32(d), Home(Rt()));
    }
    return;
  }
  if (d == s)
    EmitAluRegReg(kAdd, R32(d), R32(t));
  else if (d == t)
    EmitAluRegReg(kAdd, R32(d), R32(s));
  else
  {
    EmitMovRegReg(R32(d), R32(s));
    EmitAluRegReg(kAdd, R32(d), R32(t));
  }
}
void ADDU()
{
  iopRecGenRdRsRt(ConstAdd, GenAddConstS, GenAddConstT, GenAdd, 0xD0);
}

void ConstSub()
{
  iopRecConstValues[Rd()] = Const(Rs()) - Const(Rt());
}
void GenSubConstS(uint32_t info)
{
  const int d = IopRecInfo::Dreg(info);
  const RegOperand e = Rd() == Rt() ? EAX : R32(d);
  EmitMovRegImm(e, Const(Rs()), false);
  AluFrom(kSub, e, TValid(info), IopRecInfo::Treg(info), Rt());
  if (e.id != d)
    EmitMovRegReg(R32(d), e);
}
void GenSubConstT(uint32_t info)
{
  const int d = IopRecInfo::Dreg(info);
  if (!SValid(info) || IopRecInfo::Sreg(info) != d)
    MovFrom(R32(d), SValid(info), IopRecInfo::Sreg(info), Rs());
  if (Const(Rt()) != 0)
    EmitAluRegImm(kSub, R32(d), static_cast<int32_t>(Const(Rt())));
}
void GenSub(uint32_t info)
{
  const int d = IopRecInfo::Dreg(info), s = IopRecInfo::Sreg(info), t = IopRecInfo::Treg(info);
  if (Rs() == Rt())
  {
    EmitAluRegReg(kXor, R32(d), R32(d));
    return;
  }
  const RegOperand e = Rd() == Rt() ? EAX : R32(d);
  if (SValid(info) && !TValid(info))
  {
    MovFrom(R32(d), true, s, Rs());
    EmitAluRegMem(kSub, R32(d), Home(Rt()));
  }
  else if (TValid(info) && !SValid(info))
  {
    EmitMovRegMem(e, Home(Rs()));
    EmitAluRegReg(kSub, e, R32(t));
    if (e.id != d)
      EmitMovRegReg(R32(d), e);
  }
  else if (!SValid(info))
  {
    EmitMovRegMem(R32(d), Home(Rs()));
    EmitAluRegMem(kSub, R32(d), Home(Rt()));
  }
  else if (d == s)
  {
    EmitAluRegReg(kSub, R32(d), R32(t));
  }
  else if (d == t)
  {
    EmitMovRegReg(e, R32(s));
    EmitAluRegReg(kSub, e, R32(t));
    if (e.id != d)
      EmitMovRegReg(R32(d), e);
  }
  else
  {
    EmitMovRegReg(R32(d), R32(s));
    EmitAluRegReg(kSub, R32(d), R32(t));
  }
}
void SUBU()
{
  iopRecGenRdRsRt(ConstSub, GenSubConstS, GenSubConstT, GenSub, 0xD0);
}

void iopRecGenLogicalConst(int kind, uint32_t info, int constReg, int other, int otherHost)
{
  const int d = IopRecInfo::Dreg(info);
  const uint32_t c = Const(constReg);
  if ((kind == 0 && c == 0) || (kind == 1 && c == 0xFFFFFFFF) || (kind == 3 && c == 0xFFFFFFFF))
  {
    EmitMovRegImm(R32(d), kind == 1 ? 0xFFFFFFFF : 0, false);
    return;
  }
  if (otherHost < 0 || otherHost != d)
    MovFrom(R32(d), otherHost >= 0, otherHost, other);
  const uint32_t identity = kind == 0 ? 0xFFFFFFFF : 0;
  if (c != identity)
    EmitAluRegImm(LogicalKind(kind), R32(d), static_cast<int32_t>(c));
  if (kind == 3)
    EmitUnaryGroupReg(kNot, R32(d));
}
void iopRecGenLogicalRR(int kind, uint32_t info)
{
  const int d = IopRecInfo::Dreg(info);
  if (kind == 2 && Rs() == Rt())
  {
    EmitAluRegReg(kXor, R32(d), R32(d));
    return;
  }
  struct Operand
  {
    bool valid;
    int host, gpr;
  };
  Operand first{SValid(info), IopRecInfo::Sreg(info), Rs()};
  Operand second{TValid(info), IopRecInfo::Treg(info), Rt()};
  if (Rd() == Rt())
    std::swap(first, second);
  MovFrom(R32(d), first.valid, first.host, first.gpr);
  AluFrom(LogicalKind(kind), R32(d), second.valid, second.host, second.gpr);
  if (kind == 3)
    EmitUnaryGroupReg(kNot, R32(d));
}
template <int Kind>
void ConstLogical()
{
  iopRecConstValues[Rd()] = Logical(Kind, Const(Rs()), Const(Rt()));
}
template <int Kind>
void GenLogicalConstS(uint32_t info)
{
  iopRecGenLogicalConst(Kind, info, Rs(), Rt(), TValid(info) ? IopRecInfo::Treg(info) : -1);
}
template <int Kind>
void GenLogicalConstT(uint32_t info)
{
  iopRecGenLogicalConst(Kind, info, Rt(), Rs(), SValid(info) ? IopRecInfo::Sreg(info) : -1);
}
template <int Kind>
void GenLogical(uint32_t info)
{
  iopRecGenLogicalRR(Kind, info);
}
template <int Kind>
void LogicalRR()
{
  iopRecGenRdRsRt(ConstLogical<Kind>, GenLogicalConstS<Kind>, GenLogicalConstT<Kind>, GenLogical<Kind>, 0xD0);
}

void iopRecGenSetLessRR(uint32_t info, bool isSigned)
{
  const int d = IopRecInfo::Dreg(info);
  const int work = _resultWorkX86reg(d, Rd() == Rs() || Rd() == Rt());
  int s = SValid(info) ? IopRecInfo::Sreg(info) : -1;
  if (s < 0)
    s = _obtainX86reg(AllocIopGpr, Rs(), AllocMode::Read);
  EmitAluRegReg(kXor, R32(work), R32(work));
  AluFrom(kCmp, R32(s), TValid(info), IopRecInfo::Treg(info), Rt());
  EmitSetcc(isSigned ? kCondL : kCondB, Low8(work));
  _resultFinishX86reg(work, d);
}
void iopRecGenSetLessConst(uint32_t info, bool isSigned, bool tConst)
{
  const int d = IopRecInfo::Dreg(info);
  const uint32_t value = Const(tConst ? Rt() : Rs());
  const int other = tConst ? Rs() : Rt();
  const bool otherValid = tConst ? SValid(info) : TValid(info);
  const int otherHost = tConst ? IopRecInfo::Sreg(info) : IopRecInfo::Treg(info);
  const int work = _resultWorkX86reg(d, Rd() == other);
  EmitAluRegReg(kXor, R32(work), R32(work));
  if (otherValid && otherHost != work)
    EmitAluRegImm(kCmp, R32(otherHost), static_cast<int32_t>(value));
  else
    EmitAluMemImm(kCmp, Home(other), static_cast<int32_t>(value));
  ConditionCode condition = isSigned ? (tConst ? kCondL : kCondG) : (tConst ? kCondB : kCondA);
  EmitSetcc(condition, Low8(work));
  _resultFinishX86reg(work, d);
}
template <bool Signed>
void ConstSetLess()
{
  iopRecConstValues[Rd()] = Signed ? static_cast<int32_t>(Const(Rs())) < static_cast<int32_t>(Const(Rt()))
                                   : Const(Rs()) < Const(Rt());
}
template <bool Signed>
void GenSetLessConstS(uint32_t info)
{
  iopRecGenSetLessConst(info, Signed, false);
}
template <bool Signed>
void GenSetLessConstT(uint32_t info)
{
  iopRecGenSetLessConst(info, Signed, true);
}
template <bool Signed>
void GenSetLess(uint32_t info)
{
  iopRecGenSetLessRR(info, Signed);
}
template <bool Signed>
void SetLess()
{
  iopRecGenRdRsRt(ConstSetLess<Signed>, GenSetLessConstS<Signed>, GenSetLessConstT<Signed>, GenSetLess<Signed>,
                  0x80D0);
}

// ---- Shifts ----

// 0 SHL, 1 SHR, 2 SAR.
const ShiftGroup& ShiftKind(int kind)
{
  return kind == 0 ? kShl : kind == 1 ? kShr : kSar;
}
uint32_t Shift(int kind, uint32_t value, uint32_t count)
{
  count &= 31;
  if (kind == 0)
    return value << count;
  if (kind == 1)
    return value >> count;
  return static_cast<uint32_t>(static_cast<int32_t>(value) >> count);
}

void iopRecGenShiftImm(uint32_t info, int kind, uint32_t count)
{
  const int d = IopRecInfo::Dreg(info);
  if (!TValid(info) || IopRecInfo::Treg(info) != d)
    MovFrom(R32(d), TValid(info), IopRecInfo::Treg(info), Rt());
  if (count != 0)
    EmitShiftRegImm(ShiftKind(kind), R32(d), static_cast<uint8_t>(count));
}
template <int Kind>
void ConstShiftSa()
{
  iopRecConstValues[Rd()] = Shift(Kind, Const(Rt()), static_cast<uint32_t>(Sa()));
}
template <int Kind>
void GenShiftSa(uint32_t info)
{
  iopRecGenShiftImm(info, Kind, static_cast<uint32_t>(Sa()));
}
template <int Kind>
void ShiftSa()
{
  iopRecGenRdRtSa(ConstShiftSa<Kind>, GenShiftSa<Kind>, 0x50);
}

void iopRecGenShiftVar(uint32_t info, int kind)
{
  const int d = IopRecInfo::Dreg(info);
  MovFrom(ECX, SValid(info), IopRecInfo::Sreg(info), Rs());
  if (!TValid(info) || IopRecInfo::Treg(info) != d)
    MovFrom(R32(d), TValid(info), IopRecInfo::Treg(info), Rt());
  EmitShiftRegCl(ShiftKind(kind), R32(d));
}
void iopRecGenShiftVarConst(uint32_t info, int kind)
{
  const int d = IopRecInfo::Dreg(info);
  MovFrom(ECX, SValid(info), IopRecInfo::Sreg(info), Rs());
  EmitMovRegImm(R32(d), Const(Rt()), false);
  EmitShiftRegCl(ShiftKind(kind), R32(d));
}
template <int Kind>
void ConstShiftVar()
{
  iopRecConstValues[Rd()] = Shift(Kind, Const(Rt()), Const(Rs()));
}
template <int Kind>
void GenShiftVarConstS(uint32_t info)
{
  iopRecGenShiftImm(info, Kind, Const(Rs()) & 31);
}
template <int Kind>
void GenShiftVarConstT(uint32_t info)
{
  iopRecGenShiftVarConst(info, Kind);
}
template <int Kind>
void GenShiftVar(uint32_t info)
{
  iopRecGenShiftVar(info, Kind);
}
template <int Kind>
void ShiftVar()
{
  iopRecGenRdRsRt(ConstShiftVar<Kind>, GenShiftVarConstS<Kind>, GenShiftVarConstT<Kind>, GenShiftVar<Kind>, 0x50);
}

// ---- Multiply and divide ----

void StoreHiLoConst(uint32_t hi, uint32_t lo)
{
  EmitMovMemImm(Home(kIopHi), static_cast<int32_t>(hi));
  EmitMovMemImm(Home(kIopLo), static_cast<int32_t>(lo));
}

void iopRecWriteHiLo(uint32_t info)
{
  if (info & IopRecInfo::Lo)
    EmitMovRegReg(R32(IopRecInfo::LoReg(info)), EAX);
  else
    EmitMovMemReg(Home(kIopLo), EAX);
  if (info & IopRecInfo::Hi)
    EmitMovRegReg(R32(IopRecInfo::HiReg(info)), EDX);
  else
    EmitMovMemReg(Home(kIopHi), EDX);
}

template <bool Signed>
void ConstMultiply()
{
  const uint64_t product = Signed ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(Const(Rs()))) *
                                                          static_cast<int64_t>(static_cast<int32_t>(Const(Rt()))))
                                  : static_cast<uint64_t>(Const(Rs())) * Const(Rt());
  StoreHiLoConst(static_cast<uint32_t>(product >> 32), static_cast<uint32_t>(product));
}
void MultiplyBy(bool isSigned, int other)
{
  const int x = iopRecHostIfNeeded(other, AllocMode::Read);
  if (x >= 0)
    EmitUnaryGroupReg(isSigned ? kImul : kMul, R32(x));
  else
    EmitUnaryGroupMem(isSigned ? kImul : kMul, Home(other));
}
void iopRecGenMultiplyConst(uint32_t info, int other, uint32_t constant, bool isSigned)
{
  EmitMovRegImm(EAX, constant, false);
  MultiplyBy(isSigned, other);
  iopRecWriteHiLo(info);
}
void iopRecGenMultiply(uint32_t info, bool isSigned)
{
  iopRecMoveGprToHost(0, Rs());
  MultiplyBy(isSigned, Rt());
  iopRecWriteHiLo(info);
}
template <bool Signed>
void GenMultiplyConstS(uint32_t info)
{
  iopRecGenMultiplyConst(info, Rt(), Const(Rs()), Signed);
}
template <bool Signed>
void GenMultiplyConstT(uint32_t info)
{
  iopRecGenMultiplyConst(info, Rs(), Const(Rt()), Signed);
}
template <bool Signed>
void GenMultiply(uint32_t info)
{
  iopRecGenMultiply(info, Signed);
}
template <bool Signed>
void Multiply()
{
  iopRecGenHiLo(ConstMultiply<Signed>, GenMultiplyConstS<Signed>, GenMultiplyConstT<Signed>, GenMultiply<Signed>, true);
  iopRecCyclePenalty = 7;
}

template <bool Signed>
void ConstDivide()
{
  const uint32_t rs = Const(Rs()), rt = Const(Rt());
  if (Signed)
  {
    if (rs == 0x80000000 && rt == 0xFFFFFFFF)
      StoreHiLoConst(0, 0x80000000);
    else if (rt != 0)
      StoreHiLoConst(static_cast<uint32_t>(static_cast<int32_t>(rs) % static_cast<int32_t>(rt)),
                     static_cast<uint32_t>(static_cast<int32_t>(rs) / static_cast<int32_t>(rt)));
    else
      StoreHiLoConst(rs, static_cast<int32_t>(rs) < 0 ? 1 : 0xFFFFFFFF);
  }
  else if (rt != 0)
    StoreHiLoConst(rs % rt, rs / rt);
  else
    StoreHiLoConst(rs, 0xFFFFFFFF);
}

void iopRecGenDivide(uint32_t info, bool isSigned, int which)
{
  if (which == 2)
    EmitMovRegImm(ECX, Const(Rt()), false);
  else
    MovFrom(ECX, info & IopRecInfo::T, IopRecInfo::Treg(info), Rt());
  if (which == 1)
    EmitMovRegImm(EAX, Const(Rs()), false);
  else
    MovFrom(EAX, info & IopRecInfo::S, IopRecInfo::Sreg(info), Rs());
  uint8_t* overflowA = nullptr;
  uint8_t* overflowB = nullptr;
  uint8_t* overflowDone = nullptr;
  if (isSigned)
  {
    EmitAluRegImm(kCmp, EAX, static_cast<int32_t>(0x80000000));
    overflowA = OpenJnz8(0);
    EmitAluRegImm(kCmp, ECX, -1);
    overflowB = OpenJnz8(0);
    EmitAluRegReg(kXor, EDX, EDX);
    overflowDone = OpenJmp8(0);
    PatchJump8(overflowA);
    PatchJump8(overflowB);
  }
  EmitAluRegImm(kCmp, ECX, 0);
  uint8_t* const divide = OpenJnz8(0);
  EmitMovRegReg(EDX, EAX);
  if (isSigned)
  {
    EmitShiftRegImm(kSar, EAX, 31);
    EmitShiftRegImm(kShl, EAX, 1);
    EmitUnaryGroupReg(kNot, EAX);
  }
  else
  {
    EmitMovRegImm(EAX, 0xFFFFFFFF, false);
  }
  uint8_t* const end = OpenJmp8(0);
  PatchJump8(divide);
  if (isSigned)
  {
    EmitCdq();
    EmitUnaryGroupReg(kIdiv, ECX);
    PatchJump8(overflowDone);
  }
  else
  {
    EmitAluRegReg(kXor, EDX, EDX);
    EmitUnaryGroupReg(kDiv, ECX);
  }
  PatchJump8(end);
  iopRecWriteHiLo(info);
}
template <bool Signed>
void GenDivideConstS(uint32_t info)
{
  iopRecGenDivide(info, Signed, 1);
}
template <bool Signed>
void GenDivideConstT(uint32_t info)
{
  iopRecGenDivide(info, Signed, 2);
}
template <bool Signed>
void GenDivide(uint32_t info)
{
  iopRecGenDivide(info, Signed, 0);
}
template <bool Signed>
void Divide()
{
  iopRecGenHiLo(ConstDivide<Signed>, GenDivideConstS<Signed>, GenDivideConstT<Signed>, GenDivide<Signed>, true);
  iopRecCyclePenalty = 40;
}

// ---- HI/LO moves ----

void MFHI()
{
  if (Rd() != 0)
    iopRecMoveGpr(Rd(), kIopHi);
}
void MTHI()
{
  iopRecMoveGpr(kIopHi, Rs());
}
void MFLO()
{
  if (Rd() != 0)
    iopRecMoveGpr(Rd(), kIopLo);
}
void MTLO()
{
  iopRecMoveGpr(kIopLo, Rs());
}

} // namespace

namespace IopRecIntegerGenerators {
const IopRecGenerator Addiu = ADDIU, Slti = SLTI, Sltiu = SLTIU, Andi = LogicalImm<0>, Ori = LogicalImm<1>,
                      Xori = LogicalImm<2>, Lui = LUI;
const IopRecGenerator Sll = ShiftSa<0>, Srl = ShiftSa<1>, Sra = ShiftSa<2>, Sllv = ShiftVar<0>, Srlv = ShiftVar<1>,
                      Srav = ShiftVar<2>;
const IopRecGenerator Mfhi = MFHI, Mthi = MTHI, Mflo = MFLO, Mtlo = MTLO, Mult = Multiply<true>,
                      Multu = Multiply<false>, Div = Divide<true>, Divu = Divide<false>;
const IopRecGenerator Addu = ADDU, Subu = SUBU, And = LogicalRR<0>, Or = LogicalRR<1>, Xor = LogicalRR<2>,
                      Nor = LogicalRR<3>, Slt = SetLess<true>, Sltu = SetLess<false>;
} // namespace IopRecIntegerGenerators
