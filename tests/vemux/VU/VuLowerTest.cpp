// The lower instructions through the real lower tables: data addressing of both units, the 16-bit
// and integer forms with the VI write backup, flag instructions, branches with their delay rules,
// the divide unit and the random-number register.
#include "VuLowerWords.h"
#include "VuMachineFixture.h"

namespace {

using namespace LowerWord;

class VuLowerTest : public VuMachineTest
{
protected:
  // One lower word straight through the unit's table, outside any program.
  static void Exec(int unit, uint32_t word)
  {
    Regs(unit).code = word;
    (unit == 0 ? vu0LowerTable : vu1LowerTable)[word >> 25]();
  }

  static void SetVi(int unit, int reg, uint16_t value) { vuSetIntRegister(Regs(unit), reg, value); }
  static uint16_t Vi(int unit, int reg) { return vuIntRegister(Regs(unit), reg); }

  static uint32_t DataWord(int unit, uint32_t byte)
  {
    uint32_t value;
    std::memcpy(&value, Regs(unit).dataMem + byte, 4);
    return value;
  }
};

// Where a quadword index lands: VU0 data memory wraps at 256 quadwords and reaches VU1's VF and
// VI slots when bit 10 is set; VU1 wraps at 1024.
TEST_F(VuLowerTest, LoadsAndStoresReachTheUnitsDataAndTheVu1Window)
{
  struct Case
  {
    const char* name;
    int unit;
    uint16_t vi;
    int32_t imm;
    // Byte offset in the unit's data memory, or in VU1's register file when `window`.
    uint32_t offset;
    bool window;
  };
  constexpr Case kCases[] = {
      {"VU0 plain", 0, 0x010, 2, 0x120, false},
      {"VU0 wraps at 4 KiB", 0, 0x0FF, 2, 0x010, false},
      {"VU0 0x3FF + 1 is VU1's VF0", 0, 0x3FF, 1, 0x000, true},
      {"VU0 window, VU1 VF5", 0, 0x405, 0, 0x050, true},
      {"VU0 window, VU1 VI31 slot", 0, 0xFFFF, 0, 0x3F0, true},
      {"VU0 negative offset", 0, 0x001, -2, 0x3F0, true},
      {"VU1 plain", 1, 0x200, 3, 0x2030, false},
      {"VU1 0x3FF + 1 wraps to 0", 1, 0x3FF, 1, 0x000, false},
      {"VU1 bit 10 is plain memory", 1, 0x405, 0, 0x050, false},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    ResetUnits();
    uint8_t* base = c.window ? reinterpret_cast<uint8_t*>(vu1Regs.VF) : Regs(c.unit).dataMem;
    const uint32_t pattern[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    std::memcpy(base + c.offset, pattern, sizeof(pattern));
    SetVi(c.unit, 3, c.vi);
    Exec(c.unit, Primary(0x00, kX | kZ, 7, 3, c.imm)); // LQ.xz VF7, imm(VI3)
    const VuVector& loaded = Regs(c.unit).VF[7];
    EXPECT_EQ(loaded.lane[0], pattern[0]);
    EXPECT_EQ(loaded.lane[1], 0u);
    EXPECT_EQ(loaded.lane[2], pattern[2]);
    SetVf(c.unit, 9, 1.0f, 2.0f, 3.0f, 4.0f);
    Exec(c.unit, Primary(0x01, kY | kW, 3, 9, c.imm)); // SQ.yw VF9, imm(VI3)
    uint32_t stored[4];
    std::memcpy(stored, base + c.offset, sizeof(stored));
    EXPECT_EQ(stored[0], pattern[0]);
    EXPECT_EQ(stored[1], Bits(2.0f));
    EXPECT_EQ(stored[3], Bits(4.0f));
  }
}

TEST_F(VuLowerTest, SixteenBitFormsTakeTheLastSelectedLaneAndZeroExtend)
{
  const uint32_t words[4] = {0xAAAA0001, 0xBBBB0002, 0xCCCC0003, 0xDDDD0004};
  std::memcpy(Regs(1).dataMem + 0x40, words, sizeof(words));
  SetVi(1, 2, 3);
  Exec(1, Primary(0x04, kX | kZ, 5, 2, 1)); // ILW.xz VI5, 1(VI2)
  EXPECT_EQ(Vi(1, 5), 3);
  Exec(1, Group(2, 15, kXyzw, 6, 2)); // ILWR.xyzw VI6, (VI2)
  EXPECT_EQ(Vi(1, 6), 0);
  SetVi(1, 2, 4);
  Exec(1, Group(2, 15, kXyzw, 6, 2));
  EXPECT_EQ(Vi(1, 6), 4);
  Exec(1, Primary(0x04, kXyzw, 0, 2, 0)); // ILW into VI0 does nothing
  EXPECT_EQ(Vi(1, 0), 0);
  SetVi(1, 7, 0xFFFF);
  Exec(1, Primary(0x05, kY | kW, 7, 2, 0)); // ISW.yw VI7, 0(VI2)
  EXPECT_EQ(DataWord(1, 0x44), 0x0000FFFFu);
  EXPECT_EQ(DataWord(1, 0x48), 0xCCCC0003u);
  EXPECT_EQ(DataWord(1, 0x4C), 0x0000FFFFu);
  Exec(1, Group(3, 15, kX, 7, 0)); // ISWR.x VI7, (VI0)
  EXPECT_EQ(DataWord(1, 0), 0x0000FFFFu);
}

TEST_F(VuLowerTest, IntegerOperationsWrapAt16BitsAndKeepTheFirstBackup)
{
  SetVi(0, 1, 0);
  SetVi(0, 2, 1);
  Exec(0, Special(0x31, 0, 2, 1, 3)); // ISUB VI3, VI1, VI2
  EXPECT_EQ(Vi(0, 3), 0xFFFF);
  EXPECT_EQ(Regs(0).viBackupReg, 3u);
  EXPECT_EQ(Regs(0).viBackupValue, 0u);
  EXPECT_EQ(Regs(0).viBackupCycles, 2);
  Exec(0, Special(0x32, 0, 3, 2, 0x10)); // IADDI VI3, VI2, -16: the same register keeps the record
  EXPECT_EQ(Vi(0, 3), static_cast<uint16_t>(1 - 16));
  EXPECT_EQ(Regs(0).viBackupValue, 0u);
  Exec(0, Special(0x30, 0, 2, 2, 4)); // IADD VI4, VI2, VI2: another register replaces it
  EXPECT_EQ(Vi(0, 4), 2);
  EXPECT_EQ(Regs(0).viBackupReg, 4u);
  Regs(0).viBackupCycles = 0;
  Exec(0, Special(0x30, 0, 2, 2, 0)); // IADD into VI0: nothing, no record
  EXPECT_EQ(Vi(0, 0), 0);
  EXPECT_EQ(Regs(0).viBackupCycles, 0);
  SetVi(0, 5, 0x0F0F);
  SetVi(0, 6, 0x00FF);
  Exec(0, Special(0x34, 0, 6, 5, 7)); // IAND
  Exec(0, Special(0x35, 0, 6, 5, 8)); // IOR
  EXPECT_EQ(Vi(0, 7), 0x000F);
  EXPECT_EQ(Vi(0, 8), 0x0FFF);
  Exec(0, Iaddiu(9, 5, 0x7FFF));
  EXPECT_EQ(Vi(0, 9), static_cast<uint16_t>(0x0F0F + 0x7FFF));
  Exec(0, Primary(0x09, 0, 9, 9, 1)); // ISUBIU VI9, VI9, 1
  EXPECT_EQ(Vi(0, 9), static_cast<uint16_t>(0x0F0F + 0x7FFE));
}

TEST_F(VuLowerTest, StepAccessesMoveTheirAddressRegisterEvenWithoutATarget)
{
  SetVf(1, 4, 1.0f, 2.0f, 3.0f, 4.0f);
  SetVi(1, 2, 0);
  Exec(1, Group(3, 13, kXyzw, 2, 4)); // SQD VF4, (--VI2): 0 - 1 is quadword 1023
  EXPECT_EQ(Vi(1, 2), 0xFFFF);
  EXPECT_EQ(DataWord(1, 0x3FF0), Bits(1.0f));
  Exec(1, Group(0, 13, kXyzw, 0, 2)); // LQI VF0, (VI2++): no load, still increments
  EXPECT_EQ(Vi(1, 2), 0);
  Exec(1, Group(2, 13, kXyzw, 0, 2)); // LQD VF0, (--VI2)
  EXPECT_EQ(Vi(1, 2), 0xFFFF);
  Exec(1, Group(0, 13, kY, 5, 2)); // LQI.y VF5, (VI2++)
  EXPECT_EQ(Regs(1).VF[5].lane[1], Bits(2.0f));
  EXPECT_EQ(Vi(1, 2), 0);
  Exec(1, Group(1, 13, kX, 0, 4)); // SQI VF4, (VI0++): register 0 stays 0, address 0
  EXPECT_EQ(Vi(1, 0), 0);
  EXPECT_EQ(DataWord(1, 0), Bits(1.0f));
  // On VU0, 0xFFFF has bit 10 set: the store lands in VU1's VI31 slot.
  SetVf(0, 4, 5.0f, 6.0f, 7.0f, 8.0f);
  SetVi(0, 2, 0);
  Exec(0, Group(3, 13, kX, 2, 4));
  EXPECT_EQ(vu1Regs.VI[31].lane[0], Bits(5.0f));
  SetVi(0, 3, 0x420);
  Exec(0, Group(1, 13, kY, 3, 4)); // SQI to 0x420 writes VU1's VI0 slot
  EXPECT_EQ(vu1Regs.VI[0].lane[1], Bits(6.0f));
  EXPECT_EQ(Vi(0, 3), 0x421);
}

TEST_F(VuLowerTest, RegisterMovesRotateAndExtend)
{
  SetVf(0, 1, 1.0f, 2.0f, 3.0f, 4.0f);
  Exec(0, Group(1, 12, kXyzw, 1, 1)); // MR32 VF1, VF1 rotates in place
  EXPECT_EQ(Regs(0).VF[1].lane[0], Bits(2.0f));
  EXPECT_EQ(Regs(0).VF[1].lane[3], Bits(1.0f));
  Exec(0, Group(0, 12, kY | kZ, 2, 1)); // MOVE.yz VF2, VF1
  EXPECT_EQ(Regs(0).VF[2].lane[0], 0u);
  EXPECT_EQ(Regs(0).VF[2].lane[1], Bits(3.0f));
  Exec(0, Group(0, 15, Lanes(3, 0), 4, 1)); // MTIR VI4, VF1w: low 16 bits of 1.0
  EXPECT_EQ(Vi(0, 4), 0);
  Regs(0).VF[1].lane[2] = 0x1234ABCD;
  Exec(0, Group(0, 15, Lanes(2, 0), 4, 1));
  EXPECT_EQ(Vi(0, 4), 0xABCD);
  Exec(0, Group(1, 15, kX | kW, 3, 4)); // MFIR.xw VF3, VI4 sign-extends
  EXPECT_EQ(Regs(0).VF[3].lane[0], 0xFFFFABCDu);
  EXPECT_EQ(Regs(0).VF[3].lane[3], 0xFFFFABCDu);
  EXPECT_EQ(Regs(0).VF[3].lane[1], 0u);
}

TEST_F(VuLowerTest, FlagInstructionsTestTheCommittedFlagsAndStageTheirWrites)
{
  vuControl(Regs(0), VuReg::Clip) = 0xFF123456;
  Exec(0, Imm24(0x10, 0x123456)); // FCEQ compares the low 24 bits
  EXPECT_EQ(Vi(0, 1), 1);
  Exec(0, Imm24(0x12, 0x800000)); // FCAND
  EXPECT_EQ(Vi(0, 1), 0);
  Exec(0, Imm24(0x13, 0xFFFFFF)); // FCOR with all ones
  EXPECT_EQ(Vi(0, 1), 1);
  Exec(0, Imm24(0x13, 0x000001));
  EXPECT_EQ(Vi(0, 1), 0);
  Exec(0, Primary(0x1C, 0, 5, 0, 0)); // FCGET VI5
  EXPECT_EQ(Vi(0, 5), 0x456);
  Exec(0, Imm24(0x11, 0xABCDEF)); // FCSET changes the working flag only
  EXPECT_EQ(Regs(0).clipFlag, 0xABCDEFu);
  EXPECT_EQ(vuControl(Regs(0), VuReg::Clip), 0xFF123456u);

  vuControl(Regs(0), VuReg::Status) = 0x0C3;
  Exec(0, Primary(0x14, 0, 6, 0, 0x0C3)); // FSEQ
  EXPECT_EQ(Vi(0, 6), 1);
  Exec(0, Primary(0x16, 0, 6, 0, 0x041)); // FSAND
  EXPECT_EQ(Vi(0, 6), 0x041);
  Exec(0, Fsset(0x0FFF) | (6u << 16)); // FSSET keeps the current bits 0-5 of the working word
  Regs(0).statusFlag = 0x3;
  Exec(0, Fsset(0x0FFF));
  EXPECT_EQ(Regs(0).statusFlag, 0xFC3u);
  vuControl(Regs(0), VuReg::Mac) = 0x00F0;
  SetVi(0, 2, 0x00F0);
  Exec(0, Primary(0x18, 0, 7, 2, 0)); // FMEQ
  EXPECT_EQ(Vi(0, 7), 1);
  SetVi(0, 2, 0x0F10);
  Exec(0, Primary(0x1B, 0, 7, 2, 0)); // FMOR
  EXPECT_EQ(Vi(0, 7), 0x0FF0);
  Exec(0, Primary(0x1A, 0, 7, 2, 0)); // FMAND
  EXPECT_EQ(Vi(0, 7), 0x0010);
}

TEST_F(VuLowerTest, FssetReachesTheVisibleStatusThroughTheFmacPipeline)
{
  Load(1, {{Upper::kNop, Fsset(0xFFF)}, {Upper::kNop, Lower::kNop}, {Upper::kNop, Lower::kNop},
           {Upper::kNop, Lower::kNop}, {Upper::kNop, Lower::kNop}});
  vuControl(Regs(1), VuReg::Tpc) = 0;
  for (int step = 0; step < 4; ++step)
  {
    vu1Interpreter.StepOnce();
    EXPECT_EQ(vuControl(Regs(1), VuReg::Status), 0u) << step;
  }
  vu1Interpreter.StepOnce();
  EXPECT_EQ(vuControl(Regs(1), VuReg::Status), 0xFC0u);
}

// A conditional branch in the pair right after an integer write compares the value from before
// that write; one pair later it sees the new value.
TEST_F(VuLowerTest, BranchRightAfterAnIntegerWriteSeesTheOldValue)
{
  for (int unit = 0; unit < 2; ++unit)
  {
    for (const bool gap : {false, true})
    {
      SCOPED_TRACE(testing::Message() << "unit " << unit << (gap ? " with a gap" : ""));
      ResetUnits();
      std::vector<Pair> program = {{Upper::kNop, Iaddiu(3, 0, 5)}};
      if (gap)
        program.push_back({Upper::kNop, Lower::kNop});
      program.push_back({Upper::kNop, Primary(0x28, 0, 3, 0, 2)}); // IBEQ VI3, VI0, +2
      program.push_back({Upper::kNop, Lower::kNop});
      program.push_back({Upper::kMarkX, Lower::kNop});
      program.push_back({Upper::kMarkY | UpperBits::E, Lower::kNop});
      program.push_back({Upper::kNop, Lower::kNop});
      Load(unit, program);
      Run(unit);
      EXPECT_EQ(Vi(unit, 3), 5);
      EXPECT_EQ(Regs(unit).VF[8].lane[0], gap ? Bits(1.0f) : 0u);
      EXPECT_EQ(Regs(unit).VF[8].lane[1], Bits(1.0f));
    }
  }
}

TEST_F(VuLowerTest, BranchInADelaySlotRunsOnePairAtTheFirstTargetAndLinksPastIt)
{
  for (int unit = 0; unit < 2; ++unit)
  {
    SCOPED_TRACE(unit);
    ResetUnits();
    Load(unit, {{Upper::kNop, Primary(0x20, 0, 0, 0, 3)},   // B to index 4
                {Upper::kNop, Primary(0x21, 0, 5, 0, 4)},   // BAL VI5 to index 6
                {Upper::kMarkX, Lower::kNop},
                {Upper::kMarkX, Lower::kNop},
                {Upper::kMarkY, Lower::kNop},
                {Upper::kMarkZ, Lower::kNop},
                {Upper::kMarkW | UpperBits::E, Lower::kNop},
                {Upper::kNop, Lower::kNop}});
    Run(unit);
    const VuVector& marks = Regs(unit).VF[8];
    EXPECT_EQ(marks.lane[0], 0u);
    EXPECT_EQ(marks.lane[1], Bits(1.0f));
    EXPECT_EQ(marks.lane[2], 0u);
    EXPECT_EQ(marks.lane[3], Bits(1.0f));
    EXPECT_EQ(Vi(unit, 5), 5);
  }
}

TEST_F(VuLowerTest, BranchTargetsAreMaskedPerUnitAndJumpsLink)
{
  struct Case
  {
    int unit;
    uint32_t tpc;
    int32_t imm;
    uint32_t target;
  };
  constexpr Case kCases[] = {
      {0, 0xFF8, 1, 0x000},  // VU0 wraps at 4 KiB
      {0, 0x008, -2, 0xFF8},
      {1, 0x3FF8, 1, 0x0000}, // VU1 at 16 KiB
      {1, 0x0FF8, 1, 0x1000},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(testing::Message() << "unit " << c.unit << " tpc " << c.tpc);
    ResetUnits();
    vuControl(Regs(c.unit), VuReg::Tpc) = c.tpc;
    Exec(c.unit, Primary(0x21, 0, 2, 0, c.imm)); // BAL VI2
    EXPECT_EQ(Regs(c.unit).branchTarget, c.target);
    EXPECT_EQ(Regs(c.unit).branchCountdown, 2u);
    EXPECT_EQ(Vi(c.unit, 2), (c.tpc + 8) / 8);
  }
  ResetUnits();
  SetVi(1, 4, 0x900);
  vuControl(Regs(1), VuReg::Tpc) = 0x10;
  Exec(1, Primary(0x25, 0, 4, 4, 0)); // JALR VI4, VI4: the target is read before the link
  EXPECT_EQ(Regs(1).branchTarget, 0x4800u);
  EXPECT_EQ(Vi(1, 4), 3);
}

TEST_F(VuLowerTest, ConditionalBranchesCompareSigned16BitValues)
{
  struct Case
  {
    uint32_t op;
    uint16_t value;
    bool taken;
  };
  constexpr Case kCases[] = {
      {0x2C, 0x8000, true}, {0x2C, 0, false},     {0x2D, 1, true},      {0x2D, 0xFFFF, false},
      {0x2E, 0, true},      {0x2E, 0x7FFF, false}, {0x2F, 0, true},      {0x2F, 0xFFFF, false},
      {0x29, 7, true},      {0x29, 0, false},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(testing::Message() << "op " << c.op << " value " << c.value);
    ResetUnits();
    SetVi(0, 6, c.value);
    Exec(0, Primary(c.op, 0, 0, 6, 1));
    EXPECT_EQ(Regs(0).branchCountdown != 0, c.taken);
  }
}

TEST_F(VuLowerTest, DivideUnitStagesQAndTheInvalidAndDivideFlags)
{
  constexpr uint32_t kI = 0x10, kD = 0x20;
  struct Case
  {
    const char* name;
    uint32_t column; // DIV 0, SQRT 1, RSQRT 2
    uint32_t s;
    uint32_t t;
    uint32_t q;
    uint32_t flags;
  };
  constexpr Case kCases[] = {
      {"1 / 0", 0, 0x3F800000, 0x00000000, 0x7F7FFFFF, kD},
      {"-1 / 0", 0, 0xBF800000, 0x00000000, 0xFF7FFFFF, kD},
      {"1 / -0", 0, 0x3F800000, 0x80000000, 0xFF7FFFFF, kD},
      {"0 / 0", 0, 0x00000000, 0x00000000, 0x7F7FFFFF, kI},
      {"NaN / 0 counts as not zero", 0, 0x7FC00000, 0x00000000, 0x7F7FFFFF, kD},
      {"1 / denormal is 1 / 0", 0, 0x3F800000, 0x80000001, 0xFF7FFFFF, kD},
      {"6 / 3", 0, 0x40C00000, 0x40400000, 0x40000000, 0},
      {"overflow clamps", 0, 0x7F000000, 0x3E800000, 0x7F7FFFFF, 0},
      {"underflow to signed zero", 0, 0x80800000, 0x4F000000, 0x80000000, 0},
      {"sqrt 4", 1, 0, 0x40800000, 0x40000000, 0},
      {"sqrt -4 is 2 with I", 1, 0, 0xC0800000, 0x40000000, kI},
      {"sqrt -0 is +0 without I", 1, 0, 0x80000000, 0x00000000, 0},
      {"rsqrt 0 / 0", 2, 0x00000000, 0x00000000, 0x00000000, kI | kD},
      {"rsqrt -0 / 0", 2, 0x80000000, 0x00000000, 0x80000000, kI | kD},
      {"rsqrt 1 / 0", 2, 0x3F800000, 0x00000000, 0x7F7FFFFF, kD},
      {"rsqrt -1 / 0", 2, 0xBF800000, 0x00000000, 0xFF7FFFFF, kD},
      {"rsqrt 1 / 4", 2, 0x3F800000, 0x40800000, 0x3F000000, 0},
      {"rsqrt 1 / -4 with I", 2, 0x3F800000, 0xC0800000, 0x3F000000, kI},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    ResetUnits();
    Regs(1).VF[1].lane[1] = c.s; // fs lane y
    Regs(1).VF[2].lane[3] = c.t; // ft lane w
    Regs(1).statusFlag = 0x33;
    Exec(1, Group(c.column, 14, Lanes(1, 3), 2, 1));
    EXPECT_EQ(Regs(1).pendingQ.lane[0], c.q);
    EXPECT_EQ(Regs(1).statusFlag, 0x03u | c.flags);
    EXPECT_EQ(vuControl(Regs(1), VuReg::Q), 0u); // Q itself waits for the pipeline
  }
}

TEST_F(VuLowerTest, DivideResultReachesQAfterItsLatency)
{
  SetVf(1, 1, 6.0f, 0.0f, 0.0f, 0.0f);
  SetVf(1, 2, 3.0f, 0.0f, 0.0f, 0.0f);
  Load(1, {{Upper::kNop, Group(0, 14, 0, 2, 1)},
           {Upper::kNop, Lower::kWaitQ},
           {Upper::kMulqXVf7Vf1 | UpperBits::E, Lower::kNop},
           {Upper::kNop, Lower::kNop}});
  Run(1);
  EXPECT_EQ(vuControl(Regs(1), VuReg::Q), Bits(2.0f));
  EXPECT_EQ(Regs(1).VF[7].lane[0], Bits(12.0f));
}

TEST_F(VuLowerTest, RandomRegisterSeedsStepsAndReads)
{
  Regs(0).VF[1].lane[0] = 0;
  Exec(0, Group(2, 16, Lanes(0, 0), 0, 1)); // RINIT R, VF1x
  EXPECT_EQ(vuControl(Regs(0), VuReg::R), 0x3F800000u);
  Exec(0, Group(0, 16, kXyzw, 2, 0)); // RNEXT of 1.0 stays 1.0
  EXPECT_EQ(Regs(0).VF[2].lane[3], 0x3F800000u);
  Regs(0).VF[1].lane[2] = 0xFFC00010;
  Exec(0, Group(3, 16, Lanes(2, 0), 0, 1)); // RXOR R, VF1z
  EXPECT_EQ(vuControl(Regs(0), VuReg::R), 0x3FC00010u);
  Exec(0, Group(0, 16, kXyzw, 0, 0)); // RNEXT VF0 does not advance
  EXPECT_EQ(vuControl(Regs(0), VuReg::R), 0x3FC00010u);
  // Bit 4 XOR bit 22 (1 XOR 1) becomes bit 0; bit 22 leaves the mantissa.
  Exec(0, Group(0, 16, kX, 3, 0));
  EXPECT_EQ(Regs(0).VF[3].lane[0], 0x3F800020u);
  Exec(0, Group(1, 16, kY, 4, 0)); // RGET
  EXPECT_EQ(Regs(0).VF[4].lane[1], 0x3F800020u);
  EXPECT_EQ(Regs(0).VF[4].lane[0], 0u);
}

TEST_F(VuLowerTest, DoubleBufferRegistersComeFromTheUnitsVif)
{
  eeHwRegister32(0x100038D0) = 0x1111; // VIF0 ITOP
  eeHwRegister32(0x10003CD0) = 0x2222; // VIF1 ITOP
  eeHwRegister32(0x10003CE0) = 0x3333; // VIF1 TOP
  Exec(0, Group(1, 26, 0, 2, 0)); // XITOP VI2
  Exec(1, Group(1, 26, 0, 2, 0));
  Exec(1, Group(0, 26, 0, 3, 0)); // XTOP VI3
  Exec(0, Group(0, 26, 0, 3, 0)); // VU0 has no XTOP
  EXPECT_EQ(Vi(0, 2), 0x1111);
  EXPECT_EQ(Vi(1, 2), 0x2222);
  EXPECT_EQ(Vi(1, 3), 0x3333);
  EXPECT_EQ(Vi(0, 3), 0);
}

} // namespace
