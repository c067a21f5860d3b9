// A machine with the VU memory block reserved and attached, both register files reset, the
// default configuration, and a test-only lower table of the few lower instructions the programs
// here use (the lower instruction set is not part of these tests). Programs are written as pairs
// into micro memory. The configuration, the lower tables and the memory are put back afterwards.
#pragma once

#include "vemux/Config.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/VU/VuMicro.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuTables.h"

#include "common/Error.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <xmmintrin.h>
#include <vector>

// Lower words.
namespace Lower {
inline constexpr uint32_t kNop = 0x8000033C;
// WAITQ.
inline constexpr uint32_t kWaitQ = 0x800003BF;
inline constexpr uint32_t B(int32_t offset)
{
  return (0x20u << 25) | (static_cast<uint32_t>(offset) & 0x7FF);
}
// SQ.dest VF[fs], imm(VI[it]).
inline constexpr uint32_t Sq(uint32_t dest, uint32_t fs, uint32_t it, uint32_t imm)
{
  return (0x01u << 25) | (dest << 21) | (it << 16) | (fs << 11) | (imm & 0x7FF);
}
// LQ.dest VF[ft], imm(VI[is]).
inline constexpr uint32_t Lq(uint32_t dest, uint32_t ft, uint32_t is, uint32_t imm)
{
  return (dest << 21) | (ft << 16) | (is << 11) | (imm & 0x7FF);
}
// DIV Q, VF[fs].x, VF[ft].x.
inline constexpr uint32_t Div(uint32_t fs, uint32_t ft)
{
  return (0x40u << 25) | (ft << 16) | (fs << 11) | 0x3BC;
}
} // namespace Lower

// Control bits of the upper word.
namespace UpperBits {
inline constexpr uint32_t I = 1u << 31;
inline constexpr uint32_t E = 1u << 30;
inline constexpr uint32_t M = 1u << 29;
inline constexpr uint32_t D = 1u << 28;
inline constexpr uint32_t T = 1u << 27;
} // namespace UpperBits

// Upper words assembled by GNU as (COP2 macro form masked to the low 25 bits).
namespace Upper {
inline constexpr uint32_t kNop = 0x000002FF;                 // vnop
inline constexpr uint32_t kAddVf1Vf2Vf3 = 0x01E31068;        // vadd.xyzw $vf1, $vf2, $vf3
inline constexpr uint32_t kAddVf4Vf1Vf1 = 0x01E10928;        // vadd.xyzw $vf4, $vf1, $vf1
inline constexpr uint32_t kAddVf3Vf1Vf2 = 0x01E208E8;        // vadd.xyzw $vf3, $vf1, $vf2
inline constexpr uint32_t kAddVf5Vf1Vf2 = 0x01E20968;        // vadd.xyzw $vf5, $vf1, $vf2
inline constexpr uint32_t kAddXVf2Vf1Vf1 = 0x010108A8;       // vadd.x $vf2, $vf1, $vf1
inline constexpr uint32_t kMuliXVf6Vf1 = 0x0100099E;         // vmuli.x $vf6, $vf1, $I
inline constexpr uint32_t kMulqXVf7Vf1 = 0x010009DC;         // vmulq.x $vf7, $vf1, $Q
// vaddw.<lane> $vf8, $vf8, $vf0w: adds 1.0 to one lane of VF8, a mark that a pair ran.
inline constexpr uint32_t kMarkX = 0x01004203;
inline constexpr uint32_t kMarkY = 0x00804203;
inline constexpr uint32_t kMarkZ = 0x00404203;
inline constexpr uint32_t kMarkW = 0x00204203;
} // namespace Upper

struct Pair
{
  uint32_t upper;
  uint32_t lower;
};

inline uint32_t Bits(float value)
{
  return std::bit_cast<uint32_t>(value);
}

namespace TestLower {

template <int Unit>
VuRegisters& Regs()
{
  return vuRegisterFiles[Unit];
}

// B: to TPC + imm11 x 8; inside the delay slot of a taken branch it becomes the delay branch.
template <int Unit>
void B()
{
  VuRegisters& regs = Regs<Unit>();
  const int32_t offset = static_cast<int32_t>(regs.code << 21) >> 21;
  const uint32_t target = (vuControl(regs, VuReg::Tpc) + offset * 8) & (Unit == 0 ? 0xFFF : 0x3FFF);
  if (regs.branchCountdown == 1)
  {
    regs.delayBranchTarget = target;
    regs.takeDelayBranch = 1;
  }
  else
  {
    regs.branchCountdown = 2;
    regs.branchTarget = target;
  }
}

template <int Unit>
void Sq()
{
  VuRegisters& regs = Regs<Unit>();
  const uint32_t code = regs.code;
  const uint32_t q = vuIntRegister(regs, (code >> 16) & 15) + (static_cast<int32_t>(code << 21) >> 21);
  uint32_t lanes[4];
  std::memcpy(lanes, vuDataQuadword(regs, q * 16), sizeof(lanes));
  for (int lane = 0; lane < 4; ++lane)
  {
    if (code & (1u << (24 - lane)))
      lanes[lane] = regs.VF[(code >> 11) & 31].lane[lane];
  }
  std::memcpy(vuDataQuadword(regs, q * 16), lanes, sizeof(lanes));
}

template <int Unit>
void Lq()
{
  VuRegisters& regs = Regs<Unit>();
  const uint32_t code = regs.code;
  const uint32_t ft = (code >> 16) & 31;
  const uint32_t q = vuIntRegister(regs, (code >> 11) & 15) + (static_cast<int32_t>(code << 21) >> 21);
  uint32_t lanes[4];
  std::memcpy(lanes, vuDataQuadword(regs, q * 16), sizeof(lanes));
  for (int lane = 0; lane < 4 && ft != 0; ++lane)
  {
    if (code & (1u << (24 - lane)))
      regs.VF[ft].lane[lane] = lanes[lane];
  }
}

// DIV of the x lanes, plain: the tests here time it, they do not judge its arithmetic.
template <int Unit>
void Div()
{
  VuRegisters& regs = Regs<Unit>();
  const float s = std::bit_cast<float>(regs.VF[(regs.code >> 11) & 31].lane[0]);
  const float t = std::bit_cast<float>(regs.VF[(regs.code >> 16) & 31].lane[0]);
  regs.pendingQ.lane[0] = std::bit_cast<uint32_t>(s / t);
}

template <int Unit>
void Special()
{
  if ((Regs<Unit>().code & 0x7FF) == 0x3BC)
    Div<Unit>();
}

template <int Unit>
void Install(VuOps<128>& table)
{
  table[0x00] = Lq<Unit>;
  table[0x01] = Sq<Unit>;
  table[0x20] = B<Unit>;
  table[0x40] = Special<Unit>;
}

} // namespace TestLower

class VuMachineTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Error error;
    ASSERT_TRUE(eeReserveMachineMemory(&error)) << error.description;
    ASSERT_TRUE(vuAttachMemory(&error)) << error.description;
    m_saved_lower[0] = vu0LowerTable;
    m_saved_lower[1] = vu1LowerTable;
    TestLower::Install<0>(vu0LowerTable);
    TestLower::Install<1>(vu1LowerTable);
    ResetUnits();
  }

  void TearDown() override
  {
    vu0LowerTable = m_saved_lower[0];
    vu1LowerTable = m_saved_lower[1];
    g_emulator_config = m_saved_config;
    eeReleaseMachineMemory();
  }

  // Register files, pipelines and run state as after a machine reset.
  void ResetUnits()
  {
    for (VuRegisters& regs : vuRegisterFiles)
    {
      uint8_t* data = regs.dataMem;
      uint8_t* micro = regs.microMem;
      regs = VuRegisters{};
      regs.dataMem = data;
      regs.microMem = micro;
      std::memset(data, 0, kVuLimits[&regs == &vu1Regs].memorySize);
      std::memset(micro, 0, kVuLimits[&regs == &vu1Regs].memorySize);
    }
    vuResetRegisterFiles();
    std::memset(eeHwRegs, 0, sizeof(eeHwRegs));
    eeCpuRegs.cycle = 0;
  }

  static VuRegisters& Regs(int unit) { return vuRegisterFiles[unit]; }

  // Writes the program at instruction index 0 and starts the unit there.
  void Load(int unit, const std::vector<Pair>& program)
  {
    VuRegisters& regs = Regs(unit);
    for (size_t i = 0; i < program.size(); ++i)
    {
      const uint32_t words[2] = {program[i].lower, program[i].upper};
      std::memcpy(regs.microMem + i * 8, words, sizeof(words));
    }
    vuControl(regs, VuReg::Tpc) = 0;
    vpuStat() |= unit == 0 ? VpuStat::Vu0Running : VpuStat::Vu1Running;
  }

  // Runs a slice and checks that MXCSR comes back as it was.
  void Run(int unit, uint32_t cycles = 1000)
  {
    const unsigned before = _mm_getcsr();
    (unit == 0 ? static_cast<BaseVUmicroCPU&>(vu0Interpreter) : vu1Interpreter).ExecuteCycles(cycles);
    EXPECT_EQ(_mm_getcsr(), before);
  }

  static void SetVf(int unit, int reg, float x, float y, float z, float w)
  {
    Regs(unit).VF[reg] = VuVector{{Bits(x), Bits(y), Bits(z), Bits(w)}};
  }

private:
  VemuxConfig m_saved_config = g_emulator_config;
  VuOps<128> m_saved_lower[2];
};
