// The load, store and VIF-register lower instructions: their edge cases against the interpreter,
// the cases where the recompiler's addressing rules differ from the interpreter on purpose, and the
// immediates read from micro memory under "IbitHack".
#include "MicroVuCompileFixture.h"

#include <cstring>

namespace {

constexpr uint32_t kLq = 0x00, kSq = 0x01, kIlw = 0x04, kIsw = 0x05, kIaddiu = 0x08, kIsubiu = 0x09;

uint32_t LaneOf(const uint8_t* quadword, int lane)
{
  uint32_t value;
  std::memcpy(&value, quadword + lane * 4, 4);
  return value;
}

TEST_F(MicroVuCompileTest, MemoryEdgeCasesAgreeWithTheInterpreter)
{
  struct Case
  {
    const char* what;
    int unit;
    std::vector<Pair> pairs;
  };
  const Case cases[] = {
    {"VU1: LQ with VI0 and -1 reads quadword 0x3FF", 1, {{kNopUpper, Imm11(kLq, 15, 1, 0, -1)}}},
    {"VU0: LQ with VI0 and -1 reads VU1's VI31", 0, {{kNopUpper, Imm11(kLq, 15, 1, 0, -1)}}},
    {"VU0: 0x400-0x43F reach VU1's registers, 0x100 wraps to 0",
     0,
     {{kNopUpper, Imm15(kIaddiu, 1, 0, 0x400)}, {kNopUpper, Imm11(kLq, 15, 2, 1, 0)},
      {kNopUpper, Imm11(kLq, 9, 3, 1, 0x3F)}, {kNopUpper, Imm11(kSq, 6, 1, 4, 0x25)},
      {kNopUpper, Imm15(kIaddiu, 2, 0, 0x100)}, {kNopUpper, Imm11(kLq, 15, 5, 2, 0)},
      {kNopUpper, Imm11(kSq, 15, 2, 6, 0x1)}}},
    {"LQI into VF0 only increments", 1, {{kNopUpper, Group(0, 13, 15, 0, 5)}, {kNopUpper, Group(0, 13, 15, 0, 5)}}},
    {"step forms keep a register", 0,
     {{kNopUpper, Group(0, 13, 15, 3, 5)}, {kNopUpper, Group(1, 13, 10, 5, 3)}, {kNopUpper, Group(2, 13, 1, 7, 5)},
      {kNopUpper, Group(3, 13, 15, 5, 7)}, {kNopUpper, Group(0, 13, 15, 0, 0)}, {kNopUpper, Group(1, 13, 15, 0, 9)}}},
    {"ISW zero-extends, an empty dest stores nothing",
     1,
     {{kNopUpper, Imm15(kIsubiu, 1, 0, 1)}, {kNopUpper, Imm11(kIsw, 15, 1, 0, 3)}, {kNopUpper, Imm11(kIsw, 0, 1, 0, 4)},
      {kNopUpper, Group(3, 15, 5, 1, 0)}, {kNopUpper, Imm11(kIlw, 2, 2, 0, 3)}}},
    {"ILW and ILWR of one lane, into VI0", 0,
     {{kNopUpper, Imm11(kIlw, 4, 3, 0, 7)}, {kNopUpper, Group(2, 15, 1, 4, 3)}, {kNopUpper, Imm11(kIlw, 8, 0, 3, 1)}}},
    {"XTOP and XITOP", 1, {{kNopUpper, Group(0, 26, 0, 1, 0)}, {kNopUpper, Group(1, 26, 0, 2, 0)}, {kNopUpper, Group(0, 26, 0, 0, 0)}}},
    {"XTOP does nothing on VU0, XITOP reads VIF0", 0, {{kNopUpper, Group(0, 26, 0, 1, 0)}, {kNopUpper, Group(1, 26, 0, 2, 0)}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Compare(Image(c.unit, c.pairs)), "") << c.what;
}

// The step forms on VI0 and ILW's lane and ITOP's width follow the recompiler's own rules; the
// interpreter addresses quadword 0, reads the last selected lane and keeps ITOP whole.
TEST_F(MicroVuCompileTest, AddressingRulesOfTheRecompiler)
{
  // VU1 LQD (--VI0) loads the last quadword; VI0 stays 0.
  VuRunImage(Recompiler(1), Image(1, {{kNopUpper, Group(2, 13, 15, 4, 0)}}), *m_path1);
  for (int lane = 0; lane < 4; lane++)
    EXPECT_EQ(Regs(1).VF[4].lane[lane], LaneOf(Regs(1).dataMem + 0x3FF0, lane));
  EXPECT_EQ(vuIntRegister(Regs(1), 0), 0);

  // VU0 SQD (--VI0) stores into the window at 0xFFFF: VU1's VI31 slot.
  VuSeedState(vu1Regs, 3);
  VuRunImage(Recompiler(0), Image(0, {{kNopUpper, Group(3, 13, 15, 0, 6)}}), *m_path1);
  EXPECT_EQ(std::memcmp(&vu1Regs.VI[31], &Regs(0).VF[6], 16), 0);

  // ILW reads lane x first, and lane w with an empty dest.
  const VuProgramImage image = Image(1, {{kNopUpper, Imm11(kIlw, 9, 1, 0, 5)}, {kNopUpper, Imm11(kIlw, 0, 2, 0, 6)}});
  VuRunImage(Recompiler(1), image, *m_path1);
  EXPECT_EQ(vuIntRegister(Regs(1), 1), static_cast<uint16_t>(LaneOf(image.data.data() + 0x50, 0)));
  EXPECT_EQ(vuIntRegister(Regs(1), 2), static_cast<uint16_t>(LaneOf(image.data.data() + 0x60, 3)));

  // XITOP keeps 8 bits of VIF0's ITOP on VU0 and 10 bits of VIF1's on VU1.
  vifRegisters(0).itop.value = 0x1FF;
  vifRegisters(1).itop.value = 0x7FF;
  VuRunImage(Recompiler(0), Image(0, {{kNopUpper, Group(1, 26, 0, 2, 0)}}), *m_path1);
  EXPECT_EQ(vuIntRegister(Regs(0), 2), 0xFF);
  VuRunImage(Recompiler(1), Image(1, {{kNopUpper, Group(1, 26, 0, 2, 0)}}), *m_path1);
  EXPECT_EQ(vuIntRegister(Regs(1), 2), 0x3FF);
}

// With "IbitHack" the offsets come from micro memory when the code runs: a word rewritten after
// the compile is seen without a new compile.
TEST_F(MicroVuCompileTest, RunTimeImmediatesUnderIbitHack)
{
  g_emulator_config.Gamefixes.Ibit = true;
  std::mt19937 random(9);
  for (uint32_t seed = 1; seed <= 8; seed++)
  {
    for (int unit = 0; unit < 2; unit++)
      EXPECT_EQ(Compare(Image(unit, Generate(random, 30), seed)), "") << "seed " << seed << " VU" << unit;
  }

  const VuProgramImage image = Image(1, {{kNopUpper, Imm11(kLq, 15, 1, 0, 2)}, {kNopUpper, Imm11(kSq, 15, 0, 1, 3)}});
  VuRunImage(Recompiler(1), image, *m_path1);
  const uint32_t rewritten[] = {Imm11(kLq, 15, 1, 0, 7), kNopUpper, Imm11(kSq, 15, 0, 1, 8)};
  std::memcpy(Regs(1).microMem, rewritten, sizeof(rewritten));
  const uint32_t blocks = mvuUnit1.current ? mvuUnit1.programCount : 0;
  vuControl(Regs(1), VuReg::Tpc) = 0;
  Recompiler(1).SetStartAddress(0);
  vpuStat() |= VpuStat::Vu1Running;
  Recompiler(1).ExecuteCycles(1000);
  EXPECT_EQ(mvuUnit1.programCount, blocks) << "no new program";
  EXPECT_EQ(std::memcmp(Regs(1).dataMem + 0x80, image.data.data() + 0x70, 16), 0);
  g_emulator_config.Gamefixes.Ibit = false;
}

} // namespace
