// The FPU arithmetic bodies against case files computed with MPFR from the unit's rules
// (scripts/fixtures/ee/fpu-cases.py): every case runs its instruction under its control word with
// its FCR31 and ACC, and the result and FCR31 must match bit for bit; the caller's control word
// is unchanged afterwards. The recompiled instructions then run the cases that stay in the normal
// range, under every clamp setting. Case files named on the command line are read instead of the
// one the build makes.
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/EE/EeFpu.h"
#include "vemux/EE/EeOpcodes.h"
#include "vemux/EE/EeRegisters.h"

#include "CaseFileLines.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_case_files;

constexpr uint32_t kFs = 1, kFt = 2, kFd = 3;
constexpr uint32_t kUntouched = 0x5A5A5A5A;
constexpr uint32_t kCode = 0x00100000;

// The COP1 S-format function of each operation, and whether it writes ACC instead of fd.
struct Operation
{
  uint32_t funct;
  bool writesAcc;
};

const std::map<std::string, Operation>& Operations()
{
  static const std::map<std::string, Operation> operations = {
    {"ADD_S", {0, false}},   {"SUB_S", {1, false}},   {"MUL_S", {2, false}},   {"DIV_S", {3, false}},
    {"SQRT_S", {4, false}},  {"RSQRT_S", {22, false}}, {"ADDA_S", {24, true}},  {"SUBA_S", {25, true}},
    {"MULA_S", {26, true}},  {"MADD_S", {28, false}},  {"MSUB_S", {29, false}}, {"MADDA_S", {30, true}},
    {"MSUBA_S", {31, true}},
  };
  return operations;
}

struct FpuCase
{
  std::string op;
  uint32_t mxcsr, fcrIn, fs, ft, acc, result, fcrOut;
};

std::vector<FpuCase> ReadCases(const std::string& path)
{
  std::vector<FpuCase> cases;
  bool opened = false;
  for (const std::string& line : CaseFileLines(path, &opened))
  {
    std::istringstream fields(line);
    FpuCase c;
    fields >> c.op >> std::hex >> c.mxcsr >> c.fcrIn >> c.fs >> c.ft >> c.acc >> c.result >> c.fcrOut;
    EXPECT_TRUE(fields && Operations().contains(c.op)) << "bad line: " << line;
    if (fields && Operations().contains(c.op))
      cases.push_back(c);
  }
  EXPECT_TRUE(opened) << "cannot open " << path;
  return cases;
}

TEST(EeFpuCases, ArithmeticMatchesTheMpfrCasesBitForBit)
{
  const std::vector<std::string> files =
    g_case_files.empty() ? std::vector<std::string>{EE_FIXTURES_DIR "/fpu-cases.txt"} : g_case_files;
  const unsigned caller = _mm_getcsr();
  size_t failures = 0, total = 0;
  for (const std::string& path : files)
  {
    const std::vector<FpuCase> cases = ReadCases(path);
    EXPECT_FALSE(cases.empty()) << path;
    for (const FpuCase& c : cases)
    {
      const Operation op = Operations().at(c.op);
      eeFpuRegs.fpr[kFs] = c.fs;
      eeFpuRegs.fpr[kFt] = c.ft;
      eeFpuRegs.fpr[kFd] = kUntouched;
      eeFpuRegs.acc = c.acc;
      eeFpuRegs.fcr[31] = c.fcrIn;
      eeCpuRegs.code = 17u << 26 | 16u << 21 | kFt << 16 | kFs << 11 | kFd << 6 | op.funct;
      g_emulator_config.Cpu.FPUFPCR = FPControlWord(c.mxcsr);
      {
        const ScopedEeFpControl control;
        eeLookupOpcode(eeCpuRegs.code).interpret();
      }
      const uint32_t result = op.writesAcc ? eeFpuRegs.acc : eeFpuRegs.fpr[kFd];
      const uint32_t other = op.writesAcc ? eeFpuRegs.fpr[kFd] : eeFpuRegs.acc;
      const uint32_t otherExpected = op.writesAcc ? kUntouched : c.acc;
      total++;
      if (result == c.result && eeFpuRegs.fcr[31] == c.fcrOut && other == otherExpected)
        continue;
      if (++failures <= 20)
      {
        ADD_FAILURE() << c.op << std::hex << " mxcsr " << c.mxcsr << " fcr31 " << c.fcrIn << " fs " << c.fs << " ft "
                      << c.ft << " acc " << c.acc << ": got " << result << " fcr31 " << eeFpuRegs.fcr[31]
                      << ", expected " << c.result << " fcr31 " << c.fcrOut;
      }
    }
  }
  g_emulator_config.Cpu.FPUFPCR = FPControlWord(0xFFC0);
  EXPECT_EQ(failures, 0u) << "of " << total << " cases";
  EXPECT_EQ(_mm_getcsr(), caller);
}

// Normal or zero: neither a denormal nor an exponent-255 pattern.
bool InRange(uint32_t value)
{
  const uint32_t exponent = (value >> 23) & 0xFF;
  return exponent != 255 && (exponent != 0 || (value & 0x7FFFFF) == 0);
}

// An add whose two terms (for the multiply-adds ACC and the product) have one sign after the
// operation's own negation, or a zero term: the adder's dropped bits then cannot change the sum
// rounded toward zero.
bool SameSignTerms(const FpuCase& c)
{
  const bool accumulates = c.op == "MADD_S" || c.op == "MSUB_S" || c.op == "MADDA_S" || c.op == "MSUBA_S";
  const bool subtracts = c.op == "SUB_S" || c.op == "SUBA_S" || c.op == "MSUB_S" || c.op == "MSUBA_S";
  uint32_t first = c.fs, second = c.ft;
  if (accumulates)
  {
    first = c.acc;
    second = (c.fs ^ c.ft) & 0x80000000;
    if ((c.fs & 0x7FFFFFFF) == 0 || (c.ft & 0x7FFFFFFF) == 0)
      return true;
  }
  if ((first & 0x7FFFFFFF) == 0 || (!accumulates && (second & 0x7FFFFFFF) == 0))
    return true;
  return ((first ^ second) >> 31) == (subtracts ? 1u : 0u);
}

// The cases whose operands are normal numbers or zeros and whose result is a normal number short
// of the largest (so nothing overflowed or underflowed), and whose rounding the recompiler shares:
// its adders drop the smaller operand's bits beyond one guard bit, which agrees with the EE's own
// rounding toward zero only, and only for terms of one sign (an effective subtraction differs by a
// unit in the last place, a named difference); and its SQRT.S and RSQRT.S round to nearest whatever the word says.
bool RecompilerSharesTheRules(const FpuCase& c)
{
  const bool readsAcc = c.op == "MADD_S" || c.op == "MSUB_S" || c.op == "MADDA_S" || c.op == "MSUBA_S";
  const bool roots = c.op == "SQRT_S" || c.op == "RSQRT_S";
  const bool adds = c.op != "MUL_S" && c.op != "MULA_S" && c.op != "DIV_S" && !roots;
  const bool nearest = (c.mxcsr & 0x6000) == 0;
  if ((roots && !nearest) || (adds && c.mxcsr != 0xFFC0))
    return false;
  if (adds && !SameSignTerms(c))
    return false;
  const uint32_t magnitude = c.result & 0x7FFFFFFF;
  const bool readsFs = c.op != "SQRT_S";
  return (!readsFs || InRange(c.fs)) && InRange(c.ft) && (!readsAcc || InRange(c.acc)) && InRange(c.result) &&
         magnitude != 0 && magnitude != 0x7F7FFFFF;
}

// FCR31's invalid, divide, overflow and underflow flags: the recompiled arithmetic leaves the
// last two alone and DIV.S clears the first two, where the interpreter sets or clears each by the
// operation (named differences); the sticky flags and the rest must agree.
constexpr uint32_t kCauseFlags = 0x3C000;

// The same cases under the recompiler, each an instruction and a BREAK of a block of its own
// compiled under the case's control word (the EE's word and the divide word alike), under every
// clamp setting: within the normal range the clamps change nothing.
TEST(EeFpuCases, RecompiledArithmeticMatchesTheMpfrCasesInTheNormalRange)
{
  const std::vector<std::string> files =
    g_case_files.empty() ? std::vector<std::string>{EE_FIXTURES_DIR "/fpu-cases.txt"} : g_case_files;
  std::vector<FpuCase> cases;
  for (const std::string& path : files)
    for (const FpuCase& c : ReadCases(path))
      if (RecompilerSharesTheRules(c))
        cases.push_back(c);
  std::map<std::string, size_t> perOperation;
  for (const FpuCase& c : cases)
    perOperation[c.op]++;
  EXPECT_EQ(perOperation.size(), Operations().size()) << "an operation has no case in the normal range";
  // One instruction and its BREAK per operation, at 8 bytes a pair.
  std::vector<uint32_t> words;
  std::map<std::string, uint32_t> entries;
  for (const auto& [name, op] : Operations())
  {
    entries[name] = kCode + static_cast<uint32_t>(4 * words.size());
    words.push_back(17u << 26 | 16u << 21 | kFt << 16 | kFs << 11 | kFd << 6 | op.funct);
    words.push_back(0x0000000D);
  }
  auto& options = g_emulator_config.Cpu.Recompiler;
  const uint32_t savedOptions = options.bitset;
  const FPControlWord savedWord = g_emulator_config.Cpu.FPUFPCR, savedDivide = g_emulator_config.Cpu.FPUDivFPCR;
  EEProgramMachine machine;
  size_t failures = 0, total = 0;
  for (const uint32_t clamp : {0u, 1u, 2u})
  {
    options.fpuOverflow = clamp >= 1;
    options.fpuExtraOverflow = clamp >= 2;
    options.fpuFullMode = false;
    for (const uint32_t mxcsr : {0x1F80u, 0x9FC0u, 0xFFC0u})
    {
      g_emulator_config.Cpu.FPUFPCR = FPControlWord(mxcsr);
      g_emulator_config.Cpu.FPUDivFPCR = FPControlWord(mxcsr);
      Error error;
      ASSERT_TRUE(machine.Load(EEProgramFromWords(kCode, words), &error)) << error.description;
      for (const FpuCase& c : cases)
      {
        if (c.mxcsr != mxcsr)
          continue;
        const Operation op = Operations().at(c.op);
        machine.Prepare(entries.at(c.op), {});
        eeFpuRegs.fpr[kFs] = c.fs;
        eeFpuRegs.fpr[kFt] = c.ft;
        eeFpuRegs.fpr[kFd] = kUntouched;
        eeFpuRegs.acc = c.acc;
        eeFpuRegs.fcr[31] = c.fcrIn;
        const EEProgramResult run = machine.Run(EeRecompilerProvider, 1000, false);
        const uint32_t result = op.writesAcc ? eeFpuRegs.acc : eeFpuRegs.fpr[kFd];
        total++;
        if (run.stop == EEProgramStop::Break && result == c.result &&
            (eeFpuRegs.fcr[31] & ~kCauseFlags) == (c.fcrOut & ~kCauseFlags))
          continue;
        if (++failures <= 20)
        {
          ADD_FAILURE() << c.op << std::hex << " clamp " << clamp << " mxcsr " << c.mxcsr << " fcr31 " << c.fcrIn
                        << " fs " << c.fs << " ft " << c.ft << " acc " << c.acc << ": got " << result << " fcr31 "
                        << eeFpuRegs.fcr[31] << ", expected " << c.result << " fcr31 " << c.fcrOut;
        }
      }
    }
  }
  options.bitset = savedOptions;
  g_emulator_config.Cpu.FPUFPCR = savedWord;
  g_emulator_config.Cpu.FPUDivFPCR = savedDivide;
  EXPECT_EQ(failures, 0u) << "of " << total << " runs";
}

} // namespace

int main(int argc, char** argv)
{
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i)
    g_case_files.emplace_back(argv[i]);
  return RUN_ALL_TESTS();
}
