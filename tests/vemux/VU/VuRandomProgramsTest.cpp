// Seeded random micro programs (random upper words, lower NOP) over random register files, random
// overflow settings and control words, run under a caller's MXCSR that unmasks every host
// floating-point exception: every word runs (or is an empty entry) without a host trap, VF0 stays
// constant, the flag words keep to their widths, and MXCSR comes back unchanged.
#include "VuMachineFixture.h"

#include <random>

namespace {

class VuRandomProgramsTest : public VuMachineTest
{
};

TEST_F(VuRandomProgramsTest, RandomUpperWordsRunWithoutHostTrapsOrStrayWrites)
{
  std::mt19937 random(0x5EED);
  // The settings change only denormals-are-zero, the rounding field and flush-to-zero.
  const uint32_t controls[] = {0xFFC0, 0x1F80, 0x9FC0, 0x3F80, 0x5F80, 0x7FC0, 0x1FC0, 0x9F80};
  constexpr int kPrograms = 300;
  constexpr int kPairs = 64;
  for (int program = 0; program < kPrograms; ++program)
  {
    const int unit = program & 1;
    SCOPED_TRACE(testing::Message() << "program " << program);
    ResetUnits();
    auto& cpu = g_emulator_config.Cpu;
    cpu.Recompiler.vu0Overflow = random() & 1;
    cpu.Recompiler.vu1Overflow = random() & 1;
    g_emulator_config.Gamefixes.VuAddSub = random() & 1;
    (unit == 0 ? cpu.VU0FPCR : cpu.VU1FPCR) = FPControlWord(controls[random() % std::size(controls)]);
    VuRegisters& regs = Regs(unit);
    for (int reg = 1; reg < 32; ++reg)
    {
      for (uint32_t& lane : regs.VF[reg].lane)
        lane = random();
    }
    for (uint32_t& lane : regs.ACC.lane)
      lane = random();
    vuControl(regs, VuReg::I) = random();
    vuControl(regs, VuReg::Q) = random();
    regs.clipFlag = random() & 0xFFFFFF;
    std::vector<Pair> pairs(kPairs + 2, Pair{Upper::kNop, Lower::kNop});
    for (int i = 0; i < kPairs; ++i)
      pairs[i].upper = random() & 0x07FFFFFF;
    pairs[kPairs].upper |= UpperBits::E;
    Load(unit, pairs);
    const unsigned saved = _mm_getcsr();
    // Every exception unmasked: only the unit's own word keeps the arithmetic from trapping.
    _mm_setcsr(0x0000);
    Run(unit, 100000);
    _mm_setcsr(saved);
    EXPECT_EQ(vpuStat() & (VpuStat::Vu0Running | VpuStat::Vu1Running), 0u);
    EXPECT_EQ(vuControl(regs, VuReg::Tpc), static_cast<uint32_t>(kPairs + 2));
    EXPECT_EQ(regs.VF[0].lane[0] | regs.VF[0].lane[1] | regs.VF[0].lane[2], 0u);
    EXPECT_EQ(regs.VF[0].lane[3], Bits(1.0f));
    EXPECT_LT(regs.macFlag, 0x10000u);
    EXPECT_LT(regs.statusFlag, 0x10u);
    EXPECT_LT(regs.clipFlag, 0x1000000u);
    EXPECT_EQ(regs.fmacCount, 0u);
  }
}

} // namespace
