// The FPU arithmetic bodies against case files computed with MPFR from the unit's rules
// (scripts/fixtures/ee/fpu-cases.py): every case runs its instruction under its control word with
// its FCR31 and ACC, and the result and FCR31 must match bit for bit; the caller's control word
// is unchanged afterwards. Case files named on the command line are read instead of the one the
// build makes.
#include "vemux/Config/Config.h"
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

} // namespace

int main(int argc, char** argv)
{
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i)
    g_case_files.emplace_back(argv[i]);
  return RUN_ALL_TESTS();
}
