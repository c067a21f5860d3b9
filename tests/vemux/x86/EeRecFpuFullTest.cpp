// The FPU's full-precision path against the exact model's cases (scripts/fixtures/ee/
// fpu-full-cases.py, written at build time): each chain of cases compiled into one function that
// carries FCR31, the accumulator and its overflow mark from instruction to instruction, with the
// results, flags and control word checked after every instruction. Then the cases where the
// interpreter's single-precision bodies must agree, and the rows where they differ by design.
#include "RegCacheFixture.h"

#include "common/emitter/GeneralForms.h"
#include "common/emitter/simd/SimdForms.h"
#include "vemux/EE/EeFpu.h"
#include "vemux/EE/EeOpcodes.h"
#include "vemux/x86/EE/EeRecTemplates.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include <bit>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

using namespace x86Emitter;

namespace {

struct FullCase
{
  std::string op;
  uint32_t fcr31In, accovIn, fs, ft, accIn, result, fcr31Out, accovOut;
  bool chained;
  int line;
};

const std::map<std::string, uint32_t>& Functs()
{
  static const std::map<std::string, uint32_t> functs = {
    {"ADD_S", 0x00},   {"SUB_S", 0x01},   {"MUL_S", 0x02},  {"DIV_S", 0x03},  {"SQRT_S", 0x04},
    {"ABS_S", 0x05},   {"NEG_S", 0x07},   {"RSQRT_S", 0x16}, {"ADDA_S", 0x18}, {"SUBA_S", 0x19},
    {"MULA_S", 0x1A},  {"MADD_S", 0x1C},  {"MSUB_S", 0x1D}, {"MADDA_S", 0x1E}, {"MSUBA_S", 0x1F},
    {"MAX_S", 0x28},   {"MIN_S", 0x29},   {"C_EQ_S", 0x32}, {"C_LT_S", 0x34}, {"C_LE_S", 0x36},
  };
  return functs;
}

bool WritesAcc(const std::string& op)
{
  return op == "ADDA_S" || op == "SUBA_S" || op == "MULA_S" || op == "MADDA_S" || op == "MSUBA_S";
}

bool IsCompare(const std::string& op)
{
  return op.rfind("C_", 0) == 0;
}

std::vector<FullCase> ReadCases()
{
  std::ifstream file(EE_FPU_FULL_CASES);
  std::vector<FullCase> cases;
  std::string text;
  int line = 0;
  while (std::getline(file, text))
  {
    line++;
    if (text.empty() || text[0] == '#')
      continue;
    std::istringstream fields(text);
    FullCase c;
    int chain = 0;
    fields >> c.op >> std::hex >> c.fcr31In >> c.accovIn >> c.fs >> c.ft >> c.accIn >> c.result >> c.fcr31Out >>
      c.accovOut >> std::dec >> chain;
    if (!fields || !Functs().count(c.op) || (chain == 1 && cases.empty()))
    {
      ADD_FAILURE() << "bad case line " << line << ": " << text;
      continue;
    }
    c.chained = chain == 1;
    c.line = line;
    cases.push_back(c);
  }
  return cases;
}

constexpr uint32_t FpuSingle(int ft, int fs, int fd, uint32_t funct)
{
  return static_cast<uint32_t>(17 << 26 | 16 << 21 | ft << 16 | fs << 11 | fd << 6) | funct;
}

// Case k of a chain reads registers 3k+1 and 3k+2 and writes 3k+3.
constexpr int kMaxChain = 10;
constexpr uint32_t kUntouched = 0x5A5A5A5A;

// What generated code leaves after each instruction of a chain.
struct Snapshot
{
  uint32_t fcr31, accov, acc, mxcsr;
};
Snapshot g_snapshots[kMaxChain];

MemOperand At(const void* address)
{
  return recMem(address, 4);
}

// Copies FCR31, the mark, ACC (from its register when it has one) and the MXCSR into snapshot k.
void EmitSnapshot(int k)
{
  EmitMovRegMem(EAX, At(&eeFpuRegs.fcr[31]));
  EmitMovMemReg(At(&g_snapshots[k].fcr31), EAX);
  EmitMovRegMem(EAX, At(&eeFpuRegs.recompilerScratch));
  EmitMovMemReg(At(&g_snapshots[k].accov), EAX);
  int accXmm = -1;
  for (int xmm = 0; xmm < 16; xmm++)
    if (XmmAllocTable[xmm].inUse && XmmAllocTable[xmm].kind == AllocFpAcc)
      accXmm = xmm;
  if (accXmm >= 0)
    EmitMovdFromXmm(EAX, Xmm(accXmm));
  else
    EmitMovRegMem(EAX, At(&eeFpuRegs.acc));
  EmitMovMemReg(At(&g_snapshots[k].acc), EAX);
  EmitStmxcsr(At(&g_snapshots[k].mxcsr));
}

std::string Describe(const FullCase& c)
{
  std::ostringstream out;
  out << "line " << c.line << ": " << c.op << std::hex << " fcr31 " << c.fcr31In << " accov " << c.accovIn << " fs "
      << c.fs << " ft " << c.ft << " acc " << c.accIn;
  return out.str();
}

class EeRecFpuFull : public RegCacheTest
{
public:
  void SetUp() override
  {
    RegCacheTest::SetUp();
    m_gamefixes = g_emulator_config.Gamefixes.bitset;
    g_emulator_config.Gamefixes.FpuMul = false;
    g_emulator_config.Cpu.Recompiler.fpuFullMode = true;
  }
  void TearDown() override
  {
    g_emulator_config.Gamefixes.bitset = m_gamefixes;
    RegCacheTest::TearDown();
  }

  // Compiles the chain as one function, runs it under the EE's control word and checks every
  // case's outputs.
  static void RunChain(const FullCase* chain, int count)
  {
    for (int i = 1; i < 32; i++)
      eeFpuRegs.fpr[i] = kUntouched;
    for (int k = 0; k < count; k++)
    {
      eeFpuRegs.fpr[3 * k + 1] = chain[k].fs;
      eeFpuRegs.fpr[3 * k + 2] = chain[k].ft;
    }
    eeFpuRegs.fcr[31] = chain[0].fcr31In;
    eeFpuRegs.recompilerScratch = chain[0].accovIn;
    eeFpuRegs.acc = chain[0].accIn;
    _resetXMMTable();
    _resetX86Table();
    {
      ScopedEeFpControl control;
      Run([&] {
        for (int k = 0; k < count; k++)
        {
          const uint32_t word = FpuSingle(3 * k + 2, 3 * k + 1, 3 * k + 3, Functs().at(chain[k].op));
          eeCpuRegs.code = word;
          recGeneratorFor(eeLookupOpcode(word))();
          _endInstructionXMM();
          EmitSnapshot(k);
        }
        recFlushForCall(FlushFlags::Everything);
      });
    }
    const uint32_t eeWord = g_emulator_config.Cpu.FPUFPCR.bitmask;
    for (int k = 0; k < count; k++)
    {
      const FullCase& c = chain[k];
      SCOPED_TRACE(Describe(c));
      const Snapshot& s = g_snapshots[k];
      if (k > 0)
      {
        EXPECT_EQ(c.fcr31In, g_snapshots[k - 1].fcr31) << "chained FCR31";
        EXPECT_EQ(c.accovIn, g_snapshots[k - 1].accov) << "chained mark";
        EXPECT_EQ(c.accIn, g_snapshots[k - 1].acc) << "chained ACC";
      }
      EXPECT_EQ(s.fcr31, c.fcr31Out) << "FCR31";
      EXPECT_EQ(s.accov, c.accovOut) << "accumulator overflow word";
      EXPECT_EQ(s.mxcsr & 0xFFC0, eeWord & 0xFFC0) << "control word after the instruction";
      const uint32_t fd = eeFpuRegs.fpr[3 * k + 3];
      if (WritesAcc(c.op))
      {
        EXPECT_EQ(s.acc, c.result) << "ACC";
        EXPECT_EQ(fd, kUntouched) << "fd";
      }
      else
      {
        EXPECT_EQ(s.acc, c.accIn) << "ACC kept";
        EXPECT_EQ(fd, IsCompare(c.op) ? kUntouched : c.result) << "fd";
      }
    }
  }

private:
  uint32_t m_gamefixes = 0;
};

const std::vector<FullCase>& Cases()
{
  static const std::vector<FullCase> cases = ReadCases();
  return cases;
}

TEST_F(EeRecFpuFull, EveryModelCaseGivesTheModelsResultAndFlags)
{
  ASSERT_GT(Cases().size(), 6000u);
  int chains = 0;
  for (size_t i = 0; i < Cases().size();)
  {
    size_t end = i + 1;
    while (end < Cases().size() && Cases()[end].chained)
      end++;
    ASSERT_LE(end - i, static_cast<size_t>(kMaxChain)) << "chain at line " << Cases()[i].line;
    RunChain(&Cases()[i], static_cast<int>(end - i));
    chains += end - i > 1;
    i = end;
    // The first failing chain is reported, not the many a shared fault would add.
    if (HasFailure())
      return;
  }
  EXPECT_GT(chains, 10);
}

uint32_t Field(uint32_t bits)
{
  return (bits >> 23) & 0xFF;
}

bool Normal(uint32_t bits)
{
  return Field(bits) != 0 && Field(bits) != 255;
}

// Whether the guard-bit truncation of an addition of a and b clears any set bit.
bool TruncationDrops(uint32_t a, uint32_t b)
{
  const int difference = static_cast<int>(Field(a)) - static_cast<int>(Field(b));
  const uint32_t smaller = difference > 0 ? b : a;
  const int d = difference > 0 ? difference : -difference;
  if (d == 0)
    return false;
  if (d >= 25)
    return (smaller & 0x7FFFFFFF) != 0;
  return (smaller & ~(0xFFFFFFFFu << (d - 1))) != 0;
}

// The case run through the interpreter's body, from the case's state.
void Interpret(const FullCase& c, uint32_t* result)
{
  const uint32_t word = FpuSingle(2, 1, 3, Functs().at(c.op));
  eeFpuRegs.fpr[1] = c.fs;
  eeFpuRegs.fpr[2] = c.ft;
  eeFpuRegs.fpr[3] = kUntouched;
  eeFpuRegs.fcr[31] = c.fcr31In;
  eeFpuRegs.acc = c.accIn;
  eeCpuRegs.code = word;
  ScopedEeFpControl control;
  eeLookupOpcode(word).interpret();
  *result = WritesAcc(c.op) ? eeFpuRegs.acc : IsCompare(c.op) ? 0 : eeFpuRegs.fpr[3];
}

// The single-precision product under the EE's control word, as the multiply-accumulates add it;
// rounding toward zero, an overflowing one comes out as the largest normal.
uint32_t Product(uint32_t a, uint32_t b)
{
  ScopedEeFpControl control;
  volatile float x = std::bit_cast<float>(a), y = std::bit_cast<float>(b);
  return std::bit_cast<uint32_t>(x * y);
}

// Where the two paths agree: in-range operands (the accumulator too where it is read, with no
// overflow mark), an in-range result that raises no flag, rounding toward zero on both paths, and
// for the sums a truncation that clears nothing.
bool InterpreterAgrees(const FullCase& c)
{
  static const std::set<std::string> kAgreeing = {"ADD_S",  "SUB_S",  "MUL_S",   "ADDA_S",  "SUBA_S",
                                                  "MULA_S", "MADD_S", "MSUB_S",  "MADDA_S", "MSUBA_S",
                                                  "C_EQ_S", "C_LT_S", "C_LE_S"};
  if (!kAgreeing.count(c.op) || c.accovIn != 0 || !Normal(c.fs) || !Normal(c.ft))
    return false;
  if (IsCompare(c.op))
    return true;
  if (!Normal(c.result) || c.fcr31Out != (c.fcr31In & ~(EeFpuFlags::kOverflow | EeFpuFlags::kUnderflow)))
    return false;
  const bool accumulate = c.op.rfind("MADD", 0) == 0 || c.op.rfind("MSUB", 0) == 0;
  if (accumulate)
  {
    const uint32_t product = Product(c.fs, c.ft);
    return Normal(c.accIn) && Normal(product) && (product & 0x7FFFFFFF) != 0x7F7FFFFF &&
           !TruncationDrops(c.accIn, product);
  }
  return c.op.rfind("MUL", 0) == 0 || !TruncationDrops(c.fs, c.ft);
}

TEST_F(EeRecFpuFull, InRangeCasesAgreeWithTheInterpreter)
{
  int compared = 0;
  for (const FullCase& c : Cases())
  {
    if (c.chained || !InterpreterAgrees(c))
      continue;
    SCOPED_TRACE(Describe(c));
    uint32_t result = 0;
    Interpret(c, &result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(eeFpuRegs.fcr[31], c.fcr31Out);
    compared++;
  }
  EXPECT_GT(compared, 900);
}

} // namespace
