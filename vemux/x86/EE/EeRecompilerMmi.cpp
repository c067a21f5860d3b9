// The generators of the EE's multimedia instructions: whole 128-bit GPRs, HI and LO in XMM
// registers, one SSE2/SSSE3/SSE4.1 sequence per instruction. Register 0 as a source folds into a
// move, a zero or a shift; a write to register 0 emits nothing unless HI and LO change too. The
// divides and PMFHL's saturating word form run the interpreter's bodies. Only the legacy SSE
// encodings are written.
#include "vemux/x86/EE/EeRecompiler.h"

#include "vemux/x86/CompileState.h"
#include "vemux/x86/EE/EeRecTemplates.h"
#include "vemux/x86/RegCache/RegCache.h"

#include "common/Logger.h"
#include "common/emitter/Emitter.h"
#include "vemux/EE/EeInterpreterBodies.h"
#include "vemux/EE/EeInterpreterFields.h"
#include "vemux/EE/EeRegisters.h"

#include <bit>
#include <iterator>

using namespace x86Emitter;
using namespace EeRecUse;
using namespace EeRecInfoBits;

namespace {

// QFSRV's rt:rs pair when the two are not adjacent in the register file.
alignas(16) uint8_t recQfsrvScratch[32];
alignas(16) const uint32_t kLowHalfwords[4] = {0x0000FFFF, 0x0000FFFF, 0x0000FFFF, 0x0000FFFF};

RegOperand X(int xmm)
{
  return RegOperand{16, xmm};
}

int Sa()
{
  return static_cast<int>(EeInterpreter::SaField());
}

// The registers of one instruction: D, S, T, LO and HI as the template handed them out.
struct Regs
{
  int d, s, t, lo, hi;
  explicit Regs(EeRecInfo info)
    : d(eeRecInfoD(info)), s(eeRecInfoS(info)), t(eeRecInfoT(info)), lo(eeRecInfoLo(info)), hi(eeRecInfoHi(info))
  {
  }
};

// A temporary XMM register, released at the end of its scope.
class Temp
{
public:
  Temp() : reg_(_takeTempXMMreg()) {}
  ~Temp() { _releaseXMMreg(reg_); }
  Temp(const Temp&) = delete;
  Temp& operator=(const Temp&) = delete;
  operator int() const { return reg_; }

private:
  int reg_;
};

void Mov(int d, int s)
{
  if (d != s)
    EmitSimdMove(kMovdqa, X(d), X(s));
}
// d = a op b; for a commutative operation the emitter exchanges the sources when d is b.
void Op(SimdOpcode op, int d, int a, int b)
{
  EmitSimd3Reg(op, X(d), X(a), X(b));
}
// d = a op b for an operation that is not commutative: when d is b (and not a), b goes to a
// temporary first.
void OpNc(SimdOpcode op, int d, int a, int b)
{
  if (d == a || d != b)
  {
    Op(op, d, a, b);
    return;
  }
  const Temp t;
  Mov(t, b);
  Mov(d, a);
  Op(op, d, d, t);
}
void Shift(const SimdShiftOp& shift, int d, int s, int count)
{
  EmitSimdShiftImm(shift, X(d), X(s), static_cast<uint8_t>(count));
}
void Shuffle(SimdOpcode op, int d, int s, uint8_t imm)
{
  EmitSimdRegRegImm(op, X(d), X(s), imm);
}
void Blend(SimdOpcode op, int d, int a, int b, uint8_t imm)
{
  EmitSimd3RegImm(op, X(d), X(a), X(b), imm);
}
void Zero(int d)
{
  EmitSimdRegReg(kPxor, X(d), X(d));
}
void Ones(int d)
{
  EmitSimdRegReg(kPcmpeq.d, X(d), X(d));
}
void Unary(SimdOpcode op, int d, int s)
{
  EmitSimdRegReg(op, X(d), X(s));
}

// rd's sources as they are read: register 0 is not loaded where a generator folds it.
EeRecUsage FoldedSources()
{
  return WriteD | (recRs() != 0 ? ReadS : 0) | (recRt() != 0 ? ReadT : 0);
}

// The template, the body and the end of the instruction for a generator writing only rd.
template <typename Body>
void WithRd(EeRecUsage usage, Body body)
{
  if (recRd() == 0)
    return;
  body(Regs(recGenMmiXmm(usage)));
  _endInstructionXMM();
}

template <typename Body>
void WithRegs(EeRecUsage usage, Body body)
{
  body(Regs(recGenMmiXmm(usage)));
  _endInstructionXMM();
}

// ---- additions, subtractions, absolute values, comparisons ----

// The single opcodes the generator templates below take: a template argument names a whole
// object, not a member of one.
const SimdOpcode kPaddB = kPadd.b;
const SimdOpcode kPaddD = kPadd.d;
const SimdOpcode kPaddSb = kPadd.sb;
const SimdOpcode kPaddSw = kPadd.sw;
const SimdOpcode kPaddUsw = kPadd.usw;
const SimdOpcode kPaddW = kPadd.w;
const SimdOpcode kPcmpeqB = kPcmpeq.b;
const SimdOpcode kPcmpeqD = kPcmpeq.d;
const SimdOpcode kPcmpeqW = kPcmpeq.w;
const SimdOpcode kPcmpgtB = kPcmpgt.b;
const SimdOpcode kPcmpgtD = kPcmpgt.d;
const SimdOpcode kPcmpgtW = kPcmpgt.w;
const SimdOpcode kPmaxSw = kPmax.sw;
const SimdOpcode kPminSd = kPmin.sd;
const SimdOpcode kPminSw = kPmin.sw;
const SimdOpcode kPsubB = kPsub.b;
const SimdOpcode kPsubD = kPsub.d;
const SimdOpcode kPsubSb = kPsub.sb;
const SimdOpcode kPsubSw = kPsub.sw;
const SimdOpcode kPsubUsb = kPsub.usb;
const SimdOpcode kPsubUsw = kPsub.usw;
const SimdOpcode kPsubW = kPsub.w;
const SimdOpcode kPunpckHbw = kPunpck.hbw;
const SimdOpcode kPunpckHdq = kPunpck.hdq;
const SimdOpcode kPunpckHwd = kPunpck.hwd;
const SimdOpcode kPunpckLbw = kPunpck.lbw;
const SimdOpcode kPunpckLdq = kPunpck.ldq;
const SimdOpcode kPunpckLwd = kPunpck.lwd;
const SimdShiftOp kPsrlD = kPsrl.d;
const SimdShiftOp kPsrlQ = kPsrl.q;
const SimdShiftOp kPsrlW = kPsrl.w;

template <const SimdOpcode& Opcode>
void recCommutative()
{
  WithRd(0xD0, [](const Regs& r) { Op(Opcode, r.d, r.s, r.t); });
}

template <const SimdOpcode& Opcode>
void recNonCommutative()
{
  WithRd(0xD0, [](const Regs& r) { OpNc(Opcode, r.d, r.s, r.t); });
}

// rd = rs op rt where op with 0 gives the other operand (PADDH, PADDW, POR).
template <const SimdOpcode& Opcode>
void recFoldingZero()
{
  WithRd(FoldedSources(), [](const Regs& r) {
    const bool s = recRs() != 0, t = recRt() != 0;
    if (s && t)
      Op(Opcode, r.d, r.s, r.t);
    else if (s)
      Mov(r.d, r.s);
    else if (t)
      Mov(r.d, r.t);
    else
      Zero(r.d);
  });
}

void recPADDUB()
{
  WithRd(WriteD | ReadS | (recRt() != 0 ? ReadT : 0), [](const Regs& r) {
    if (recRt() != 0)
      Op(kPadd.usb, r.d, r.s, r.t);
    else
      Mov(r.d, r.s);
  });
}

// Signed 32-bit saturating add: lanes whose operands have one sign and whose wrapped sum has the
// other take the limit of the operands' sign.
void recPADDSW()
{
  WithRd(0xD0, [](const Regs& r) {
    const Temp a, b, c;
    if (r.s == r.t)
    {
      Mov(a, r.s);
      Op(kPadd.d, r.d, r.s, r.s);
      Op(kPxor, a, a, r.d);
    }
    else
    {
      Op(kPxor, a, r.s, r.t);
      const int other = r.d == r.s ? r.t : r.s;
      Op(kPadd.d, r.d, r.s, r.t);
      Op(kPxor, b, other, r.d);
      Op(kPandn, a, a, b);
    }
    Shift(kPsra.d, a, a, 31);
    Ones(b);
    Op(kPxor, a, a, b);
    Shift(kPsll.d, b, b, 31);
    Shift(kPsra.d, c, r.d, 31);
    Op(kPxor, b, b, c);
    Op(kPand, r.d, r.d, a);
    Op(kPandn, a, a, b);
    Op(kPor, r.d, r.d, a);
  });
}

// Signed 32-bit saturating subtract: overflow where the operands' signs differ and the result's
// sign is not rs's; such lanes take the limit of rs's sign.
void recPSUBSW()
{
  WithRd(0xD0, [](const Regs& r) {
    const Temp a, b, c;
    Shift(kPsrl.d, a, r.s, 31);
    Shift(kPsrl.d, b, r.t, 31);
    OpNc(kPsub.d, r.d, r.s, r.t);
    Shift(kPsrl.d, c, r.d, 31);
    Op(kPcmpeq.d, b, b, a);
    Op(kPcmpeq.d, c, c, a);
    Op(kPor, c, c, b);
    Ones(b);
    Shift(kPsrl.d, b, b, 1);
    Op(kPadd.d, b, b, a);
    Op(kPand, r.d, r.d, c);
    Op(kPandn, c, c, b);
    Op(kPor, r.d, r.d, c);
  });
}

// Unsigned 32-bit saturating add: a carry (rs above the sum, compared with the sign bits
// flipped) makes the lane all ones.
void recPADDUW()
{
  WithRd(FoldedSources(), [](const Regs& r) {
    const bool s = recRs() != 0, t = recRt() != 0;
    if (!t)
    {
      if (s)
        Mov(r.d, r.s);
      else
        Zero(r.d);
      return;
    }
    if (!s)
    {
      Mov(r.d, r.t);
      return;
    }
    const Temp f, g;
    Ones(g);
    Shift(kPsll.d, g, g, 31);
    Op(kPxor, f, r.s, g);
    Op(kPadd.d, r.d, r.s, r.t);
    Op(kPxor, g, r.d, g);
    Op(kPcmpgt.d, f, f, g);
    Op(kPor, r.d, r.d, f);
  });
}

// Unsigned 32-bit subtract saturating at zero.
void recPSUBUW()
{
  WithRd(0xD0, [](const Regs& r) {
    const Temp b, c;
    Ones(b);
    Shift(kPsll.d, b, b, 31);
    Op(kPxor, c, r.t, b);
    Op(kPxor, b, r.s, b);
    OpNc(kPsub.d, r.d, r.s, r.t);
    Op(kPcmpgt.d, b, b, c);
    Op(kPand, r.d, r.d, b);
  });
}

// Halfwords 0-3 are rs - rt, 4-7 rs + rt.
void recPADSBH()
{
  WithRd(0xD0, [](const Regs& r) {
    if (r.s == r.t)
    {
      Op(kPadd.w, r.d, r.s, r.s);
      EmitSimdByteShiftImm(kPsrl, X(r.d), X(r.d), 8);
      EmitSimdByteShiftImm(kPsll, X(r.d), X(r.d), 8);
      return;
    }
    const Temp t;
    Op(kPsub.w, t, r.s, r.t);
    Op(kPadd.w, r.d, r.s, r.t);
    Blend(kPblend.w, r.d, r.d, t, 0x0F);
  });
}

// The absolute value, with the most negative element becoming the largest positive one.
template <bool Words>
void recPABS()
{
  WithRd(0x90, [](const Regs& r) {
    const Temp t;
    Ones(t);
    Shift(Words ? kPsll.d : kPsll.w, t, t, Words ? 31 : 15);
    Op(Words ? kPcmpeq.d : kPcmpeq.w, t, t, r.t);
    Unary(Words ? kPabs.d : kPabs.w, r.d, r.t);
    Op(kPxor, r.d, r.d, t);
  });
}

void recPMAXW()
{
  WithRd(0xD0, [](const Regs& r) {
    if (r.s == r.t)
      Mov(r.d, r.s);
    else
      Op(kPmax.sd, r.d, r.s, r.t);
  });
}

// ---- logical ----

void recPNOR()
{
  WithRd(FoldedSources(), [](const Regs& r) {
    const bool s = recRs() != 0, t = recRt() != 0;
    if (!s && !t)
    {
      Ones(r.d);
      return;
    }
    if (s && t)
    {
      Op(kPor, r.d, r.s, r.t);
      const Temp ones;
      Ones(ones);
      Op(kPxor, r.d, r.d, ones);
      return;
    }
    const int source = s ? r.s : r.t;
    if (r.d == source)
    {
      const Temp ones;
      Ones(ones);
      Op(kPxor, r.d, r.d, ones);
    }
    else
    {
      Ones(r.d);
      Op(kPxor, r.d, r.d, source);
    }
  });
}

// ---- shifts ----

template <const SimdShiftRecord& Kind, bool Halfwords>
void recShiftImmediate()
{
  WithRd(0x90, [](const Regs& r) {
    const int count = Halfwords ? Sa() & 15 : Sa();
    if (count == 0)
      Mov(r.d, r.t);
    else
      Shift(Halfwords ? Kind.w : Kind.d, r.d, r.t, count);
  });
}

// Words 0 and 2 of rt shifted by bits 0-4 of words 0 and 2 of rs, each result sign-extended to
// its doubleword.
template <const SimdShiftRecord& Kind>
void recShiftVariable()
{
  WithRd(FoldedSources(), [](const Regs& r) {
    if (recRt() == 0)
    {
      Zero(r.d);
      return;
    }
    if (recRs() == 0)
    {
      Shuffle(kPshuf.d, r.d, r.t, 0x88);
      EmitPmovExtDQ(kPmovsx, X(r.d), X(r.d));
      return;
    }
    const Temp f, g;
    Shift(kPsll.q, f, r.s, 59);
    Shift(kPsrl.q, f, f, 59);
    Op(kMovl, g, g, r.t);
    Op(Kind.d.reg, r.d, r.t, f);
    Op(kMovl, f, f, f);
    Op(Kind.d.reg, g, g, f);
    Op(kPunpck.ldq, r.d, r.d, g);
    EmitPmovExtDQ(kPmovsx, X(r.d), X(r.d));
  });
}

// rd = the 16 bytes from byte SA of the 32 bytes rs:rt (rt the lower half).
void recQFSRV()
{
  const int rs = recRs(), rt = recRt(), rd = recRd();
  if (rd == 0)
    return;
  MemOperand pair = MakeMemOperand(RCX, RAX, 1, 0);
  pair.access_size = 16;
  if (rs == rt + 1)
  {
    // The pair is already consecutive in the register file.
    recFlushGpr(rs, false);
    recFlushGpr(rt, false);
    const Regs r(recGenMmiXmm(WriteD));
    EmitMovRegMem(EAX, recMem(&eeCpuRegs.shiftAmount, 4));
    EmitLoadAddress(RCX, &eeCpuRegs.gpr[rt]);
    EmitSimdLoad(kMovdqaMovdqu, X(r.d), pair);
  }
  else
  {
    const Regs r(recGenMmiXmm(0xD0));
    EmitMovRegMem(EAX, recMem(&eeCpuRegs.shiftAmount, 4));
    EmitLoadAddress(RCX, recQfsrvScratch);
    MemOperand low = MakeMemOperand(RCX, NoRegister, 0, 0), high = MakeMemOperand(RCX, NoRegister, 0, 16);
    low.access_size = high.access_size = 16;
    EmitSimdStore(kMovdqa, low, X(r.t));
    EmitSimdStore(kMovdqa, high, X(r.s));
    EmitSimdLoad(kMovdqaMovdqu, X(r.d), pair);
  }
  _endInstructionXMM();
}

// ---- packing, extending, interleaving ----

EeRecUsage SourcesUnlessRsIsZero()
{
  return recRs() == 0 ? 0x90 : 0xD0;
}

// Words 0 and 2 of rt, then of rs.
void recPPACW()
{
  WithRd(SourcesUnlessRsIsZero(), [](const Regs& r) {
    if (recRs() == 0)
    {
      Shuffle(kPshuf.d, r.d, r.t, 0x88);
      EmitSimdByteShiftImm(kPsrl, X(r.d), X(r.d), 8);
      return;
    }
    const Temp t;
    if (r.d == r.t)
    {
      Shuffle(kPshuf.d, t, r.s, 0x88);
      Shuffle(kPshuf.d, r.d, r.d, 0x88);
      Op(kPunpck.lqdq, r.d, r.d, t);
    }
    else
    {
      Shuffle(kPshuf.d, t, r.t, 0x88);
      Shuffle(kPshuf.d, r.d, r.s, 0x88);
      Op(kPunpck.lqdq, t, t, r.d);
      Mov(r.d, t);
    }
  });
}

// The even halfwords of rt, then of rs.
void recPPACH()
{
  WithRd(SourcesUnlessRsIsZero(), [](const Regs& r) {
    if (recRs() == 0)
    {
      Shuffle(kPshuf.lw, r.d, r.t, 0x88);
      Shuffle(kPshuf.hw, r.d, r.d, 0x88);
      EmitSimdByteShiftImm(kPsll, X(r.d), X(r.d), 4);
      EmitSimdByteShiftImm(kPsrl, X(r.d), X(r.d), 8);
      return;
    }
    const Temp t;
    Shuffle(kPshuf.lw, t, r.s, 0x88);
    Shuffle(kPshuf.lw, r.d, r.t, 0x88);
    Shuffle(kPshuf.hw, t, t, 0x88);
    Shuffle(kPshuf.hw, r.d, r.d, 0x88);
    EmitSimdByteShiftImm(kPsrl, X(t), X(t), 4);
    EmitSimdByteShiftImm(kPsrl, X(r.d), X(r.d), 4);
    Op(kPunpck.lqdq, r.d, r.d, t);
  });
}

// The even bytes of rt, then of rs.
void recPPACB()
{
  WithRd(SourcesUnlessRsIsZero(), [](const Regs& r) {
    const Temp t;
    if (recRs() == 0)
      Zero(t);
    else
      Shift(kPsll.w, t, r.s, 8);
    Shift(kPsll.w, r.d, r.t, 8);
    if (recRs() != 0)
      Shift(kPsrl.w, t, t, 8);
    Shift(kPsrl.w, r.d, r.d, 8);
    Op(kPack.uswb, r.d, r.d, t);
  });
}

// Per word of rt, the 1:5:5:5 halfword widened to 8:8:8:8.
void recPEXT5()
{
  WithRd(0x90, [](const Regs& r) {
    const Temp a, b;
    Shift(kPsll.d, a, r.t, 27);
    Shift(kPsrl.d, a, a, 24);
    Shift(kPsrl.d, b, r.t, 5);
    Shift(kPsll.d, b, b, 27);
    Shift(kPsrl.d, b, b, 16);
    Op(kPor, a, a, b);
    Shift(kPsrl.d, b, r.t, 10);
    Shift(kPsll.d, b, b, 27);
    Shift(kPsrl.d, b, b, 8);
    Op(kPor, a, a, b);
    Shift(kPsrl.d, b, r.t, 15);
    Shift(kPsll.d, b, b, 31);
    Op(kPor, r.d, a, b);
  });
}

// Per word of rt, the 8:8:8:8 colour narrowed to 1:5:5:5 in the low halfword.
void recPPAC5()
{
  WithRd(0x90, [](const Regs& r) {
    const Temp a, b;
    Shift(kPsrl.d, a, r.t, 31);
    Shift(kPsll.d, a, a, 15);
    Shift(kPsll.d, b, r.t, 24);
    Shift(kPsrl.d, b, b, 27);
    Op(kPor, a, a, b);
    Shift(kPsll.d, b, r.t, 16);
    Shift(kPsrl.d, b, b, 27);
    Shift(kPsll.d, b, b, 5);
    Op(kPor, a, a, b);
    Shift(kPsll.d, b, r.t, 8);
    Shift(kPsrl.d, b, b, 27);
    Shift(kPsll.d, b, b, 10);
    Op(kPor, r.d, a, b);
  });
}

// rt's and rs's elements interleaved, rt's first; with rs = r0 rt's elements zero-extended.
template <const SimdOpcode& Unpack, const SimdShiftOp& Widen, int Bits>
void recExtend()
{
  WithRd(SourcesUnlessRsIsZero(), [](const Regs& r) {
    if (recRs() != 0)
    {
      OpNc(Unpack, r.d, r.t, r.s);
      return;
    }
    Op(Unpack, r.d, r.d, r.t);
    Shift(Widen, r.d, r.d, Bits);
  });
}

// rt's low halfwords interleaved with rs's high ones.
void recPINTH()
{
  WithRd(0xD0, [](const Regs& r) {
    if (r.d == r.s)
    {
      const Temp t;
      Op(kMovl, t, t, r.s);
      if (r.d != r.t)
        EmitMovqRegs(X(r.d), X(r.t));
      Op(kPunpck.lwd, r.d, r.d, t);
      return;
    }
    Op(kMovh, r.d, r.d, r.t);
    Op(kPunpck.hwd, r.d, r.d, r.s);
  });
}

// The even halfwords of rt in each word's low half, of rs in its high half.
void recPINTEH()
{
  WithRd(FoldedSources(), [](const Regs& r) {
    const bool s = recRs() != 0, t = recRt() != 0;
    if (s && t)
    {
      if (r.s == r.t)
      {
        Shuffle(kPshuf.lw, r.d, r.s, 0xA0);
        Shuffle(kPshuf.hw, r.d, r.d, 0xA0);
      }
      else if (r.d == r.t)
      {
        const Temp w;
        Shift(kPsll.d, w, r.s, 16);
        Blend(kPblend.w, r.d, r.d, w, 0xAA);
      }
      else
      {
        Shift(kPsll.d, r.d, r.s, 16);
        Blend(kPblend.w, r.d, r.d, r.t, 0x55);
      }
    }
    else if (s)
    {
      Shift(kPsll.d, r.d, r.s, 16);
    }
    else if (t)
    {
      Mov(r.d, r.t);
      EmitSimdRegMem(kPand, X(r.d), recMem(kLowHalfwords, 16));
    }
    else
    {
      Zero(r.d);
    }
  });
}

// rt's low doubleword, then rs's.
void recPCPYLD()
{
  WithRd(SourcesUnlessRsIsZero(), [](const Regs& r) {
    if (recRs() == 0)
    {
      EmitMovqRegs(X(r.d), X(r.t));
    }
    else if (r.d == r.t)
    {
      Op(kPunpck.lqdq, r.d, r.t, r.s);
    }
    else if (r.s == r.t)
    {
      Shuffle(kPshuf.d, r.d, r.t, 0x44);
    }
    else if (r.d == r.s)
    {
      Op(kPunpck.lqdq, r.d, r.d, r.t);
      Shuffle(kPshuf.d, r.d, r.d, 0x4E);
    }
    else
    {
      EmitMovqRegs(X(r.d), X(r.t));
      Op(kPunpck.lqdq, r.d, r.d, r.s);
    }
  });
}

// rs's high doubleword, then rt's.
void recPCPYUD()
{
  WithRd(recRt() == 0 ? 0x50 : 0xD0, [](const Regs& r) {
    if (recRt() == 0)
    {
      if (r.d == r.s)
      {
        Op(kPunpck.hqdq, r.d, r.d, r.d);
        EmitMovqRegs(X(r.d), X(r.d));
      }
      else
      {
        Zero(r.d);
        Op(kMovl, r.d, r.d, r.s);
      }
    }
    else if (r.d == r.s)
    {
      Op(kPunpck.hqdq, r.d, r.s, r.t);
    }
    else if (r.d == r.t)
    {
      Op(kPunpck.hqdq, r.d, r.d, r.s);
      Shuffle(kPshuf.d, r.d, r.d, 0x4E);
    }
    else if (r.s == r.t)
    {
      Shuffle(kPshuf.d, r.d, r.s, 0xEE);
    }
    else
    {
      Mov(r.d, r.s);
      Op(kPunpck.hqdq, r.d, r.d, r.t);
    }
  });
}

// Halfword shuffles within each doubleword of rt.
template <uint8_t Pattern>
void recHalfwordShuffle()
{
  WithRd(0x90, [](const Regs& r) {
    Shuffle(kPshuf.lw, r.d, r.t, Pattern);
    Shuffle(kPshuf.hw, r.d, r.d, Pattern);
  });
}

template <uint8_t Pattern>
void recWordShuffle()
{
  WithRd(0x90, [](const Regs& r) { Shuffle(kPshuf.d, r.d, r.t, Pattern); });
}

// The number of leading bits equal to the sign, less one, of a word.
uint32_t LeadingSignBits(uint32_t x)
{
  const uint32_t y = x ^ static_cast<uint32_t>(static_cast<int32_t>(x) >> 31);
  return static_cast<uint32_t>(std::countl_zero(y)) - 1;
}

// ECX = the count of EAX's word, stored to `to`.
void EmitLeadingSignBits(const MemOperand& to)
{
  EmitMovRegImm(ECX, 31, false);
  EmitTestRegReg(EAX, EAX);
  uint8_t* positive = OpenJns8(0);
  EmitUnaryGroupReg(kNot, EAX);
  PatchJump8(positive);
  EmitBitScanRegReg(kBsr, EAX, EAX);
  uint8_t* zero = OpenJz8(0);
  EmitAluRegReg(kSub, ECX, EAX);
  EmitIncDecReg(kDec, ECX);
  PatchJump8(zero);
  EmitMovMemReg(to, ECX);
}

// Words 0 and 1 of rd; its upper doubleword is left alone.
void recPLZCW()
{
  const int rs = recRs(), rd = recRd();
  if (rd == 0)
    return;
  if (eeRecIsConst(rs))
  {
    const uint64_t value = eeRecConstValues[rs];
    recDeleteGpr(rd, false);
    eeRecConstValues[rd] = static_cast<uint64_t>(LeadingSignBits(static_cast<uint32_t>(value >> 32))) << 32 |
                           LeadingSignBits(static_cast<uint32_t>(value));
    eeRecConstMask |= 1u << rd;
    eeRecConstFlushed &= ~(1u << rd);
    return;
  }
  // Both words of rs into EAX and EDX before rd's copies go.
  const int xmm = _checkXMMreg(AllocGpr, rs, AllocMode::Read);
  const int gpr = xmm < 0 ? _checkX86reg(AllocGpr, rs, AllocMode::Read) : -1;
  if (xmm >= 0)
  {
    EmitMovdFromXmm(EAX, X(xmm));
    EmitPextrd(EDX, X(xmm), 1);
  }
  else if (gpr >= 0)
  {
    EmitMovRegReg(RAX, RegOperand{8, gpr});
    EmitMovRegReg(RDX, RAX);
    EmitShiftRegImm(kShr, RDX, 32);
  }
  else
  {
    EmitMovRegMem(EAX, recMem(&eeCpuRegs.gpr[rs].u32[0], 4));
    EmitMovRegMem(EDX, recMem(&eeCpuRegs.gpr[rs].u32[1], 4));
  }
  recDeleteGpr(rd, true);
  EmitLeadingSignBits(recMem(&eeCpuRegs.gpr[rd].u32[0], 4));
  EmitMovRegReg(EAX, EDX);
  EmitLeadingSignBits(recMem(&eeCpuRegs.gpr[rd].u32[1], 4));
  eeRecConstMask &= ~(1u << rd);
}

// ---- HI and LO ----

template <bool Hi>
void recMoveFromHiLo()
{
  WithRd(Hi ? 0x12 : 0x11, [](const Regs& r) { Mov(r.d, Hi ? r.hi : r.lo); });
}

template <bool Hi>
void recMoveToHiLo()
{
  WithRegs(Hi ? 0x48 : 0x44, [](const Regs& r) { Mov(Hi ? r.hi : r.lo, r.s); });
}

void recPMFHL()
{
  const int rd = recRd(), sa = Sa();
  if (rd == 0)
    return;
  if (sa == 2)
  {
    recDeleteGpr(rd, false);
    recEmitInterpreterCall(EeInterpreter::PMFHL);
    return;
  }
  if (sa > 4)
  {
    // rd keeps its value: the template loads it before handing it out for writing.
    LogError("PMFHL??  *vemux head esplode!*");
    WithRegs(ReadLo | ReadHi | WriteD | ReadD, [](const Regs&) {});
    return;
  }
  WithRegs(0x13, [sa](const Regs& r) {
    const Temp t;
    switch (sa)
    {
      case 0:
      case 1:
      {
        const uint8_t pattern = sa == 0 ? 0x88 : 0xDD;
        Shuffle(kPshuf.d, t, r.hi, pattern);
        Shuffle(kPshuf.d, r.d, r.lo, pattern);
        Op(kPunpck.ldq, r.d, r.d, t);
        break;
      }
      case 3:
        Shuffle(kPshuf.lw, t, r.hi, 0x88);
        Shuffle(kPshuf.lw, r.d, r.lo, 0x88);
        Shuffle(kPshuf.hw, t, t, 0x88);
        Shuffle(kPshuf.hw, r.d, r.d, 0x88);
        EmitSimdByteShiftImm(kPsrl, X(t), X(t), 4);
        EmitSimdByteShiftImm(kPsrl, X(r.d), X(r.d), 4);
        Op(kPunpck.ldq, r.d, r.d, t);
        break;
      default:
        Op(kPack.ssdw, r.d, r.lo, r.hi);
        Shuffle(kPshuf.d, r.d, r.d, 0xD8);
        break;
    }
  });
}

// Only the word form is defined; the others leave LO and HI alone.
void recPMTHL()
{
  if (Sa() != 0)
    return;
  WithRegs(0x4F, [](const Regs& r) {
    Blend(kBlend.ps, r.lo, r.lo, r.s, 0x05);
    EmitShufps(X(r.hi), X(r.hi), X(r.s), 0xDD);
    EmitShufps(X(r.hi), X(r.hi), X(r.hi), 0x72);
  });
}

// ---- multiplications ----

EeRecUsage MultiplyUsage(EeRecUsage base)
{
  const bool sources = recRs() != 0 && recRt() != 0;
  return base | (recRd() != 0 ? WriteD : 0) | (sources ? ReadS | ReadT : 0);
}

// LO and HI from the two 64-bit results in r: the sign-extended low and high words.
void SplitDoublewords(const Regs& r, int from)
{
  Shuffle(kPshuf.d, r.lo, from, 0x88);
  Shuffle(kPshuf.d, r.hi, from, 0xDD);
  EmitPmovExtDQ(kPmovsx, X(r.lo), X(r.lo));
  EmitPmovExtDQ(kPmovsx, X(r.hi), X(r.hi));
}

template <bool Signed>
void recPMULTW()
{
  WithRegs(MultiplyUsage(WriteLo | WriteHi), [](const Regs& r) {
    const bool rd = recRd() != 0;
    if (recRs() == 0 || recRt() == 0)
    {
      if (rd)
        Zero(r.d);
      Zero(r.lo);
      Zero(r.hi);
      return;
    }
    const int result = rd ? r.d : r.hi;
    Op(Signed ? kPmul.dq : kPmul.udq, result, r.s, r.t);
    SplitDoublewords(r, result);
  });
}

// The 64-bit accumulators HI:LO of words 0 and 2 plus (or minus) the products.
template <bool Signed, bool Subtract>
void recPMADDW()
{
  WithRegs(MultiplyUsage(ReadLo | ReadHi | WriteLo | WriteHi), [](const Regs& r) {
    EmitShufps(X(r.lo), X(r.lo), X(r.hi), 0x88);
    Shuffle(kPshuf.d, r.lo, r.lo, 0xD8);
    const int result = recRd() != 0 ? r.d : r.hi;
    if (recRs() == 0 || recRt() == 0)
      Zero(result);
    else
      Op(Signed ? kPmul.dq : kPmul.udq, result, r.s, r.t);
    if (Subtract)
    {
      Op(kPsub.q, r.lo, r.lo, result);
      Mov(result, r.lo);
    }
    else
    {
      Op(kPadd.q, result, result, r.lo);
    }
    SplitDoublewords(r, result);
  });
}

// The eight 32-bit halfword products, into `low` (products 0-3) and `high` (4-7).
void HalfwordProducts(const Regs& r, int low, int high)
{
  const Temp upper;
  Op(kPmul.lw, low, r.s, r.t);
  Op(kPmul.hw, upper, r.s, r.t);
  Op(kPunpck.hwd, high, low, upper);
  Op(kPunpck.lwd, low, low, upper);
}

void recPMULTH()
{
  WithRegs(ReadS | ReadT | WriteLo | WriteHi | (recRd() != 0 ? WriteD : 0), [](const Regs& r) {
    const Temp high;
    HalfwordProducts(r, r.lo, high);
    if (recRd() != 0)
    {
      Shuffle(kPshuf.d, r.d, r.lo, 0x88);
      Shuffle(kPshuf.d, r.hi, high, 0x88);
      Op(kPunpck.lqdq, r.d, r.d, r.hi);
    }
    Mov(r.hi, r.lo);
    Op(kPunpck.hqdq, r.hi, r.hi, high);
    Op(kPunpck.lqdq, r.lo, r.lo, high);
  });
}

template <bool Subtract>
void recPMADDH()
{
  WithRegs(ReadS | ReadT | ReadLo | ReadHi | WriteLo | WriteHi | (recRd() != 0 ? WriteD : 0), [](const Regs& r) {
    const Temp low, high;
    HalfwordProducts(r, low, high);
    {
      const Temp upper;
      Mov(upper, low);
      Op(kPunpck.hqdq, upper, upper, high);
      Op(kPunpck.lqdq, low, low, high);
      Op(Subtract ? kPsub.d : kPadd.d, r.lo, r.lo, low);
      Op(Subtract ? kPsub.d : kPadd.d, r.hi, r.hi, upper);
    }
    if (recRd() != 0)
    {
      Shuffle(kPshuf.d, r.d, r.lo, 0x88);
      Shuffle(kPshuf.d, high, r.hi, 0x88);
      Op(kPunpck.ldq, r.d, r.d, high);
    }
  });
}

// rd: per word the odd halfword's product plus the even one's; LO = s0, p0, s2, p2 and
// HI = s1, p1, s3, p3 with p the odd products.
void recPHMADH()
{
  WithRegs(ReadS | ReadT | WriteLo | WriteHi | (recRd() != 0 ? WriteD : 0), [](const Regs& r) {
    const Temp odd, scratch;
    Zero(odd);
    Blend(kPblend.w, odd, odd, r.s, 0xAA);
    Op(kPmadd.wd, odd, odd, r.t);
    const int sums = recRd() != 0 ? r.d : static_cast<int>(scratch);
    Op(kPmadd.wd, sums, r.s, r.t);
    Unary(kMovshdup, r.hi, sums);
    Blend(kBlend.ps, r.hi, r.hi, odd, 0x0A);
    Unary(kMovsldup, r.lo, odd);
    Blend(kBlend.ps, r.lo, r.lo, sums, 0x05);
  });
}

// rd: per word the odd halfword's product less the even one's; LO = d0, ~p0, d2, ~p2 and
// HI = d1, ~p1, d3, ~p3 with p the odd products.
void recPHMSBH()
{
  WithRegs(ReadS | ReadT | WriteLo | WriteHi | (recRd() != 0 ? WriteD : 0), [](const Regs& r) {
    const Temp mask, even, odd;
    Ones(mask);
    Shift(kPsrl.d, mask, mask, 16);
    Op(kPand, even, r.s, mask);
    Op(kPmadd.wd, even, even, r.t);
    Op(kPandn, mask, mask, r.s);
    Op(kPmadd.wd, odd, mask, r.t);
    Op(kPsub.d, mask, odd, even);
    if (recRd() != 0)
      Mov(r.d, mask);
    Ones(even);
    Op(kPxor, odd, odd, even);
    EmitShufps(X(r.lo), X(mask), X(odd), 0x88);
    EmitShufps(X(r.lo), X(r.lo), X(r.lo), 0xD8);
    EmitShufps(X(r.hi), X(mask), X(odd), 0xDD);
    EmitShufps(X(r.hi), X(r.hi), X(r.hi), 0xD8);
  });
}

template <void(VEMUX_JIT_CALL* Interpreter)()>
void recInterpreted()
{
  recEmitInterpreterCall(Interpreter);
}

constexpr uint32_t Mmi0(uint32_t sa)
{
  return MmiWord(0x08, sa);
}
constexpr uint32_t Mmi1(uint32_t sa)
{
  return MmiWord(0x28, sa);
}
constexpr uint32_t Mmi2(uint32_t sa)
{
  return MmiWord(0x09, sa);
}
constexpr uint32_t Mmi3(uint32_t sa)
{
  return MmiWord(0x29, sa);
}

using namespace EeInterpreter;

const EeRecGeneratorEntry kMmiGenerators[] = {
  {MmiWord(0x04), recPLZCW},
  {MmiWord(0x30), recPMFHL},
  {MmiWord(0x31), recPMTHL},
  {MmiWord(0x34), recShiftImmediate<kPsll, true>},
  {MmiWord(0x36), recShiftImmediate<kPsrl, true>},
  {MmiWord(0x37), recShiftImmediate<kPsra, true>},
  {MmiWord(0x3C), recShiftImmediate<kPsll, false>},
  {MmiWord(0x3E), recShiftImmediate<kPsrl, false>},
  {MmiWord(0x3F), recShiftImmediate<kPsra, false>},

  {Mmi0(0), recFoldingZero<kPaddD>},
  {Mmi0(1), recNonCommutative<kPsubD>},
  {Mmi0(2), recNonCommutative<kPcmpgtD>},
  {Mmi0(3), recPMAXW},
  {Mmi0(4), recFoldingZero<kPaddW>},
  {Mmi0(5), recNonCommutative<kPsubW>},
  {Mmi0(6), recNonCommutative<kPcmpgtW>},
  {Mmi0(7), recCommutative<kPmaxSw>},
  {Mmi0(8), recCommutative<kPaddB>},
  {Mmi0(9), recNonCommutative<kPsubB>},
  {Mmi0(10), recNonCommutative<kPcmpgtB>},
  {Mmi0(16), recPADDSW},
  {Mmi0(17), recPSUBSW},
  {Mmi0(18), recExtend<kPunpckLdq, kPsrlQ, 32>},
  {Mmi0(19), recPPACW},
  {Mmi0(20), recCommutative<kPaddSw>},
  {Mmi0(21), recNonCommutative<kPsubSw>},
  {Mmi0(22), recExtend<kPunpckLwd, kPsrlD, 16>},
  {Mmi0(23), recPPACH},
  {Mmi0(24), recCommutative<kPaddSb>},
  {Mmi0(25), recNonCommutative<kPsubSb>},
  {Mmi0(26), recExtend<kPunpckLbw, kPsrlW, 8>},
  {Mmi0(27), recPPACB},
  {Mmi0(30), recPEXT5},
  {Mmi0(31), recPPAC5},

  {Mmi1(1), recPABS<true>},
  {Mmi1(2), recCommutative<kPcmpeqD>},
  {Mmi1(3), recCommutative<kPminSd>},
  {Mmi1(4), recPADSBH},
  {Mmi1(5), recPABS<false>},
  {Mmi1(6), recCommutative<kPcmpeqW>},
  {Mmi1(7), recCommutative<kPminSw>},
  {Mmi1(10), recCommutative<kPcmpeqB>},
  {Mmi1(16), recPADDUW},
  {Mmi1(17), recPSUBUW},
  {Mmi1(18), recExtend<kPunpckHdq, kPsrlQ, 32>},
  {Mmi1(20), recCommutative<kPaddUsw>},
  {Mmi1(21), recNonCommutative<kPsubUsw>},
  {Mmi1(22), recExtend<kPunpckHwd, kPsrlD, 16>},
  {Mmi1(24), recPADDUB},
  {Mmi1(25), recNonCommutative<kPsubUsb>},
  {Mmi1(26), recExtend<kPunpckHbw, kPsrlW, 8>},
  {Mmi1(27), recQFSRV},

  {Mmi2(0), recPMADDW<true, false>},
  {Mmi2(2), recShiftVariable<kPsll>},
  {Mmi2(3), recShiftVariable<kPsrl>},
  {Mmi2(4), recPMADDW<true, true>},
  {Mmi2(8), recMoveFromHiLo<true>},
  {Mmi2(9), recMoveFromHiLo<false>},
  {Mmi2(10), recPINTH},
  {Mmi2(12), recPMULTW<true>},
  {Mmi2(13), recInterpreted<PDIVW>},
  {Mmi2(14), recPCPYLD},
  {Mmi2(16), recPMADDH<false>},
  {Mmi2(17), recPHMADH},
  {Mmi2(18), recCommutative<kPand>},
  {Mmi2(19), recCommutative<kPxor>},
  {Mmi2(20), recPMADDH<true>},
  {Mmi2(21), recPHMSBH},
  {Mmi2(26), recHalfwordShuffle<0xC6>},
  {Mmi2(27), recHalfwordShuffle<0x1B>},
  {Mmi2(28), recPMULTH},
  {Mmi2(29), recInterpreted<PDIVBW>},
  {Mmi2(30), recWordShuffle<0xC6>},
  {Mmi2(31), recWordShuffle<0xC9>},

  {Mmi3(0), recPMADDW<false, false>},
  {Mmi3(3), recShiftVariable<kPsra>},
  {Mmi3(8), recMoveToHiLo<true>},
  {Mmi3(9), recMoveToHiLo<false>},
  {Mmi3(10), recPINTEH},
  {Mmi3(12), recPMULTW<false>},
  {Mmi3(13), recInterpreted<PDIVUW>},
  {Mmi3(14), recPCPYUD},
  {Mmi3(18), recFoldingZero<kPor>},
  {Mmi3(19), recPNOR},
  {Mmi3(26), recHalfwordShuffle<0xD8>},
  {Mmi3(27), recHalfwordShuffle<0x00>},
  {Mmi3(30), recWordShuffle<0xD8>},
};

} // namespace

void recRegisterMmiGenerators()
{
  recAddGenerators(kMmiGenerators, static_cast<int>(std::size(kMmiGenerators)));
}
