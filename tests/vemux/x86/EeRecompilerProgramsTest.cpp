// The EE recompiler against the interpreter: programs that GNU as assembled from
// scripts/fixtures/x86/make-ee-alu-programs.py end with the interpreter's registers and memory;
// overflowing adds and subtracts, which the interpreter traps, wrap, and the few deliberate
// differences give their own results; the MIPS III subset of the ALU programs leaves the registers
// qemu leaves.
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeUnitLinks.h"
#include "vemux/VU/VuCop2.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include "common/Error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ProgramCase
{
  std::string name;
  EEProgram program;
  std::string expect;
};

std::vector<ProgramCase> ReadPrograms(const std::string& dir)
{
  std::ifstream bin(dir + "/programs.bin", std::ios::binary);
  const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(bin), {});
  std::ifstream list(dir + "/programs.txt");
  std::vector<ProgramCase> cases;
  std::string line;
  while (std::getline(list, line))
  {
    std::istringstream fields(line);
    ProgramCase c;
    size_t offset = 0, size = 0;
    std::string address, regs;
    std::getline(fields, c.name, '\t');
    fields >> offset >> size >> address >> regs;
    fields.ignore();
    std::getline(fields, c.expect);
    if (offset + size > bytes.size())
    {
      ADD_FAILURE() << c.name << " lies outside programs.bin";
      continue;
    }
    const uint32_t at = static_cast<uint32_t>(std::stoul(address, nullptr, 16));
    c.program.segments.push_back({at, std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + size)});
    c.program.entry = at;
    std::istringstream seeds(regs == "-" ? "" : regs);
    std::string seed;
    while (std::getline(seeds, seed, ','))
      c.program.registers.emplace_back(std::stoul(seed), std::stoull(seed.substr(seed.find('=') + 1), nullptr, 16));
    cases.push_back(std::move(c));
  }
  return cases;
}

const std::vector<ProgramCase>& Programs()
{
  static const std::vector<ProgramCase> cases = ReadPrograms(EE_REC_PROGRAMS_DIR);
  return cases;
}

constexpr uint64_t kLimit = 1000000;

// One machine serves every run: each program loads it afresh.
EEProgramMachine& Machine()
{
  static EEProgramMachine* machine = new EEProgramMachine();
  return *machine;
}

class EeRecompilerPrograms : public testing::Test
{
protected:
  // Memory accesses take the page lookup here; the fast-memory views (one host mapping per guest
  // page, rebuilt at every load) are left out to keep the table quick.
  void SetUp() override
  {
    m_speedhacks = g_emulator_config.Speedhacks;
    m_fastmem = g_emulator_config.Cpu.Recompiler.EnableFastmem;
    g_emulator_config.Cpu.Recompiler.EnableFastmem = false;
  }
  void TearDown() override
  {
    g_emulator_config.Speedhacks = m_speedhacks;
    g_emulator_config.Cpu.Recompiler.EnableFastmem = m_fastmem;
  }

private:
  decltype(g_emulator_config.Speedhacks) m_speedhacks;
  bool m_fastmem = false;
};

TEST_F(EeRecompilerPrograms, EndAsTheInterpreterDoes)
{
  ASSERT_GT(Programs().size(), 80u);
  for (const ProgramCase& c : Programs())
  {
    if (c.expect != "same")
      continue;
    EXPECT_EQ(CompareEEProviders(Machine(), c.program, EeInterpreterProvider, EeRecompilerProvider, kLimit), "same") << c.name;
  }
}

// What the EE reaches of the VU for the COP2 branches and transfers, as the machine's VU links give
// it.
class Cop2BranchLinks final : public EeUnitLinks
{
public:
  Cop2BranchLinks() { Ee::SetUnitLinks(this); }
  ~Cop2BranchLinks() override { Ee::SetUnitLinks(nullptr); }
  uint32_t VpuStat() override { return vpuStat(); }
  void ExecuteCop2() override { cop2Table[(eeCpuRegs.code >> 21) & 31](); }
  void LoadQuadwordCop2() override { cop2LQC2(); }
  void StoreQuadwordCop2() override { cop2SQC2(); }
};

// LQC2 and SQC2, compiled, against the interpreter's transfers: addresses with their low bits set,
// VF registers read back by QMFC2 and stored to memory, VF0, and the TLB miss, which leaves VF[rt]
// as it was.
TEST_F(EeRecompilerPrograms, Cop2LoadsAndStoresEndAsTheInterpreterDoes)
{
  EEProgramMachine& machine = Machine();
  const Cop2BranchLinks links;
  int compared = 0;
  for (const ProgramCase& c : Programs())
  {
    if (c.expect != "cop2")
      continue;
    EXPECT_EQ(CompareEEProviders(machine, c.program, EeInterpreterProvider, EeRecompilerProvider, kLimit), "same")
        << c.name;
    compared++;
    if (c.name != "mem-lqc2-unmapped-unknown")
      continue;
    Error error;
    ASSERT_TRUE(machine.Load(c.program, &error)) << error.description;
    const VuVector marked{{0x11111111, 0x22222222, 0x33333333, 0x44444444}};
    vu0Regs.VF[1] = marked;
    machine.Run(EeRecompilerProvider, kLimit, false);
    EXPECT_EQ(std::memcmp(&vu0Regs.VF[1], &marked, sizeof(marked)), 0) << "VF1 after the miss";
  }
  EXPECT_EQ(compared, 4);
}

// The branches on VU1's run state follow it as the interpreter's do, with VU1 stopped and running.
TEST_F(EeRecompilerPrograms, Cop2BranchesFollowVu1AsTheInterpreterDoes)
{
  // The machine, made first, installs its own unit links.
  EEProgramMachine& machine = Machine();
  const Cop2BranchLinks links;
  int checked = 0;
  for (const uint32_t state : {0u, VpuStat::Vu1Running})
  {
    for (const ProgramCase& c : Programs())
    {
      if (c.expect != "vu1")
        continue;
      // The machine's load leaves the VU register files alone.
      vpuStat() = state;
      EXPECT_EQ(CompareEEProviders(machine, c.program, EeInterpreterProvider, EeRecompilerProvider, kLimit), "same")
        << c.name << " with VPU-STAT " << state;
      checked++;
    }
  }
  vpuStat() = 0;
  EXPECT_EQ(checked, 8);
}

// The timeout and idle loop shapes leave their loops with the interpreter's results whether or not
// "WaitLoop" lets the recompiler skip them.
TEST_F(EeRecompilerPrograms, WaitLoopsEndAsTheInterpreterDoes)
{
  int checked = 0;
  for (const bool wait_loop : {true, false})
  {
    g_emulator_config.Speedhacks.WaitLoop = wait_loop;
    for (const ProgramCase& c : Programs())
    {
      if (c.expect != "wait")
        continue;
      // The long loop runs past the table's usual limit.
      EXPECT_EQ(CompareEEProviders(Machine(), c.program, EeInterpreterProvider, EeRecompilerProvider, 20 * kLimit),
                "same")
        << c.name << (wait_loop ? " with" : " without") << " WaitLoop";
      checked++;
    }
  }
  EXPECT_EQ(checked, 12);
}

// With "WaitLoop" on the loops are not run pass by pass: the timeout loop's remaining passes count
// 8 cycles each and the idle loop's cycle counter jumps to the next event, so their runs take other
// cycle counts than without it; the near misses (a delay slot that is not empty, a compare that
// writes its own source) run pass by pass either way.
TEST_F(EeRecompilerPrograms, WaitLoopsAreSkippedOnlyWithWaitLoop)
{
  struct Row
  {
    const char* name;
    bool skipped;
  };
  for (const Row row : {Row{"wait-timeout-100", true}, Row{"wait-idle-count", true},
                        Row{"wait-timeout-slot-not-empty", false}, Row{"wait-idle-not-idle", false}})
  {
    uint64_t cycles[2] = {};
    for (const bool wait_loop : {false, true})
    {
      g_emulator_config.Speedhacks.WaitLoop = wait_loop;
      for (const ProgramCase& c : Programs())
      {
        if (c.name != row.name)
          continue;
        Error error;
        ASSERT_TRUE(Machine().Load(c.program, &error)) << error.description;
        const uint64_t start = eeCpuRegs.cycle;
        EXPECT_EQ(Machine().Run(EeRecompilerProvider, 20 * kLimit, false).stop, EEProgramStop::Break) << row.name;
        cycles[wait_loop] = eeCpuRegs.cycle - start;
      }
    }
    ASSERT_NE(cycles[0], 0u) << row.name;
    EXPECT_EQ(cycles[0] != cycles[1], row.skipped) << row.name << ": " << cycles[0] << " / " << cycles[1];
  }
}

// Runs the programs expecting `kind` ("wrap" or "only") under the recompiler alone and checks the
// register the expectation names; answers how many there were.
int CheckRecompilerOnly(const std::string& kind)
{
  int checked = 0;
  for (const ProgramCase& c : Programs())
  {
    if (c.expect.rfind(kind + " ", 0) != 0)
      continue;
    const std::string what = c.expect.substr(kind.size() + 1);
    const int reg = std::stoi(what);
    const uint64_t value = std::stoull(what.substr(what.find('=') + 1), nullptr, 16);
    EEProgramMachine& machine = Machine();
    Error error;
    EXPECT_TRUE(machine.Load(c.program, &error)) << error.description;
    EXPECT_EQ(machine.Run(EeRecompilerProvider, kLimit, false).stop, EEProgramStop::Break) << c.name;
    EXPECT_EQ(eeCpuRegs.gpr[reg].u64[0], value) << c.name;
    checked++;
  }
  return checked;
}

// The loads and stores again through fast memory: accesses of memory stay single instructions,
// the unmapped page's accesses fault, are patched and raise the interpreter's exception.
TEST_F(EeRecompilerPrograms, MemoryProgramsEndAlikeThroughFastMemory)
{
  g_emulator_config.Cpu.Recompiler.EnableFastmem = true;
  int compared = 0;
  for (const ProgramCase& c : Programs())
  {
    if (c.expect != "same" || c.name.rfind("mem-", 0) != 0)
      continue;
    EXPECT_EQ(CompareEEProviders(Machine(), c.program, EeInterpreterProvider, EeRecompilerProvider, kLimit), "same") << c.name;
    compared++;
  }
  EXPECT_GT(compared, 50);
}

// The FPU's clamp settings: none, results, results and operands, and the full-precision path.
struct FpuClamp
{
  bool overflow, extra, full;
};
constexpr FpuClamp kFpuClamps[] = {{false, false, false}, {true, false, false}, {true, true, false}, {true, true, true}};

// Runs the FPU programs expecting `expect` under each clamp setting, for the programs `use`
// accepts under it; answers how many runs there were.
template <typename Use>
int CompareFpuPrograms(const std::string& expect, Use use)
{
  auto& options = g_emulator_config.Cpu.Recompiler;
  const uint32_t saved = options.bitset;
  int compared = 0;
  for (const FpuClamp& clamp : kFpuClamps)
  {

    options.fpuOverflow = clamp.overflow;
    options.fpuExtraOverflow = clamp.extra;
    options.fpuFullMode = clamp.full;
    for (const ProgramCase& c : Programs())
    {
      if (c.expect != expect || c.name.rfind("fpu-", 0) != 0 || !use(clamp, c.name))
        continue;
      EXPECT_EQ(CompareEEProviders(Machine(), c.program, EeInterpreterProvider, EeRecompilerProvider, kLimit), "same")
        << c.name << " clamp " << clamp.overflow << clamp.extra << clamp.full;
      compared++;
    }
  }
  options.bitset = saved;
  return compared;
}

// Operands whose sums, products and quotients stay in range agree under every clamp setting; the
// full-precision path's divisions by zero give 0x7FFFFFFF, checked with its other differences.
TEST_F(EeRecompilerPrograms, FpuProgramsAgreeUnderEveryClampSetting)
{
  const auto use = [](const FpuClamp& clamp, const std::string& name) {
    return !clamp.full || name.rfind("fpu-div-by-zero-", 0) != 0;
  };
  EXPECT_GT(CompareFpuPrograms("same", use), 100);
}

// Exponent-255 operands and the largest finite values agree once operands and results are
// clamped; the full-precision path takes exponent 255 as a number instead.
TEST_F(EeRecompilerPrograms, OutOfRangeFpuOperandsAgreeWhenOperandsAreClamped)
{
  const auto use = [](const FpuClamp& clamp, const std::string&) { return clamp.extra && !clamp.full; };
  EXPECT_EQ(CompareFpuPrograms("clamped", use), 5);
}

// The full-precision path where it differs from the interpreter by its rules: x/0 (two), an
// exponent-255 operand, a sum from 2^128, an underflowing difference keeping its mantissa bits,
// DIV.S rounding to nearest, MADD.S after an overflowed MULA.S, MUL.S overflow setting O and SO,
// ABS.S clearing O, and C.LT.S ordering exponent 255 above the largest finite value.
TEST_F(EeRecompilerPrograms, FullPrecisionDifferencesGiveTheirResults)
{
  auto& options = g_emulator_config.Cpu.Recompiler;
  const uint32_t saved = options.bitset;
  options.fpuFullMode = true;
  EXPECT_EQ(CheckRecompilerOnly("full"), 10);
  options.bitset = saved;
}

// The MIPS III subset of the ALU and immediate operations, run as n64 code under
// qemu-mips64el -cpu R4000 at build time: the recompiler leaves qemu's low 64 bits in every
// register, with operands known while compiling and arriving unknown in a later block.
TEST_F(EeRecompilerPrograms, AluProgramsLeaveQemusRegisters)
{
  const std::string dir = EE_REC_QEMU_PROGRAMS_DIR;
  const std::vector<ProgramCase> cases = ReadPrograms(dir);
  std::ifstream dump_file(dir + "/programs.qemu", std::ios::binary);
  const std::vector<uint8_t> dump(std::istreambuf_iterator<char>(dump_file), {});
  ASSERT_GT(cases.size(), 20u);
  ASSERT_EQ(dump.size(), cases.size() * 32 * sizeof(uint64_t));
  EEProgramMachine& machine = Machine();
  for (size_t k = 0; k < cases.size(); k++)
  {
    const ProgramCase& c = cases[k];
    Error error;
    ASSERT_TRUE(machine.Load(c.program, &error)) << error.description;
    ASSERT_EQ(machine.Run(EeRecompilerProvider, kLimit, false).stop, EEProgramStop::Break) << c.name;
    for (int reg = 0; reg < 32; reg++)
    {
      uint64_t want = 0;
      std::memcpy(&want, dump.data() + (k * 32 + reg) * sizeof(uint64_t), sizeof(want));
      EXPECT_EQ(eeCpuRegs.gpr[reg].u64[0], want) << c.name << ", register " << reg;
    }
  }
}

// The adds and subtracts that trap on overflow wrap in recompiled code.
TEST_F(EeRecompilerPrograms, OverflowingAddsWrap)
{
  EXPECT_EQ(CheckRecompilerOnly("wrap"), 12);
}

// A system call with v1 known as 0x64 or 0x68 raises no exception (it is skipped), MTSA keeps
// only rs's low four bits, where the interpreter keeps the whole word, a branch in a delay slot
// is skipped, and the FPU's thirteen: the adder's truncation (two), DIV.S rounding to nearest and
// clearing I and D, an infinite sum clamped, ABS.S flushing a denormal, RSQRT.S of a zero root
// taking fs's sign (two) and 0/0 setting I, MAX.S on a denormal, a NaN pattern and signed zeros,
// and CFC1's masked FCR31.
TEST_F(EeRecompilerPrograms, DeliberateDifferencesGiveTheirResults)
{
  EXPECT_EQ(CheckRecompilerOnly("only"), 17);
}

// With the multiply fix, MUL.S and MULA.S of 0.25 and 0x40490FDB give 0x3F490FDA; swapped
// operands multiply plainly, and MADD.S does too on the single-precision path, while the
// full-precision path fixes its product as well, clearing an O left by an earlier overflow.
TEST_F(EeRecompilerPrograms, MultiplyFixGivesItsProduct)
{
  const uint32_t saved = g_emulator_config.Gamefixes.bitset;
  const uint32_t savedOptions = g_emulator_config.Cpu.Recompiler.bitset;
  g_emulator_config.Gamefixes.FpuMul = true;
  EXPECT_EQ(CheckRecompilerOnly("mulfix"), 5);
  g_emulator_config.Cpu.Recompiler.fpuFullMode = true;
  EXPECT_EQ(CheckRecompilerOnly("fullfix"), 6);
  g_emulator_config.Cpu.Recompiler.bitset = savedOptions;
  g_emulator_config.Gamefixes.bitset = saved;
}

// The programs whose block ends and event tests the cycle rate may move: the operations on
// unknown registers, page splits, COP0, a loop, and each branch's first two operand pairs.
bool RunAtEveryRate(const std::string& name)
{
  if (name.rfind("mem-", 0) == 0)
    return false;
  const size_t values = name.find("-unknown-");
  if (values != std::string::npos)
  {
    const std::string pair = name.substr(values);
    return pair == "-unknown-0" || pair == "-unknown-1";
  }
  return name.find("-unknown") != std::string::npos || name.rfind("page-split", 0) == 0 ||
         name.rfind("cop0", 0) == 0 || name == "loop";
}

// The block cycle scaling changes time only, never results.
TEST_F(EeRecompilerPrograms, EveryCycleRateGivesTheSameResults)
{
  for (int rate = -1; rate <= 3; rate++)
  {
    g_emulator_config.Speedhacks.EECycleRate = static_cast<int8_t>(rate);
    for (const ProgramCase& c : Programs())
    {
      if (!RunAtEveryRate(c.name))
        continue;
      EXPECT_EQ(CompareEEProviders(Machine(), c.program, EeInterpreterProvider, EeRecompilerProvider, kLimit), "same")
        << c.name << " at rate " << rate;
    }
  }
}

} // namespace
