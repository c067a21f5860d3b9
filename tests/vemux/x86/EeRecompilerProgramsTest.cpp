// The EE recompiler against the interpreter: programs that GNU as assembled from
// scripts/fixtures/x86/make-ee-alu-programs.py end with the interpreter's registers and memory;
// overflowing adds and subtracts, which the interpreter traps, wrap, and the few deliberate
// differences give their own results; the MIPS III subset of the ALU programs leaves the registers
// qemu leaves.
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "vemux/Config/Config.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/EE/EeUnitLinks.h"
#include "vemux/VU/VuCop2.h"
#include "vemux/VU/VuMicro.h"
#include "vemux/VU/VuProgramControl.h"
#include "vemux/VU/VuRegisters.h"
#include "vemux/x86/EE/EeRecompiler.h"
#include "vemux/x86/EE/EeRecompilerLoop.h"
#include "vemux/x86/MicroVuLinks.h"
#include "vemux/x86/RegCache/RegCache.h"
#include "vemux/x86/microVU/MicroVu.h"
#include "vemux/x86/microVU/MicroVuMacro.h"
#include "vemux/x86/microVU/MicroVuProviders.h"
#include "common/LogRecorder.h"
#include "common/emitter/MakerDependentCode.h"

#include "common/Error.h"
#include "common/FileContents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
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

constexpr uint32_t kBufferPage = 0x1F0000;

std::vector<ProgramCase> ReadPrograms(const std::string& dir)
{
  const std::vector<uint8_t> bytes = ReadFileBytes(dir + "/programs.bin");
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
    // The page the loop programs keep their buffers in.
    c.program.mappings.push_back({kBufferPage, 0x1000, kBufferPage});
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

// One machine serves every run of a suite: each program loads it afresh. A suite's end releases
// it, as the recompiler and the machine's memory are the process's own and the next suite's
// machine reserves them again.
std::unique_ptr<EEProgramMachine> s_machine;

EEProgramMachine& Machine()
{
  if (!s_machine)
    s_machine = std::make_unique<EEProgramMachine>();
  return *s_machine;
}

class EeRecompilerPrograms : public testing::Test
{
protected:
  static void TearDownTestSuite() { s_machine.reset(); }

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
  EXPECT_EQ(compared, 6);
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
  EXPECT_EQ(checked, 12);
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
  EXPECT_EQ(checked, 14);
}

// Seeded random programs: loads and stores into a sandbox, forward branches and bounded loops
// among operations on random register contents, then a loop that branches back to its own start.
TEST_F(EeRecompilerPrograms, SeededRandomProgramsEndAsTheInterpreterDoes)
{
  const std::vector<ProgramCase> cases = ReadPrograms(EE_REC_RANDOM_PROGRAMS_DIR);
  ASSERT_EQ(cases.size(), static_cast<size_t>(EE_REC_RANDOM_PROGRAMS));
  const int loopBlocks = recLoopBlocksForTest();
  for (const ProgramCase& c : cases)
    EXPECT_EQ(CompareEEProviders(Machine(), c.program, EeInterpreterProvider, EeRecompilerProvider, kLimit), "same")
      << c.name;
  // Most of the final loops compile in loop mode.
  EXPECT_GT(recLoopBlocksForTest() - loopBlocks, EE_REC_RANDOM_PROGRAMS / 2);
}

// With "WaitLoop" on the loops are not run pass by pass: the timeout loop's remaining passes count
// 8 cycles each and the idle loop's cycle counter jumps to the next event, so their runs take other
// cycle counts than without it; the near misses (a delay slot that is not empty, a compare that
// writes its own source) run pass by pass either way. The skipped runs take the counts the skips
// give: a timeout loop counted down past the next event stops its skip there.
TEST_F(EeRecompilerPrograms, WaitLoopsAreSkippedOnlyWithWaitLoop)
{
  struct Row
  {
    const char* name;
    uint64_t skippedCycles; // 0: not skipped
  };
  for (const Row row : {Row{"wait-timeout-100", 811}, Row{"wait-timeout-long", 1049496},
                        Row{"wait-timeout-past-events", 8396095}, Row{"wait-idle-count", 20229},
                        Row{"wait-timeout-slot-not-empty", 0}, Row{"wait-idle-not-idle", 0}})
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
    EXPECT_EQ(cycles[1], row.skippedCycles ? row.skippedCycles : cycles[0]) << row.name << " without: " << cycles[0];
  }
}

// Loop mode moves only where a loop's registers live between passes: each loop program ends with
// the same registers, memory and cycle count with it on and off, and as under the interpreter,
// through the page lookup and through fast memory (which leaves the allocator other registers);
// every loop program compiles a block in loop mode (those of several blocks as a loop region).
TEST_F(EeRecompilerPrograms, LoopModeChangesOnlyWhereRegistersLive)
{
  int checked = 0;
  for (const bool fastmem : {false, true})
  {
    g_emulator_config.Cpu.Recompiler.EnableFastmem = fastmem;
    for (const ProgramCase& c : Programs())
    {
      if (c.name.rfind("loop-", 0) != 0)
        continue;
      const std::string where = c.name + (fastmem ? " through fast memory" : "");
      if (c.expect == "same")
        EXPECT_EQ(CompareEEProviders(Machine(), c.program, EeInterpreterProvider, EeRecompilerProvider, kLimit), "same")
          << where;
      EEProgramState states[2];
      uint64_t cycles[2] = {};
      for (const bool loopMode : {false, true})
      {
        recSetLoopModeForTest(loopMode);
        const int loopBlocks = recLoopBlocksForTest();
        Error error;
        ASSERT_TRUE(Machine().Load(c.program, &error)) << error.description;
        const EEProgramResult result = Machine().Run(EeRecompilerProvider, kLimit, false);
        states[loopMode] = CaptureEEProgramState(Machine(), c.program, result.stop);
        cycles[loopMode] = result.cycles;
        EXPECT_EQ(recLoopBlocksForTest() > loopBlocks, loopMode) << where;
      }
      recSetLoopModeForTest(true);
      checked++;
      // The clock runs on from one run to the next, so where the events fall, and so the event
      // test at which the limit stops a loop that never ends, differs from run to run.
      if (c.expect == "limit")
      {
        EXPECT_EQ(states[0].stop, EEProgramStop::Limit) << where;
        EXPECT_EQ(states[1].stop, EEProgramStop::Limit) << where;
        continue;
      }
      EXPECT_EQ(states[0].stop, states[1].stop) << where;
      EXPECT_EQ(states[0].values, states[1].values) << where;
      EXPECT_EQ(states[0].memory, states[1].memory) << where;
      EXPECT_EQ(cycles[0], cycles[1]) << where;
    }
  }
  EXPECT_EQ(checked, 2 * 93);
}

// An SLL and the ADDU after it compiled as one instruction count the cycles of both: the run takes
// as many cycles as that of the same instructions compiled one by one (the sum in another
// register).
TEST_F(EeRecompilerPrograms, AShiftAndAddCompiledTogetherCountTheCyclesOfBoth)
{
  uint64_t cycles[2] = {};
  for (const ProgramCase& c : Programs())
  {
    const bool joined = c.name == "shift-add-rt";
    if (!joined && c.name != "shift-add-rd-read-later")
      continue;
    Error error;
    ASSERT_TRUE(Machine().Load(c.program, &error)) << error.description;
    const EEProgramResult result = Machine().Run(EeRecompilerProvider, kLimit, false);
    EXPECT_EQ(result.stop, EEProgramStop::Break) << c.name;
    cycles[joined] = result.cycles;
  }
  EXPECT_NE(cycles[0], 0u);
  EXPECT_EQ(cycles[0], cycles[1]);
}

// Clearing a word of a loop region that lies past the end of a block compiled on its own inside
// the region (whose record starts later than the region's and ends before the word) clears the
// region as well.
TEST_F(EeRecompilerPrograms, ClearingAWordOfALoopRegionClearsTheRegion)
{
  const auto c = std::find_if(Programs().begin(), Programs().end(),
                              [](const ProgramCase& p) { return p.name == "loop-region-inner-block-ends-early"; });
  ASSERT_NE(c, Programs().end());
  Error error;
  ASSERT_TRUE(Machine().Load(c->program, &error)) << error.description;
  Machine().Run(EeRecompilerProvider, kLimit, false);
  // The loop's first block follows "ori", "b 3f" and its slot; the word at 2 lies 28 bytes past it.
  const uint32_t head = c->program.entry + 12;
  const BASEBLOCK compileStub = reinterpret_cast<BASEBLOCK>(recStubs.compile);
  ASSERT_NE(*recBaseBlockOf(head), compileStub);
  const LogRecorder log;
  recInvalidateRange(head + 28, 1);
  EXPECT_EQ(*recBaseBlockOf(head), compileStub);
  EXPECT_EQ(log.Text().find("Impossible block clearing failure"), std::string::npos);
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

// The loads and stores, LQC2 and SQC2 among them, again through fast memory: accesses of memory
// stay single instructions, the unmapped page's accesses fault, are patched and raise the
// interpreter's exception.
TEST_F(EeRecompilerPrograms, MemoryProgramsEndAlikeThroughFastMemory)
{
  g_emulator_config.Cpu.Recompiler.EnableFastmem = true;
  EEProgramMachine& machine = Machine();
  const Cop2BranchLinks links;
  int compared = 0;
  for (const ProgramCase& c : Programs())
  {
    if ((c.expect != "same" && c.expect != "cop2") || c.name.rfind("mem-", 0) != 0)
      continue;
    EXPECT_EQ(CompareEEProviders(machine, c.program, EeInterpreterProvider, EeRecompilerProvider, kLimit), "same") << c.name;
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

void UseFpuClamp(const FpuClamp& clamp)
{
  auto& options = g_emulator_config.Cpu.Recompiler;
  options.fpuOverflow = clamp.overflow;
  options.fpuExtraOverflow = clamp.extra;
  options.fpuFullMode = clamp.full;
}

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
    UseFpuClamp(clamp);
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
  const std::vector<uint8_t> dump = ReadFileBytes(dir + "/programs.qemu");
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

// COP2 macro mode: the words compiled through the VU recompiler's VU0 unit, against the
// interpreter's macro operations, VU0's registers and data memory compared as well.
class Cop2MacroPrograms : public EeRecompilerPrograms
{
protected:
  void SetUp() override
  {
    EeRecompilerPrograms::SetUp();
    mVUMacroInstall();
  }
  void TearDown() override
  {
    recSetCop2Compiler(nullptr);
    MicroVu::SetLinks(nullptr);
    EeRecompilerPrograms::TearDown();
  }

  // VF1-VF15 and ACC moderate floats of both signs, VI1-VI15 small addresses, I, Q, R and the flags
  // set, and a pattern in the first 4 KiB of data memory.
  static void SeedVu0()
  {
    uint32_t state = 0x9E3779B9;
    auto next = [&] {
      state = state * 1664525 + 1013904223;
      return state;
    };
    auto number = [&] {
      const uint32_t exponent = 0x7A + next() % 14;
      return (next() & 0x807FFFFF) | (exponent << 23);
    };
    VuRegisters& regs = vu0Regs;
    regs.VF[0] = {{0, 0, 0, 0x3F800000}};
    for (int i = 1; i < 32; i++)
      regs.VF[i] = {{number(), number(), number(), number()}};
    regs.ACC = {{number(), number(), number(), number()}};
    for (int i = 0; i < 32; i++)
      regs.VI[i] = {};
    for (int i = 1; i < 16; i++)
      regs.VI[i].lane[0] = next() % 200;
    vuControl(regs, VuReg::I) = 0x3FC00000;
    vuControl(regs, VuReg::Q) = 0x40000000;
    vuControl(regs, VuReg::R) = 0x3F812345;
    regs.clipFlag = regs.macFlag = regs.statusFlag = 0;
    regs.pendingQ = {};
    for (uint32_t i = 0; i < 4096; i += 4)
    {
      const uint32_t word = next();
      std::memcpy(regs.dataMem + i, &word, 4);
    }
    // The micro program VCALLMS starts, lower word first in each pair: 16 pairs of NOPs, so that it
    // still runs when the next EE words come, then VI3 += 1 beside VF1 += VF3 with the E bit, and
    // the pair in its delay slot.
    constexpr uint32_t kLowerNop = 0x8000033C, kUpperNop = 0x000002FF;
    std::vector<uint32_t> words;
    for (int pair = 0; pair < 16; pair++)
      words.insert(words.end(), {kLowerNop, kUpperNop});
    words.insert(words.end(), {0x80000000 | (3u << 16) | (3u << 11) | (1u << 6) | 0x32, 0x41E30868, kLowerNop,
                               kUpperNop});
    std::memcpy(regs.microMem, words.data(), words.size() * 4);
    vpuStat() = 0;
  }

  struct Vu0State
  {
    VuVector vf[32];
    uint32_t vi[32];
    VuVector acc;
    std::vector<uint8_t> memory;
  };

  static Vu0State CaptureVu0()
  {
    Vu0State s;
    std::memcpy(s.vf, vu0Regs.VF, sizeof(s.vf));
    for (int i = 0; i < 32; i++)
      s.vi[i] = vu0Regs.VI[i].lane[0];
    s.acc = vu0Regs.ACC;
    s.memory.assign(vu0Regs.dataMem, vu0Regs.dataMem + 4096);
    return s;
  }

  // The first difference of the EE's and VU0's end states, or "same"; status and MAC registers
  // left unread are not compared under the flag hack, which does not compute them.
  static std::string Compare(const EEProgram& program)
  {
    EEProgramMachine& machine = Machine();
    std::string ee[2];
    Vu0State vu[2];
    EEProgramState state[2];
    const EeCpuProvider* providers[2] = {&EeInterpreterProvider, &EeRecompilerProvider};
    for (int k = 0; k < 2; k++)
    {
      activeEeCpu = &EeInterpreterProvider;
      Error error;
      if (!machine.Load(program, &error))
        return "the program does not load: " + error.description;
      // VU memory lies in the machine's memory, which the first load reserves.
      if (!vuAttachMemory(&error))
        return error.description;
      SeedVu0();
      const EEProgramResult result = machine.Run(*providers[k], kLimit, false);
      state[k] = CaptureEEProgramState(machine, program, result.stop);
      vu[k] = CaptureVu0();
    }
    for (size_t i = 0; i < state[0].values.size(); ++i)
      if (state[0].values[i].second != state[1].values[i].second)
        return state[0].values[i].first + ": " + state[0].values[i].second + " / " + state[1].values[i].second;
    for (size_t r = 0; r < state[0].memory.size(); ++r)
      if (state[0].memory[r].second != state[1].memory[r].second)
        return "memory of the program";
    char text[160];
    for (int i = 0; i < 32; i++)
    {
      for (int lane = 0; lane < 4; lane++)
      {
        if (vu[0].vf[i].lane[lane] != vu[1].vf[i].lane[lane])
        {
          std::snprintf(text, sizeof(text), "VF%d lane %d: %08x / %08x", i, lane, vu[0].vf[i].lane[lane],
                        vu[1].vf[i].lane[lane]);
          return text;
        }
      }
      const bool unread = g_emulator_config.Speedhacks.vuFlagHack && (i == VuReg::Status || i == VuReg::Mac);
      if (vu[0].vi[i] != vu[1].vi[i] && !unread)
      {
        std::snprintf(text, sizeof(text), "VI%d: %08x / %08x", i, vu[0].vi[i], vu[1].vi[i]);
        return text;
      }
    }
    for (int lane = 0; lane < 4; lane++)
    {
      if (vu[0].acc.lane[lane] != vu[1].acc.lane[lane])
      {
        std::snprintf(text, sizeof(text), "ACC lane %d: %08x / %08x", lane, vu[0].acc.lane[lane], vu[1].acc.lane[lane]);
        return text;
      }
    }
    if (vu[0].memory != vu[1].memory)
      return "VU0 data memory";
    return "same";
  }
};

// Every macro program with the flag hack off, and those whose flags no word reads with it on (the
// hack computes a status or MAC value only where the EE's analysis sees it read).
TEST_F(Cop2MacroPrograms, EndAsTheInterpreterDoes)
{
  // The machine, made first, installs its own unit links.
  Machine();
  const Cop2BranchLinks links;
  int compared = 0;
  for (const bool flagHack : {false, true})
  {
    g_emulator_config.Speedhacks.vuFlagHack = flagHack;
    for (const ProgramCase& c : Programs())
    {
      if (c.expect != "macro" && (flagHack || c.expect != "macro-flags"))
        continue;
      EXPECT_EQ(Compare(c.program), "same") << c.name << (flagHack ? " with" : " without") << " the flag hack";
      compared++;
    }
  }
  EXPECT_EQ(compared, 34);
}

// The floating-point code holds no instruction whose result the processor's maker chooses
// (common/emitter/MakerDependentCode.h): the FPU programs compiled under each clamp setting and the
// COP2 macro programs through the VU recompiler, with the stubs, decoded by objdump.
TEST_F(Cop2MacroPrograms, CompiledCodeHoldsNoMakerDependentInstruction)
{
  EEProgramMachine& machine = Machine();
  const Cop2BranchLinks links;
  auto& options = g_emulator_config.Cpu.Recompiler;
  const uint32_t saved = options.bitset;
  // Once the recompiler has run, a load drops the code compiled before and leaves the stubs.
  Error error;
  ASSERT_TRUE(machine.Load(Programs().front().program, &error)) << error.description;
  machine.Run(EeRecompilerProvider, kLimit, false);
  ASSERT_TRUE(machine.Load(Programs().front().program, &error)) << error.description;
  MakerDependentCode code;
  code.Add(codeAreaAddress(0), recCodeCursor);
  int compiled = 0;
  for (const FpuClamp& clamp : kFpuClamps)
  {
    UseFpuClamp(clamp);
    for (const ProgramCase& c : Programs())
    {
      if (c.name.rfind("fpu-", 0) != 0 && c.expect.rfind("macro", 0) != 0)
        continue;
      ASSERT_TRUE(machine.Load(c.program, &error)) << error.description;
      ASSERT_TRUE(vuAttachMemory(&error)) << error.description;
      SeedVu0();
      const uint8_t* const blocks = recCodeCursor;
      machine.Run(EeRecompilerProvider, kLimit, false);
      code.Add(blocks, recCodeCursor);
      compiled++;
    }
  }
  options.bitset = saved;
  EXPECT_GT(compiled, 300);
  const std::vector<std::string> found = code.Find();
  EXPECT_TRUE(found.empty()) << found.size() << " instructions, the first:\n" << found.front();
}

namespace {

// Watches the allocator's tables for releases of VF and VI homes (entries of kind AllocVuFloat or
// AllocVuInt naming a register) and matches each with the forget call that reaches the VU
// recompiler, which it passes on. Inside an arithmetic COP2 word the VU recompiler rewrites the
// tables itself, so the audit only follows them there; everywhere else a home that leaves its
// register without one forget call for that register, or a forget call for a register that held
// no VF or VI entry, is a fault.
class ForgetAudit final : public MicroVuLinks
{
public:
  ForgetAudit()
    : m_inner(MicroVu::Links())
  {
    s_audit = this;
    m_insideArith = true;
    Follow(-1, -1);
    m_insideArith = false;
    MicroVu::SetLinks(this);
    recSetCop2Compiler(&CompileCop2);
  }
  ~ForgetAudit() override
  {
    recSetCop2Compiler(mVUMacroCop2);
    MicroVu::SetLinks(&m_inner);
    s_audit = nullptr;
  }

  void ForgetXmm(int xmm) override
  {
    Follow(xmm, -1);
    m_inner.ForgetXmm(xmm);
  }
  void ForgetGpr(int reg) override
  {
    Follow(-1, reg);
    m_inner.ForgetGpr(reg);
  }
  bool IsReservedGpr(int reg) override { return m_inner.IsReservedGpr(reg); }

  // Looks at the tables once more: the releases since the last look are due their forget calls.
  void Finish() { Follow(-1, -1); }

  int forgottenVf = 0;
  int forgottenVi = 0;
  std::vector<std::string> faults;

private:
  static constexpr int kNothing = -2;

  struct Side
  {
    const char* name;
    int held[16];
  };

  template <typename Entry>
  static int Holding(const Entry& entry, int kind)
  {
    return entry.inUse && entry.kind == kind ? entry.reg : kNothing;
  }

  template <typename Entry>
  void Scan(Side& side, const Entry* table, int kind, int forgotten, int& matched)
  {
    for (int i = 0; i < 16; i++)
    {
      const int now = Holding(table[i], kind);
      const int was = side.held[i];
      side.held[i] = now;
      if (m_insideArith)
        continue;
      char text[96];
      if (i == forgotten && (was == kNothing || (was >= 0 && now == was)))
        std::snprintf(text, sizeof(text), "%s register %d forgotten while holding %d", side.name, i, now);
      else if (i != forgotten && was >= 0 && now != was)
        std::snprintf(text, sizeof(text), "%s register %d let home %d go unforgotten", side.name, i, was);
      else
      {
        if (i == forgotten && was >= 0)
          matched++;
        continue;
      }
      faults.push_back(text);
    }
  }

  void Follow(int xmm, int reg)
  {
    Scan(m_xmm, XmmAllocTable, AllocVuFloat, xmm, forgottenVf);
    Scan(m_x86, X86AllocTable, AllocVuInt, reg, forgottenVi);
  }

  static bool CompileCop2()
  {
    ForgetAudit& audit = *s_audit;
    // Formats 16-31 are the arithmetic words, compiled between the macro set-up and finish.
    const bool arith = (eeCpuRegs.code >> 25) & 1;
    audit.Follow(-1, -1);
    audit.m_insideArith = arith;
    const bool compiled = mVUMacroCop2();
    audit.Follow(-1, -1);
    audit.m_insideArith = false;
    return compiled;
  }

  static inline ForgetAudit* s_audit = nullptr;
  MicroVuLinks& m_inner;
  bool m_insideArith = false;
  Side m_xmm{"xmm", {}};
  Side m_x86{"x86", {}};
};

} // namespace

// COP2 words between 128-bit integer code that crowds the XMM and general registers: the results
// stay the interpreter's, and every VF and VI home the allocator takes back is forgotten by the VU
// recompiler exactly once.
TEST_F(Cop2MacroPrograms, ForgetEveryHomeTheAllocatorTakesBack)
{
  Machine();
  const Cop2BranchLinks links;
  g_emulator_config.Speedhacks.vuFlagHack = false;
  const auto pressure = std::find_if(Programs().begin(), Programs().end(),
                                     [](const ProgramCase& c) { return c.name == "cop2-pressure"; });
  ASSERT_NE(pressure, Programs().end());
  ForgetAudit audit;
  EXPECT_EQ(Compare(pressure->program), "same");
  audit.Finish();
  EXPECT_TRUE(audit.faults.empty()) << audit.faults.size() << " faults, the first: " << audit.faults.front();
  EXPECT_GT(audit.forgottenVf, 0);
  EXPECT_GT(audit.forgottenVi, 0);
}

// A named difference: CTC2 to the status register writes only its sticky bits 6-11 and gives all
// four status instances a micro program starts from the working form of the result; the
// interpreter stores the whole value.
TEST_F(Cop2MacroPrograms, Ctc2ToStatusWritesOnlyTheStickyBits)
{
  EEProgramMachine& machine = Machine();
  const Cop2BranchLinks links;
  // ctc2 $10, $vi16; cfc2 $2, $vi16
  EEProgram program = EEProgramFromWords(0x00100000, {0x48CA8000, 0x48428000});
  program.registers.emplace_back(10, 0xFFFFFFFFFFFFFFFFull);
  Error error;
  ASSERT_TRUE(machine.Load(program, &error)) << error.description;
  ASSERT_TRUE(vuAttachMemory(&error)) << error.description;
  SeedVu0();
  vuControl(vu0Regs, VuReg::Status) = 0x2B;
  machine.Run(EeRecompilerProvider, kLimit, false);
  EXPECT_EQ(eeCpuRegs.gpr[2].u64[0], 0xFEBu);
  EXPECT_EQ(vuControl(vu0Regs, VuReg::Status), 0xFEBu);
  // 0xFEB in the working form a micro program's status instances hold.
  for (const uint32_t instance : vu0Regs.microStatusFlags)
    EXPECT_EQ(instance, 0x3CA1818u);
}

// A named difference: CTC2 to VI1-VI15 keeps the low 16 bits, as the VU's integer registers hold
// them; the interpreter stores the whole word, which its CFC2 then returns.
TEST_F(Cop2MacroPrograms, Ctc2ToAnIntegerRegisterKeepsSixteenBits)
{
  EEProgramMachine& machine = Machine();
  const Cop2BranchLinks links;
  // ctc2 $10, $vi5; cfc2 $2, $vi5
  EEProgram program = EEProgramFromWords(0x00100000, {0x48CA2800, 0x48422800});
  program.registers.emplace_back(10, 0xFFFFFFFF80018000ull);
  Error error;
  ASSERT_TRUE(machine.Load(program, &error)) << error.description;
  ASSERT_TRUE(vuAttachMemory(&error)) << error.description;
  SeedVu0();
  machine.Run(EeRecompilerProvider, kLimit, false);
  EXPECT_EQ(eeCpuRegs.gpr[2].u64[0], 0x8000u);
  EXPECT_EQ(vuIntRegister(vu0Regs, 5), 0x8000u);
}

// A plain QMFC2 with VU0 running behind the EE: VU0 runs only when the EE is at least four cycles
// ahead, and then at least 16 cycles, as the block holds no interlocked transfer. A named
// difference: the interpreter's COP2 brings VU0 up to the EE by any lead.
TEST_F(Cop2MacroPrograms, PlainReadCatchesVu0UpOnlyFourCyclesBehind)
{
  EEProgramMachine& machine = Machine();
  const Cop2BranchLinks links;
  const EEProgram program = EEProgramFromWords(0x00100000, {0x48220800}); // qmfc2 $2, $vf1
  // The catch-up first counts the block's cycles up to the read: its one instruction's two.
  constexpr uint64_t kReadCycles = 2;
  for (const uint32_t lead : {0u, 3u, 4u, 12u})
  {
    Error error;
    ASSERT_TRUE(machine.Load(program, &error)) << error.description;
    ASSERT_TRUE(vuAttachMemory(&error)) << error.description;
    SeedVu0();
    vpuStat() = VpuStat::Vu0Running;
    vuControl(vu0Regs, VuReg::Tpc) = 0;
    activeVu0Cpu->SetStartAddress(0);
    const uint64_t start = eeCpuRegs.cycle + 100 + kReadCycles - lead;
    eeCpuRegs.cycle += 100;
    vu0Regs.cycle = start;
    machine.Run(EeRecompilerProvider, kLimit, false);
    EXPECT_EQ(vu0Regs.cycle - start, lead < 4 ? 0u : 16u) << "lead " << lead;
  }
  vpuStat() = 0;
}

// CTC2 to CMSAR1 while VU1, on the recompiler, runs a program that never ends: the running program
// gets its budget of 3,000,000 cycles, charged to the EE, and is force-stopped; VU1 then runs again
// from the written address.
TEST_F(Cop2MacroPrograms, Ctc2ToCmsar1ForceStopsAVu1ProgramThatNeverEnds)
{
  EEProgramMachine& machine = Machine();
  const Cop2BranchLinks links;
  // ctc2 $0, $vi31 twice, then cfc2 $2, $vi29.
  const EEProgram program = EEProgramFromWords(0x00100000, {0x48C0F800, 0x48C0F800, 0x4842E800});
  Error error;
  ASSERT_TRUE(machine.Load(program, &error)) << error.description;
  ASSERT_TRUE(vuAttachMemory(&error)) << error.description;
  ASSERT_TRUE(mVUSetUpUnits(&error)) << error.description;
  SeedVu0();
  // B to itself, and its delay slot.
  const uint32_t endless[] = {0x400007FF, 0x000002FF, 0x8000033C, 0x000002FF};
  std::memcpy(vu1Regs.microMem, endless, sizeof(endless));
  mVUSetProvidersAvailable(true);
  mVUSelectProviders(false, true);
  activeVu1Cpu->ClearPrograms(0, sizeof(endless));
  const LogRecorder log(4);
  const uint64_t before = eeCpuRegs.cycle;
  machine.Run(EeRecompilerProvider, 4 * kVuForceStopCycles, false);
  EXPECT_NE(log.Text().find("Force Stopping VU1, ran for too long"), std::string::npos);
  EXPECT_GE(eeCpuRegs.cycle - before, kVuForceStopCycles);
  EXPECT_EQ(eeCpuRegs.gpr[2].u64[0] & VpuStat::Vu1Running, VpuStat::Vu1Running);
  vu1ForceReset();
  mVUSelectProviders(false, false);
  mVUSetProvidersAvailable(false);
}
