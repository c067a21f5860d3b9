// Micro-program control from the EE: VCALLMS and the interlocked transfers wait for VU0 and charge
// the EE its cycles, the FBRST reset, the forced stop of a program that never ends (VU1, and VU0
// as well), the run slices, the COP2 control-register rules and the BC2 branches.
#include "VuMachineFixture.h"

#include "common/LogRecorder.h"
#include "vemux/VU/VuProgramControl.h"

namespace {

// COP2 words as GNU as encodes them.
constexpr uint32_t Vcallms(uint32_t index)
{
  return 0x4A000038 | (index << 6);
}
constexpr uint32_t Qmfc2I(uint32_t rt, uint32_t vf)
{
  return 0x48200001 | (rt << 16) | (vf << 11);
}
constexpr uint32_t Qmtc2I(uint32_t rt, uint32_t vf)
{
  return 0x48A00001 | (rt << 16) | (vf << 11);
}
constexpr uint32_t Cfc2(uint32_t rt, uint32_t vi)
{
  return 0x48400000 | (rt << 16) | (vi << 11);
}
constexpr uint32_t Ctc2(uint32_t rt, uint32_t vi)
{
  return 0x48C00000 | (rt << 16) | (vi << 11);
}

class VuProgramControlTest : public VuCop2Test
{
protected:
  // Pairs written at instruction index `at` of the unit's micro memory.
  static void Write(int unit, uint32_t at, const std::vector<Pair>& program)
  {
    for (size_t i = 0; i < program.size(); ++i)
    {
      const uint32_t words[2] = {program[i].lower, program[i].upper};
      std::memcpy(Regs(unit).microMem + (at + i) * 8, words, sizeof(words));
    }
  }

  // ADD VF1, then a reader of VF1 that stalls three cycles, `nops` pairs, the E pair and one more.
  static std::vector<Pair> StallingProgram(int nops)
  {
    std::vector<Pair> program = {{Upper::kAddVf1Vf2Vf3, Lower::kNop}, {Upper::kAddVf4Vf1Vf1, Lower::kNop}};
    program.insert(program.end(), nops, Pair{Upper::kNop, Lower::kNop});
    program.push_back({Upper::kNop | UpperBits::E, Lower::kNop});
    program.push_back({Upper::kNop, Lower::kNop});
    return program;
  }

  // B to itself, for ever.
  static std::vector<Pair> EndlessProgram() { return {{Upper::kNop, Lower::B(-1)}, {Upper::kNop, Lower::kNop}}; }
};

TEST_F(VuProgramControlTest, VcallmsRunsAProgramAndAnInterlockedReadWaitsForItsEnd)
{
  SetVf(0, 2, 1.0f, 2.0f, 3.0f, 4.0f);
  SetVf(0, 3, 1.0f, 1.0f, 1.0f, 1.0f);
  Write(0, 8, StallingProgram(30));
  eeCpuRegs.cycle = 100;
  Cop2(Vcallms(8));
  // The start runs one slice of 16 cycles.
  EXPECT_NE(vpuStat() & VpuStat::Vu0Running, 0u);
  EXPECT_EQ(vu0Regs.cycle, 116u);
  EXPECT_EQ(eeCpuRegs.cycle, 100u);
  Cop2(Qmfc2I(8, 4));
  // 34 pairs and the reader's 3-cycle stall; the EE stands where VU0 ended.
  EXPECT_EQ(vpuStat() & VpuStat::Vu0Running, 0u);
  EXPECT_EQ(vu0Regs.cycle, 100u + 34 + 3);
  EXPECT_EQ(eeCpuRegs.cycle, vu0Regs.cycle);
  EXPECT_EQ(eeCpuRegs.gpr[8].u32[0], Bits(4.0f));
  EXPECT_EQ(vuControl(vu0Regs, VuReg::Tpc), 8u + 34);
}

TEST_F(VuProgramControlTest, InterlockAtAnMBitPairAheadOfTheEeOnlyMovesTheEe)
{
  Write(0, 0, {{Upper::kNop | UpperBits::M, Lower::kNop}, {Upper::kNop, Lower::kNop}});
  Write(0, 2, StallingProgram(40));
  eeCpuRegs.cycle = 10;
  Cop2(Vcallms(0));
  ASSERT_NE(vu0Regs.execFlags & 2, 0u); // stopped at the M pair after one cycle
  vu0Regs.cycle = 50;
  eeCpuRegs.gpr[9].u32[0] = 0x12345678;
  Cop2(Qmtc2I(9, 5));
  EXPECT_EQ(eeCpuRegs.cycle, 50u);
  EXPECT_EQ(vu0Regs.cycle, 50u);
  EXPECT_EQ(vu0Regs.VF[5].lane[0], 0x12345678u);
}

TEST_F(VuProgramControlTest, FbrstResetStopsVu0AtOnceAndClearsItsBreakBits)
{
  Write(0, 0, EndlessProgram());
  Cop2(Vcallms(0));
  ASSERT_NE(vpuStat() & VpuStat::Vu0Running, 0u);
  vpuStat() |= VpuStat::Vu1Running;
  eeHwRegister32(0x10003800) = 4; // VIF0 waits for VU0
  eeCpuRegs.gpr[9].u32[0] = 0x2 | 0xC | 0xC00;
  Cop2(Ctc2(9, 28));
  EXPECT_EQ(vpuStat() & 0xFFu, 0u);
  EXPECT_NE(vpuStat() & VpuStat::Vu1Running, 0u);
  EXPECT_EQ(vuControl(vu0Regs, VuReg::Fbrst), 0xC00u);
  EXPECT_EQ(eeHwRegister32(0x10003800), 0u);
  eeCpuRegs.gpr[9].u32[0] = 0x200;
  Cop2(Ctc2(9, 28));
  EXPECT_EQ(vpuStat(), 0u);
}

TEST_F(VuProgramControlTest, ProgramsThatNeverEndAreForceStoppedAfterTheirBudget)
{
  Write(0, 0, EndlessProgram());
  Write(1, 0, EndlessProgram());
  const LogRecorder log(4);
  Cop2(Vcallms(0));
  Cop2(Qmfc2I(8, 1));
  EXPECT_EQ(vpuStat() & VpuStat::Vu0Running, 0u);
  EXPECT_NE(log.Text().find("Force Stopping VU0, ran for too long"), std::string::npos);
  EXPECT_GE(eeCpuRegs.cycle, kVuForceStopCycles);

  // A start while VU1 runs gives the old program its budget first; the new one then runs.
  vu1StartMicroProgram(0);
  vu1StartMicroProgram(0);
  EXPECT_NE(log.Text().find("Force Stopping VU1, ran for too long"), std::string::npos);
  EXPECT_NE(vpuStat() & VpuStat::Vu1Running, 0u);
  const uint64_t ee_before = eeCpuRegs.cycle;
  vu1FinishMicroProgram(true);
  EXPECT_EQ(vpuStat() & VpuStat::Vu1Running, 0u);
  EXPECT_GE(eeCpuRegs.cycle - ee_before, kVuForceStopCycles);
}

TEST_F(VuProgramControlTest, RunBlockCatchesUpAtLeastSixteenCycles)
{
  Write(1, 0, EndlessProgram());
  for (const uint32_t behind : {5u, 40u})
  {
    SCOPED_TRACE(behind);
    eeCpuRegs.cycle = 1000;
    vu1StartMicroProgram(0);
    vu1Regs.cycle = 1000 - behind;
    activeVu1Cpu->RunBlock(false);
    EXPECT_EQ(vu1Regs.cycle, 1000 - behind + (behind < 16 ? 16 : behind));
    vu1ForceReset();
  }
}

TEST_F(VuProgramControlTest, ControlRegisterTransfersFollowTheirRules)
{
  vuControl(vu0Regs, VuReg::R) = 0x3FABCDEF;
  Cop2(Cfc2(8, VuReg::R));
  EXPECT_EQ(eeCpuRegs.gpr[8].u64[0], 0x2BCDEFu);
  vuControl(vu0Regs, 5) = 0x80000000;
  Cop2(Cfc2(8, 5));
  EXPECT_EQ(eeCpuRegs.gpr[8].u64[0], 0xFFFFFFFF80000000ull);
  eeCpuRegs.gpr[9].u32[0] = 0xFFFFFFFF;
  for (const int ignored : {VuReg::Mac, VuReg::Tpc, VuReg::VpuStat})
  {
    Cop2(Ctc2(9, ignored));
    EXPECT_EQ(vuControl(vu0Regs, ignored), 0u) << ignored;
  }
  Cop2(Ctc2(9, VuReg::R));
  EXPECT_EQ(vuControl(vu0Regs, VuReg::R), 0x3FFFFFFFu);
  Cop2(Ctc2(9, 21));
  EXPECT_EQ(vuControl(vu0Regs, VuReg::I), 0xFFFFFFFFu);
}

TEST_F(VuProgramControlTest, Bc2BranchesTestWhetherVu1Runs)
{
  struct Case
  {
    uint32_t rt;
    bool vu1_running;
    uint32_t pc_after;
  };
  // Not taken: the likely forms skip their delay slot, the others fall through.
  constexpr Case kCases[] = {
      {0, true, 0x1004}, {1, false, 0x1004}, {2, true, 0x1008}, {3, false, 0x1008},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.rt);
    vpuStat() = c.vu1_running ? VpuStat::Vu1Running : 0;
    eeCpuRegs.pc = 0x1004;
    Cop2(0x49000004 | (c.rt << 16));
    EXPECT_EQ(eeCpuRegs.pc, c.pc_after);
  }
}

} // namespace
