// Compiled breakpoint and memory-check code: the debugger's answer at run time stops the machine
// before the instruction with everything written back, or lets it run; the skip-first state is
// cleared after each checked instruction. The debugger here is a stand-in behind the EE links.
// The compile-time COP2 warnings name the block with the two instructions marked.
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "common/LogRecorder.h"
#include "vemux/EE/EeLinks.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kCode = 0x00100000;
constexpr uint32_t kData = 0x00200000;

// One breakpoint (which stops or, as a condition evaluating to zero would, lets the instruction
// run) and one memory check over a range.
class DebuggerLinks final : public EeLinks
{
public:
  bool HasBreakpointAt(uint32_t address) override { return address == breakpoint; }
  bool BreakpointStopsAt(uint32_t pc) override
  {
    asked++;
    return pc == breakpoint && stops;
  }
  bool HasMemoryChecks() override { return checkSize != 0; }
  bool MemoryCheckStops(uint32_t, uint32_t address, uint32_t size, bool store) override
  {
    lastStore = store;
    lastSize = size;
    return address < checkStart + checkSize && checkStart < address + size;
  }
  void ClearBreakpointSkip() override { cleared++; }
  uint32_t breakpoint = 0;
  bool stops = true;
  int asked = 0;
  int cleared = 0;
  uint32_t checkStart = 0, checkSize = 0;
  bool lastStore = false;
  uint32_t lastSize = 0;
};

TEST(EeRecompilerDebugger, BreakpointsAndMemoryChecksStopBeforeTheInstruction)
{
  // r2 = 1; r3 = 2; sw r3, 0x100(r4); ld r5, 0x108(r4); nop; (break).
  const EEProgram base = [] {
    EEProgram program = EEProgramFromWords(kCode, {0x24020001, 0x24030002, 0xAC830100, 0xDC850108, 0});
    program.mappings.push_back({kData, 0x1000, kData});
    program.registers = {{4, kData}};
    return program;
  }();
  struct Case
  {
    const char* name;
    uint32_t breakpoint;
    bool stops;
    uint32_t checkStart, checkSize;
    uint32_t pc; // 0: the program runs to its end
    uint64_t r3;
    bool store;
    uint32_t size;
  };
  const Case cases[] = {
    {"breakpoint", kCode + 4, true, 0, 0, kCode + 4, 0, false, 0},
    {"condition false", kCode + 4, false, 0, 0, 0, 2, false, 0},
    {"store check", 0, true, kData + 0x100, 4, kCode + 8, 2, true, 4},
    {"load check", 0, true, kData + 0x10F, 1, kCode + 12, 2, false, 8},
    {"check elsewhere", 0, true, kData + 0x200, 4, 0, 2, false, 8},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    DebuggerLinks links;
    links.breakpoint = c.breakpoint;
    links.stops = c.stops;
    links.checkStart = c.checkStart;
    links.checkSize = c.checkSize;
    Ee::SetLinks(&links);
    EEProgramMachine machine;
    Error error;
    ASSERT_TRUE(machine.Load(base, &error)) << error.description;
    EeRecompilerProvider.Reset();
    const EEProgramStop stop = machine.Run(EeRecompilerProvider, 1000000, false).stop;
    if (c.pc == 0)
    {
      EXPECT_EQ(stop, EEProgramStop::Break);
    }
    else
    {
      EXPECT_NE(stop, EEProgramStop::Break);
      EXPECT_EQ(eeCpuRegs.pc, c.pc);
      EXPECT_EQ(links.lastStore, c.store);
      EXPECT_EQ(links.lastSize, c.size);
    }
    EXPECT_EQ(eeCpuRegs.gpr[2].u64[0], 1u);
    EXPECT_EQ(eeCpuRegs.gpr[3].u64[0], c.r3);
    EXPECT_EQ(links.asked > 0, c.breakpoint != 0);
    // Every checked instruction that ran clears the skip-first state after its check.
    if (c.pc == 0)
    {
      EXPECT_GT(links.cleared, 0);
    }
    Ee::SetLinks(nullptr);
  }
  EeRecompilerProvider.Reset();
}

constexpr uint32_t kVdiv = 0x4A0003BC;
constexpr uint32_t kVrsqrt = 0x4A0003BE;
constexpr uint32_t kVmulq = 0x4BE0105C;
constexpr uint32_t kVadd = 0x4BE31068;
constexpr uint32_t kCfc2Mac = 0x48488800;
constexpr uint32_t kCfc2Clip = 0x48489000;

TEST(EeRecompilerDebugger, Cop2WarningsListTheBlock)
{
  constexpr const char* kQ = "Possible incorrect Q value used in COP2. If the game is broken, please report to";
  constexpr const char* kFlag = "Possible old value used in COP2 code. If the game is broken, please report to";
  struct Case
  {
    const char* name;
    std::vector<uint32_t> words;
    const char* warning; // null: none from the first instruction
    const char* culprit;
  };
  const std::vector<uint32_t> sixNops(6, 0);
  std::vector<uint32_t> late = {kVdiv};
  late.insert(late.end(), sixNops.begin(), sixNops.end());
  late.push_back(kVmulq);
  std::vector<uint32_t> rsqrt = {kVrsqrt};
  rsqrt.insert(rsqrt.end(), sixNops.begin(), sixNops.end());
  rsqrt.push_back(kVmulq);
  const Case cases[] = {
    {"Q read after a divide", {kVdiv, 0, kVmulq}, kQ, "100008 =4BE0105C"},
    {"Q read after the divide's latency", late, nullptr, nullptr},
    {"Q read within a square root's latency", rsqrt, kQ, "10001c =4BE0105C"},
    {"another divide first", {kVdiv, kVdiv, kVmulq}, nullptr, nullptr},
    {"MAC flag read after an add", {kVadd, 0, kCfc2Mac}, kFlag, "100008 =48488800"},
    {"clip flag, which the add leaves", {kVadd, 0, kCfc2Clip}, nullptr, nullptr},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const LogRecorder log;
    EEProgramMachine machine;
    Error error;
    ASSERT_TRUE(machine.Load(EEProgramFromWords(kCode, c.words), &error)) << error.description;
    EeRecompilerProvider.Reset();
    machine.Run(EeRecompilerProvider, 1000000, false);
    const std::string text = log.Text();
    // The listing marks the instruction being compiled with "*".
    const bool fromFirst = text.find("100000 *") != std::string::npos;
    if (!c.warning)
    {
      EXPECT_FALSE(fromFirst) << text;
      if (c.words[0] != kVdiv)
      {
        EXPECT_EQ(text.find(kFlag), std::string::npos) << text;
      }
      continue;
    }
    EXPECT_NE(text.find(c.warning), std::string::npos) << text;
    EXPECT_TRUE(fromFirst) << text;
    EXPECT_NE(text.find(c.culprit), std::string::npos) << text;
    // One line per instruction of the block, the disassembly after the word.
    EXPECT_NE(text.find("100004  00000000 nop"), std::string::npos) << text;
  }
  EeRecompilerProvider.Reset();
}

} // namespace
