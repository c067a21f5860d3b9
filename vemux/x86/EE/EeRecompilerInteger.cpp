// The generators of the EE's integer register and immediate ALU instructions on the low 64 bits
// of the GPRs. 32-bit results are computed in 32-bit forms and sign-extended; the adds and
// subtracts that trap on overflow in the interpreter share their unsigned twins' code and wrap.
#include "vemux/x86/EE/EeRecompiler.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EE/EeRecTemplates.h"
#include "vemux/x86/RegCache/RegCache.h"

#include "common/emitter/Emitter.h"
#include "vemux/EE/EeInterpreterFields.h"
#include "vemux/EE/EeRegisters.h"

#include <utility>

using namespace x86Emitter;
using namespace EeRecUse;

namespace {

int64_t Simm()
{
  return EeInterpreter::SignedImmediate();
}
uint64_t Zimm()
{
  return EeInterpreter::ImmediateField();
}
uint64_t& Const(int gpr)
{
  return eeRecConstValues[gpr];
}
uint64_t Sext32(uint32_t value)
{
  return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
}
bool FitsImm32(uint64_t value)
{
  return static_cast<int64_t>(value) == static_cast<int32_t>(value);
}

RegOperand R64(int reg)
{
  return RegOperand{8, reg};
}
RegOperand R32(int reg)
{
  return RegOperand{4, reg};
}
MemOperand Gpr(int gpr, int size)
{
  return recMem(&eeCpuRegs.gpr[gpr].u64[0], size);
}

// One operand of a generator: a host register, or the register file.
struct Operand
{
  int gpr;
  int reg;

  bool InReg() const { return reg >= 0; }
};
Operand OperandS(EeRecInfo info)
{
  return {recRs(), (info & EeRecInfoBits::HasS) ? eeRecInfoS(info) : -1};
}
Operand OperandT(EeRecInfo info)
{
  return {recRt(), (info & EeRecInfoBits::HasT) ? eeRecInfoT(info) : -1};
}

void MovFrom(RegOperand to, const Operand& from)
{
  if (from.InReg())
  {
    if (RegisterNumber(to) != from.reg)
      EmitMovRegReg(to, RegOperand{to.size, from.reg});
  }
  else
  {
    EmitMovRegMem(to, Gpr(from.gpr, to.size));
  }
}

void AluFrom(const AluGroup& op, RegOperand to, const Operand& from)
{
  if (from.InReg())
    EmitAluRegReg(op, to, RegOperand{to.size, from.reg});
  else
    EmitAluRegMem(op, to, Gpr(from.gpr, to.size));
}

// op reg64, c: as an immediate when it fits, else through RAX.
void AluImm64(const AluGroup& op, RegOperand to, uint64_t c)
{
  if (FitsImm32(c))
  {
    EmitAluRegImm(op, to, static_cast<int32_t>(c));
    return;
  }
  EmitMovRegImm64(RAX, static_cast<int64_t>(c), false);
  EmitAluRegReg(op, to, RAX);
}

// --- Addition and subtraction -------------------------------------------------------------------

// rd = a + b, commutative; `size` 4 sign-extends the 32-bit result.
void AddGeneric(EeRecInfo info, int size)
{
  const int d = eeRecInfoD(info);
  const RegOperand dest{size, d};
  Operand s = OperandS(info), t = OperandT(info);
  if (t.reg == d)
    std::swap(s, t);
  MovFrom(dest, s);
  AluFrom(kAdd, dest, t);
  if (size == 4)
    EmitMovsxdRegReg(R64(d), R32(d));
}

void AddConst(EeRecInfo info, const Operand& other, uint64_t c, int size)
{
  const int d = eeRecInfoD(info);
  const RegOperand dest{size, d};
  MovFrom(dest, other);
  if (size == 4)
  {
    if (static_cast<uint32_t>(c) != 0)
      EmitAluRegImm(kAdd, dest, static_cast<int32_t>(c));
    EmitMovsxdRegReg(R64(d), R32(d));
  }
  else if (c != 0)
  {
    AluImm64(kAdd, dest, c);
  }
}

void SubGeneric(EeRecInfo info, int size)
{
  const int d = eeRecInfoD(info);
  if (recRs() == recRt())
  {
    EmitAluRegReg(kXor, R32(d), R32(d));
    return;
  }
  const Operand s = OperandS(info), t = OperandT(info);
  // Computed in RAX when the destination is rt's register, which must be read first.
  const int w = (t.reg == d && s.reg != d) ? 0 : d;
  const RegOperand work{size, w};
  MovFrom(work, s);
  AluFrom(kSub, work, t);
  if (size == 4)
    EmitMovsxdRegReg(R64(d), work);
  else if (w != d)
    EmitMovRegReg(R64(d), R64(w));
}

void SubConstS(EeRecInfo info, int size)
{
  const int d = eeRecInfoD(info);
  const Operand t = OperandT(info);
  const uint64_t c = Const(recRs());
  const int w = t.reg == d ? 0 : d;
  if (size == 4)
    EmitMovRegImm(EAX, static_cast<int32_t>(c), false);
  else
    EmitMovRegImm64(R64(w), static_cast<int64_t>(c), false);
  const RegOperand work{size, size == 4 ? 0 : w};
  AluFrom(kSub, work, t);
  if (size == 4)
    EmitMovsxdRegReg(R64(d), EAX);
  else if (w != d)
    EmitMovRegReg(R64(d), R64(w));
}

void SubConstT(EeRecInfo info, int size)
{
  const int d = eeRecInfoD(info);
  const RegOperand dest{size, d};
  const uint64_t c = Const(recRt());
  MovFrom(dest, OperandS(info));
  if (size == 4)
  {
    if (static_cast<uint32_t>(c) != 0)
      EmitAluRegImm(kSub, dest, static_cast<int32_t>(c));
    EmitMovsxdRegReg(R64(d), R32(d));
  }
  else if (c != 0)
  {
    AluImm64(kSub, dest, c);
  }
}

void recADDU()
{
  recGenRdRsRt([] { Const(recRd()) = Sext32(static_cast<uint32_t>(Const(recRs()) + Const(recRt()))); },
               [](EeRecInfo info) { AddConst(info, OperandT(info), Const(recRs()), 4); },
               [](EeRecInfo info) { AddConst(info, OperandS(info), Const(recRt()), 4); },
               [](EeRecInfo info) { AddGeneric(info, 4); }, WriteD | ReadS | ReadT);
}

void recDADDU()
{
  recGenRdRsRt([] { Const(recRd()) = Const(recRs()) + Const(recRt()); },
               [](EeRecInfo info) { AddConst(info, OperandT(info), Const(recRs()), 8); },
               [](EeRecInfo info) { AddConst(info, OperandS(info), Const(recRt()), 8); },
               [](EeRecInfo info) { AddGeneric(info, 8); }, Op64 | WriteD | ReadS | ReadT);
}

void recSUBU()
{
  recGenRdRsRt([] { Const(recRd()) = Sext32(static_cast<uint32_t>(Const(recRs()) - Const(recRt()))); },
               [](EeRecInfo info) { SubConstS(info, 4); }, [](EeRecInfo info) { SubConstT(info, 4); },
               [](EeRecInfo info) { SubGeneric(info, 4); }, WriteD | ReadS | ReadT);
}

void recDSUBU()
{
  recGenRdRsRt([] { Const(recRd()) = Const(recRs()) - Const(recRt()); }, [](EeRecInfo info) { SubConstS(info, 8); },
               [](EeRecInfo info) { SubConstT(info, 8); }, [](EeRecInfo info) { SubGeneric(info, 8); },
               Op64 | WriteD | ReadS | ReadT);
}

// --- Logical operations -------------------------------------------------------------------------

enum LogicalOp
{
  kLogicalAnd,
  kLogicalOr,
  kLogicalXor,
  kLogicalNor,
};

const AluGroup& LogicalAlu(int op)
{
  return op == kLogicalAnd ? kAnd : op == kLogicalXor ? kXor : kOr;
}

uint64_t LogicalValue(int op, uint64_t a, uint64_t b)
{
  switch (op)
  {
    case kLogicalAnd:
      return a & b;
    case kLogicalOr:
      return a | b;
    case kLogicalXor:
      return a ^ b;
    default:
      return ~(a | b);
  }
}

void recGenLogicalRR(int op, EeRecInfo info)
{
  const int d = eeRecInfoD(info);
  if (op == kLogicalXor && recRs() == recRt())
  {
    EmitAluRegReg(kXor, R32(d), R32(d));
    return;
  }
  Operand first = OperandS(info), second = OperandT(info);
  if (recRd() == recRt() || second.reg == d)
    std::swap(first, second);
  MovFrom(R64(d), first);
  AluFrom(LogicalAlu(op), R64(d), second);
  if (op == kLogicalNor)
    EmitUnaryGroupReg(kNot, R64(d));
}

void recGenLogicalConst(int op, EeRecInfo info, int constIndex, int otherIndex, int otherReg)
{
  const int d = eeRecInfoD(info);
  const uint64_t c = Const(constIndex);
  if ((op == kLogicalAnd && c == 0) || (op == kLogicalOr && c == ~0ull) || (op == kLogicalNor && c == ~0ull))
  {
    EmitMovRegImm(R64(d), op == kLogicalOr ? -1 : 0, false);
    return;
  }
  MovFrom(R64(d), Operand{otherIndex, otherReg});
  const bool identity = op == kLogicalAnd ? c == ~0ull : c == 0;
  if (!identity)
    AluImm64(LogicalAlu(op), R64(d), c);
  if (op == kLogicalNor)
    EmitUnaryGroupReg(kNot, R64(d));
}

template <int Op>
void recLogical()
{
  recGenRdRsRt([] { Const(recRd()) = LogicalValue(Op, Const(recRs()), Const(recRt())); },
               [](EeRecInfo info) { recGenLogicalConst(Op, info, recRs(), recRt(), OperandT(info).reg); },
               [](EeRecInfo info) { recGenLogicalConst(Op, info, recRt(), recRs(), OperandS(info).reg); },
               [](EeRecInfo info) { recGenLogicalRR(Op, info); }, Op64 | WriteD | ReadS | ReadT);
}

// --- Set on less than ---------------------------------------------------------------------------

// The register the result is built in: the destination's, or a temporary when the destination is
// also a source (it is cleared before the compare).
int SetLessWork(int d, bool destIsSource)
{
  return destIsSource ? _obtainX86reg(AllocTemp, 0, AllocMode::Write) : d;
}

// The temporary becomes the destination's home; the destination's old register, now holding the
// temporary's entry, is freed (a temporary has no home to write back to).
void SetLessFinish(int work, int d)
{
  if (work == d)
    return;
  std::swap(X86AllocTable[work], X86AllocTable[d]);
  _dropX86reg(d);
}

void recGenSetLessRR(EeRecInfo info, bool isSigned)
{
  const int d = eeRecInfoD(info);
  const int work = SetLessWork(d, recRd() == recRt() || recRd() == recRs());
  Operand s = OperandS(info);
  if (!s.InReg())
    s.reg = _obtainX86reg(AllocGpr, recRs(), AllocMode::Read);
  EmitAluRegReg(kXor, R32(work), R32(work));
  AluFrom(kCmp, R64(s.reg), OperandT(info));
  EmitSetcc(isSigned ? kCondL : kCondB, ViewAs(R64(work), 1));
  SetLessFinish(work, d);
}

void recGenSetLessConst(EeRecInfo info, bool isSigned, bool constIsRt)
{
  const int d = eeRecInfoD(info);
  const Operand other = constIsRt ? OperandS(info) : OperandT(info);
  const uint64_t c = Const(constIsRt ? recRt() : recRs());
  const int work = SetLessWork(d, recRd() == other.gpr);
  EmitAluRegReg(kXor, R32(work), R32(work));
  if (other.InReg())
  {
    if (FitsImm32(c))
      EmitAluRegImm(kCmp, R64(other.reg), static_cast<int32_t>(c));
    else
    {
      EmitMovRegImm64(RCX, static_cast<int64_t>(c), false);
      EmitAluRegReg(kCmp, R64(other.reg), RCX);
    }
  }
  else if (FitsImm32(c))
  {
    EmitAluMemImm(kCmp, Gpr(other.gpr, 8), static_cast<int32_t>(c));
  }
  else
  {
    EmitMovRegImm64(RCX, static_cast<int64_t>(c), false);
    EmitAluMemReg(kCmp, Gpr(other.gpr, 8), RCX);
  }
  const ConditionCode condition =
    constIsRt ? (isSigned ? kCondL : kCondB) : (isSigned ? kCondG : kCondA);
  EmitSetcc(condition, ViewAs(R64(work), 1));
  SetLessFinish(work, d);
}

template <bool Signed>
void recSetLess()
{
  recGenRdRsRt(
    [] {
      Const(recRd()) = Signed ? static_cast<int64_t>(Const(recRs())) < static_cast<int64_t>(Const(recRt()))
                           : Const(recRs()) < Const(recRt());
    },
    [](EeRecInfo info) { recGenSetLessConst(info, Signed, false); },
    [](EeRecInfo info) { recGenSetLessConst(info, Signed, true); },
    [](EeRecInfo info) { recGenSetLessRR(info, Signed); }, NoRename | WriteD | ReadS | ReadT);
}

// --- Immediate forms ----------------------------------------------------------------------------

void recADDIU()
{
  recGenRtRsImm([] { Const(recRt()) = Sext32(static_cast<uint32_t>(Const(recRs()) + static_cast<uint64_t>(Simm()))); },
                [](EeRecInfo info) {
                  const int t = eeRecInfoT(info);
                  MovFrom(R32(t), OperandS(info));
                  EmitAluRegImm(kAdd, R32(t), static_cast<int32_t>(Simm()));
                  EmitMovsxdRegReg(R64(t), R32(t));
                },
                WriteT | ReadS);
}

void recDADDIU()
{
  recGenRtRsImm([] { Const(recRt()) = Const(recRs()) + static_cast<uint64_t>(Simm()); },
                [](EeRecInfo info) {
                  const int t = eeRecInfoT(info);
                  MovFrom(R64(t), OperandS(info));
                  EmitAluRegImm(kAdd, R64(t), static_cast<int32_t>(Simm()));
                },
                Op64 | WriteT | ReadS);
}

template <bool Signed>
void recSetLessImm()
{
  recGenRtRsImm(
    [] {
      const uint64_t imm = static_cast<uint64_t>(Simm());
      Const(recRt()) = Signed ? static_cast<int64_t>(Const(recRs())) < static_cast<int64_t>(imm) : Const(recRs()) < imm;
    },
    [](EeRecInfo info) {
      const int t = eeRecInfoT(info);
      const int work = SetLessWork(t, recRs() == recRt());
      const Operand s = OperandS(info);
      EmitAluRegReg(kXor, R32(work), R32(work));
      if (s.InReg())
        EmitAluRegImm(kCmp, R64(s.reg), static_cast<int32_t>(Simm()));
      else
        EmitAluMemImm(kCmp, Gpr(s.gpr, 8), static_cast<int32_t>(Simm()));
      EmitSetcc(Signed ? kCondL : kCondB, ViewAs(R64(work), 1));
      SetLessFinish(work, t);
    },
    NoRename | Op64 | WriteT | ReadS);
}

void recGenLogicalImm(EeRecInfo info, int op)
{
  const int t = eeRecInfoT(info);
  const uint64_t imm = Zimm();
  if (imm == 0 && op == kLogicalAnd)
  {
    EmitAluRegReg(kXor, R32(t), R32(t));
    return;
  }
  MovFrom(R64(t), OperandS(info));
  if (imm != 0)
    EmitAluRegImm(LogicalAlu(op), R64(t), static_cast<int32_t>(imm));
}

template <int Op>
void recLogicalImm()
{
  recGenRtRsImm([] {
                  const uint64_t s = Const(recRs());
                  Const(recRt()) = Op == kLogicalAnd ? (s & Zimm()) : LogicalValue(Op, s, Zimm());
                },
                [](EeRecInfo info) { recGenLogicalImm(info, Op); }, Op64 | WriteT | ReadS);
}

void recLUI()
{
  const int rt = recRt();
  if (rt == 0)
    return;
  _evictGPRfromX86(rt, EvictAction::Discard);
  _evictGPRfromXMM(rt, EvictAction::Release);
  eeRecConstMask |= 1u << rt;
  eeRecConstFlushed &= ~(1u << rt);
  Const(rt) = Sext32(static_cast<uint32_t>(Zimm() << 16));
}

constexpr uint32_t Special(uint32_t funct)
{
  return funct;
}
constexpr uint32_t Main(uint32_t opcode)
{
  return opcode << 26;
}

const EeRecGeneratorEntry kIntegerGenerators[] = {
  {Special(0x20), recADDU}, {Special(0x21), recADDU}, {Special(0x22), recSUBU}, {Special(0x23), recSUBU},
  {Special(0x24), recLogical<kLogicalAnd>}, {Special(0x25), recLogical<kLogicalOr>},
  {Special(0x26), recLogical<kLogicalXor>}, {Special(0x27), recLogical<kLogicalNor>},
  {Special(0x2A), recSetLess<true>}, {Special(0x2B), recSetLess<false>}, {Special(0x2C), recDADDU},
  {Special(0x2D), recDADDU}, {Special(0x2E), recDSUBU}, {Special(0x2F), recDSUBU},
  {Main(8), recADDIU}, {Main(9), recADDIU}, {Main(10), recSetLessImm<true>}, {Main(11), recSetLessImm<false>},
  {Main(12), recLogicalImm<kLogicalAnd>}, {Main(13), recLogicalImm<kLogicalOr>},
  {Main(14), recLogicalImm<kLogicalXor>}, {Main(15), recLUI}, {Main(24), recDADDIU}, {Main(25), recDADDIU},
};

} // namespace

void recRegisterIntegerGenerators()
{
  recAddGenerators(kIntegerGenerators, static_cast<int>(std::size(kIntegerGenerators)));
}
