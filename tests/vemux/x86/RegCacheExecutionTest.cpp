// Guest registers kept in host registers across a call into host code: generated code holds EE
// GPRs in the general registers the Windows x64 convention keeps (RBX, RBP, RSI, RDI, R12-R14;
// R15 holds the EE's cycle count, less the next event's)
// and GPRs, FPU and VF registers in XMM6-XMM15, flushes for the call, calls a host function that
// scrambles every register the convention lets it change, works on the kept values again and
// writes everything back. The register files must then hold exactly the expected values, and the
// caller's registers must come back.
#include "RegCacheFixture.h"

#include "common/emitter/Calls.h"
#include "common/emitter/GeneralForms.h"
#include "common/emitter/InstructionKinds.h"
#include "common/emitter/simd/SimdForms.h"
#include "common/emitter/simd/SimdRecords.h"

using namespace x86Emitter;

namespace {

void AddTo(int reg, int gpr)
{
  EmitAluRegImm(kAdd, RegOperand{8, reg}, 0x1111 * gpr);
}

// Each 64-bit lane (or 32-bit lane) doubled.
void Double64(int xmm)
{
  EmitSimdRegReg(kPadd.q, Xmm(xmm), Xmm(xmm));
}
void Double32(int xmm)
{
  EmitSimdRegReg(kPadd.d, Xmm(xmm), Xmm(xmm));
}

u128 Times(const u128& value, uint64_t factor)
{
  return u128::From64(value.Low() * factor, value.High() * factor);
}

} // namespace

using RegCacheExecution = RegCacheTest;

TEST_F(RegCacheExecution, GuestValuesSurviveACallInCalleeSavedRegisters)
{
  const EeCpuRegisters before = eeCpuRegs;
  const EeFpuRegisters fpuBefore = eeFpuRegs;
  const VuVector vf1 = vu0Regs.VF[1], vf2 = vu0Regs.VF[2];
  eeRecConstValues[21] = 0xDEADBEEF00000001ull;
  eeRecConstMask |= 1u << 21;

  Run([] {
    for (int gpr = 1; gpr <= 7; gpr++)
      AddTo(_obtainX86reg(AllocGpr, gpr, R | W | AllocMode::CalleeSaved), gpr);
    for (int gpr = 8; gpr <= 9; gpr++)
      AddTo(_obtainX86reg(AllocGpr, gpr, R | W), gpr);
    EXPECT_EQ(X86InUse(), Bits({3, 5, 6, 7, 9, 10, 12, 13, 14}));

    // XMM0-XMM5 hold GPRs 10-15, which the call takes; XMM6-XMM15 the values kept across it.
    // VF registers never take XMM15.
    for (int gpr = 10; gpr <= 15; gpr++)
      Double64(_allocGPRtoXMMreg(gpr, R | W));
    Double32(_bindVFtoXMMreg(1, R | W));
    Double32(_bindVFtoXMMreg(2, R | W));
    for (int gpr = 16; gpr <= 20; gpr++)
      Double64(_allocGPRtoXMMreg(gpr, R | W));
    for (int fpr = 1; fpr <= 3; fpr++)
      Double32(_bindFPRtoXMMreg(fpr, R | W));
    EXPECT_EQ(XmmInUse(), 0xFFFFu);
    _endInstructionX86();
    _endInstructionXMM();

    recFlushForCall(0);
    EXPECT_EQ(X86InUse(), Bits({3, 5, 6, 7, 12, 13, 14}));
    EXPECT_EQ(XmmInUse(), 0xFFC0u);
    EmitCallRegArgs32(ClobberShadowSpace);

    // The kept values are worked on where they are; the released ones come back from memory.
    for (int gpr = 1; gpr <= 9; gpr++)
      AddTo(_obtainX86reg(AllocGpr, gpr, R | W), gpr);
    for (int xmm = 6; xmm < 16; xmm++)
    {
      if (XmmAllocTable[xmm].kind == AllocGpr)
        Double64(xmm);
      else
        Double32(xmm);
    }
    Double64(_allocGPRtoXMMreg(10, R | W));
    _endInstructionX86();
    _endInstructionXMM();
    recFlushForCall(FlushFlags::Everything);
    EXPECT_EQ(X86InUse() | XmmInUse(), 0u);
  });

  for (int gpr = 1; gpr <= 9; gpr++)
    EXPECT_EQ(eeCpuRegs.gpr[gpr], u128::From64(before.gpr[gpr].Low() + 2 * 0x1111u * gpr, before.gpr[gpr].High())) << gpr;
  EXPECT_EQ(eeCpuRegs.gpr[10], Times(before.gpr[10], 4));
  for (int gpr = 11; gpr <= 15; gpr++)
    EXPECT_EQ(eeCpuRegs.gpr[gpr], Times(before.gpr[gpr], 2)) << gpr;
  for (int gpr = 16; gpr <= 20; gpr++)
    EXPECT_EQ(eeCpuRegs.gpr[gpr], Times(before.gpr[gpr], 4)) << gpr;
  EXPECT_EQ(eeCpuRegs.gpr[21], u128::From64(0xDEADBEEF00000001ull, before.gpr[21].High()));
  EXPECT_EQ(eeCpuRegs.gpr[22], before.gpr[22]);
  for (int fpr = 0; fpr < 5; fpr++)
    EXPECT_EQ(eeFpuRegs.fpr[fpr], fpr >= 1 && fpr <= 3 ? fpuBefore.fpr[fpr] * 4 : fpuBefore.fpr[fpr]) << fpr;
  for (int lane = 0; lane < 4; lane++)
  {
    EXPECT_EQ(vu0Regs.VF[1].lane[lane], vf1.lane[lane] * 4);
    EXPECT_EQ(vu0Regs.VF[2].lane[lane], vf2.lane[lane] * 4);
  }
}
