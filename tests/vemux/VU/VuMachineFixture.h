// A machine with the VU memory block reserved and attached, both register files reset and the
// default configuration. Programs are written as pairs into micro memory and run by the provider
// VEMUX_VU_PROVIDER names: "interp" (the default) the interpreter, "microvu" the recompiler. The
// configuration and the memory are put back afterwards.
#pragma once

#include "VuLowerWords.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeHwRegisters.h"
#include "vemux/EE/EeInterpreterBodies.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeUnitLinks.h"
#include "vemux/VU/VuUnits.h"
#include "vemux/VU/VuMicro.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/VU/VuTables.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuProviders.h"

#include "common/Error.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <xmmintrin.h>
#include <vector>

// The lower words the programs here use most.
namespace Lower {
inline constexpr uint32_t kNop = LowerWord::Group(0, 12, 0, 0, 0); // MOVE into VF0: nothing
inline constexpr uint32_t kWaitQ = LowerWord::Group(3, 14, 0, 0, 0);
inline constexpr uint32_t kWaitP = LowerWord::Group(3, 30, 0, 0, 0);
inline constexpr uint32_t B(int32_t offset)
{
  return LowerWord::Primary(0x20, 0, 0, 0, offset);
}
// SQ.dest VF[fs], imm(VI[it]).
inline constexpr uint32_t Sq(uint32_t dest, uint32_t fs, uint32_t it, uint32_t imm)
{
  return LowerWord::Primary(0x01, dest, it, fs, static_cast<int32_t>(imm));
}
// LQ.dest VF[ft], imm(VI[is]).
inline constexpr uint32_t Lq(uint32_t dest, uint32_t ft, uint32_t is, uint32_t imm)
{
  return LowerWord::Primary(0x00, dest, ft, is, static_cast<int32_t>(imm));
}
// DIV Q, VF[fs].x, VF[ft].x.
inline constexpr uint32_t Div(uint32_t fs, uint32_t ft)
{
  return LowerWord::Group(0, 14, 0, ft, fs);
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

class VuMachineTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Error error;
    ASSERT_TRUE(eeReserveMachineMemory(&error)) << error.description;
    ASSERT_TRUE(vuAttachMemory(&error)) << error.description;
    ResetUnits();
    if (UsesRecompiler())
    {
      ASSERT_TRUE(mVUSetUpUnits(&error)) << error.description;
      vu0Recompiler.ResetUnit();
      vu1Recompiler.ResetUnit();
    }
  }

  void TearDown() override
  {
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

  static bool UsesRecompiler()
  {
    const char* name = std::getenv("VEMUX_VU_PROVIDER");
    return name && std::string_view(name) == "microvu";
  }

  // The provider the runs use.
  static BaseVUmicroCPU& Provider(int unit)
  {
    if (UsesRecompiler())
      return unit == 0 ? static_cast<BaseVUmicroCPU&>(vu0Recompiler) : vu1Recompiler;
    return unit == 0 ? static_cast<BaseVUmicroCPU&>(vu0Interpreter) : vu1Interpreter;
  }

  // Writes the program at instruction index 0 and starts the unit there.
  void Load(int unit, const std::vector<Pair>& program)
  {
    VuRegisters& regs = Regs(unit);
    for (size_t i = 0; i < program.size(); ++i)
    {
      const uint32_t words[2] = {program[i].lower, program[i].upper};
      std::memcpy(regs.microMem + i * 8, words, sizeof(words));
    }
    Provider(unit).ClearPrograms(0, static_cast<uint32_t>(program.size() * 8));
    vuControl(regs, VuReg::Tpc) = 0;
    vpuStat() |= unit == 0 ? VpuStat::Vu0Running : VpuStat::Vu1Running;
  }

  // Runs a slice and checks that MXCSR comes back as it was.
  void Run(int unit, uint32_t cycles = 1000)
  {
    const unsigned before = _mm_getcsr();
    Provider(unit).ExecuteCycles(cycles);
    EXPECT_EQ(_mm_getcsr(), before);
  }

  static void SetVf(int unit, int reg, float x, float y, float z, float w)
  {
    Regs(unit).VF[reg] = VuVector{{Bits(x), Bits(y), Bits(z), Bits(w)}};
  }

private:
  VemuxConfig m_saved_config = g_emulator_config;
};

// The EE's links into the VU units installed, so that COP2 words go
// through the EE interpreter's COP2 body, with the providers VEMUX_VU_PROVIDER names as the active
// units; the EE registers start at zero.
class VuCop2Test : public VuMachineTest
{
protected:
  void SetUp() override
  {
    VuMachineTest::SetUp();
    vuInstallUnits();
    if (UsesRecompiler())
    {
      mVUSetProvidersAvailable(true);
      mVUSelectProviders(true, true);
    }
    std::memset(&eeCpuRegs, 0, sizeof(eeCpuRegs));
  }
  void TearDown() override
  {
    if (UsesRecompiler())
    {
      mVUSelectProviders(false, false);
      mVUSetProvidersAvailable(false);
    }
    Ee::SetUnitLinks(nullptr);
    VuMachineTest::TearDown();
  }

  static void Cop2(uint32_t word)
  {
    eeCpuRegs.code = word;
    EeInterpreter::COP2();
  }
};
