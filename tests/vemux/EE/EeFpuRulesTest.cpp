// The FPU's clamping, result-check, divide, square-root, conversion, compare and branch rules as
// tables of one-instruction programs under both configured rounding modes, with FCR31 compared
// whole, and the caller's SSE control register unchanged after the run.
#include "vemux/RunEEProgram/EEProgramRun.h"
#include "EeRuleProgram.h"

#include "common/Error.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeRegisters.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t kFs = 1, kFt = 2, kFd = 3;
constexpr uint32_t kChop = 0xFFC0, kNearest = 0x1F80;
constexpr uint32_t kMax = 0x7F7FFFFF, kNegMax = 0xFF7FFFFF, kInf = 0x7F800000;
constexpr uint32_t kC = 0x800000, kI = 0x20040, kD = 0x10020, kO = 0x8000, kSO = 0x10, kU = 0x4000, kSU = 0x8;

// A COP1 S-format (or W-format) arithmetic word on fs = f1, ft = f2, fd = f3.
constexpr uint32_t Cop1(uint32_t funct, uint32_t format = 16)
{
  return 17u << 26 | format << 21 | kFt << 16 | kFs << 11 | kFd << 6 | funct;
}

constexpr uint32_t Addiu(uint32_t rt, uint32_t rs, uint32_t imm)
{
  return 9u << 26 | rs << 21 | rt << 16 | imm;
}

struct FpuCase
{
  const char* name;
  uint32_t word;
  uint32_t fs, ft;
  uint32_t fd;
  uint32_t fcr31 = 0;
  uint32_t control = kChop;
  uint32_t fcr31Before = 0;
  uint32_t acc = 0;
};

class EeFpuRules : public testing::Test
{
protected:
  void Execute(const std::vector<uint32_t>& words, uint32_t control, const std::vector<std::pair<uint32_t, uint64_t>>& registers,
               void (*setup)(const FpuCase&) = nullptr, const FpuCase* c = nullptr)
  {
    EEProgram program = EEProgramFromWords(kCode, words);
    program.segments.push_back({kData, std::vector<uint8_t>(0x1000, 0xAB)});
    program.registers = registers;
    Error error;
    ASSERT_TRUE(machine.Load(program, &error)) << error.description;
    if (setup)
      setup(*c);
    g_emulator_config.Cpu.FPUFPCR = FPControlWord(control);
    const unsigned caller = _mm_getcsr();
    EXPECT_EQ(machine.Run(100, true).stop, EEProgramStop::Break);
    EXPECT_EQ(_mm_getcsr(), caller);
  }

  void TearDown() override { g_emulator_config.Cpu.FPUFPCR = FPControlWord(kChop); }

  void RunCase(const FpuCase& c)
  {
    Execute({c.word}, c.control, {}, [](const FpuCase& k) {
      eeFpuRegs.fpr[kFs] = k.fs;
      eeFpuRegs.fpr[kFt] = k.ft;
      eeFpuRegs.fpr[kFd] = 0x12345678;
      eeFpuRegs.fcr[31] = k.fcr31Before;
      eeFpuRegs.acc = k.acc;
    }, &c);
  }

  EEProgramMachine machine;
};

TEST_F(EeFpuRules, ArithmeticClampsOperandsAndChecksResultsInEachRoundingMode)
{
  const uint32_t add = Cop1(0), sub = Cop1(1), mul = Cop1(2), madd = Cop1(28);
  const uint32_t tiny = 0x1E3CE508; // 1e-20: its square is a denormal
  const FpuCase cases[] = {
    {"max + max to nearest overflows", add, kMax, kMax, kMax, kO | kSO, kNearest},
    {"an in-range sum clears O and keeps SO", add, 0x3F800000, 0x3F800000, 0x40000000, kSO, kNearest, kO | kSO},
    {"max + max toward zero stays max and clears O", add, kMax, kMax, kMax, 0, kChop, kO},
    {"infinity acts as max", add, kInf, kNegMax, 0, 0},
    {"NaN acts as max with its sign", sub, 0xFFC00000, kNegMax, 0, 0},
    {"a denormal operand is zero", add, 0x00000001, 0x80000000, 0, 0, kNearest},
    {"a denormal product to nearest flushes with U", mul, tiny, 0x9E3CE508, 0x80000000, kU | kSU, kNearest, kO},
    {"a denormal product toward zero is zero, no flag", mul, tiny, tiny, 0, 0, kChop, kU},
    {"MADD clamps the infinite product", madd, kMax, kMax, 0, 0, kNearest, 0, kNegMax},
  };
  for (const FpuCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    RunCase(c);
    EXPECT_EQ(eeFpuRegs.fpr[kFd], c.fd);
    EXPECT_EQ(eeFpuRegs.fcr[31], c.fcr31);
  }

  // MADDA keeps ACC and the product as they are: -max + infinity saturates ACC with O.
  RunCase({"MADDA", Cop1(30), kMax, kMax, 0, 0, kNearest, 0, kNegMax});
  EXPECT_EQ(eeFpuRegs.acc, kMax);
  EXPECT_EQ(eeFpuRegs.fcr[31], kO | kSO);
  EXPECT_EQ(eeFpuRegs.fpr[kFd], 0x12345678u);
}

TEST_F(EeFpuRules, DividesRootsConversionsAndExtremesGiveTheirFixedResults)
{
  const uint32_t div = Cop1(3), sqrt = Cop1(4), rsqrt = Cop1(22), cvtw = Cop1(36), max = Cop1(40), min = Cop1(41);
  const uint32_t kept = 0x12345678;
  const FpuCase cases[] = {
    {"0 / 0", div, 0, 0, kMax, kI},
    {"-0 / 0", div, 0x80000000, 0, kNegMax, kI},
    {"1 / 0 keeps O and U", div, 0x3F800000, 0x80000000, kNegMax, kD | kO | kU, kChop, kO | kU},
    {"max / 0.5 saturates without O", div, kMax, 0x3F000000, kMax, 0, kNearest},
    {"sqrt -4", sqrt, kept, 0xC0800000, 0x40000000, kI},
    {"sqrt -0 clears I and D", sqrt, kept, 0x80000000, 0x80000000, 0, kChop, 0x30000},
    {"sqrt infinity", sqrt, kept, kInf, 0x5F7FFFFF, 0},
    {"rsqrt of +0", rsqrt, 0x3F800000, 0, kMax, kD},
    {"rsqrt of -0", rsqrt, 0x3F800000, 0x80000000, kNegMax, kD},
    {"rsqrt 1 / sqrt 4", rsqrt, 0x3F800000, 0x40800000, 0x3F000000, 0},
    {"rsqrt of -4", rsqrt, 0x3F800000, 0xC0800000, 0x3F000000, kI},
    {"cvt.w 3e9", cvtw, 0x4F32D05E, 0, 0x7FFFFFFF, 0},
    {"cvt.w -3e9", cvtw, 0xCF32D05E, 0, 0x80000000, 0},
    {"cvt.w -1.9", cvtw, 0xBFF33333, 0, 0xFFFFFFFF, 0},
    {"cvt.w NaN", cvtw, 0x7FC00000, 0, 0x7FFFFFFF, 0},
    {"cvt.s 2^24 + 3 toward zero", Cop1(32, 20), 16777219, 0, 0x4B800001, 0, kChop},
    {"cvt.s 2^24 + 3 to nearest", Cop1(32, 20), 16777219, 0, 0x4B800002, 0, kNearest},
    {"max of -1 and -2", max, 0xBF800000, 0xC0000000, 0xBF800000, 0, kChop, kO | kU},
    {"max of +0 and -0", max, 0, 0x80000000, 0, 0},
    {"min of -1 and -2", min, 0xBF800000, 0xC0000000, 0xC0000000, 0},
    {"min of 1 and -0", min, 0x3F800000, 0x80000000, 0x80000000, 0},
    {"abs clears O and U", Cop1(5), 0x80000001, 0, 0x00000001, kSO, kChop, kO | kU | kSO},
    {"neg of NaN is raw", Cop1(7), 0x7FC00000, 0, 0xFFC00000, 0},
  };
  for (const FpuCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    RunCase(c);
    EXPECT_EQ(eeFpuRegs.fpr[kFd], c.fd);
    EXPECT_EQ(eeFpuRegs.fcr[31], c.fcr31);
  }
}

TEST_F(EeFpuRules, ComparesSetOnlyTheConditionAndBc1BranchesOnIt)
{
  struct CompareCase
  {
    const char* name;
    uint32_t funct, fs, ft;
    bool condition;
  } const compares[] = {
    {"+0 == -0", 50, 0, 0x80000000, true},
    {"infinity == max", 50, kInf, kMax, true},
    {"infinity < max", 52, kInf, kMax, false},
    {"-infinity <= -max", 54, 0xFF800000, kNegMax, true},
    {"denormal < 0", 52, 0x00000001, 0, false},
    {"C_F", 48, 0, 0, false},
  };
  for (const CompareCase& c : compares)
  {
    SCOPED_TRACE(c.name);
    for (const uint32_t before : {0u, kC})
    {
      RunCase({c.name, Cop1(c.funct), c.fs, c.ft, 0, 0, kChop, before | kO | kSU});
      EXPECT_EQ(eeFpuRegs.fcr[31], (c.condition ? kC : 0) | kO | kSU);
    }
  }

  // The branch skips one instruction when taken; the delay slot adds 1, the skipped one 0x10.
  struct BranchCase
  {
    uint32_t kind;
    bool condition;
    uint64_t t2;
  } const branches[] = {
    {1, true, 1}, {0, true, 0x11}, {2, true, 0x10}, {3, true, 1}, {0, false, 1}, {3, false, 0x10},
  };
  for (const BranchCase& b : branches)
  {
    SCOPED_TRACE(b.kind * 2 + b.condition);
    const FpuCase c{"branch", 0, 0, 0, 0, 0, kChop, b.condition ? kC : 0};
    Execute({17u << 26 | 8u << 21 | b.kind << 16 | 2, Addiu(kT2, kT2, 1), Addiu(kT2, kT2, 0x10)}, kChop, {{kT2, 0}},
            [](const FpuCase& k) { eeFpuRegs.fcr[31] = k.fcr31Before; }, &c);
    EXPECT_EQ(eeCpuRegs.gpr[kT2].u64[0], b.t2);
  }
}

TEST_F(EeFpuRules, TransfersControlRegistersAndMemory)
{
  const uint32_t mfc1 = 17u << 26 | kT2 << 16 | kFs << 11, cfc1 = 17u << 26 | 2u << 21 | kT2 << 16;
  const uint32_t ctc1 = 17u << 26 | 6u << 21 | kT0 << 16, mtc1 = 17u << 26 | 4u << 21 | kT0 << 16 | kFd << 11;
  const auto setFs = [](const FpuCase& k) {
    eeFpuRegs.fpr[kFs] = k.fs;
    eeFpuRegs.fpr[kFt] = 0x5A5A5A5A;
    eeFpuRegs.fcr[31] = k.fcr31Before;
    eeFpuRegs.fcr[0] = 0x1234;
  };
  const FpuCase values{"", 0, 0xBF800000, 0, 0, 0, kChop, 0x80000010};

  Execute({mfc1}, kChop, {}, setFs, &values);
  EXPECT_EQ(eeCpuRegs.gpr[kT2].u64[0], 0xFFFFFFFFBF800000);
  Execute({cfc1 | 31u << 11}, kChop, {}, setFs, &values);
  EXPECT_EQ(eeCpuRegs.gpr[kT2].u64[0], 0xFFFFFFFF80000010);
  Execute({cfc1}, kChop, {}, setFs, &values);
  EXPECT_EQ(eeCpuRegs.gpr[kT2].u64[0], 0x2E00u);
  Execute({cfc1 | 5u << 11}, kChop, {{kT2, 7}}, setFs, &values);
  EXPECT_EQ(eeCpuRegs.gpr[kT2].u64[0], 0u);
  Execute({ctc1, ctc1 | 31u << 11, mtc1}, kChop, {{kT0, 0x1234567800000042}}, setFs, &values);
  EXPECT_EQ(eeFpuRegs.fcr[0], 0x1234u);
  EXPECT_EQ(eeFpuRegs.fcr[31], 0x42u);
  EXPECT_EQ(eeFpuRegs.fpr[kFd], 0x42u);

  // LWC1 and SWC1 through memory; misaligned, both are skipped.
  const uint32_t lwc1 = 49u << 26 | kT0 << 21 | kFt << 16, swc1 = 57u << 26 | kT0 << 21 | kFs << 16;
  Execute({swc1 | 4, lwc1 | 4, lwc1 | 2, swc1 | 6}, kChop, {{kT0, kData}}, setFs, &values);
  EXPECT_EQ(eeFpuRegs.fpr[kFt], 0xBF800000);
  EXPECT_EQ(machine.Peek(kData + 4, 8), (std::vector<uint8_t>{0, 0, 0x80, 0xBF, 0xAB, 0xAB, 0xAB, 0xAB}));
  Execute({lwc1 | 2}, kChop, {{kT0, kData}}, setFs, &values);
  EXPECT_EQ(eeFpuRegs.fpr[kFt], 0x5A5A5A5Au);
}

} // namespace
