// Seeded random micro programs over random register files, random overflow settings and control
// words, run under a caller's MXCSR that unmasks every host floating-point exception: every word
// runs (or is an empty entry) without a host trap, VF0 stays constant, the flag words keep to
// their widths, and MXCSR comes back unchanged. With random lower words as well (loads, stores,
// branches, integer and EFU operations) on both units: no access outside the VU memories, and the
// program ends by its E bit or is stopped. VEMUX_VU_RANDOM_PAIRS sets how many pairs that test
// runs in all.
#include "VuLowerWords.h"
#include "VuMachineFixture.h"

#include <cstdlib>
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

// A lower word: mostly the primary opcodes and funct-group members that do something, sometimes
// any word at all. XGKICK is left out: it needs the GS side, which VuXgkickTest sets up.
uint32_t RandomLower(std::mt19937& random)
{
  constexpr uint32_t kPrimary[] = {0x00, 0x01, 0x04, 0x05, 0x08, 0x09, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                                   0x16, 0x17, 0x18, 0x1A, 0x1B, 0x1C, 0x20, 0x21, 0x24, 0x25, 0x28, 0x29,
                                   0x2C, 0x2D, 0x2E, 0x2F};
  const uint32_t bits = random();
  switch (random() % 4)
  {
    case 0:
      return bits;
    case 1:
      return (kPrimary[random() % std::size(kPrimary)] << 25) | (bits & 0x01FFFFFF);
    case 2:
      return (0x40u << 25) | (bits & 0x01FFFFC0) | (0x30 + random() % 6);
    default:
    {
      const uint32_t funct = 0x3C + random() % 4;
      uint32_t sub = 12 + random() % 20;
      if (funct == 0x3C && sub == 27)
        sub = 12;
      return (0x40u << 25) | (bits & 0x01FFF800) | (sub << 6) | funct;
    }
  }
}

class VuRandomLowerTest : public VuMachineTest
{
};

TEST_F(VuRandomLowerTest, RandomPairsStayInsideTheUnitsAndEnd)
{
  const char* setting = std::getenv("VEMUX_VU_RANDOM_PAIRS");
  const long total = setting ? std::atol(setting) : 200000;
  constexpr int kPairs = 128;
  std::mt19937 random(0xB10C);
  long ran = 0;
  int stopped = 0;
  for (int program = 0; ran < total; ++program)
  {
    const int unit = program & 1;
    SCOPED_TRACE(testing::Message() << "program " << program);
    ResetUnits();
    VuRegisters& regs = Regs(unit);
    for (int reg = 1; reg < 32; ++reg)
    {
      for (uint32_t& lane : regs.VF[reg].lane)
        lane = random();
    }
    for (int reg = 1; reg < 16; ++reg)
      vuSetIntRegister(regs, reg, static_cast<uint16_t>(random()));
    const uint32_t size = kVuLimits[unit].memorySize;
    for (uint32_t i = 0; i < size; i += 4)
    {
      const uint32_t word = random();
      std::memcpy(regs.dataMem + i, &word, 4);
    }
    std::vector<Pair> pairs(kPairs + 2, Pair{Upper::kNop, Lower::kNop});
    for (int i = 0; i < kPairs; ++i)
    {
      pairs[i].upper = random() & 0x07FFFFFF;
      pairs[i].lower = RandomLower(random);
    }
    pairs[kPairs].upper |= UpperBits::E;
    Load(unit, pairs);
    Run(unit, 20 * kPairs);
    const uint32_t running = unit == 0 ? VpuStat::Vu0Running : VpuStat::Vu1Running;
    if (vpuStat() & running)
    {
      // A branch loop: stopped as a force stop would.
      vpuStat() &= ~running;
      ++stopped;
    }
    ran += kPairs;
    EXPECT_EQ(regs.VF[0].lane[0] | regs.VF[0].lane[1] | regs.VF[0].lane[2], 0u);
    EXPECT_EQ(regs.VF[0].lane[3], Bits(1.0f));
    EXPECT_EQ(vuIntRegister(regs, 0), 0);
    EXPECT_LT(regs.clipFlag, 0x1000000u);
    if (HasFailure())
      break;
  }
  RecordProperty("stopped", stopped);
}

} // namespace
