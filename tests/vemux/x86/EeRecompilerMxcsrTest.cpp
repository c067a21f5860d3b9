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

#include <xmmintrin.h>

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

// The same under other EE and divide words: the quotient rounds under the divide word, the root to
// nearest, and each product after them under the EE's word again. 1.3333334 squared lies 0.78 units
// above a representable value and 1.3333337 squared 0.11 units above, so the two products tell
// nearest, up and toward zero apart. The test thread's own MXCSR is the same after every run.
TEST(EeRecompilerMxcsr, OtherControlWordsAreRestoredAfterDivideAndSquareRoot)
{
  struct Row
  {
    const char* name;
    uint32_t eeWord, divideWord;
    uint32_t quotient, product, smallProduct;
  };
  const Row rows[] = {
    {"EE nearest, divide toward zero", 0x9FC0, 0xFFC0, 0x3F3FFFFF, 0x3FE38E3A, 0x3FE38E3F},
    {"EE up, divide down", 0xDFC0, 0xBFC0, 0x3F3FFFFF, 0x3FE38E3A, 0x3FE38E40},
    {"EE toward zero without flush-to-zero, divide the same", 0x7F80, 0x7F80, 0x3F3FFFFF, 0x3FE38E39, 0x3FE38E3F},
    {"EE nearest without flush-to-zero, divide the same", 0x1F80, 0x1F80, 0x3F400000, 0x3FE38E3A, 0x3FE38E3F},
    {"EE up, divide nearest", 0xDFC0, 0x9FC0, 0x3F400000, 0x3FE38E3A, 0x3FE38E40},
  };
  const std::vector<uint32_t> words = {
    15u << 26 | 2u << 16 | 0x3FAA,              // LUI r2, 0x3FAA
    13u << 26 | 2u << 21 | 2u << 16 | 0xAAAB,   // ORI r2, r2, 0xAAAB
    15u << 26 | 3u << 16 | 0x3FAA,              // LUI r3, 0x3FAA
    13u << 26 | 3u << 21 | 3u << 16 | 0xAAAD,   // ORI r3, r3, 0xAAAD
    15u << 26 | 1u << 16 | 0x3F80,              // LUI r1, 0x3F80
    17u << 26 | 4u << 21 | 1u << 16 | 1u << 11, // MTC1 r1, f1
    17u << 26 | 4u << 21 | 2u << 16 | 2u << 11, // MTC1 r2, f2
    17u << 26 | 4u << 21 | 3u << 16 | 7u << 11, // MTC1 r3, f7
    Cop1S(0x03, 3, 1, 2),                       // DIV.S f3, f1, f2
    Cop1S(0x02, 4, 2, 2),                       // MUL.S f4, f2, f2
    Cop1S(0x02, 8, 7, 7),                       // MUL.S f8, f7, f7
    Cop1S(0x04, 5, 0, 2),                       // SQRT.S f5, f2
    Cop1S(0x02, 6, 2, 2),                       // MUL.S f6, f2, f2
    Cop1S(0x02, 9, 7, 7),                       // MUL.S f9, f7, f7
  };
  const FPControlWord savedWord = g_emulator_config.Cpu.FPUFPCR, savedDivide = g_emulator_config.Cpu.FPUDivFPCR;
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.name);
    g_emulator_config.Cpu.FPUFPCR = FPControlWord(row.eeWord);
    g_emulator_config.Cpu.FPUDivFPCR = FPControlWord(row.divideWord);
    EEProgramMachine machine;
    Error error;
    ASSERT_TRUE(machine.Load(EEProgramFromWords(kCode, words), &error)) << error.description;
    const uint32_t before = _mm_getcsr();
    const EEProgramResult run = machine.Run(EeRecompilerProvider, 100000, false);
    EXPECT_EQ(_mm_getcsr(), before);
    EXPECT_EQ(run.stop, EEProgramStop::Break);
    EXPECT_EQ(run.mxcsrControl, row.eeWord);
    EXPECT_EQ(eeFpuRegs.fpr[3], row.quotient);
    EXPECT_EQ(eeFpuRegs.fpr[5], 0x3F93CD3Au) << "the root rounds to nearest";
    EXPECT_EQ(eeFpuRegs.fpr[4], row.product);
    EXPECT_EQ(eeFpuRegs.fpr[8], row.smallProduct);
    EXPECT_EQ(eeFpuRegs.fpr[6], row.product) << "after SQRT.S";
    EXPECT_EQ(eeFpuRegs.fpr[9], row.smallProduct) << "after SQRT.S";
  }
  g_emulator_config.Cpu.FPUFPCR = savedWord;
  g_emulator_config.Cpu.FPUDivFPCR = savedDivide;
}

} // namespace
