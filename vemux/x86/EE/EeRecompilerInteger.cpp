// The generators of the EE's integer register and immediate ALU instructions, shifts, conditional
// moves, HI/LO moves, multiplies and divides on the low 64 bits of the GPRs. 32-bit results are
// computed in 32-bit forms; the add, subtract and shift results in a destination's own register
// leave their sign extension pending (the register cache completes it where the whole register is
// needed), the others are sign-extended at once. The adds and subtracts that trap on overflow in
// the interpreter share their unsigned twins' code and wrap.
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/EE/EeRecompilerLoop.h"
#include "vemux/x86/EE/EeUsageOps.h"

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

// to64 = sext32(from32) in one MOVSXD.
void MovsxdFrom(int to, const Operand& from)
{
  if (from.InReg())
    EmitMovsxdRegReg(R64(to), R32(from.reg));
  else
    EmitMovsxdRegMem(R64(to), Gpr(from.gpr, 4));
}

// to = base + index + displacement as one LEA, the copy and the add in a single instruction
// (LEA keeps the flags, so the emitter writes no MOV + ADD for it).
void Lea(RegOperand to, int base, int index, int32_t displacement)
{
  EmitLea(to, MakeMemOperand(R64(base), index >= 0 ? R64(index) : NoRegister, 1, displacement), true);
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

// d = from + c, c a sign-extended 32-bit value; with `size` 4 the 32-bit result's sign extension
// is left pending. A source in another register is added by LEA, an addition of 0 is a
// sign-extending move.
void AddImm(int d, const Operand& from, int32_t c, int size)
{
  const RegOperand dest{size, d};
  if (size == 4 && c == 0)
  {
    MovsxdFrom(d, from);
    return;
  }
  if (from.InReg() && from.reg != d && c != 0)
  {
    Lea(dest, from.reg, -1, c);
  }
  else
  {
    MovFrom(dest, from);
    if (c != 0)
      EmitAluRegImm(kAdd, dest, c);
  }
  if (size == 4)
    _setSext32PendingX86reg(d);
}

// rd = a + b, commutative; with `size` 4 the 32-bit result's sign extension is left pending.
void AddGeneric(EeRecInfo info, int size)
{
  const int d = eeRecInfoD(info);
  const RegOperand dest{size, d};
  Operand s = OperandS(info), t = OperandT(info);
  if (t.reg == d)
    std::swap(s, t);
  if (s.InReg() && t.InReg() && s.reg != d && t.reg != d)
  {
    Lea(dest, s.reg, t.reg, 0);
  }
  else
  {
    MovFrom(dest, s);
    AluFrom(kAdd, dest, t);
  }
  if (size == 4)
    _setSext32PendingX86reg(d);
}

void AddConst(EeRecInfo info, const Operand& other, uint64_t c, int size)
{
  const int d = eeRecInfoD(info);
  if (size == 4 || FitsImm32(c))
  {
    AddImm(d, other, static_cast<int32_t>(c), size);
    return;
  }
  MovFrom(R64(d), other);
  AluImm64(kAdd, R64(d), c);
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
  if (size == 4 && w == d)
    _setSext32PendingX86reg(d);
  else if (size == 4)
    EmitMovsxdRegReg(R64(d), work);
  else if (w != d)
    EmitMovRegReg(R64(d), R64(w));
}

void SubConstS(EeRecInfo info, int size)
{
  const int d = eeRecInfoD(info);
  const Operand t = OperandT(info);
  const uint64_t c = Const(recRs());
  if ((size == 4 ? static_cast<uint32_t>(c) : c) == 0)
  {
    // 0 - rt: negated in the destination.
    MovFrom(RegOperand{size, d}, t);
    EmitUnaryGroupReg(kNeg, RegOperand{size, d});
    if (size == 4)
      _setSext32PendingX86reg(d);
    return;
  }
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
    _setSext32PendingX86reg(d);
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
               [](EeRecInfo info) { AddGeneric(info, 4); }, Low32 | WriteD | ReadS | ReadT);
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
               [](EeRecInfo info) { SubGeneric(info, 4); }, Low32 | WriteD | ReadS | ReadT);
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

// d64 = from AND mask, for a mask with a zero upper half: in the 32-bit forms, which clear the
// upper half, and as a zero-extending move for the byte and halfword masks.
void AndZeroExtended(int d, const Operand& from, uint32_t mask)
{
  if (mask == 0xFF || mask == 0xFFFF)
  {
    const int bytes = mask == 0xFF ? 1 : 2;
    const auto extend = bytes == 1 ? EmitMovExtend8 : EmitMovExtend16;
    const auto extendMem = bytes == 1 ? EmitMovExtend8Mem : EmitMovExtend16Mem;
    if (from.InReg())
      extend(kZeroExtend, R32(d), ViewAs(R64(from.reg), bytes));
    else
      extendMem(kZeroExtend, R32(d), Gpr(from.gpr, bytes));
    return;
  }
  MovFrom(R32(d), from);
  if (mask != 0xFFFFFFFFu)
    EmitAluRegImm(kAnd, R32(d), static_cast<int32_t>(mask));
}

// d = rs op rt in registers of `size` bytes; the word form (size 4) leaves d's sign extension
// pending.
void recGenLogicalRR(int op, EeRecInfo info, int size)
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
  const RegOperand dest{size, d};
  MovFrom(dest, first);
  AluFrom(LogicalAlu(op), dest, second);
  if (op == kLogicalNor)
    EmitUnaryGroupReg(kNot, dest);
  if (size == 4)
    _setSext32PendingX86reg(d);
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
  if (op == kLogicalAnd && (c >> 32) == 0)
  {
    AndZeroExtended(d, Operand{otherIndex, otherReg}, static_cast<uint32_t>(c));
    return;
  }
  MovFrom(R64(d), Operand{otherIndex, otherReg});
  const bool identity = op == kLogicalAnd ? c == ~0ull : c == 0;
  if (!identity)
    AluImm64(LogicalAlu(op), R64(d), c);
  if (op == kLogicalNor)
    EmitUnaryGroupReg(kNot, R64(d));
}

// The word form of a known operand, for sources whose values are their low words sign-extended:
// the operation on the low words, sign-extended, is the whole result, so its sign extension is
// left pending too.
void recGenLogicalWordConst(int op, EeRecInfo info, int constIndex, int otherIndex, int otherReg)
{
  const int d = eeRecInfoD(info);
  const int32_t c = static_cast<int32_t>(Const(constIndex));
  MovFrom(R32(d), Operand{otherIndex, otherReg});
  const bool identity = op == kLogicalAnd ? c == -1 : c == 0;
  if (!identity)
    EmitAluRegImm(LogicalAlu(op), R32(d), c);
  if (op == kLogicalNor)
    EmitUnaryGroupReg(kNot, R32(d));
  _setSext32PendingX86reg(d);
}

// A known value that is its low word sign-extended, a loop's GPR that only holds such values, or a
// GPR held with that sign extension pending.
bool PendingWordSource(int gpr)
{
  if (eeRecIsConst(gpr))
    return Const(gpr) == static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(Const(gpr))));
  if ((recLoopWordGprs() >> gpr) & 1)
    return true;
  const int reg = _checkX86reg(AllocGpr, gpr, AllocMode::Read | AllocMode::Low32);
  return reg >= 0 && _isSext32PendingX86reg(reg);
}

template <int Op>
void FoldLogical()
{
  Const(recRd()) = LogicalValue(Op, Const(recRs()), Const(recRt()));
}

// --- Exclusive or under a byte mask -------------------------------------------------------------

// Whether the `andi rd, rd, 0xFF` that follows `xor rd, rs, rt` compiles with it as one
// instruction: one source's low byte zero-extended, and the other's joined in by a byte-wide
// exclusive or, which leaves one operation on the way from that source to the result, not two.
bool XorByteMaskFollows()
{
  const uint32_t rd = static_cast<uint32_t>(recRd());
  if (rd == 0 || recRs() == recRt() || !recNextInstructionJoinable())
    return false;
  return recWordAt(recCompilePc) == ((12u << 26) | (rd << 21) | (rd << 16) | 0xFF);
}

void XorByteMaskConst(EeRecInfo info, int constIndex, const Operand& other)
{
  const int d = eeRecInfoD(info);
  AndZeroExtended(d, other, 0xFF);
  const int32_t low = static_cast<int32_t>(Const(constIndex) & 0xFF);
  if (low != 0)
    EmitAluRegImm(kXor, R32(d), low);
}

void XorByteMaskGeneric(EeRecInfo info)
{
  const int d = eeRecInfoD(info);
  Operand first = OperandS(info), second = OperandT(info);
  if (recRd() == recRt() || second.reg == d)
    std::swap(first, second);
  AndZeroExtended(d, first, 0xFF);
  const RegOperand low = ViewAs(R64(d), 1);
  if (second.InReg())
    EmitAluRegReg(kXor, low, ViewAs(R64(second.reg), 1));
  else
    EmitAluRegMem(kXor, low, Gpr(second.gpr, 1));
}

// The result, at most 0xFF, is whole in its register.
void CompileXorByteMask()
{
  recJoinNextInstruction();
  recGenRdRsRt([] { Const(recRd()) = (Const(recRs()) ^ Const(recRt())) & 0xFF; },
               [](EeRecInfo info) { XorByteMaskConst(info, recRs(), OperandT(info)); },
               [](EeRecInfo info) { XorByteMaskConst(info, recRt(), OperandS(info)); }, XorByteMaskGeneric,
               Low32 | WriteD | ReadS | ReadT);
}

template <int Op>
void recLogical()
{
  if (Op == kLogicalXor && XorByteMaskFollows())
  {
    CompileXorByteMask();
    return;
  }
  const bool bothKnown = eeRecIsConst(recRs()) && eeRecIsConst(recRt());
  if (!bothKnown && PendingWordSource(recRs()) && PendingWordSource(recRt()))
  {
    recGenRdRsRt(FoldLogical<Op>,
                 [](EeRecInfo info) { recGenLogicalWordConst(Op, info, recRs(), recRt(), OperandT(info).reg); },
                 [](EeRecInfo info) { recGenLogicalWordConst(Op, info, recRt(), recRs(), OperandS(info).reg); },
                 [](EeRecInfo info) { recGenLogicalRR(Op, info, 4); }, Low32 | WriteD | ReadS | ReadT);
    return;
  }
  recGenRdRsRt(FoldLogical<Op>,
               [](EeRecInfo info) { recGenLogicalConst(Op, info, recRs(), recRt(), OperandT(info).reg); },
               [](EeRecInfo info) { recGenLogicalConst(Op, info, recRt(), recRs(), OperandS(info).reg); },
               [](EeRecInfo info) { recGenLogicalRR(Op, info, 8); }, Op64 | WriteD | ReadS | ReadT);
}

// --- Set on less than ---------------------------------------------------------------------------

// The size the compare of the set-on-less-than being compiled takes: a word where both operands
// are their low words sign-extended, which compare signed and unsigned as those words do.
int s_setLessSize = 8;

void recGenSetLessRR(EeRecInfo info, bool isSigned)
{
  const int d = eeRecInfoD(info);
  const int work = _resultWorkX86reg(d, recRd() == recRt() || recRd() == recRs());
  Operand s = OperandS(info);
  if (!s.InReg())
    s.reg = _obtainX86reg(AllocGpr, recRs(), AllocMode::Read | (s_setLessSize == 4 ? AllocMode::Low32 : 0));
  EmitAluRegReg(kXor, R32(work), R32(work));
  AluFrom(kCmp, RegOperand{s_setLessSize, s.reg}, OperandT(info));
  EmitSetcc(isSigned ? kCondL : kCondB, ViewAs(R64(work), 1));
  _resultFinishX86reg(work, d);
  recNoteSetLessFlags(work, recRd(), isSigned ? kCondL : kCondB);
}

void recGenSetLessConst(EeRecInfo info, bool isSigned, bool constIsRt)
{
  const int d = eeRecInfoD(info);
  const Operand other = constIsRt ? OperandS(info) : OperandT(info);
  const uint64_t c = Const(constIsRt ? recRt() : recRs());
  const int work = _resultWorkX86reg(d, recRd() == other.gpr);
  EmitAluRegReg(kXor, R32(work), R32(work));
  if (other.InReg())
  {
    if (FitsImm32(c))
      EmitAluRegImm(kCmp, RegOperand{s_setLessSize, other.reg}, static_cast<int32_t>(c));
    else
    {
      EmitMovRegImm64(RCX, static_cast<int64_t>(c), false);
      EmitAluRegReg(kCmp, R64(other.reg), RCX);
    }
  }
  else if (FitsImm32(c))
  {
    EmitAluMemImm(kCmp, Gpr(other.gpr, s_setLessSize), static_cast<int32_t>(c));
  }
  else
  {
    EmitMovRegImm64(RCX, static_cast<int64_t>(c), false);
    EmitAluMemReg(kCmp, Gpr(other.gpr, 8), RCX);
  }
  const ConditionCode condition =
    constIsRt ? (isSigned ? kCondL : kCondB) : (isSigned ? kCondG : kCondA);
  EmitSetcc(condition, ViewAs(R64(work), 1));
  _resultFinishX86reg(work, d);
  recNoteSetLessFlags(work, recRd(), condition);
}

template <bool Signed>
void recSetLess()
{
  const bool words = PendingWordSource(recRs()) && PendingWordSource(recRt());
  s_setLessSize = words ? 4 : 8;
  recGenRdRsRt(
    [] {
      Const(recRd()) = Signed ? static_cast<int64_t>(Const(recRs())) < static_cast<int64_t>(Const(recRt()))
                           : Const(recRs()) < Const(recRt());
    },
    [](EeRecInfo info) { recGenSetLessConst(info, Signed, false); },
    [](EeRecInfo info) { recGenSetLessConst(info, Signed, true); },
    [](EeRecInfo info) { recGenSetLessRR(info, Signed); }, NoRename | (words ? Low32 : 0) | WriteD | ReadS | ReadT);
  s_setLessSize = 8;
}

// --- Immediate forms ----------------------------------------------------------------------------

void recADDIU()
{
  recGenRtRsImm([] { Const(recRt()) = Sext32(static_cast<uint32_t>(Const(recRs()) + static_cast<uint64_t>(Simm()))); },
                [](EeRecInfo info) { AddImm(eeRecInfoT(info), OperandS(info), static_cast<int32_t>(Simm()), 4); },
                Low32 | WriteT | ReadS);
}

void recDADDIU()
{
  recGenRtRsImm([] { Const(recRt()) = Const(recRs()) + static_cast<uint64_t>(Simm()); },
                [](EeRecInfo info) { AddImm(eeRecInfoT(info), OperandS(info), static_cast<int32_t>(Simm()), 8); },
                Op64 | WriteT | ReadS);
}

template <bool Signed>
void recSetLessImm()
{
  const bool word = PendingWordSource(recRs());
  s_setLessSize = word ? 4 : 8;
  recGenRtRsImm(
    [] {
      const uint64_t imm = static_cast<uint64_t>(Simm());
      Const(recRt()) = Signed ? static_cast<int64_t>(Const(recRs())) < static_cast<int64_t>(imm) : Const(recRs()) < imm;
    },
    [](EeRecInfo info) {
      const int t = eeRecInfoT(info);
      const int work = _resultWorkX86reg(t, recRs() == recRt());
      const Operand s = OperandS(info);
      EmitAluRegReg(kXor, R32(work), R32(work));
      if (s.InReg())
        EmitAluRegImm(kCmp, RegOperand{s_setLessSize, s.reg}, static_cast<int32_t>(Simm()));
      else
        EmitAluMemImm(kCmp, Gpr(s.gpr, s_setLessSize), static_cast<int32_t>(Simm()));
      EmitSetcc(Signed ? kCondL : kCondB, ViewAs(R64(work), 1));
      _resultFinishX86reg(work, t);
      recNoteSetLessFlags(work, recRt(), Signed ? kCondL : kCondB);
    },
    NoRename | (word ? Low32 : Op64) | WriteT | ReadS);
  s_setLessSize = 8;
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
  if (op == kLogicalAnd)
  {
    AndZeroExtended(t, OperandS(info), static_cast<uint32_t>(imm));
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
                [](EeRecInfo info) { recGenLogicalImm(info, Op); },
                (Op == kLogicalAnd ? Low32 : 0) | Op64 | WriteT | ReadS);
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

// --- Shifts -------------------------------------------------------------------------------------

enum ShiftKind
{
  kShiftLeft,
  kShiftRightLogical,
  kShiftRightArithmetic,
};

const ShiftGroup& ShiftOp(int kind)
{
  return kind == kShiftLeft ? kShl : kind == kShiftRightLogical ? kShr : kSar;
}

uint64_t ShiftValue(int kind, uint64_t value, int count, int size)
{
  if (size == 4)
  {
    const uint32_t word = static_cast<uint32_t>(value);
    const uint32_t result = kind == kShiftLeft          ? word << count
                            : kind == kShiftRightLogical ? word >> count
                                                         : static_cast<uint32_t>(static_cast<int32_t>(word) >> count);
    return Sext32(result);
  }
  return kind == kShiftLeft          ? value << count
         : kind == kShiftRightLogical ? value >> count
                                      : static_cast<uint64_t>(static_cast<int64_t>(value) >> count);
}

// rd = rt shifted by a count known at compile time; 32-bit results are sign-extended even for a
// count of 0 (a left shift's is left pending).
void ShiftImm(EeRecInfo info, int kind, int count, int size)
{
  const int d = eeRecInfoD(info);
  const Operand t = OperandT(info);
  if (size == 8)
  {
    MovFrom(R64(d), t);
    EmitShiftRegImm(ShiftOp(kind), R64(d), static_cast<uint8_t>(count));
    return;
  }
  // A count of 0 only sign-extends, and an arithmetic shift of the sign-extended word is the
  // sign-extended arithmetic shift of the word.
  if (count == 0 || kind == kShiftRightArithmetic)
  {
    MovsxdFrom(d, t);
    EmitShiftRegImm(kSar, R64(d), static_cast<uint8_t>(count));
    return;
  }
  if (kind == kShiftLeft && count == 1 && t.InReg() && t.reg != d)
    Lea(R32(d), t.reg, t.reg, 0);
  else if (kind == kShiftLeft && count <= 3 && t.InReg() && t.reg != d)
    EmitLea(R32(d), MakeMemOperand(NoRegister, R64(t.reg), 1 << count, 0), true);
  else
  {
    MovFrom(R32(d), t);
    EmitShiftRegImm(ShiftOp(kind), R32(d), static_cast<uint8_t>(count));
  }
  // A logical right shift by 1-31 clears bit 31: the 32-bit form's zero-extension is already the
  // sign extension.
  if (kind == kShiftLeft)
    _setSext32PendingX86reg(d);
}

// rd = rt shifted by rs; the count goes to RCX first, so rd may be rs's register. The host masks
// CL as the guest does.
void ShiftVar(EeRecInfo info, int kind, int size, bool tKnown)
{
  const int d = eeRecInfoD(info);
  MovFrom(RCX, OperandS(info));
  if (tKnown && size == 4)
    EmitMovRegImm(R32(d), static_cast<int32_t>(Const(recRt())), false);
  else if (tKnown)
    EmitMovRegImm64(R64(d), static_cast<int64_t>(Const(recRt())), false);
  else
    MovFrom(RegOperand{size, d}, OperandT(info));
  EmitShiftRegCl(ShiftOp(kind), RegOperand{size, d});
  if (size == 4)
    _setSext32PendingX86reg(d);
}

// SLL ... DSRA32: `extra` is 32 for the ...32 forms.
template <int Kind, int Size, int Extra>
void recShiftImm()
{
  recGenRdRtSa([] { Const(recRd()) = ShiftValue(Kind, Const(recRt()), EeInterpreter::SaField() + Extra, Size); },
               [](EeRecInfo info) { ShiftImm(info, Kind, static_cast<int>(EeInterpreter::SaField()) + Extra, Size); },
               (Size == 4 ? Low32 : 0) | WriteD | ReadT);
}

template <int Kind, int Size>
void recShiftVar()
{
  constexpr int mask = Size == 4 ? 31 : 63;
  recGenRdRsRt([] { Const(recRd()) = ShiftValue(Kind, Const(recRt()), static_cast<int>(Const(recRs()) & mask), Size); },
               [](EeRecInfo info) { ShiftImm(info, Kind, static_cast<int>(Const(recRs()) & mask), Size); },
               [](EeRecInfo info) { ShiftVar(info, Kind, Size, true); },
               [](EeRecInfo info) { ShiftVar(info, Kind, Size, false); }, (Size == 8 ? Op64 : Low32) | WriteD | ReadS | ReadT);
}

// --- Shift-and-add pairs ------------------------------------------------------------------------

// The addend of the `addu rd, rd, rs` (or `addu rd, rs, rd`) that follows `sll rd, rt, 1..3` when
// the pair compiles as one instruction, which overwrites the shifted value before anything else
// reads it; -1 for none. An add reading the shifted value twice is left alone.
int ShiftAddAddend()
{
  const int rd = recRd(), sa = static_cast<int>(EeInterpreter::SaField());
  if (rd == 0 || sa < 1 || sa > 3 || !recNextInstructionJoinable())
    return -1;
  const uint32_t next = recWordAt(recCompilePc);
  const int a = static_cast<int>((next >> 21) & 31), b = static_cast<int>((next >> 16) & 31);
  if ((next & 0xFC0007FF) != 0x21 || static_cast<int>((next >> 11) & 31) != rd || (a == rd) == (b == rd))
    return -1;
  return a == rd ? b : a;
}

uint32_t ShiftedConst(int gpr)
{
  return static_cast<uint32_t>(Const(gpr)) << EeInterpreter::SaField();
}

// d32 = base + rt's register * 2^sa + displacement as one LEA, its sign extension left pending.
void ScaledLea(EeRecInfo info, RegOperand base, int32_t displacement)
{
  const int d = eeRecInfoD(info);
  const int scale = 1 << EeInterpreter::SaField();
  EmitLea(R32(d), MakeMemOperand(base, R64(eeRecInfoT(info)), scale, displacement), true);
  _setSext32PendingX86reg(d);
}

void ShiftAddGeneric(EeRecInfo info)
{
  ScaledLea(info, R64(eeRecInfoS(info)), 0);
}

void ShiftAddConstS(EeRecInfo info)
{
  ScaledLea(info, NoRegister, static_cast<int32_t>(Const(recRs())));
}

void ShiftAddConstT(EeRecInfo info)
{
  AddImm(eeRecInfoD(info), OperandS(info), static_cast<int32_t>(ShiftedConst(recRt())), 4);
}

// The pair reads as one instruction: the shift's word with the addend in its rs field (which
// the shift does not use). Both sources are taken in host registers, which the LEA needs.
void CompileShiftAdd(int addend)
{
  recJoinNextInstruction();
  const uint32_t shift = eeCpuRegs.code;
  eeCpuRegs.code = (shift & ~(31u << 21)) | static_cast<uint32_t>(addend) << 21;
  recGenRdRsRt([] { Const(recRd()) = Sext32(static_cast<uint32_t>(Const(recRs())) + ShiftedConst(recRt())); },
               ShiftAddConstS, ShiftAddConstT, ShiftAddGeneric,
               Low32 | WriteD | ReadS | ReadT | ForceRegS | ForceRegT);
  eeCpuRegs.code = shift;
}

void recSLL()
{
  const int addend = ShiftAddAddend();
  if (addend >= 0)
    CompileShiftAdd(addend);
  else
    recShiftImm<kShiftLeft, 4, 0>();
}

// --- HI and LO ----------------------------------------------------------------------------------

// The lower halves of HI and LO (the first multiply/divide pipeline's) may live in general
// registers; the upper halves (the second pipeline's) are read and written in the register file,
// with any host copy of the whole register written back first.
using EeUsageOps::kHi;
using EeUsageOps::kLo;

MemOperand HiLoHalf(int which, int half)
{
  u128& reg = which == kHi ? eeCpuRegs.hi : eeCpuRegs.lo;
  return recMem(&reg.u64[half], 8);
}

void ReleaseHiLo()
{
  recDeleteGpr(kHi, true);
  recDeleteGpr(kLo, true);
}

// `gpr` as a fresh 64-bit destination with no constant and no XMM copy.
int FreshDestination(int gpr)
{
  _evictGPRfromXMM(gpr, EvictAction::Release);
  recConstForget(gpr);
  return _obtainX86reg(AllocGpr, gpr, AllocMode::Write);
}

template <int Which, int Half>
void recMoveFromHiLo()
{
  const int rd = recRd();
  if (rd == 0)
    return;
  const int held = Half == 0 ? _checkX86reg(AllocGpr, Which, AllocMode::Read) : -1;
  if (held >= 0)
  {
    EmitMovRegReg(R64(FreshDestination(rd)), R64(held));
    return;
  }
  recDeleteGpr(Which, true);
  EmitMovRegMem(R64(FreshDestination(rd)), HiLoHalf(Which, Half));
}

template <int Which, int Half>
void recMoveToHiLo()
{
  recDeleteGpr(Which, true);
  recLoadGPRToHost64(RAX, recRs(), false);
  EmitMovMemReg(HiLoHalf(Which, Half), RAX);
}

// The block reads the lower half of HI or LO again, or writes it again before anything reads it:
// in a register of its own, a value that is overwritten costs no store (an exit from the block
// before the overwrite still writes it back).
bool KeepHiLoInRegister(int which)
{
  const uint8_t usage = recCurrentUsage->gpr[which];
  return eeUsageReadLater(usage) || !(usage & EeUsage::Live);
}

// HI or LO's half = sext32(value). The lower half goes into a register of its own where
// KeepHiLoInRegister says so, else into the register file, where an XMM copy's upper half is
// written first.
void SetHiLoHalf(int which, int half, RegOperand value)
{
  if (half == 0 && recCurrentUsage && KeepHiLoInRegister(which))
  {
    EmitMovsxdRegReg(R64(_obtainX86reg(AllocGpr, which, AllocMode::Write)), value);
    return;
  }
  if (half == 0)
  {
    _evictGPRfromX86(which, EvictAction::Discard);
    _evictGPRfromXMM(which, EvictAction::Release);
  }
  const RegOperand wide = R64(value.id);
  EmitMovsxdRegReg(wide, value);
  EmitMovMemReg(HiLoHalf(which, half), wide);
}

// LO = sext32(EAX), HI = sext32(EDX) in one half, and rd = LO when asked. rd takes the low word
// first, straight from the result, with its sign extension left pending as the 32-bit ALU results
// leave theirs.
void WriteHiLo(int half, bool writeRd)
{
  if (writeRd && recRd() != 0)
  {
    const int rd = FreshDestination(recRd());
    EmitMovRegReg(R32(rd), EAX);
    _setSext32PendingX86reg(rd);
  }
  SetHiLoHalf(kLo, half, EAX);
  SetHiLoHalf(kHi, half, EDX);
}

// EAX = rs32 and ECX = rt32. The second pipeline's forms, which write the register file's upper
// halves, and those that read HI and LO have HI and LO there first.
void LoadMulDivOperands(bool readsOrHalf1)
{
  if (readsOrHalf1)
    ReleaseHiLo();
  recLoadGPRToHost(EAX, recRs(), false);
  recLoadGPRToHost(ECX, recRt(), false);
}

// EDX:EAX = EAX times rs32, rs taken from its general register or its home where it has one
// there, else through ECX.
void MultiplyEaxBy(const UnaryGroup& kind, int rs)
{
  if (rs != 0 && !eeRecIsConst(rs) && _checkXMMreg(AllocGpr, rs, 0) < 0)
  {
    // Only the low word takes part: a pending sign extension stays pending.
    const int reg = _checkX86reg(AllocGpr, rs, AllocMode::Read | AllocMode::Low32);
    if (reg >= 0)
      EmitUnaryGroupReg(kind, R32(reg));
    else
      EmitUnaryGroupMem(kind, Gpr(rs, 4));
    return;
  }
  recLoadGPRToHost(ECX, rs, false);
  EmitUnaryGroupReg(kind, ECX);
}

// MULT(U)(1): EDX:EAX = rs32 * rt32; LO, HI and rd take the sign-extended words.
template <bool Signed, int Half>
void recMultiply()
{
  if (Half != 0)
    ReleaseHiLo();
  recLoadGPRToHost(EAX, recRt(), false);
  MultiplyEaxBy(Signed ? kImul : kMul, recRs());
  WriteHiLo(Half, true);
}

// MADD(U)(1): the selected halves' 64-bit HI:LO plus rs32 * rt32.
template <bool Signed, int Half>
void recMultiplyAdd()
{
  LoadMulDivOperands(true);
  EmitUnaryGroupReg(Signed ? kImul : kMul, ECX);
  EmitAluRegMem(kAdd, EAX, recMem(&eeCpuRegs.lo.u64[Half], 4));
  EmitAluRegMem(kAdc, EDX, recMem(&eeCpuRegs.hi.u64[Half], 4));
  WriteHiLo(Half, true);
}

// EAX = the quotient and EDX = the remainder of EAX by ECX, for divisors the host divide takes.
void HostDivide(bool sign)
{
  if (sign)
  {
    EmitCdq();
    EmitUnaryGroupReg(kIdiv, ECX);
  }
  else
  {
    EmitAluRegReg(kXor, EDX, EDX);
    EmitUnaryGroupReg(kDiv, ECX);
  }
}

// A division by 0 gives -1 (+1 for a negative signed dividend) remainder the dividend.
void DivideByZero(bool sign)
{
  EmitMovRegReg(EDX, EAX);
  if (sign)
  {
    EmitShiftRegImm(kSar, EAX, 31);
    EmitShiftRegImm(kShl, EAX, 1);
    EmitUnaryGroupReg(kNot, EAX);
  }
  else
  {
    EmitMovRegImm(EAX, -1, false);
  }
}

// A signed division by -1 negates the dividend remainder 0: 0x80000000 stays 0x80000000, where
// the host divide would trap.
void DivideByMinusOne()
{
  EmitUnaryGroupReg(kNeg, EAX);
  EmitAluRegReg(kXor, EDX, EDX);
}

// DIV(U)(1): LO = quotient, HI = remainder. A known divisor takes only its case; otherwise the
// host divide runs straight on, with the divisors 0 and (signed) -1 branched off.
template <bool Signed, int Half>
void recDivide()
{
  LoadMulDivOperands(Half != 0);
  const int rt = recRt();
  if (eeRecIsConst(rt))
  {
    const int32_t divisor = static_cast<int32_t>(Const(rt));
    if (divisor == 0)
      DivideByZero(Signed);
    else if (Signed && divisor == -1)
      DivideByMinusOne();
    else
      HostDivide(Signed);
    WriteHiLo(Half, false);
    return;
  }
  EmitTestRegReg(ECX, ECX);
  uint8_t* const zero = OpenJz8(0);
  uint8_t* minusOne = nullptr;
  if (Signed)
  {
    EmitAluRegImm(kCmp, ECX, -1);
    minusOne = OpenJz8(0);
  }
  HostDivide(Signed);
  uint8_t* const divided = OpenJmp8(0);
  PatchJump8(zero);
  DivideByZero(Signed);
  if (Signed)
  {
    uint8_t* const zeroDone = OpenJmp8(0);
    PatchJump8(minusOne);
    DivideByMinusOne();
    PatchJump8(zeroDone);
  }
  PatchJump8(divided);
  WriteHiLo(Half, false);
}

// --- Conditional moves --------------------------------------------------------------------------

// Flags from rt: zero or not.
void TestRt(EeRecInfo info)
{
  const Operand t = OperandT(info);
  if (t.InReg())
    EmitTestRegReg(R64(t.reg), R64(t.reg));
  else
    EmitAluMemImm(kCmp, Gpr(t.gpr, 8), 0);
}

// MOVZ (rd = rs when rt is 0) and MOVN (when rt is not 0). rd keeps its value otherwise, so it is
// read as well.
template <bool OnZero>
void recConditionalMove()
{
  const int rs = recRs(), rt = recRt(), rd = recRd();
  if (rd == rs || (eeRecIsConst(rt) && (Const(rt) == 0) != OnZero))
    return;
  constexpr ConditionCode condition = OnZero ? kCondE : kCondNE;
  recGenRdRsRt([] { Const(recRd()) = Const(recRs()); },
               [](EeRecInfo info) {
                 // Loaded ahead of the test: a zero is loaded with XOR, which sets the flags.
                 EmitMovRegImm64(RAX, static_cast<int64_t>(Const(recRs())), false);
                 TestRt(info);
                 EmitCmovRegReg(condition, R64(eeRecInfoD(info)), RAX);
               },
               [](EeRecInfo info) { MovFrom(R64(eeRecInfoD(info)), OperandS(info)); },
               [](EeRecInfo info) {
                 const Operand s = OperandS(info);
                 TestRt(info);
                 if (s.InReg())
                   EmitCmovRegReg(condition, R64(eeRecInfoD(info)), R64(s.reg));
                 else
                   EmitCmovRegMem(condition, R64(eeRecInfoD(info)), Gpr(s.gpr, 8));
               },
               NoRename | ReadD | WriteD | ReadS | ReadT);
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
  {Special(0x00), recSLL}, {Special(0x02), recShiftImm<kShiftRightLogical, 4, 0>},
  {Special(0x03), recShiftImm<kShiftRightArithmetic, 4, 0>}, {Special(0x38), recShiftImm<kShiftLeft, 8, 0>},
  {Special(0x3A), recShiftImm<kShiftRightLogical, 8, 0>}, {Special(0x3B), recShiftImm<kShiftRightArithmetic, 8, 0>},
  {Special(0x3C), recShiftImm<kShiftLeft, 8, 32>}, {Special(0x3E), recShiftImm<kShiftRightLogical, 8, 32>},
  {Special(0x3F), recShiftImm<kShiftRightArithmetic, 8, 32>}, {Special(0x04), recShiftVar<kShiftLeft, 4>},
  {Special(0x06), recShiftVar<kShiftRightLogical, 4>}, {Special(0x07), recShiftVar<kShiftRightArithmetic, 4>},
  {Special(0x14), recShiftVar<kShiftLeft, 8>}, {Special(0x16), recShiftVar<kShiftRightLogical, 8>},
  {Special(0x17), recShiftVar<kShiftRightArithmetic, 8>},
  {Special(0x0A), recConditionalMove<true>}, {Special(0x0B), recConditionalMove<false>},
  {Special(0x10), recMoveFromHiLo<kHi, 0>}, {Special(0x11), recMoveToHiLo<kHi, 0>},
  {Special(0x12), recMoveFromHiLo<kLo, 0>}, {Special(0x13), recMoveToHiLo<kLo, 0>},
  {Special(0x18), recMultiply<true, 0>}, {Special(0x19), recMultiply<false, 0>},
  {Special(0x1A), recDivide<true, 0>}, {Special(0x1B), recDivide<false, 0>},
  {MmiWord(0x10), recMoveFromHiLo<kHi, 1>}, {MmiWord(0x11), recMoveToHiLo<kHi, 1>},
  {MmiWord(0x12), recMoveFromHiLo<kLo, 1>}, {MmiWord(0x13), recMoveToHiLo<kLo, 1>},
  {MmiWord(0x18), recMultiply<true, 1>}, {MmiWord(0x19), recMultiply<false, 1>},
  {MmiWord(0x1A), recDivide<true, 1>}, {MmiWord(0x1B), recDivide<false, 1>},
  {MmiWord(0x00), recMultiplyAdd<true, 0>}, {MmiWord(0x01), recMultiplyAdd<false, 0>},
  {MmiWord(0x20), recMultiplyAdd<true, 1>}, {MmiWord(0x21), recMultiplyAdd<false, 1>},
  {Main(8), recADDIU}, {Main(9), recADDIU}, {Main(10), recSetLessImm<true>}, {Main(11), recSetLessImm<false>},
  {Main(12), recLogicalImm<kLogicalAnd>}, {Main(13), recLogicalImm<kLogicalOr>},
  {Main(14), recLogicalImm<kLogicalXor>}, {Main(15), recLUI}, {Main(24), recDADDIU}, {Main(25), recDADDIU},
};

} // namespace

void recRegisterIntegerGenerators()
{
  recAddGenerators(kIntegerGenerators, static_cast<int>(std::size(kIntegerGenerators)));
}
