// The SIMD forms against GNU as and llvm-mc: every descriptor over all XMM0-XMM15 pairs in register
// form and over sample memory operands, the copies of three-operand forms, shifts by immediate,
// load/store sets and the single-purpose forms with general registers.
#include "common/emitter/BinutilsOracle.h"
#include "common/emitter/OperandText.h"

#include "common/emitter/CodePosition.h"
#include "common/emitter/InstructionKinds.h"
#include "common/emitter/simd/SimdForms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace x86Emitter;

namespace {

// One descriptor: its mnemonic, the size of its memory operand, and whether an immediate byte
// (5) or the implicit XMM0 mask follows the operands.
struct Descriptor
{
  const char* mnemonic;
  SimdOpcode op;
  int32_t mem_size = 16;
  bool imm = false;
  bool xmm0 = false;
};

constexpr int32_t kD = 4, kQ = 8, kW = 2, kX = 16;

std::vector<Descriptor> IntegerDescriptors()
{
  return {
    {"pand", kPand},
    {"pandn", kPandn},
    {"por", kPor},
    {"pxor", kPxor},
    {"ptest", kPtest},
    {"psraw", kPsra.w.reg},
    {"psrad", kPsra.d.reg},
    {"psrlw", kPsrl.w.reg},
    {"psrld", kPsrl.d.reg},
    {"psrlq", kPsrl.q.reg},
    {"psllw", kPsll.w.reg},
    {"pslld", kPsll.d.reg},
    {"psllq", kPsll.q.reg},
    {"paddb", kPadd.b},
    {"paddw", kPadd.w},
    {"paddd", kPadd.d},
    {"paddq", kPadd.q},
    {"paddsb", kPadd.sb},
    {"paddsw", kPadd.sw},
    {"paddusb", kPadd.usb},
    {"paddusw", kPadd.usw},
    {"psubb", kPsub.b},
    {"psubw", kPsub.w},
    {"psubd", kPsub.d},
    {"psubq", kPsub.q},
    {"psubsb", kPsub.sb},
    {"psubsw", kPsub.sw},
    {"psubusb", kPsub.usb},
    {"psubusw", kPsub.usw},
    {"pmullw", kPmul.lw},
    {"pmulhw", kPmul.hw},
    {"pmulhuw", kPmul.huw},
    {"pmuludq", kPmul.udq},
    {"pmulhrsw", kPmul.hrsw},
    {"pmulld", kPmul.ld},
    {"pmuldq", kPmul.dq},
    {"pabsb", kPabs.b},
    {"pabsw", kPabs.w},
    {"pabsd", kPabs.d},
    {"psignb", kPsign.b},
    {"psignw", kPsign.w},
    {"psignd", kPsign.d},
    {"pcmpeqb", kPcmpeq.b},
    {"pcmpeqw", kPcmpeq.w},
    {"pcmpeqd", kPcmpeq.d},
    {"pcmpgtb", kPcmpgt.b},
    {"pcmpgtw", kPcmpgt.w},
    {"pcmpgtd", kPcmpgt.d},
    {"pmaddwd", kPmadd.wd},
    {"pmaddubsw", kPmadd.ubsw},
    {"pminub", kPmin.ub},
    {"pminsw", kPmin.sw},
    {"pminsb", kPmin.sb},
    {"pminsd", kPmin.sd},
    {"pminuw", kPmin.uw},
    {"pminud", kPmin.ud},
    {"pmaxub", kPmax.ub},
    {"pmaxsw", kPmax.sw},
    {"pmaxsb", kPmax.sb},
    {"pmaxsd", kPmax.sd},
    {"pmaxuw", kPmax.uw},
    {"pmaxud", kPmax.ud},
    {"pshufd", kPshuf.d, kX, true},
    {"pshuflw", kPshuf.lw, kX, true},
    {"pshufhw", kPshuf.hw, kX, true},
    {"pshufb", kPshuf.b},
    {"punpcklbw", kPunpck.lbw},
    {"punpcklwd", kPunpck.lwd},
    {"punpckldq", kPunpck.ldq},
    {"punpcklqdq", kPunpck.lqdq},
    {"punpckhbw", kPunpck.hbw},
    {"punpckhwd", kPunpck.hwd},
    {"punpckhdq", kPunpck.hdq},
    {"punpckhqdq", kPunpck.hqdq},
    {"packsswb", kPack.sswb},
    {"packssdw", kPack.ssdw},
    {"packuswb", kPack.uswb},
    {"packusdw", kPack.usdw},
    {"pblendw", kPblend.w, kX, true},
    {"pblendvb", kPblend.vb, kX, false, true},
    {"pmovsxbw", kPmovsx.bw, kQ},
    {"pmovsxbd", kPmovsx.bw + 1, kD},
    {"pmovsxbq", kPmovsx.bw + 2, kW},
    {"pmovsxwd", kPmovsx.bw + 3, kQ},
    {"pmovsxwq", kPmovsx.bw + 4, kD},
    {"pmovsxdq", kPmovsx.bw + 5, kQ},
    {"pmovzxbw", kPmovzx.bw, kQ},
    {"pmovzxbd", kPmovzx.bw + 1, kD},
    {"pmovzxbq", kPmovzx.bw + 2, kW},
    {"pmovzxwd", kPmovzx.bw + 3, kQ},
    {"pmovzxwq", kPmovzx.bw + 4, kD},
    {"pmovzxdq", kPmovzx.bw + 5, kQ},
  };
}

std::vector<Descriptor> FloatDescriptors()
{
  return {
    {"rsqrtps", kRsqrt.ps},
    {"rsqrtss", kRsqrt.ss, kD},
    {"rcpps", kRcp.ps},
    {"rcpss", kRcp.ss, kD},
    {"sqrtps", kSqrt.ps},
    {"sqrtss", kSqrt.ss, kD},
    {"sqrtpd", kSqrt.pd},
    {"sqrtsd", kSqrt.sd, kQ},
    {"andnps", kAndn.ps},
    {"andnpd", kAndn.pd},
    {"haddps", kHadd.ps},
    {"haddpd", kHadd.pd},
    {"dpps", kDp.ps, kX, true},
    {"dppd", kDp.pd, kX, true},
    {"roundps", kRound.ps, kX, true},
    {"roundpd", kRound.pd, kX, true},
    {"roundss", kRound.ss, kD, true},
    {"roundsd", kRound.sd, kQ, true},
    {"minps", kMin.ps},
    {"minpd", kMin.pd},
    {"minss", kMin.ss, kD},
    {"minsd", kMin.sd, kQ},
    {"maxps", kMax.ps},
    {"maxpd", kMax.pd},
    {"maxss", kMax.ss, kD},
    {"maxsd", kMax.sd, kQ},
    {"comiss", kComi.ss, kD},
    {"comisd", kComi.sd, kQ},
    {"ucomiss", kUcomi.ss, kD},
    {"ucomisd", kUcomi.sd, kQ},
    {"unpckhps", kUnpck.hps},
    {"unpckhpd", kUnpck.hpd},
    {"unpcklps", kUnpck.lps},
    {"unpcklpd", kUnpck.lpd},
    {"blendps", kBlend.ps, kX, true},
    {"blendpd", kBlend.pd, kX, true},
    {"blendvps", kBlend.vps, kX, false, true},
    {"blendvpd", kBlend.vpd, kX, false, true},
    {"movsldup", kMovsldup},
    {"movshdup", kMovshdup},
    {"andps", kAnd.ps},
    {"andpd", kAnd.pd},
    {"orps", kOr.ps},
    {"orpd", kOr.pd},
    {"xorps", kXor.ps},
    {"xorpd", kXor.pd},
    {"addps", kAdd.ps},
    {"addpd", kAdd.pd},
    {"addss", kAdd.ss, kD},
    {"addsd", kAdd.sd, kQ},
    {"subps", kSub.ps},
    {"subpd", kSub.pd},
    {"subss", kSub.ss, kD},
    {"subsd", kSub.sd, kQ},
    {"mulps", kImul.ps},
    {"mulpd", kImul.pd},
    {"mulss", kImul.ss, kD},
    {"mulsd", kImul.sd, kQ},
    {"divps", kIdiv.ps},
    {"divpd", kIdiv.pd},
    {"divss", kIdiv.ss, kD},
    {"divsd", kIdiv.sd, kQ},
  };
}

std::string Operands(const Descriptor& d, const std::string& dst, const std::string& src)
{
  std::string text = std::string(d.mnemonic) + " " + dst + ", " + src;
  if (d.imm)
    text += ", 5";
  if (d.xmm0)
    text += ", xmm0";
  return text;
}

const char* CopyName(SimdOpcode op)
{
  switch (SimdCopyKind(op))
  {
  case SimdCopy::Movdqa: return "movdqa";
  case SimdCopy::Movapd: return "movapd";
  default: return "movaps";
  }
}

// Every XMM pair in register form, the sample memory operands, and three-operand forms that need
// a copy or (commutative) an exchange.
void AddDescriptorCases(const Descriptor& d, std::vector<EncodingCase>& cases)
{
  const std::vector<RegOperand> xmms = XmmRegisters();
  const auto emit_imm = [d] {
    if (d.imm)
      EmitByte(5);
  };
  for (RegOperand dst : xmms)
    for (RegOperand src : xmms)
      cases.push_back({Operands(d, RegName(dst), RegName(src)), [=] {
                         EmitSIMDImpl(d.op, dst, dst, src, d.imm);
                         emit_imm();
                       }});
  const std::vector<MemOperand> mems = SampleMemOperands();
  for (size_t m = 0; m < mems.size(); m += 5)
  {
    MemOperand mem = mems[m];
    mem.access_size = d.mem_size;
    const RegOperand dst = xmms[m % 16];
    cases.push_back({Operands(d, RegName(dst), MemText(mem, d.mem_size)), [=] {
                       EmitSIMDImplMem(d.op, dst, dst, mem, d.imm);
                       emit_imm();
                     }});
  }
  // Copies: dst = src1 first, by the descriptor's copy kind.
  const RegOperand dst = XMM9, src1 = XMM2, src2 = XMM12;
  cases.push_back({std::string(CopyName(d.op)) + " xmm9, xmm2\n" + Operands(d, "xmm9", "xmm12"), [=] {
                     EmitSIMDImpl(d.op, dst, src1, src2, d.imm);
                     emit_imm();
                   }});
  if (IsCommutative(d.op))
  {
    cases.push_back({Operands(d, "xmm9", "xmm2"), [=] {
                       EmitSIMDImpl(d.op, dst, src1, dst, d.imm);
                       emit_imm();
                     }});
  }
}

} // namespace

TEST(SimdEncoding, IntegerDescriptorsMatchBinutils)
{
  std::vector<EncodingCase> cases;
  for (const Descriptor& d : IntegerDescriptors())
    AddDescriptorCases(d, cases);
  ExpectEncodingsMatchBinutils(cases);
}

TEST(SimdEncoding, FloatDescriptorsMatchBinutils)
{
  std::vector<EncodingCase> cases;
  for (const Descriptor& d : FloatDescriptors())
    AddDescriptorCases(d, cases);
  ExpectEncodingsMatchBinutils(cases);
}

TEST(SimdEncoding, ShiftsByImmediateMatchBinutils)
{
  struct Shift
  {
    const char* mnemonic;
    const SimdShiftOp* op;
  };
  const Shift shifts[] = {{"psraw", &kPsra.w}, {"psrad", &kPsra.d}, {"psrlw", &kPsrl.w}, {"psrld", &kPsrl.d},
                          {"psrlq", &kPsrl.q}, {"psllw", &kPsll.w}, {"pslld", &kPsll.d}, {"psllq", &kPsll.q}};
  std::vector<EncodingCase> cases;
  for (RegOperand reg : XmmRegisters())
  {
    const std::string r = RegName(reg);
    for (const Shift& s : shifts)
      cases.push_back({std::string(s.mnemonic) + " " + r + ", 7", [=] { EmitSimdShiftImm(*s.op, reg, reg, 7); }});
    cases.push_back({"psrldq " + r + ", 3", [=] { EmitSimdByteShiftImm(kPsrl, reg, reg, 3); }});
    cases.push_back({"pslldq " + r + ", 3", [=] { EmitSimdByteShiftImm(kPsll, reg, reg, 3); }});
  }
  cases.push_back({"movdqa xmm14, xmm1\npsrad xmm14, 31", [] { EmitSimdShiftImm(kPsra.d, XMM14, XMM1, 31); }});
  ExpectEncodingsMatchBinutils(cases);
}

TEST(SimdEncoding, MovesThroughLoadStoreSetsMatchBinutils)
{
  struct Set
  {
    const SimdMoveSet* set;
    const char* move; // register to register: the set's aligned load
    const char* load; // from an address with a register: MOVAPS for aligned-only sets, else MOVUPS
    const char* store;
  };
  const Set sets[] = {
    {&kMovaps, "movaps", "movaps", "movaps"}, {&kMovapsMovups, "movaps", "movups", "movups"},
    {&kMovdqa, "movdqa", "movaps", "movaps"}, {&kMovdqaMovdqu, "movdqa", "movups", "movups"},
    {&kMovapd, "movapd", "movaps", "movaps"}, {&kMovapdMovupd, "movapd", "movups", "movups"},
  };
  std::vector<EncodingCase> cases;
  const std::vector<MemOperand> mems = SampleMemOperands();
  for (const Set& s : sets)
  {
    for (RegOperand dst : XmmRegisters())
      for (RegOperand src : XmmRegisters())
        if (dst.id != src.id)
          cases.push_back(
            {std::string(s.move) + " " + RegName(dst) + ", " + RegName(src), [=] { EmitSimdMove(*s.set, dst, src); }});
    for (size_t m = 0; m < mems.size(); m += 3)
    {
      MemOperand mem = mems[m];
      mem.access_size = 16;
      const RegOperand reg = XmmRegisters()[m % 16];
      cases.push_back(
        {std::string(s.load) + " " + RegName(reg) + ", " + MemText(mem, 16), [=] { EmitSimdLoad(*s.set, reg, mem); }});
      cases.push_back({std::string(s.store) + " " + MemText(mem, 16) + ", " + RegName(reg),
                       [=] { EmitSimdStore(*s.set, mem, reg); }});
    }
  }
  // Store twins of load descriptors.
  const MemOperand at_rax = MakeMemOperand(RAX, NoRegister, 0, 8);
  cases.push_back({"movhps qword ptr [rax + 8], xmm11", [=] { EmitSimdStoreForm(kMovh, at_rax, XMM11); }});
  cases.push_back({"movlps qword ptr [rax + 8], xmm3", [=] { EmitSimdStoreForm(kMovl, at_rax, XMM3); }});
  cases.push_back({"movlhps xmm1, xmm10", [] { EmitSimdRegReg(kMovh, XMM1, XMM10); }});
  cases.push_back({"movhlps xmm1, xmm10", [] { EmitSimdRegReg(kMovl, XMM1, XMM10); }});
  cases.push_back({"movhps xmm1, qword ptr [rax + 8]", [=] { EmitSimdRegMem(kMovh, XMM1, at_rax); }});
  cases.push_back({"movlps xmm13, qword ptr [rax + 8]", [=] { EmitSimdRegMem(kMovl, XMM13, at_rax); }});
  ExpectEncodingsMatchBinutils(cases);
}

TEST(SimdEncoding, SingleFormsWithGeneralRegistersMatchBinutils)
{
  std::vector<EncodingCase> cases;
  const std::vector<MemOperand> mems = SampleMemOperands();
  for (RegOperand xmm : XmmRegisters())
  {
    const std::string x = RegName(xmm);
    for (int32_t size : {4, 8})
    {
      for (RegOperand general : GeneralRegisters(size))
      {
        const std::string g = RegName(general);
        const char* movd = size == 8 ? "movq " : "movd ";
        cases.push_back({movd + x + ", " + g, [=] { EmitMovdToXmm(xmm, general); }});
        cases.push_back({movd + g + ", " + x, [=] { EmitMovdFromXmm(general, xmm); }});
        cases.push_back({"cvttss2si " + g + ", " + x, [=] { EmitCvttss2si(general, xmm); }});
        const char* pinsr = size == 8 ? "pinsrq " : "pinsrd ";
        const char* pextr = size == 8 ? "pextrq " : "pextrd ";
        cases.push_back({pinsr + x + ", " + g + ", 3", [=] { EmitPinsrd(xmm, xmm, general, 3); }});
        cases.push_back({pextr + g + ", " + x + ", 1", [=] { EmitPextrd(general, xmm, 1); }});
        if (size == 4)
        {
          cases.push_back({"movmskps " + g + ", " + x, [=] { EmitMovmskps(general, xmm); }});
          cases.push_back({"pmovmskb " + g + ", " + x, [=] { EmitPmovmskb(general, xmm); }});
        }
      }
    }
    for (RegOperand src : XmmRegisters())
    {
      const std::string s = RegName(src);
      cases.push_back({"cvtdq2ps " + x + ", " + s, [=] { EmitCvtdq2ps(xmm, src); }});
      cases.push_back({"cvttps2dq " + x + ", " + s, [=] { EmitCvttps2dq(xmm, src); }});
      cases.push_back({"cvtsd2ss " + x + ", " + s, [=] { EmitCvtsd2ss(xmm, xmm, src); }});
      cases.push_back({"cvtss2sd " + x + ", " + s, [=] { EmitCvtss2sd(xmm, xmm, src); }});
      cases.push_back({"cmpltps " + x + ", " + s, [=] { EmitCmpps(kCmpLt, xmm, xmm, src); }});
      cases.push_back({"cmpneqss " + x + ", " + s, [=] { EmitCmpss(kCmpNe, xmm, xmm, src); }});
      cases.push_back({"shufps " + x + ", " + s + ", 27", [=] { EmitShufps(xmm, xmm, src, 27); }});
      cases.push_back({"insertps " + x + ", " + s + ", 16", [=] { EmitInsertps(xmm, xmm, src, 16); }});
      cases.push_back({"movq " + x + ", " + s, [=] { EmitMovqRegs(xmm, src); }});
      if (xmm.id != src.id)
      {
        cases.push_back({"movss " + x + ", " + s, [=] { EmitMovssRegs(xmm, xmm, src); }});
        cases.push_back({"movsd " + x + ", " + s, [=] { EmitMovsdRegs(xmm, xmm, src); }});
      }
      cases.push_back({"pmovsxdq " + x + ", " + s, [=] { EmitPmovExtDQ(kPmovsx, xmm, src); }});
      cases.push_back({"pmovzxdq " + x + ", " + s, [=] { EmitPmovExtDQ(kPmovzx, xmm, src); }});
      cases.push_back({"pmovsxwd " + x + ", " + s, [=] { EmitPmovExtWD(kPmovsx, xmm, src); }});
      cases.push_back({"pmovzxwd " + x + ", " + s, [=] { EmitPmovExtWD(kPmovzx, xmm, src); }});
    }
  }
  const char* const predicates[] = {"eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord"};
  const SimdComparePredicate* const records[] = {&kCmpEq, &kCmpLt,  &kCmpLe,  &kCmpUnord,
                                                 &kCmpNe, &kCmpNlt, &kCmpNle, &kCmpOrd};
  for (int p = 0; p < 8; p++)
    cases.push_back(
      {std::string("cmp") + predicates[p] + "ps xmm1, xmm14", [=] { EmitCmpps(*records[p], XMM1, XMM1, XMM14); }});
  for (size_t m = 0; m < mems.size(); m += 2)
  {
    MemOperand dword = mems[m], qword = mems[m];
    dword.access_size = 4;
    qword.access_size = 8;
    MemOperand xmmword = mems[m];
    xmmword.access_size = 16;
    const RegOperand xmm = XmmRegisters()[m % 16];
    const RegOperand general = GeneralRegisters(8)[(m + 3) % 16];
    const std::string x = RegName(xmm);
    cases.push_back({"movd " + x + ", " + MemText(dword, 4), [=] { EmitMovdLoad(xmm, dword); }});
    cases.push_back({"movq " + MemText(qword, 8) + ", " + x, [=] { EmitMovqStore(qword, xmm); }});
    cases.push_back({"movss " + x + ", " + MemText(dword, 4), [=] { EmitMovssLoad(xmm, dword); }});
    cases.push_back({"movss " + MemText(dword, 4) + ", " + x, [=] { EmitMovssStore(dword, xmm); }});
    cases.push_back({"cvtsi2ss " + x + ", " + MemText(dword, 4), [=] { EmitCvtsi2ssMem(xmm, xmm, dword); }});
    cases.push_back({"cvtsi2ss " + x + ", " + MemText(qword, 8), [=] { EmitCvtsi2ssMem(xmm, xmm, qword); }});
    cases.push_back(
      {"cvttss2si " + RegName(general) + ", " + MemText(dword, 4), [=] { EmitCvttss2siMem(general, dword); }});
    cases.push_back({"cmpleps " + x + ", " + MemText(xmmword, 16), [=] { EmitCmppsMem(kCmpLe, xmm, xmm, xmmword); }});
    cases.push_back({"extractps " + MemText(dword, 4) + ", " + x + ", 2", [=] { EmitExtractpsStore(dword, xmm, 2); }});
    cases.push_back({"pinsrd " + x + ", " + MemText(dword, 4) + ", 1", [=] { EmitPinsrdMem(xmm, xmm, dword, 1); }});
    cases.push_back({"pextrd " + MemText(dword, 4) + ", " + x + ", 1", [=] { EmitPextrdMem(dword, xmm, 1); }});
    cases.push_back({"pmovsxbd " + x + ", " + MemText(dword, 4), [=] { EmitPmovExtBDMem(kPmovsx, xmm, dword); }});
    cases.push_back({"pmovzxwd " + x + ", " + MemText(qword, 8), [=] { EmitPmovExtWDMem(kPmovzx, xmm, qword); }});
    cases.push_back({"ldmxcsr " + MemText(dword, 4), [=] { EmitLdmxcsr(dword); }});
  }
  cases.push_back({"vzeroupper", [] { EmitVzeroupper(); }});
  cases.push_back({"addsd xmm3, xmm12", [] { EmitAddsdRegs(3, 12); }});
  cases.push_back({"subsd xmm10, xmm0", [] { EmitSubsdRegs(10, 0); }});
  cases.push_back({"minss xmm15, xmm7", [] { EmitMinssRegs(15, 7); }});
  cases.push_back({"maxss xmm4, xmm8", [] { EmitMaxssRegs(4, 8); }});
  ExpectEncodingsMatchBinutils(cases);
}
