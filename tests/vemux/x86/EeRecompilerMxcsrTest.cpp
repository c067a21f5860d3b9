// The host's rounding word around the FPU instructions that switch it: DIV.S runs under the divide
// word and SQRT.S rounds to nearest, and the next instruction must round under the EE's word again
// (toward zero). 1.3333334 squared lies 0.78 units above a representable value, so a multiply
// after either gives 0x3FE38E39 under the EE's word and 0x3FE38E3A under a word left behind. (The
// interpreter's quotient and root differ on purpose; every differential run compares the control
// bits each run leaves in MXCSR.)
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "vemux/EE/EeCpuProvider.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include "common/Error.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kCode = 0x00100000;

uint32_t Cop1S(uint32_t funct, uint32_t fd, uint32_t fs, uint32_t ft)
{
  return 17u << 26 | 16u << 21 | ft << 16 | fs << 11 | fd << 6 | funct;
}

TEST(EeRecompilerMxcsr, InstructionsAfterDivideAndSquareRootRoundUnderTheEesWord)
{
  const std::vector<uint32_t> words = {
    15u << 26 | 2u << 16 | 0x3FAA,           // LUI r2, 0x3FAA
    13u << 26 | 2u << 21 | 2u << 16 | 0xAAAB, // ORI r2, r2, 0xAAAB
    15u << 26 | 1u << 16 | 0x3F80,           // LUI r1, 0x3F80
    17u << 26 | 4u << 21 | 1u << 16 | 1u << 11, // MTC1 r1, f1
    17u << 26 | 4u << 21 | 2u << 16 | 2u << 11, // MTC1 r2, f2
    Cop1S(0x03, 3, 1, 2),                    // DIV.S f3, f1, f2
    Cop1S(0x02, 4, 2, 2),                    // MUL.S f4, f2, f2
    Cop1S(0x04, 5, 0, 2),                    // SQRT.S f5, f2
    Cop1S(0x02, 6, 2, 2),                    // MUL.S f6, f2, f2
  };
  const EEProgram program = EEProgramFromWords(kCode, words);
  EEProgramMachine machine;
  Error error;
  ASSERT_TRUE(machine.Load(program, &error)) << error.description;
  const EEProgramResult run = machine.Run(EeRecompilerProvider, 100000, false);
  EXPECT_EQ(run.stop, EEProgramStop::Break);
  // The quotient rounded to nearest: the divide did run under its own word.
  EXPECT_EQ(eeFpuRegs.fpr[3], 0x3F400000u);
  EXPECT_EQ(eeFpuRegs.fpr[4], 0x3FE38E39u);
  EXPECT_EQ(eeFpuRegs.fpr[6], 0x3FE38E39u);
  EXPECT_EQ(run.mxcsrControl, g_emulator_config.Cpu.FPUFPCR.bitmask & ~0x3Fu);
}

} // namespace
