// The upper (FMAC) instructions against the interpreter: generated programs of every upper opcode
// beside integer, move and memory lower words, and the edge cases of the conversions, CLIP, the
// outer product and the flags, on both units.
//
// Differences the recompiler makes on purpose, masked before the comparison:
// - Underflow is never computed and overflow only under "VUOverflowHack": status U/US and O/OS and
//   MAC bits 8-15 stay clear.
// - The status flag's per-lane bits and the MAC flag are kept exact only where something reads
//   them later; at the end of a VU1 program nothing does, so there only the sticky ZS and SS bits
//   count and the MAC flag is not compared.
// - The flag instances of the register file hold the recompiler's working status word.
// - OPMULA and OPMSUB write the lanes of their dest field, and the MAC bits of the other lanes are
//   cleared as for every FMAC instruction; the interpreter writes x, y and z whatever the field
//   says and keeps the w bits of the MAC flag, from which its status follows. They are checked on
//   their own with the dest xyz, their MAC w bits and status not compared.
// - When the upper and the lower instruction of a pair write one VF register, the lower's VI step
//   (LQI, LQD) still takes place; the interpreter drops the lower instruction whole. Generated
//   pairs keep their VF destinations apart there.
// - SUB and SUBA of one register with itself give +0 in every lane, infinities and NaNs too.
// - FSSET within four pairs of an upper instruction that writes the status flag sets the sticky
//   bits of the instance that instruction writes; in the interpreter the instruction's flags
//   arrive later and add theirs. FSSET is checked on its own.
// - An upper instruction with an empty dest field writes no register, so the lower instruction of
//   its pair runs even when it writes the upper's Fd; the interpreter drops it. Generated uppers
//   write at least one lane; the empty field is checked alone.
// - FCSET beside CLIP in one pair: the recompiler emits the lower instruction after the upper, so
//   FCSET's value is the clip flag; in the interpreter CLIP's is. Generated pairs keep them apart.
// - A lower instruction that reads a VI register ILW or ILWR loaded less than four cycles before
//   stalls in the recompiler until the load's latency has passed; the interpreter stalls only
//   branches on VI results. The stall moves the flag instances later readers see, so generated
//   programs do not read a freshly loaded VI register.
// - The status and MAC readers of generated programs see the underflow and overflow bits the
//   interpreter sets; their registers are compared without those bits.
#include "MicroVuCompileFixture.h"

#include <cstdlib>
#include <cstring>

namespace {

uint32_t Upper(uint32_t opcode, uint32_t dest, uint32_t ft, uint32_t fs, uint32_t fd)
{
  return (dest << 21) | (ft << 16) | (fs << 11) | (fd << 6) | opcode;
}

constexpr uint32_t kStatusUO = 0x30C;
// The registers the generated status and MAC readers write.
constexpr uint32_t kStatusReaderVi = 13, kMacReaderVi = 14;

bool IsOuterProduct(uint32_t upper)
{
  return (upper & 0x3F) == 46 || (upper & 0x7FF) == 0x2FE;
}

void Normalize(VuOutcome& outcome, int unit, uint32_t macMask, uint32_t statusMask)
{
  std::memset(outcome.regs.microStatusFlags, 0, sizeof(outcome.regs.microStatusFlags));
  std::memset(outcome.regs.microMacFlags, 0, sizeof(outcome.regs.microMacFlags));
  std::memset(outcome.regs.microClipFlags, 0, sizeof(outcome.regs.microClipFlags));
  uint32_t& status = outcome.regs.VI[VuReg::Status].lane[0];
  uint32_t& mac = outcome.regs.VI[VuReg::Mac].lane[0];
  status &= (unit == 0 ? ~kStatusUO : 0xC0u) & statusMask;
  mac = unit == 0 ? mac & macMask : 0;
}

class MicroVuUpperTest : public MicroVuCompileTest
{
protected:
  // Status updates that nothing reads are kept, so that the program end's status is whole.
  void SetUp() override
  {
    MicroVuCompileTest::SetUp();
    m_flagHack = g_emulator_config.Speedhacks.vuFlagHack;
    g_emulator_config.Speedhacks.vuFlagHack = false;
  }

  void TearDown() override
  {
    g_emulator_config.Speedhacks.vuFlagHack = m_flagHack;
    MicroVuCompileTest::TearDown();
  }

  // With `readers`, the status and MAC readers' registers of generated programs lose the bits
  // the recompiler does not compute: status U, O, US and OS, MAC bits 8-15.
  std::string CompareUpper(const VuProgramImage& image, bool readers = false)
  {
    uint32_t macMask = 0xFF, statusMask = ~0u;
    for (size_t i = 1; i < image.micro.size(); i += 2)
    {
      if (IsOuterProduct(image.micro[i]))
      {
        macMask = 0xEE;
        statusMask = 0;
      }
    }
    VuOutcome reference = RunToEnd(Interpreter(image.unit), image);
    VuOutcome outcome = RunToEnd(Recompiler(image.unit), image);
    EXPECT_EQ(reference.vpuStat & (VpuStat::Vu0Running | VpuStat::Vu1Running), 0u) << "the program ended";
    Normalize(reference, image.unit, macMask, statusMask);
    Normalize(outcome, image.unit, macMask, statusMask);
    if (readers)
    {
      for (VuOutcome* o : {&reference, &outcome})
      {
        o->regs.VI[kStatusReaderVi].lane[0] &= ~kStatusUO;
        o->regs.VI[kMacReaderVi].lane[0] &= 0xFFFF00FFu;
      }
    }
    return VuFirstDifference(reference, outcome);
  }

  // Any upper instruction with random fields.
  static uint32_t RandomUpper(std::mt19937& random)
  {
    const uint32_t dest = 1 + random() % 15, ft = random() % 32, fs = random() % 32, fd = random() % 32;
    for (;;)
    {
      const uint32_t opcode = random() % 64;
      if (opcode == 46 || (opcode == 62 && (fd % 12) == 11))
        continue;
      // SUB and SUBA of one register with itself are checked on their own.
      if ((opcode == 44 || (opcode == 60 && (fd % 12) == 11)) && fs == ft)
        continue;
      if (opcode < 48)
        return Upper(opcode, dest, ft, fs, fd);
      if (opcode < 60)
        continue;
      const uint32_t entry = fd % 12;
      if (opcode == 63 && entry == 10)
        continue;
      return Upper(opcode, dest, ft, fs, entry);
    }
  }

  // A flag instruction with random fields: a clip flag instruction (FCEQ, FCSET, FCAND, FCOR,
  // FCGET), or FSAND or FSOR into VI13, or FMAND or FMOR into VI14. The readers of the status and
  // MAC flags write registers nothing else touches, so that the underflow and overflow bits can be
  // masked from them at the end; FSEQ, FMEQ and FSSET are checked by their own tables.
  static uint32_t RandomFlagWord(std::mt19937& random)
  {
    static constexpr uint32_t kClipOps[] = {0x10, 0x11, 0x12, 0x13, 0x1C};
    const uint32_t fields = random() & 0x1FFFFFF;
    switch (random() % 8)
    {
      case 0: return (0x16u << 25) | (kStatusReaderVi << 16) | (fields & 0x2007FF); // FSAND
      case 1: return (0x17u << 25) | (kStatusReaderVi << 16) | (fields & 0x2007FF); // FSOR
      case 2: return (0x1Au << 25) | (kMacReaderVi << 16) | ((fields % 13) << 11); // FMAND
      case 3: return (0x1Bu << 25) | (kMacReaderVi << 16) | ((fields % 13) << 11); // FMOR
      default: return (kClipOps[random() % 5] << 25) | fields;
    }
  }

  // Whether a lower word names VI13 or VI14 in one of its register fields.
  static bool TouchesReaderRegisters(uint32_t lower)
  {
    for (const uint32_t field : {(lower >> 16) & 15, (lower >> 11) & 15, (lower >> 6) & 15})
    {
      if (field == kStatusReaderVi || field == kMacReaderVi)
        return true;
    }
    return false;
  }

  // Lower words that read a VI register ILW or ILWR loaded in the three pairs before become NOPs
  // (the recompiler's stall, a named difference above).
  static void DropReadsOfFreshLoads(std::vector<Pair>& pairs)
  {
    for (size_t i = 0; i < pairs.size(); i++)
    {
      const uint32_t lower = pairs[i].lower;
      const bool ilw = (lower >> 25) == 0x04;
      const bool ilwr = (lower >> 25) == 0x40 && (lower & 0x3F) == 0x3E && ((lower >> 6) & 31) == 15;
      if ((pairs[i].upper & UpperBits::I) || !(ilw || ilwr))
        continue;
      const uint32_t loaded = (lower >> 16) & 15;
      for (size_t k = i + 1; k < std::min(pairs.size(), i + 4); k++)
      {
        const uint32_t later = pairs[k].lower;
        if (!(pairs[k].upper & UpperBits::I) &&
            (((later >> 16) & 15) == loaded || ((later >> 11) & 15) == loaded || ((later >> 6) & 15) == loaded))
          pairs[k].lower = kNopLower;
      }
    }
  }

  static std::vector<Pair> GenerateWithUppers(std::mt19937& random, int length)
  {
    std::vector<Pair> pairs = Generate(random, length);
    for (Pair& pair : pairs)
    {
      if (pair.upper & UpperBits::I)
        continue;
      if (TouchesReaderRegisters(pair.lower))
        pair.lower = kNopLower;
      if (random() % 4 == 0)
        continue;
      const uint32_t lower = pair.lower;
      const bool steps = (lower >> 25) == 0x40 && ((lower & 0x3F) == 0x3C || (lower & 0x3F) == 0x3E) &&
                         ((lower >> 6) & 31) == 13;
      const uint32_t ft = (lower >> 16) & 31;
      do
        pair.upper = RandomUpper(random);
      while (steps && (((pair.upper >> 6) & 31) == ft || ((pair.upper >> 16) & 31) == ft));
      if (random() % 5 == 0)
        pair.lower = RandomFlagWord(random);
      if ((pair.upper & 0x7FF) == 0x1FF && (pair.lower >> 25) == 0x11)
        pair.lower = kNopLower;
    }
    DropReadsOfFreshLoads(pairs);
    return pairs;
  }

  // Runs pairs on the recompiler after loading VF1-VF4 from the given quadwords (the interpreter
  // runs the same program when `compare` is set); VU0, so that the program end keeps the flags.
  VuOutcome RunWith(const std::vector<VuVector>& inputs, const std::vector<Pair>& body, bool compare = true)
  {
    std::vector<Pair> pairs;
    for (uint32_t i = 0; i < inputs.size(); i++)
      pairs.push_back({kNopUpper, Imm11(0x00, 15, i + 1, 0, static_cast<int32_t>(i))});
    pairs.insert(pairs.end(), body.begin(), body.end());
    VuProgramImage image = Image(0, pairs);
    std::memcpy(image.data.data(), inputs.data(), inputs.size() * sizeof(VuVector));
    if (compare)
    {
      EXPECT_EQ(CompareUpper(image), "");
    }
    return RunToEnd(Recompiler(0), image);
  }

  bool m_flagHack = false;
};

// Every upper opcode alone, over several field choices.
TEST_F(MicroVuUpperTest, EachInstructionAgreesWithTheInterpreter)
{
  std::mt19937 random(3);
  for (uint32_t opcode = 0; opcode < 64; opcode++)
  {
    for (uint32_t entry = 0; entry < (opcode >= 60 ? 12u : 1u); entry++)
    {
      if ((opcode >= 48 && opcode < 60) || (opcode == 63 && entry == 10))
        continue;
      for (int trial = 0; trial < 6; trial++)
      {
        uint32_t dest = trial == 0 ? 15 : trial == 1 ? 8 >> (random() % 4) : random() % 16;
        const uint32_t ft = 1 + random() % 31, fs = 1 + random() % 31, fd = 1 + random() % 31;
        if (opcode == 46 || (opcode == 62 && entry == 11))
          dest = 14;
        const uint32_t word = Upper(opcode, dest, ft, fs, opcode >= 60 ? entry : fd);
        for (int unit = 0; unit < 2; unit++)
        {
          EXPECT_EQ(CompareUpper(Image(unit, {{word, kNopLower}}, trial + 1)), "")
            << "opcode " << opcode << " entry " << entry << " dest " << dest << " VU" << unit;
        }
      }
    }
  }
}

namespace Bits {
constexpr uint32_t One = 0x3F800000, Two = 0x40000000, Half = 0x3F000000, MinusOne = 0xBF800000;
constexpr uint32_t Inf = 0x7F800000, MinusInf = 0xFF800000, Nan = 0x7FC00000, MinusNan = 0xFFC00000;
constexpr uint32_t FltMax = 0x7F7FFFFF;
} // namespace Bits

// FTOI saturates by sign, NaNs by their sign bit; the scales are powers of two.
TEST_F(MicroVuUpperTest, ConversionEdges)
{
  const std::vector<VuVector> inputs = {{{0x4F000000, Bits::Inf, Bits::Nan, Bits::MinusInf}}, {{Bits::MinusNan, 0xCF000001, Bits::One, 0x3E800000}},
                                        {{4096, 0xFFFFFFFF, 16, 0x8000}}};
  const VuOutcome out = RunWith(inputs, {{Upper(63, 15, 5, 1, 5), kNopLower}, {Upper(63, 15, 6, 2, 5), kNopLower},
                                         {Upper(61, 15, 7, 2, 5), kNopLower}, {Upper(62, 15, 8, 3, 4), kNopLower},
                                         {Upper(60, 15, 9, 3, 4), kNopLower}});
  const VuVector want5 = {{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x80000000}};
  EXPECT_EQ(std::memcmp(&out.regs.VF[5], &want5, 16), 0) << "FTOI0";
  EXPECT_EQ(out.regs.VF[6].lane[0], 0x80000000u) << "FTOI0 of a negative NaN";
  EXPECT_EQ(out.regs.VF[7].lane[2], 16u) << "FTOI4 of 1.0";
  EXPECT_EQ(out.regs.VF[8].lane[0], Bits::One) << "ITOF12 of 4096";
  EXPECT_EQ(out.regs.VF[9].lane[1], Bits::MinusOne) << "ITOF0 of -1";
  EXPECT_EQ(out.regs.VF[8].lane[2], 0x3B800000u) << "ITOF12 of 16";
}

TEST_F(MicroVuUpperTest, ClipJudgements)
{
  const uint32_t clip = Upper(63, 14, 2, 1, 7);
  // (2, -2, 0.5) against |w| = 1: +x and -y; then a denormal x and a positive NaN x.
  const VuOutcome out = RunWith({{{Bits::Two, 0xC0000000, Bits::Half, 0}}, {{0, 0, 0, Bits::MinusOne}}, {{0x00000001, 0, 0, 0}},
                                 {{Bits::Nan, Bits::Half, Bits::MinusOne, 0}}},
                                {{clip, kNopLower}, {Upper(63, 14, 2, 3, 7), kNopLower}, {Upper(63, 14, 2, 4, 7), kNopLower}});
  const uint32_t value = out.regs.VI[VuReg::Clip].lane[0];
  EXPECT_EQ((value >> 12) & 0x3F, 0x9u);
  EXPECT_EQ((value >> 6) & 0x3F, 0x0u) << "a denormal judges as zero";
  EXPECT_EQ(value & 0x3F, 0x1u) << "a NaN with a clear sign is above any w";
}

TEST_F(MicroVuUpperTest, OuterProductAndFlags)
{
  // OPMULA.xyz ACC, VF1, VF2 then OPMSUB.xyz VF5, VF2, VF1.
  const VuOutcome out = RunWith({{{Bits::One, Bits::Two, 0x40400000, 0}}, {{0x40800000, 0x40A00000, 0x40C00000, 0}}},
                                {{Upper(62, 14, 2, 1, 11), kNopLower}, {Upper(46, 14, 2, 1, 5), kNopLower}}, false);
  EXPECT_EQ(out.regs.ACC.lane[0], 0x41400000u);
  EXPECT_EQ(out.regs.ACC.lane[1], 0x41400000u);
  EXPECT_EQ(out.regs.ACC.lane[2], 0x40A00000u);
  EXPECT_EQ(out.regs.VF[5].lane[0], 0u);
  EXPECT_EQ(out.regs.VF[5].lane[1], 0u);
  EXPECT_EQ(out.regs.VF[5].lane[2], 0u);
  EXPECT_EQ(out.regs.VI[VuReg::Mac].lane[0] & 0xFF, 0xEu) << "three zero lanes, w not written";
}

// The flag rules: SUB of one register gives +0 even for infinities and NaNs, -0 sets zero and
// sign, a single lane lands in its own bit, overflow only with "VUOverflowHack".
TEST_F(MicroVuUpperTest, FlagRules)
{
  const std::vector<VuVector> inputs = {{{Bits::Inf, Bits::Nan, Bits::MinusInf, Bits::One}}, {{Bits::MinusOne, 0, Bits::FltMax, Bits::One}}};
  struct Case
  {
    const char* what;
    uint32_t upper;
    uint32_t mac;
    bool overflowHack;
    bool sameAsInterpreter;
  };
  const Case cases[] = {
    {"SUB VF5, VF1, VF1", Upper(44, 15, 1, 1, 5), 0xF, false, false},
    {"MUL.xy VF5, VF2, VF2.y: -0 and +0", Upper(25, 12, 2, 2, 5), 0x8C, false, true},
    {"ADD.y VF5, VF2, VF2: zero in bit 2", Upper(40, 4, 2, 2, 5), 0x4, false, true},
    {"ADD.z VF5, VF2, VF2 overflows without a flag", Upper(40, 2, 2, 2, 5), 0x0, false, true},
    {"ADD.z VF5, VF2, VF2 overflows with VUOverflowHack", Upper(40, 2, 2, 2, 5), 0x2000, true, false},
  };
  for (const Case& c : cases)
  {
    // The switch is read when code is generated.
    g_emulator_config.Gamefixes.VUOverflow = c.overflowHack;
    mVUResetUnit(mvuUnit0);
    const VuOutcome out = RunWith(inputs, {{c.upper, kNopLower}}, c.sameAsInterpreter);
    EXPECT_EQ(out.regs.VI[VuReg::Mac].lane[0], c.mac) << c.what;
    const uint32_t status = out.regs.VI[VuReg::Status].lane[0];
    EXPECT_EQ((status >> 3) & 1, c.overflowHack ? 1u : 0u) << c.what;
    EXPECT_EQ((status >> 9) & 1, c.overflowHack ? 1u : 0u) << c.what;
  }
  g_emulator_config.Gamefixes.VUOverflow = false;
  mVUResetUnit(mvuUnit0);
  const VuOutcome out = RunWith(inputs, {{Upper(44, 15, 1, 1, 5), kNopLower}}, false);
  for (int lane = 0; lane < 4; lane++)
    EXPECT_EQ(out.regs.VF[5].lane[lane], 0u);
}

// An empty dest field writes nothing, also beside a lower instruction writing the same register.
TEST_F(MicroVuUpperTest, EmptyDestWritesNothing)
{
  const VuOutcome out = RunWith({{{Bits::One, Bits::Two, Bits::Half, Bits::One}}}, {{Upper(40, 0, 1, 1, 5), kNopLower},
                                                                 {Upper(63, 0, 1, 1, 4), kNopLower},
                                                                 {Upper(60, 0, 6, 1, 8), kNopLower},
                                                                 {Upper(40, 0, 1, 1, 6), Group(1, 15, 15, 6, 0)}},
                                false);
  EXPECT_EQ(out.regs.VF[6].lane[0], 0u) << "MFIR into VF6 beside an empty ADD into VF6";
}

// A flag reader sees a writer's flags four pairs later, or earlier by the stalls in between.
TEST_F(MicroVuUpperTest, FlagReadersSeeTheWriterAfterFourCycles)
{
  const uint32_t readers[] = {
    (0x1Au << 25) | (3u << 16) | (4u << 11),        // FMAND VI3, VI4
    (0x18u << 25) | (3u << 16) | (4u << 11),        // FMEQ VI3, VI4
    (0x16u << 25) | (3u << 16) | 0xC3,              // FSAND VI3, ZS SS Z S
    (0x14u << 25) | (3u << 16) | 0x82,              // FSEQ VI3, SS S
    (0x1Cu << 25) | (3u << 16),                     // FCGET VI3
    (0x12u << 25) | 0xFFF,                          // FCAND VI1
  };
  for (const uint32_t reader : readers)
  {
    for (int unit = 0; unit < 2; unit++)
    {
      for (int distance = 1; distance <= 6; distance++)
      {
        std::vector<Pair> pairs = {{kNopUpper, Imm15(0x09, 4, 0, 1)}, {Upper(44, 15, 2, 1, 5), kNopLower}};
        pairs.push_back({Upper(63, 14, 2, 1, 7), kNopLower});
        for (int i = 1; i < distance; i++)
          pairs.push_back({kNopUpper, kNopLower});
        pairs.push_back({kNopUpper, reader});
        EXPECT_EQ(CompareUpper(Image(unit, pairs, 5 + distance)), "")
          << std::hex << reader << std::dec << " VU" << unit << " distance " << distance;
      }
    }
  }
}

// The named stall: FMOR reading VI8 one pair after ILWR loaded it waits three cycles in the
// recompiler, and so sees the MAC of the ADD right before it, as a reader placed three pairs later
// does in both providers.
TEST_F(MicroVuUpperTest, FlagReaderWaitsForAnIntegerLoad)
{
  const uint32_t fmor = (0x1Bu << 25) | (3u << 16) | (8u << 11); // FMOR VI3, VI8
  const uint32_t ilwr = Group(2, 15, 8, 8, 0);                    // ILWR.x VI8, (VI0)
  const uint32_t zero = Upper(44, 15, 3, 3, 6), add = Upper(40, 15, 2, 1, 5);
  const Pair nop = {kNopUpper, kNopLower};
  const std::vector<Pair> stalled = {{zero, kNopLower}, nop, nop, nop, {add, kNopLower}, {kNopUpper, ilwr},
                                     {kNopUpper, fmor}};
  const std::vector<Pair> later = {{zero, kNopLower}, nop, nop, nop, {add, kNopLower}, {kNopUpper, ilwr}, nop, nop, nop,
                                   {kNopUpper, fmor}};
  for (int unit = 0; unit < 2; unit++)
  {
    EXPECT_EQ(CompareUpper(Image(unit, later)), "") << "VU" << unit;
    const uint16_t expected = vuIntRegister(RunToEnd(Recompiler(unit), Image(unit, later)).regs, 3);
    const uint16_t interpreter = vuIntRegister(RunToEnd(Interpreter(unit), Image(unit, stalled)).regs, 3);
    EXPECT_EQ(vuIntRegister(RunToEnd(Recompiler(unit), Image(unit, stalled)).regs, 3), expected) << "VU" << unit;
    EXPECT_NE(interpreter, expected) << "VU" << unit;
  }
}

TEST_F(MicroVuUpperTest, FlagInstructionEdges)
{
  const uint32_t sub = Upper(44, 15, 2, 1, 5), clip = Upper(63, 14, 2, 1, 7);
  auto lower = [](uint32_t opcode, uint32_t it, uint32_t is, uint32_t imm) {
    return (opcode << 25) | (it << 16) | (is << 11) | imm;
  };
  const Pair nop = {kNopUpper, kNopLower};
  struct Case
  {
    const char* what;
    std::vector<Pair> pairs;
  };
  const Case cases[] = {
    {"FSSET sets ZS and SS", {{sub, kNopLower}, nop, nop, nop, {kNopUpper, lower(0x15, 0, 0, 0xC0)}, nop, nop, nop,
                               {kNopUpper, lower(0x17, 3, 0, 0)}}},
    {"FSEQ compares whole groups", {{sub, kNopLower}, nop, nop, nop, {kNopUpper, lower(0x14, 3, 0, 0xC3)},
                                     {kNopUpper, lower(0x14, 4, 0, 0x41)}}},
    {"readers into VI0 do nothing", {{sub, kNopLower}, nop, nop, nop, {kNopUpper, lower(0x14, 0, 0, 0xC3)},
                                      {kNopUpper, lower(0x1A, 0, 3, 0)}, {kNopUpper, lower(0x16, 0, 0, 0xFFF)}}},
    {"FCOR 0, FCEQ and FCSET", {{clip, kNopLower}, nop, nop, nop, {kNopUpper, lower(0x13, 0, 0, 0)},
                                 {kNopUpper, (0x11u << 25) | 0xFFFFFF}, nop, nop, nop, nop,
                                 {kNopUpper, (0x13u << 25)}, {kNopUpper, (0x10u << 25) | 0xFFFFFF}}},
  };
  for (const Case& c : cases)
  {
    for (int unit = 0; unit < 2; unit++)
      EXPECT_EQ(CompareUpper(Image(unit, c.pairs)), "") << c.what << " VU" << unit;
  }

  // FSSET 0 clears the sticky bits the SUB set, as a later FSAND and the program end see. (The
  // interpreter's program-end status keeps them; its FSAND agrees.)
  const std::vector<Pair> fsset = {{sub, kNopLower}, nop, nop, nop, {kNopUpper, lower(0x15, 0, 0, 0)}, nop, nop, nop,
                                   nop, {kNopUpper, lower(0x16, 3, 0, 0xFFF)}};
  const VuOutcome reference = RunToEnd(Interpreter(0), Image(0, fsset));
  const VuOutcome out = RunToEnd(Recompiler(0), Image(0, fsset));
  EXPECT_EQ(out.regs.VI[3].lane[0], reference.regs.VI[3].lane[0]);
  EXPECT_EQ(out.regs.VI[3].lane[0] & 0xC0, 0u);
  EXPECT_EQ(out.regs.VI[VuReg::Status].lane[0] & 0xC0, 0u);
}

TEST_F(MicroVuUpperTest, GeneratedProgramsAgreeWithTheInterpreter)
{
  // VEMUX_MVU_SEEDS runs more seeds.
  const char* more = std::getenv("VEMUX_MVU_SEEDS");
  const uint32_t seeds = more ? static_cast<uint32_t>(std::atoi(more)) : 60;
  for (uint32_t seed = 1; seed <= seeds; seed++)
  {
    std::mt19937 random(seed * 7919);
    for (int unit = 0; unit < 2; unit++)
    {
      const VuProgramImage image = Image(unit, GenerateWithUppers(random, 1 + static_cast<int>(random() % 30)), seed);
      EXPECT_EQ(CompareUpper(image, true), "") << "seed " << seed << " VU" << unit;
    }
  }
}

} // namespace
