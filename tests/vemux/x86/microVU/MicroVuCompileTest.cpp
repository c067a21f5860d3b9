// The block compiler against the interpreter: straight-line programs of integer, move and memory
// lower words and NOP uppers, the edge cases of the integer instructions, budgets smaller than the
// program, the M-bit stop and the cycle charge.
#include "MicroVuCompileFixture.h"

namespace {

TEST_F(MicroVuCompileTest, GeneratedLowerProgramsAgreeWithTheInterpreter)
{
  for (uint32_t seed = 1; seed <= 40; seed++)
  {
    std::mt19937 random(seed);
    for (int unit = 0; unit < 2; unit++)
    {
      const VuProgramImage image = Image(unit, Generate(random, 1 + static_cast<int>(random() % 40)), seed);
      EXPECT_EQ(Compare(image), "") << "seed " << seed << " VU" << unit;
    }
  }
}

TEST_F(MicroVuCompileTest, IntegerEdgeCases)
{
  struct Case
  {
    const char* what;
    std::vector<Pair> pairs;
  };
  const Case cases[] = {
    {"0x8000033C does nothing", {{kNopUpper, kNopLower}}},
    {"a VI0 destination does nothing",
     {{kNopUpper, Special(0x30, 1, 2, 0)}, {kNopUpper, Imm15(0x08, 0, 3, 0x7FFF)}, {kNopUpper, Special(0x32, 0, 1, 5)}}},
    {"IADDI -16 and IADDIU 0x7FFF",
     {{kNopUpper, Special(0x32, 1, 0, 16)}, {kNopUpper, Special(0x32, 2, 1, 16)}, {kNopUpper, Imm15(0x08, 3, 0, 0x7FFF)},
      {kNopUpper, Imm15(0x08, 4, 3, 0x7FFF)}}},
    {"one register on both sides",
     {{kNopUpper, Special(0x31, 5, 5, 6)}, {kNopUpper, Special(0x34, 7, 7, 8)}, {kNopUpper, Special(0x35, 9, 9, 9)},
      {kNopUpper, Special(0x30, 0, 0, 10)}, {kNopUpper, Imm15(0x09, 11, 0, 1)}}},
    {"MFIR sign-extends, MTIR takes the low half",
     {{kNopUpper, Imm15(0x09, 1, 0, 1)}, {kNopUpper, Group(1, 15, 15, 2, 1)}, {kNopUpper, Group(1, 15, 4, 3, 1)},
      {kNopUpper, Group(0, 15, 1, 4, 2)}}},
    {"MR32 rotates, a single lane from the next one",
     {{kNopUpper, Group(1, 12, 15, 5, 6)}, {kNopUpper, Group(1, 12, 8, 7, 6)}, {kNopUpper, Group(1, 12, 1, 7, 7)}}},
    {"moves with an empty dest or into VF0",
     {{kNopUpper, Group(1, 15, 0, 2, 1)}, {kNopUpper, Group(0, 12, 4, 3, 2)}, {kNopUpper, Group(1, 12, 0, 4, 2)},
      {kNopUpper, Group(0, 12, 15, 0, 2)}, {kNopUpper, Group(0, 12, 0, 5, 3)}, {kNopUpper, Group(0, 12, 15, 6, 5)}}},
    {"an I constant that is not a number", {{kNopUpper | UpperBits::I, 0x7FC00001}, {kNopUpper | UpperBits::I, 0xFF800000}}},
  };
  for (const Case& c : cases)
  {
    for (int unit = 0; unit < 2; unit++)
      EXPECT_EQ(Compare(Image(unit, c.pairs)), "") << c.what << " on VU" << unit;
  }
}

TEST_F(MicroVuCompileTest, BudgetExits)
{
  std::mt19937 random(77);
  for (int unit = 0; unit < 2; unit++)
  {
    VuProgramImage image = Image(unit, Generate(random, 30));
    const VuOutcome reference = RunToEnd(Interpreter(unit), image);
    // A block runs whole once its start is reached with cycles left.
    image.cycles = 7;
    EXPECT_EQ(VuFirstDifference(reference, RunToEnd(Recompiler(unit), image)), "") << "VU" << unit;

    // With "VUSyncHack" a block needs its whole count: a smaller budget leaves before it, the unit
    // still running at the block's start, and the next run goes on from there.
    g_emulator_config.Gamefixes.VUSync = true;
    mVUResetUnit(mvuUnit(unit));
    const VuOutcome stopped = VuRunImage(Recompiler(unit), image, *m_path1);
    const uint32_t running = unit == 0 ? VpuStat::Vu0Running : VpuStat::Vu1Running;
    EXPECT_EQ(stopped.vpuStat & running, running);
    EXPECT_EQ(vuControl(Regs(unit), VuReg::Tpc), 0u);
    EXPECT_GT(Regs(unit).nextBlockCycles, 7u);
    Recompiler(unit).ExecuteCycles(100000);
    const uint8_t* const data = Regs(unit).dataMem;
    const VuOutcome resumed{Regs(unit), std::vector<uint8_t>(data, data + reference.data.size()), vpuStat(), {}};
    EXPECT_EQ(VuFirstDifference(reference, resumed), "") << "VU" << unit;
    g_emulator_config.Gamefixes.VUSync = false;
    mVUResetUnit(mvuUnit(unit));
  }
}

TEST_F(MicroVuCompileTest, ClampedIConstant)
{
  g_emulator_config.Cpu.Recompiler.vu1Overflow = true;
  VuRunImage(Recompiler(1), Image(1, {{kNopUpper | UpperBits::I, 0xFF800000}, {kNopUpper | UpperBits::I, 0x7FC00001}}),
             *m_path1);
  EXPECT_EQ(vuControl(Regs(1), VuReg::I), 0x7F7FFFFFu);
  VuRunImage(Recompiler(1), Image(1, {{kNopUpper | UpperBits::I, 0xFF800000}}), *m_path1);
  EXPECT_EQ(vuControl(Regs(1), VuReg::I), 0xFF7FFFFFu);
}

TEST_F(MicroVuCompileTest, MBitStopOnVu0)
{
  const VuProgramImage image =
    Image(0, {{kNopUpper, Imm15(0x08, 1, 0, 0x1234)}, {kNopUpper | UpperBits::M, Imm15(0x08, 2, 0, 5)},
              {kNopUpper, Imm15(0x08, 3, 0, 7)}});
  EXPECT_EQ(Compare(image), "");
  int runs = 0;
  RunToEnd(Recompiler(0), image, &runs);
  EXPECT_EQ(runs, 2) << "the run stops at the M-bit and the next one ends the program";

  // A run that continues an earlier stop with VF30/VF31 latencies pending and stops at the M-bit
  // again saves its whole end state, the last word as well.
  const uint32_t words[] = {kNopLower, kNopUpper | UpperBits::M, kNopLower, kNopUpper};
  std::memcpy(Regs(0).microMem, words, sizeof(words));
  Recompiler(0).ClearPrograms(0, 0x1000);
  vuControl(Regs(0), VuReg::Tpc) = 0;
  vpuStat() |= VpuStat::Vu0Running;
  MvuPipelineState continued{};
  continued.vfLatency[30][0] = 0x11;
  continued.vfLatency[31][1] = 0x33;
  mvuUnit0.savedState = continued;
  Recompiler(0).ExecuteCycles(1000);
  EXPECT_EQ(mvuUnit0.savedState.vfLatency[31][1], 0x22);
  EXPECT_EQ(mvuUnit0.savedState.vfLatency[30][0], 0x00);
  EXPECT_EQ(mvuUnit0.savedState.exactMatch, 7);
}

// A T-bit stops the program at the next pair only when FBRST's TE bit of the unit is set.
TEST_F(MicroVuCompileTest, TBitWithTeClearAndSet)
{
  const uint32_t words[] = {Imm15(0x08, 1, 0, 0x111), kNopUpper, Imm15(0x08, 2, 0, 0x222), kNopUpper | UpperBits::T,
                            Imm15(0x08, 3, 0, 0x333), kNopUpper, kNopLower, kNopUpper | UpperBits::E,
                            kNopLower, kNopUpper};
  struct Outcome
  {
    uint32_t vi3, tpc, stat, execFlags;
  };
  auto run = [&](BaseVUmicroCPU& provider, int unit, bool te) {
    std::memcpy(Regs(unit).microMem, words, sizeof(words));
    provider.ClearPrograms(0, sizeof(words));
    vuSetIntRegister(Regs(unit), 3, 0);
    Regs(unit).execFlags = 0;
    vuControl(vu0Regs, VuReg::Fbrst) = te ? (unit == 0 ? 0x8u : 0x800u) : 0u;
    vuControl(Regs(unit), VuReg::Tpc) = 0;
    provider.SetStartAddress(0);
    vpuStat() = unit == 0 ? VpuStat::Vu0Running : VpuStat::Vu1Running;
    provider.ExecuteCycles(1000);
    return Outcome{vuIntRegister(Regs(unit), 3), vuControl(Regs(unit), VuReg::Tpc), vpuStat(), Regs(unit).execFlags & 4};
  };
  for (int unit = 0; unit < 2; unit++)
  {
    for (const bool te : {false, true})
    {
      const Outcome want = run(Interpreter(unit), unit, te);
      const Outcome got = run(Recompiler(unit), unit, te);
      EXPECT_EQ(got.vi3, want.vi3) << "VU" << unit << " TE " << te;
      EXPECT_EQ(got.tpc, want.tpc) << "VU" << unit << " TE " << te;
      EXPECT_EQ(got.stat, want.stat) << "VU" << unit << " TE " << te;
      EXPECT_EQ(got.execFlags, want.execFlags) << "VU" << unit << " TE " << te;
      EXPECT_EQ(got.vi3, te ? 0u : 0x333u) << "VU" << unit << " TE " << te;
    }
  }
  vuControl(vu0Regs, VuReg::Fbrst) = 0;
}

// A block compiled past the end of the code area leaves at its cycle check; the unit resets and the
// next run compiles again from the start of the area.
TEST_F(MicroVuCompileTest, FullCodeAreaLeavesAndResets)
{
  std::mt19937 random(5);
  for (int unit = 0; unit < 2; unit++)
  {
    MicroVuUnit& mvu = mvuUnit(unit);
    mVUResetUnit(mvu);
    RunToEnd(Recompiler(unit), Image(unit, Generate(random, 20)));
    // The area now ends where the next block would start.
    uint8_t* const limit = mvu.codeEnd;
    mvu.codeEnd = mvu.codeNext;
    const VuProgramImage image = Image(unit, Generate(random, 20));
    const VuOutcome reference = RunToEnd(Interpreter(unit), image);
    int runs = 0;
    const VuOutcome outcome = RunToEnd(Recompiler(unit), image, &runs);
    mvu.codeEnd = limit;
    EXPECT_EQ(runs, 2) << "VU" << unit << ": the first run leaves at once, the second runs the program";
    EXPECT_EQ(VuFirstDifference(reference, outcome), "") << "VU" << unit;
  }
}

TEST_F(MicroVuCompileTest, CycleCharge)
{
  struct Case
  {
    int rate;
    bool vuSync;
    int unit;
    uint32_t cycles;
    uint32_t charged;
  };
  const Case cases[] = {
    {3, false, 0, 9, 3}, {3, false, 0, 1, 0},  {2, false, 0, 9, 5},  {-3, false, 0, 9, 18},
    {-1, true, 0, 9, 11}, {3, true, 0, 9, 9}, {3, false, 1, 9, 9}, {0, false, 0, 9, 9},
  };
  for (const Case& c : cases)
  {
    g_emulator_config.Speedhacks.EECycleRate = static_cast<int8_t>(c.rate);
    g_emulator_config.Gamefixes.VUSync = c.vuSync;
    EXPECT_EQ(mVUChargedCycles(mvuUnit(c.unit), c.cycles), c.charged)
      << "rate " << c.rate << " sync " << c.vuSync << " VU" << c.unit << " cycles " << c.cycles;
  }
}

} // namespace
