// Compiled breakpoint and memory-check code against the machine's EE links: breakpoints and
// memory checks set in the debugger's breakpoint manager stop RunEEProgram's machine before the
// instruction, or let it pass where a condition is false, the access or action does not apply, or
// the debugger resumes from the breakpoint's own address.
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"
#include "common/LogRecorder.h"
#include "vemux/EE/EeBootLinks.h"
#include "vemux/EE/EeFrameLinks.h"
#include "vemux/EE/EeIopLinks.h"
#include "vemux/EE/EeLinks.h"
#include "vemux/EE/EeRegisters.h"
#include "vemux/VM/VMLifecycle.h"
#include "vemux/debugger/BreakpointManager.h"
#include "vemux/debugger/BreakpointManagerTestAccess.h"
#include "vemux/debugger/MipsExpressionFunctions.h"
#include "vemux/debugger/R5900DebugInterface.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCode = 0x00100000;
constexpr uint32_t kData = 0x00200000;
constexpr uint64_t kLimit = 1000000;

// r2 = 1; r3 = 2; sw r3, 0x100(r4); ld r5, 0x108(r4); beq r0, r0, +1; addiu r6, r0, 6 (delay
// slot); nop; nop; (break).
EEProgram Program()
{
  EEProgram program = EEProgramFromWords(
    kCode, {0x24020001, 0x24030002, 0xAC830100, 0xDC850108, 0x10000001, 0x24060006, 0, 0});
  program.mappings.push_back({kData, 0x1000, kData});
  program.registers = {{4, kData}};
  return program;
}

void AddCondition(const char* text)
{
  BreakpointCondition condition;
  condition.debug = &g_ee_debug_interface;
  condition.expressionString = text;
  MipsExpressionFunctions functions(&g_ee_debug_interface, nullptr, true);
  std::string error;
  ASSERT_TRUE(CompileExpression(text, functions, condition.expression, error)) << error;
  BreakpointManagerTestAccess::SetNewestCondition(condition);
}

MemoryCheck Check(uint32_t start, uint32_t size, uint32_t access, uint32_t actions)
{
  MemoryCheck check;
  check.start = start;
  check.end = start + size;
  check.access = access;
  check.actions = actions;
  check.cpu = DebugCpu::Ee;
  return check;
}

class EeRecompilerMachineLinks : public testing::Test
{
protected:
  void SetUp() override
  {
    // The machine's EE links alone: the IOP, the boot watch and the frame work stay idle as this
    // machine has none of them, and the debugger's VM links see no machine to pause around a
    // rebuild (each load drops the compiled code anyway).
    VMManager::Internal::InstallMachineLinks();
    Ee::SetIopLinks(nullptr);
    Ee::SetBootLinks(nullptr);
    Ee::SetFrameLinks(nullptr);
    Debugger::SetVmLinks(nullptr);
    BreakpointManagerTestAccess::Clear();
  }
  void TearDown() override { BreakpointManagerTestAccess::Clear(); }

  // Loads the program and runs it under the recompiler; answers the stop.
  EEProgramStop Run()
  {
    Error error;
    EXPECT_TRUE(m_machine.Load(Program(), &error)) << error.description;
    return m_machine.Run(EeRecompilerProvider, kLimit, false).stop;
  }
  uint32_t Stored() const
  {
    uint32_t value = 0;
    const std::vector<uint8_t> bytes = m_machine.Peek(kData + 0x100, 4);
    std::memcpy(&value, bytes.data(), 4);
    return value;
  }

  EEProgramMachine m_machine;
};

TEST_F(EeRecompilerMachineLinks, BreakpointsStopBeforeTheInstructionUnlessTheirConditionIsFalse)
{
  struct Case
  {
    const char* name;
    uint32_t address;
    const char* condition;
    uint32_t pc; // 0: the program runs to its end
  };
  const Case cases[] = {
    {"plain", kCode + 4, nullptr, kCode + 4},
    {"kseg0 mirror", 0x80100004, nullptr, kCode + 4},
    {"condition true", kCode + 4, "v0 == 1", kCode + 4},
    {"condition false", kCode + 4, "v0 == 2", 0},
    // A breakpoint on a delay slot stops before its branch.
    {"delay slot", kCode + 0x14, nullptr, kCode + 0x10},
    {"delay slot, condition false", kCode + 0x14, "v0 == 2", 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    BreakpointManagerTestAccess::Clear();
    BreakpointManager::AddBreakpoint(DebugCpu::Ee, c.address, false, true, false);
    if (c.condition)
      AddCondition(c.condition);
    const EEProgramStop stop = Run();
    if (c.pc == 0)
    {
      EXPECT_EQ(stop, EEProgramStop::Break);
      EXPECT_EQ(eeCpuRegs.gpr[6].u64[0], 6u);
      continue;
    }
    EXPECT_NE(stop, EEProgramStop::Break);
    EXPECT_EQ(eeCpuRegs.pc, c.pc);
    EXPECT_EQ(eeCpuRegs.gpr[2].u64[0], 1u);
    EXPECT_EQ(eeCpuRegs.gpr[3].u64[0], c.pc == kCode + 4 ? 0u : 2u);
    EXPECT_EQ(eeCpuRegs.gpr[6].u64[0], 0u);
  }
}

// The debugger resumes from a breakpoint by naming its address to be passed once: the run goes on
// to the end, the skip is used up, and the next run stops there again.
TEST_F(EeRecompilerMachineLinks, AResumedBreakpointIsPassedOnce)
{
  BreakpointManager::AddBreakpoint(DebugCpu::Ee, kCode + 8, false, true, false);
  EXPECT_NE(Run(), EEProgramStop::Break);
  ASSERT_EQ(eeCpuRegs.pc, kCode + 8);
  EXPECT_EQ(Stored(), 0u);

  BreakpointManager::SetSkipFirstAddress(DebugCpu::Ee, eeCpuRegs.pc);
  EXPECT_EQ(m_machine.Run(EeRecompilerProvider, kLimit, false).stop, EEProgramStop::Break);
  EXPECT_EQ(eeCpuRegs.gpr[6].u64[0], 6u);
  EXPECT_EQ(Stored(), 2u);
  EXPECT_EQ(BreakpointManagerTestAccess::EeSkipFirst(), 0u);

  EXPECT_NE(Run(), EEProgramStop::Break);
  EXPECT_EQ(eeCpuRegs.pc, kCode + 8);
}

TEST_F(EeRecompilerMachineLinks, MemoryChecksStopTheirAccessesOnly)
{
  using namespace MemoryCheckAccess;
  using namespace MemoryCheckAction;
  struct Case
  {
    const char* name;
    MemoryCheck check;
    uint32_t pc; // 0: the program runs to its end
    const char* logged;
  };
  const Case cases[] = {
    {"store", Check(kData + 0x100, 4, Write, Break), kCode + 8, nullptr},
    {"store through the kseg0 mirror", Check(0x80200102, 1, Read | Write, Break), kCode + 8, nullptr},
    {"store, logged", Check(kData + 0x100, 4, Write, Break | Log), kCode + 8, "Hit store breakpoint @0x100008"},
    {"load", Check(kData + 0x10F, 1, Read, Break | Log), kCode + 12, "Hit load breakpoint @0x10000c"},
    {"load, checked for writes", Check(kData + 0x108, 8, Write, Break), 0, nullptr},
    {"no break action", Check(kData + 0x100, 16, Read | Write, Log), 0, nullptr},
    {"elsewhere", Check(kData + 0x110, 4, Read | Write, Break), 0, nullptr},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    BreakpointManagerTestAccess::Clear();
    BreakpointManagerTestAccess::AddMemoryCheck(c.check);
    const LogRecorder log(4);
    const EEProgramStop stop = Run();
    if (c.pc == 0)
    {
      EXPECT_EQ(stop, EEProgramStop::Break);
      EXPECT_EQ(Stored(), 2u);
      continue;
    }
    EXPECT_NE(stop, EEProgramStop::Break);
    EXPECT_EQ(eeCpuRegs.pc, c.pc);
    EXPECT_EQ(Stored(), c.pc == kCode + 8 ? 0u : 2u);
    if (c.logged)
    {
      EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    }
  }
}

} // namespace
