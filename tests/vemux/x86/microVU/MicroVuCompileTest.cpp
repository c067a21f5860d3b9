// The block compiler against the interpreter: straight-line programs of integer lower words and
// NOP uppers, the edge cases of the integer instructions, budgets smaller than the program, the
// M-bit stop and the cycle charge.
#include "MicroVuFixture.h"

#include "tests/vemux/VU/VuDifferential.h"
#include "vemux/x86/microVU/MicroVuCompile.h"

#include <memory>
#include <random>

namespace {

constexpr uint32_t kNopUpper = 0x000002FF;
constexpr uint32_t kNopLower = 0x8000033C;

uint32_t Special(uint32_t funct, uint32_t it, uint32_t is, uint32_t id)
{
  return (0x40u << 25) | (it << 16) | (is << 11) | (id << 6) | funct;
}

// Second-level special words: column 0-3 (funct 0x3C-0x3F), sub-opcode in bits 6-10.
uint32_t Group(uint32_t column, uint32_t sub, uint32_t dest, uint32_t t, uint32_t s)
{
  return (0x40u << 25) | (dest << 21) | (t << 16) | (s << 11) | (sub << 6) | (0x3C + column);
}

uint32_t Imm15(uint32_t op, uint32_t it, uint32_t is, uint32_t imm)
{
  return (op << 25) | ((imm >> 11) << 21) | (it << 16) | (is << 11) | (imm & 0x7FF);
}

class MicroVuCompileTest : public MicroVuTest
{
protected:
  void SetUp() override
  {
    MicroVuTest::SetUp();
    mVUSetBlockCompiler(nullptr);
    // The interpreter keeps I constants as they are; the clamp is checked on its own.
    g_emulator_config.Cpu.Recompiler.vu0Overflow = false;
    g_emulator_config.Cpu.Recompiler.vu1Overflow = false;
    m_path1 = std::make_unique<VuPath1Thread>();
  }

  void TearDown() override
  {
    m_path1.reset();
    MicroVuTest::TearDown();
  }

  static BaseVUmicroCPU& Interpreter(int unit)
  {
    return unit == 0 ? static_cast<BaseVUmicroCPU&>(vu0Interpreter) : vu1Interpreter;
  }
  static BaseVUmicroCPU& Recompiler(int unit)
  {
    return unit == 0 ? static_cast<BaseVUmicroCPU&>(vu0Recompiler) : vu1Recompiler;
  }

  // Pairs (lower, upper) followed by the E-bit pair and its delay slot.
  static VuProgramImage Image(int unit, const std::vector<Pair>& pairs, uint32_t seed = 1)
  {
    VuProgramImage image;
    image.unit = unit;
    image.seed = seed;
    for (const Pair& pair : pairs)
    {
      image.micro.push_back(pair.lower);
      image.micro.push_back(pair.upper);
    }
    for (const uint32_t upper : {kNopUpper | UpperBits::E, kNopUpper})
    {
      image.micro.push_back(kNopLower);
      image.micro.push_back(upper);
    }
    return image;
  }

  // Runs the image on the provider, and again while it is still running (an M-bit stop).
  VuOutcome RunToEnd(BaseVUmicroCPU& provider, const VuProgramImage& image, int* runs = nullptr)
  {
    VuOutcome outcome = VuRunImage(provider, image, *m_path1);
    const uint32_t running = image.unit == 0 ? VpuStat::Vu0Running : VpuStat::Vu1Running;
    int count = 1;
    while ((vpuStat() & running) && count < 100)
    {
      provider.ExecuteCycles(image.cycles);
      count++;
    }
    if (runs)
      *runs = count;
    const uint8_t* const data = Regs(image.unit).dataMem;
    return {Regs(image.unit), std::vector<uint8_t>(data, data + outcome.data.size()), vpuStat(), {}};
  }

  std::string Compare(const VuProgramImage& image)
  {
    const VuOutcome reference = RunToEnd(Interpreter(image.unit), image);
    const VuOutcome outcome = RunToEnd(Recompiler(image.unit), image);
    EXPECT_EQ(reference.vpuStat & (VpuStat::Vu0Running | VpuStat::Vu1Running), 0u) << "the program ended";
    return VuFirstDifference(reference, outcome);
  }

  // Straight-line integer and move words with NOP uppers; now and then an I-bit pair.
  static std::vector<Pair> Generate(std::mt19937& random, int length)
  {
    std::vector<Pair> pairs;
    for (int i = 0; i < length; i++)
    {
      const uint32_t it = random() % 16, is = random() % 16, id = random() % 16;
      static constexpr uint32_t kThreeOps[] = {0x30, 0x31, 0x34, 0x35};
      const uint32_t dest = random() % 16, ft = random() % 32, fs = random() % 32;
      switch (random() % 10)
      {
        case 6: pairs.push_back({kNopUpper, Group(0, 12, dest, ft, fs)}); break; // MOVE
        case 7: pairs.push_back({kNopUpper, Group(1, 12, dest, ft, fs)}); break; // MR32
        case 8: pairs.push_back({kNopUpper, Group(0, 15, dest & 3, it, fs)}); break; // MTIR
        case 9: pairs.push_back({kNopUpper, Group(1, 15, dest, ft, is)}); break; // MFIR
        case 0: pairs.push_back({kNopUpper, Special(kThreeOps[random() % 4], it, is, id)}); break;
        case 1: pairs.push_back({kNopUpper, Special(0x32, it, is, random() % 32)}); break;
        case 2: pairs.push_back({kNopUpper, Imm15(0x08, it, is, random() & 0x7FFF)}); break;
        case 3: pairs.push_back({kNopUpper, Imm15(0x09, it, is, random() & 0x7FFF)}); break;
        case 4: pairs.push_back({kNopUpper | UpperBits::I, static_cast<uint32_t>(random())}); break;
        default: pairs.push_back({kNopUpper, kNopLower}); break;
      }
    }
    return pairs;
  }

  std::unique_ptr<VuPath1Thread> m_path1;
};

TEST_F(MicroVuCompileTest, GeneratedIntegerProgramsAgreeWithTheInterpreter)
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
