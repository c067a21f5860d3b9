// Short micro programs through the interpreter: cycle counts of the stalls, the pair rules, branch
// delay, the E, M, D and T bits, cycle-rate scaling, and the control word each slice runs under.
// Every slice also checks that MXCSR comes back unchanged.
#include "VuMachineFixture.h"

#include "common/LogRecorder.h"

namespace {

class VuInterpreterTest : public VuMachineTest
{
protected:
  // Single pairs from instruction index 0, TPC as a byte address as inside a slice.
  void Steps(int unit, int count)
  {
    vuControl(Regs(unit), VuReg::Tpc) = 0;
    for (int i = 0; i < count; ++i)
      (unit == 0 ? static_cast<BaseVUmicroCPU&>(vu0Interpreter) : vu1Interpreter).StepOnce();
  }
};

TEST_F(VuInterpreterTest, FmacResultReadByTheNextPairWaitsForItsLatency)
{
  for (int unit = 0; unit < 2; ++unit)
  {
    SCOPED_TRACE(unit);
    struct Case
    {
      uint32_t second;
      uint64_t cycles;
    };
    // ADD VF1 issues at cycle 1 (ready at 5). A reader of VF1 waits until 5 and issues there, so
    // the end's flush runs to 9; an independent pair issues at 2 and the flush ends at 6.
    constexpr Case kCases[] = {
        {Upper::kAddVf4Vf1Vf1, 9},
        {Upper::kMarkX, 6},
    };
    for (const Case& c : kCases)
    {
      ResetUnits();
      SetVf(unit, 2, 1.0f, 2.0f, 3.0f, 4.0f);
      SetVf(unit, 3, 0.5f, 0.5f, 0.5f, 0.5f);
      Load(unit, {{Upper::kAddVf1Vf2Vf3, Lower::kNop}, {c.second | UpperBits::E, Lower::kNop}, {Upper::kNop, Lower::kNop}});
      Run(unit);
      EXPECT_EQ(Regs(unit).cycle, c.cycles);
      EXPECT_EQ(vuControl(Regs(unit), VuReg::Tpc), 3u);
      EXPECT_EQ(vpuStat() & (VpuStat::Vu0Running | VpuStat::Vu1Running), 0u);
      EXPECT_EQ(Regs(unit).fmacCount, 0u);
    }
    EXPECT_EQ(Regs(unit).VF[1].lane[3], Bits(4.5f));
  }
  EXPECT_EQ(Regs(1).VF[4].lane[0], 0u); // the last case ran the mark, not the reader
}

TEST_F(VuInterpreterTest, StoreWaitsForAnFmacWriteOfTheSameLanesOnly)
{
  for (int gap = 0; gap < 3; ++gap)
  {
    for (const bool same_lane : {true, false})
    {
      SCOPED_TRACE(testing::Message() << "gap " << gap << (same_lane ? " same lane" : " other lane"));
      ResetUnits();
      SetVf(1, 1, 1.5f, 0.0f, 0.0f, 0.0f);
      std::vector<Pair> program = {{Upper::kAddXVf2Vf1Vf1, Lower::kNop}};
      program.insert(program.end(), gap, Pair{Upper::kNop, Lower::kNop});
      program.push_back({Upper::kNop, Lower::Sq(same_lane ? 8 : 4, 2, 0, 0)});
      Load(1, program);
      Steps(1, gap + 2);
      // The ADD issues at cycle 1 and completes at 5.
      EXPECT_EQ(Regs(1).cycle, same_lane ? 5u : static_cast<uint64_t>(gap + 2));
    }
  }
  uint32_t stored;
  std::memcpy(&stored, Regs(1).dataMem + 4, 4);
  EXPECT_EQ(stored, 0u); // the y lane of VF2, stored by the last case
}

TEST_F(VuInterpreterTest, QReadsTheOldValueUntilAWaitForTheDivide)
{
  SetVf(0, 1, 6.0f, 0.0f, 0.0f, 0.0f);
  SetVf(0, 2, 3.0f, 0.0f, 0.0f, 0.0f);
  vuControl(Regs(0), VuReg::Q) = Bits(10.0f);
  Load(0, {{Upper::kNop, Lower::Div(1, 2)}, {Upper::kMulqXVf7Vf1, Lower::kNop}, {Upper::kMulqXVf7Vf1, Lower::kWaitQ}});
  Steps(0, 2);
  // The divide issued at cycle 1 with latency 7; the MULq right after it reads the old Q.
  EXPECT_EQ(Regs(0).VF[7].lane[0], Bits(60.0f));
  EXPECT_EQ(Regs(0).cycle, 2u);
  vuControl(Regs(0), VuReg::Tpc) = 16;
  vu0Interpreter.StepOnce();
  // WAITQ holds the pair until cycle 8; the upper half of the same pair then sees Q = 2.
  EXPECT_EQ(Regs(0).cycle, 8u);
  EXPECT_EQ(vuControl(Regs(0), VuReg::Q), Bits(2.0f));
  EXPECT_EQ(Regs(0).VF[7].lane[0], Bits(12.0f));
}

TEST_F(VuInterpreterTest, LowerPipesHoldTheirReadersForTheirLatencies)
{
  // Words of the lower halves; their bodies do not matter here, only their register-use records.
  constexpr uint32_t kIlwVi2 = (0x04u << 25) | (8u << 21) | (2u << 16) | (1u << 11);
  constexpr uint32_t kIbeqVi2 = (0x28u << 25) | (2u << 16) | (0u << 11) | 0x10;
  constexpr uint32_t kIbeqVi3 = (0x28u << 25) | (3u << 16) | (0u << 11) | 0x10;
  constexpr uint32_t kEsaddVf1 = (0x40u << 25) | (15u << 21) | (1u << 11) | (28u << 6) | 0x3C;
  constexpr uint32_t kWaitP = (0x40u << 25) | (30u << 6) | 0x3F;
  struct Case
  {
    const char* name;
    uint32_t first;
    uint32_t second;
    uint64_t cycles;
  };
  const Case kCases[] = {
      {"branch after ILW of its register: 1 + 4", kIlwVi2, kIbeqVi2, 5},
      {"branch after ILW of another register", kIlwVi2, kIbeqVi3, 2},
      {"divide after divide: 1 + 7", Lower::Div(1, 2), Lower::Div(1, 2), 8},
      {"WAITQ after a divide", Lower::Div(1, 2), Lower::kWaitQ, 8},
      {"WAITP after ESADD: 1 + 11 - 1", kEsaddVf1, kWaitP, 11},
      {"WAITQ with no divide in progress", Lower::kNop, Lower::kWaitQ, 2},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    ResetUnits();
    SetVf(1, 1, 1.0f, 1.0f, 1.0f, 1.0f);
    SetVf(1, 2, 2.0f, 2.0f, 2.0f, 2.0f);
    Load(1, {{Upper::kNop, c.first}, {Upper::kNop, c.second}});
    Steps(1, 2);
    EXPECT_EQ(Regs(1).cycle, c.cycles);
  }
}

TEST_F(VuInterpreterTest, BranchInADelaySlotRunsOnePairAtTheFirstTarget)
{
  for (int unit = 0; unit < 2; ++unit)
  {
    SCOPED_TRACE(unit);
    ResetUnits();
    const Pair nop{Upper::kNop, Lower::kNop};
    Load(unit, {
                   {Upper::kMarkX, Lower::B(3)}, // to index 4
                   {Upper::kMarkY, Lower::B(5)}, // in the delay slot: to index 7
                   {Upper::kMarkZ, Lower::kNop},
                   nop,
                   {Upper::kMarkW, Lower::kNop}, // the one pair at the first target
                   {Upper::kMarkZ, Lower::kNop},
                   nop,
                   {Upper::kNop | UpperBits::E, Lower::kNop},
                   nop,
               });
    const LogRecorder log(4);
    Run(unit);
    // VU0 says so; VU1 takes the same road silently.
    EXPECT_EQ(log.Text().find("VU0 - Branch/Jump in Delay Slot") != std::string::npos, unit == 0);
    const VuVector& marks = Regs(unit).VF[8];
    EXPECT_EQ(marks.lane[0], Bits(1.0f));
    EXPECT_EQ(marks.lane[1], Bits(1.0f));
    EXPECT_EQ(marks.lane[2], 0u);
    EXPECT_EQ(marks.lane[3], Bits(1.0f));
    EXPECT_EQ(vuControl(Regs(unit), VuReg::Tpc), 9u);
    // Five pairs; the last mark issued at cycle 3 completes at 7.
    EXPECT_EQ(Regs(unit).cycle, 7u);
    EXPECT_EQ(Regs(unit).takeDelayBranch, 0u);
  }
}

TEST_F(VuInterpreterTest, PairRulesKeepTheLowerHalfFromTheUpperResult)
{
  SetVf(1, 1, 1.0f, 1.0f, 1.0f, 1.0f);
  SetVf(1, 2, 2.0f, 2.0f, 2.0f, 2.0f);
  SetVf(1, 5, 7.0f, 7.0f, 7.0f, 7.0f);
  const uint32_t memory[4] = {Bits(9.0f), Bits(9.0f), Bits(9.0f), Bits(9.0f)};
  std::memcpy(Regs(1).dataMem + 0x100, memory, sizeof(memory));
  // Both halves write VF3: the lower load does not happen. The lower store of VF5 stores the
  // value from before the upper ADD, which keeps its own result.
  Load(1, {{Upper::kAddVf3Vf1Vf2, Lower::Lq(15, 3, 0, 0x10)}, {Upper::kAddVf5Vf1Vf2, Lower::Sq(15, 5, 0, 0x20)}});
  Steps(1, 2);
  EXPECT_EQ(Regs(1).VF[3].lane[0], Bits(3.0f));
  EXPECT_EQ(Regs(1).VF[5].lane[2], Bits(3.0f));
  uint32_t stored[4];
  std::memcpy(stored, Regs(1).dataMem + 0x200, sizeof(stored));
  EXPECT_EQ(stored[0], Bits(7.0f));
  EXPECT_EQ(stored[3], Bits(7.0f));
}

TEST_F(VuInterpreterTest, IBitLoadsIAfterTheUpperHalfOfItsPair)
{
  SetVf(0, 1, 5.0f, 0.0f, 0.0f, 0.0f);
  vuControl(Regs(0), VuReg::I) = Bits(2.0f);
  Load(0, {{Upper::kMuliXVf6Vf1 | UpperBits::I, Bits(3.0f)}, {Upper::kMuliXVf6Vf1, Lower::kNop}});
  Steps(0, 1);
  EXPECT_EQ(Regs(0).VF[6].lane[0], Bits(10.0f));
  EXPECT_EQ(vuControl(Regs(0), VuReg::I), Bits(3.0f));
  vuControl(Regs(0), VuReg::Tpc) = 8;
  vu0Interpreter.StepOnce();
  // VF6.x was written by the FMAC pair at cycle 1, but MULi reads only VF1: no wait.
  EXPECT_EQ(Regs(0).VF[6].lane[0], Bits(15.0f));
  EXPECT_EQ(Regs(0).cycle, 2u);
}

TEST_F(VuInterpreterTest, AStoppedUnitTakesItsPendingBranchBeforeTheSliceEnds)
{
  struct Case
  {
    int unit;
    uint32_t countdown;
    bool taken;
  };
  constexpr Case kCases[] = {
      {0, 1, true}, {0, 2, true}, {1, 1, true}, {1, 2, false}, // VU1 only from the delay slot
      {0, 0, false},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(testing::Message() << c.unit << " " << c.countdown);
    ResetUnits();
    VuRegisters& regs = Regs(c.unit);
    vuControl(regs, VuReg::Tpc) = 3;
    regs.branchCountdown = c.countdown;
    regs.branchTarget = 0x40;
    Run(c.unit);
    EXPECT_EQ(vuControl(regs, VuReg::Tpc), c.taken ? 8u : 3u);
    EXPECT_EQ(regs.branchCountdown, c.taken ? 0u : c.countdown);
    EXPECT_EQ(regs.cycle, 0u);
  }
}

TEST_F(VuInterpreterTest, Vu0SliceCyclesScaleWithTheEeCycleRate)
{
  struct Case
  {
    int8_t rate;
    bool vu_sync;
    uint32_t budget;
    uint64_t cycles;
  };
  // 100 NOP pairs end by an E bit on pair 98.
  constexpr Case kCases[] = {
      {0, false, 1000, 100},
      {2, false, 1000, 55},   // 100 / 1.8
      {2, true, 1000, 100},   // VUSync keeps positive rates off
      {-1, true, 1000, 133},  // 100 x 1.3333333
      {3, false, 1000, 33},
      {2, false, 1, 0},       // one cycle: k = 1, 1 / 1.3 truncates to 0
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(testing::Message() << int{c.rate} << " " << c.vu_sync << " " << c.budget);
    ResetUnits();
    g_emulator_config.Speedhacks.EECycleRate = c.rate;
    g_emulator_config.Gamefixes.VUSync = c.vu_sync;
    std::vector<Pair> program(100, Pair{Upper::kNop, Lower::kNop});
    program[98].upper |= UpperBits::E;
    Load(0, program);
    Run(0, c.budget);
    EXPECT_EQ(Regs(0).cycle, c.cycles);
    EXPECT_EQ(Regs(0).eeCycleLead, c.cycles + 1);
  }
}

TEST_F(VuInterpreterTest, DAndTBitsStopTheUnitWhenFbrstEnablesThem)
{
  struct Case
  {
    int unit;
    uint32_t bit;
    uint32_t fbrst;
    uint32_t stopped;
    uint32_t intc_line;
  };
  constexpr Case kCases[] = {
      {0, UpperBits::D, 0x4, VpuStat::Vu0DStop, 6},
      {0, UpperBits::T, 0x8, VpuStat::Vu0TStop, 6},
      {1, UpperBits::D, 0x400, VpuStat::Vu1DStop, 7},
      {1, UpperBits::T, 0x800, VpuStat::Vu1TStop, 7},
      {1, UpperBits::T, 0x8, 0, 0}, // VU0's enable bit does not stop VU1
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(testing::Message() << c.unit << " " << c.fbrst);
    ResetUnits();
    vuControl(vu0Regs, VuReg::Fbrst) = c.fbrst;
    Load(c.unit, {{Upper::kMarkX | c.bit, Lower::kNop}, {Upper::kMarkY, Lower::kNop}, {Upper::kNop | UpperBits::E, Lower::kNop}, {Upper::kNop, Lower::kNop}});
    Run(c.unit);
    const bool stops = c.stopped != 0;
    EXPECT_EQ(vpuStat() & ~(VpuStat::Vu0Running | VpuStat::Vu1Running), c.stopped);
    EXPECT_EQ(vpuStat() & (VpuStat::Vu0Running | VpuStat::Vu1Running), 0u);
    EXPECT_EQ(vuControl(Regs(c.unit), VuReg::Tpc), stops ? 1u : 4u);
    EXPECT_EQ(Regs(c.unit).VF[8].lane[1], stops ? 0u : Bits(1.0f));
    EXPECT_EQ(eeHwRegister32(EeReg::IntcStat), stops ? 1u << c.intc_line : 0u);
  }
}

TEST_F(VuInterpreterTest, MBitEndsTheVu0SliceAfterItsPair)
{
  Load(0, {{Upper::kMarkX | UpperBits::M, Lower::kNop}, {Upper::kMarkY, Lower::kNop}, {Upper::kNop | UpperBits::E, Lower::kNop}, {Upper::kNop, Lower::kNop}});
  Run(0);
  EXPECT_EQ(vuControl(Regs(0), VuReg::Tpc), 1u);
  EXPECT_NE(vpuStat() & VpuStat::Vu0Running, 0u);
  Run(0);
  EXPECT_EQ(vuControl(Regs(0), VuReg::Tpc), 4u);
  EXPECT_EQ(vpuStat() & VpuStat::Vu0Running, 0u);
}

TEST_F(VuInterpreterTest, EachSliceRunsUnderItsUnitsControlWordAndRestoresTheCallers)
{
  // 1.0 + 1.5 x 2^-24 rounds up to the next float only under round to nearest.
  const uint32_t addend = 0x33C00000;
  g_emulator_config.Cpu.VU1FPCR = FPControlWord(0x1F80);
  for (int unit = 0; unit < 2; ++unit)
  {
    for (const unsigned caller : {0x1F80u, 0x7F80u})
    {
      SCOPED_TRACE(testing::Message() << unit << " " << caller);
      ResetUnits();
      Regs(unit).VF[2] = VuVector{{Bits(1.0f), Bits(1.0f), Bits(1.0f), Bits(1.0f)}};
      Regs(unit).VF[3] = VuVector{{addend, addend, addend, addend}};
      Load(unit, {{Upper::kAddVf1Vf2Vf3 | UpperBits::E, Lower::kNop}, {Upper::kNop, Lower::kNop}});
      const unsigned saved = _mm_getcsr();
      _mm_setcsr(caller);
      Run(unit);
      EXPECT_EQ(_mm_getcsr(), caller);
      _mm_setcsr(saved);
      EXPECT_EQ(Regs(unit).VF[1].lane[0], unit == 0 ? Bits(1.0f) : 0x3F800001u);
    }
  }
}

} // namespace
