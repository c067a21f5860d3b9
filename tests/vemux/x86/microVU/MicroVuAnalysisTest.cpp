// The analysis pass of the block compiler: the pipeline clock, the pair rules of the stall
// accounting, and where blocks end by their control bits, opcodes and the instruction limit.
#include "MicroVuFixture.h"

#include "vemux/x86/microVU/MicroVuAnalysis.h"

namespace {

class MicroVuAnalysisTest : public MicroVuTest
{
protected:
  // Writes the pairs at `start` (pair index) and analyses from there for the state.
  static MvuCompileState& Analyze(int index, const std::vector<Pair>& program, uint32_t endCount,
                                  const MvuPipelineState& state = {}, uint32_t start = 0)
  {
    MicroVuUnit& unit = mvuUnit(index);
    const uint32_t pairs = unit.microMemSize / 8;
    for (size_t i = 0; i < program.size(); ++i)
    {
      const uint32_t words[2] = {program[i].lower, program[i].upper};
      std::memcpy(Regs(index).microMem + ((start + i) % pairs) * 8, words, sizeof(words));
    }
    MvuCompileState& compile = unit.compile;
    compile.block.pState = state;
    compile.storedBlock = nullptr;
    compile.branch = 0;
    compile.cycles = compile.count = 0;
    compile.curPc = compile.startPc = start * 2;
    unit.qInstance = unit.pInstance = 0;
    mVUAnalyzeBlock(unit, endCount);
    return compile;
  }

  static MvuInstrInfo& Info(int index, uint32_t pair) { return mvuUnit(index).compile.info[pair]; }
};

constexpr Pair kNopPair{Upper::kNop, Lower::kNop};

TEST_F(MicroVuAnalysisTest, PipelineClock)
{
  struct Case
  {
    const char* what;
    uint8_t q, p, kick, r, vfByte, vi;
    uint8_t scratchP;
    int n;
    uint8_t wantQ, wantP, wantKick, wantR, wantVfByte, wantVi;
    bool qFlips, pFlips, divFlag, kickHere;
  };
  const Case cases[] = {
    {"one cycle off everything", 6, 3, 2, 1, 0x42, 3, 0, 1, 5, 2, 1, 0, 0x31, 2, false, false, false, false},
    {"Q written, kick due", 2, 0, 1, 0, 0x10, 0, 0, 2, 0, 0, 0, 0, 0x00, 0, true, false, false, true},
    {"Q reaching 4 merges the divide flags", 7, 0, 0, 0, 0, 0, 0, 3, 4, 0, 0, 0, 0, 0, false, false, true, false},
    {"Q already within 4", 4, 0, 0, 0, 0, 0, 0, 1, 3, 0, 0, 0, 0, 0, false, false, false, false},
    {"P written", 0, 2, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, false, true, false, false},
    {"a new P result flips the instance", 0, 5, 0, 0, 0, 0, 9, 1, 0, 4, 0, 0, 0, 0, false, true, false, false},
    {"nibbles stop at zero", 0, 0, 0, 0, 0x4F, 15, 0, 5, 0, 0, 0, 0, 0x0A, 10, false, false, false, false},
  };
  MicroVuUnit& unit = mvuUnit1;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    MvuCompileState& compile = unit.compile;
    compile.block.pState = {};
    MvuPipelineState& state = compile.block.pState;
    state.qLatency = c.q;
    state.pLatency = c.p;
    state.kickLatency = c.kick;
    state.rLatency = c.r;
    state.vfLatency[7][1] = c.vfByte;
    state.viLatency[9] = c.vi;
    state.vfLatency[0][0] = 0x33;
    state.viLatency[0] = 2;
    compile.scratch = {};
    compile.scratch.pLat = c.scratchP;
    compile.curPc = 10;
    compile.cycles = 0;
    compile.info[5] = {};
    unit.qInstance = unit.pInstance = 0;
    mVUAdvancePipeline(unit, c.n);
    EXPECT_EQ(state.qLatency, c.wantQ);
    EXPECT_EQ(state.pLatency, c.wantP);
    EXPECT_EQ(state.kickLatency, c.wantKick);
    EXPECT_EQ(state.rLatency, c.wantR);
    EXPECT_EQ(state.vfLatency[7][1], c.wantVfByte);
    EXPECT_EQ(state.viLatency[9], c.wantVi);
    // VF0 and VI0 are never counted down.
    EXPECT_EQ(state.vfLatency[0][0], 0x33);
    EXPECT_EQ(state.viLatency[0], 2);
    EXPECT_EQ(unit.qInstance, c.qFlips ? 1u : 0u);
    EXPECT_EQ(unit.pInstance, c.pFlips ? 1u : 0u);
    EXPECT_EQ(compile.info[5].divFlagHere, c.divFlag);
    EXPECT_EQ(compile.info[5].kickHere, c.kickHere);
    if (c.kickHere)
    {
      EXPECT_EQ(compile.info[5].kickPc, 40u);
    }
    EXPECT_EQ(compile.cycles, static_cast<uint32_t>(c.n));
  }
}

TEST_F(MicroVuAnalysisTest, PairRulesAndLatencyMerge)
{
  MicroVuUnit& unit = mvuUnit1;
  MvuCompileState& compile = unit.compile;
  auto start = [&] {
    compile.block.pState = {};
    compile.scratch = {};
    compile.curPc = 0;
    compile.info[0] = {};
  };

  // Both halves write VF4: a lower result without side effects is dropped, one with a VI or R
  // result is kept apart from the VF write.
  start();
  compile.scratch.vfReg[0] = compile.scratch.vfReg[1] = 4;
  mVUAccountStalls(unit);
  EXPECT_TRUE(compile.info[0].lower.isNop);
  start();
  compile.scratch.vfReg[0] = compile.scratch.vfReg[1] = 4;
  compile.scratch.viLat = 1;
  mVUAccountStalls(unit);
  EXPECT_FALSE(compile.info[0].lower.isNop);
  EXPECT_TRUE(compile.info[0].lower.skipVfWrite);

  // The upper writes VF2.y which the lower reads: the lower goes first; when the upper reads what
  // the lower writes, that register is backed up.
  start();
  compile.info[0].upper.vfWrite = {2, 0, 4, 0, 0};
  compile.info[0].lower.vfRead[1] = {2, 0, 1, 0, 0};
  mVUAccountStalls(unit);
  EXPECT_TRUE(compile.info[0].lowerFirst);
  EXPECT_FALSE(compile.info[0].saveLowerDest);
  start();
  compile.info[0].upper.vfWrite = {2, 0, 4, 0, 0};
  compile.info[0].lower.vfRead[0] = {2, 0, 1, 0, 0};
  compile.info[0].lower.vfWrite = {3, 4, 0, 0, 0};
  compile.info[0].upper.vfRead[1] = {3, 1, 0, 0, 0};
  mVUAccountStalls(unit);
  EXPECT_TRUE(compile.info[0].lowerFirst);
  EXPECT_TRUE(compile.info[0].saveLowerDest);
  // Disjoint lanes do not order the pair.
  start();
  compile.info[0].upper.vfWrite = {2, 4, 0, 0, 0};
  compile.info[0].lower.vfRead[0] = {2, 0, 1, 0, 0};
  mVUAccountStalls(unit);
  EXPECT_FALSE(compile.info[0].lowerFirst);

  // The stall runs the clock before the pair's latencies are merged, lane by lane by the larger.
  start();
  MvuPipelineState& state = compile.block.pState;
  state.vfLatency[6][0] = 0x13;
  state.viLatency[5] = 3;
  state.qLatency = 5;
  compile.info[0].stallCycles = 2;
  compile.scratch.vfReg[1] = 6;
  compile.scratch.vfLat[1][0] = 0x04;
  compile.scratch.vfLat[1][1] = 0x40;
  compile.scratch.viReg = 5;
  compile.scratch.viLat = 1;
  compile.scratch.qLat = 2;
  mVUAccountStalls(unit);
  EXPECT_EQ(state.vfLatency[6][0], 0x04);
  EXPECT_EQ(state.vfLatency[6][1], 0x40);
  EXPECT_EQ(state.viLatency[5], 1);
  EXPECT_EQ(state.qLatency, 3);
}

TEST_F(MicroVuAnalysisTest, AnalysisHelpersStallOnPendingResults)
{
  MicroVuUnit& unit = mvuUnit1;
  MvuCompileState& compile = unit.compile;
  compile.block.pState = {};
  compile.scratch = {};
  compile.curPc = 6;
  compile.info[3] = {};
  MvuPipelineState& state = compile.block.pState;
  state.vfLatency[3][0] = 0x20; // y = 2
  state.vfLatency[3][1] = 0x03; // z = 3
  state.viLatency[4] = 4;
  state.pLatency = 1;
  state.qLatency = 2;

  mVUAnalyzeVfRead(unit, 0, 3, 8 | 4);
  EXPECT_EQ(compile.info[3].stallCycles, 2);
  EXPECT_EQ(compile.info[3].lower.vfRead[0].reg, 3);
  EXPECT_EQ(compile.info[3].lower.vfRead[0].x + compile.info[3].lower.vfRead[0].y, 2);
  mVUAnalyzeVfRead(unit, 1, 0, 15);
  EXPECT_EQ(compile.info[3].lower.vfRead[1].reg, 0);
  mVUAnalyzePStall(unit);
  mVUAnalyzeQStall(unit);
  EXPECT_EQ(compile.info[3].stallCycles, 2);
  mVUAnalyzeViRead(unit, 1, 4);
  EXPECT_EQ(compile.info[3].stallCycles, 4);
  EXPECT_EQ(compile.info[3].lower.viRead[1].reg, 4);

  compile.viConst[7] = {1, 99};
  mVUAnalyzeViWrite(unit, 7, 1);
  EXPECT_EQ(compile.viConst[7].isValid, 0);
  EXPECT_EQ(compile.scratch.viReg, 7);
  mVUAnalyzeVfWrite(unit, 9, 2 | 1);
  EXPECT_EQ(compile.scratch.vfReg[1], 9);
  EXPECT_EQ(compile.scratch.vfLat[1][0], 0);
  EXPECT_EQ(compile.scratch.vfLat[1][1], 0x44);
  EXPECT_EQ(compile.info[3].lower.vfWrite.w, 4);
}

TEST_F(MicroVuAnalysisTest, BlockEnds)
{
  const uint32_t illegalUpper = 0x00000030; // opcode 48: no upper instruction
  const uint32_t unknownLower = 0x80000000u | 0x33; // special funct 0x33: nothing
  struct Case
  {
    const char* what;
    int unit;
    std::vector<Pair> program;
    uint32_t endCount;
    uint32_t wantCount;
    uint8_t wantExact;
    // The last pair is marked as the block's end (an M-bit stop ends without the mark).
    bool wantEnds = true;
    bool firstIllegal = false;
  };
  const Case cases[] = {
    {"E-bit ends after its delay slot", 1,
     {kNopPair, {Upper::kNop | UpperBits::E, Lower::kNop}, kNopPair, kNopPair}, 100, 3, 0},
    {"VU0 E-bit asks for exact matching", 0, {{Upper::kNop | UpperBits::E, Lower::kNop}, kNopPair, kNopPair}, 100, 2, 7},
    {"VU0 M-bit ends its pair", 0, {kNopPair, {Upper::kNop | UpperBits::M, Lower::kNop}, kNopPair}, 100, 2, 7, false},
    {"VU1 ignores the M-bit", 1,
     {{Upper::kNop | UpperBits::M, Lower::kNop}, {Upper::kNop | UpperBits::E, Lower::kNop}, kNopPair}, 100, 3, 0},
    {"an illegal upper ends the block", 1, {kNopPair, {illegalUpper, Lower::kNop}, kNopPair}, 100, 2, 0},
    {"an unknown lower does not", 1,
     {{Upper::kNop, unknownLower}, {Upper::kNop | UpperBits::E, Lower::kNop}, kNopPair}, 100, 3, 0, true, true},
    {"the upper word 0x8000033C is legal", 1,
     {{0x8000033C, 0}, {Upper::kNop | UpperBits::E, Lower::kNop}, kNopPair}, 100, 3, 0},
    {"the instruction limit", 1, {kNopPair, kNopPair, kNopPair}, 2, 2, 0, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const MvuCompileState& compile = Analyze(c.unit, c.program, c.endCount);
    EXPECT_EQ(compile.count, c.wantCount);
    EXPECT_EQ(compile.block.pState.exactMatch, c.wantExact);
    EXPECT_EQ(compile.cycles, c.wantCount);
    EXPECT_EQ(Info(c.unit, c.wantCount - 1).endsBlock, c.wantEnds && c.wantCount < c.endCount);
    EXPECT_EQ(Info(c.unit, 0).isIllegal, c.firstIllegal);
  }
}

TEST_F(MicroVuAnalysisTest, ControlBitsAndInstances)
{
  // Two M-bit pairs in a row on VU0: only the first is marked (the pair before micro memory's
  // first pair is never looked at).
  std::vector<Pair> program = {{Upper::kNop | UpperBits::M, Lower::kNop}, {Upper::kNop | UpperBits::M, Lower::kNop}};
  Analyze(0, program, 1, {}, 4);
  EXPECT_TRUE(Info(0, 4).upper.mBit);
  Analyze(0, program, 1, {}, 5);
  EXPECT_FALSE(Info(0, 5).upper.mBit);

  // I, D and T bits; the I-bit pair's lower word is the constant, not an instruction.
  Analyze(1,
          {{Upper::kNop | UpperBits::I, 0xFFFFFFFF}, {Upper::kNop | UpperBits::D | UpperBits::T, Lower::kNop},
           {Upper::kNop | UpperBits::E, Lower::kNop}, kNopPair},
          100);
  EXPECT_TRUE(Info(1, 0).upper.iBit);
  EXPECT_TRUE(Info(1, 0).lower.isNop);
  EXPECT_FALSE(Info(1, 0).isIllegal);
  EXPECT_TRUE(Info(1, 1).upper.dBit);
  EXPECT_TRUE(Info(1, 1).upper.tBit);
  EXPECT_EQ(Info(1, 1).qRead, 0);
  EXPECT_EQ(Info(1, 1).qWrite, 1);
  EXPECT_EQ(Info(1, 1).pWrite, 1);

  // A pending Q result flips the read instance once it is written.
  MvuPipelineState state{};
  state.qLatency = 2;
  Analyze(0, {kNopPair, kNopPair, {Upper::kNop | UpperBits::E, Lower::kNop}, kNopPair}, 100, state);
  EXPECT_EQ(Info(0, 0).qRead, 0);
  EXPECT_EQ(Info(0, 1).qRead, 1);
  EXPECT_EQ(Info(0, 1).pWrite, 0) << "VU0 has no P";
  // The XGKICK timing counts cycles since the last memory write and hands them to the block's end.
  EXPECT_EQ(Info(0, 3).lower.kickCycles, 4u);
}

TEST_F(MicroVuAnalysisTest, BlockWrapsAtTheEndOfMicroMemory)
{
  // Three pairs from VU0's last pair: the records wrap with the words.
  const MvuCompileState& compile =
    Analyze(0, {kNopPair, {Upper::kNop | UpperBits::E, Lower::kNop}, kNopPair}, 100, {}, 511);
  EXPECT_EQ(compile.count, 3u);
  EXPECT_TRUE(Info(0, 0).upper.eBit);
  EXPECT_TRUE(Info(0, 1).endsBlock);
  EXPECT_EQ(compile.curPc, 3u);
}

} // namespace
