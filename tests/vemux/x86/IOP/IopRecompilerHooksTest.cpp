// The compile-time hooks of the IOP recompiler: a block at the ROM's RAM-size probe finds the size
// in a0; a block at 0x890 (the kernel's SYSMEM entry) tells the links to forget the loaded modules
// once per compile, and in PS1 clock mode a block at the BIOS call vectors hands the call to the
// console capture, which collects the lines the interpreter collects; breakpoints and memory
// checks the debugger's links stop at leave compiled code before their instruction.
#include "IopRecTestSupport.h"

#include "vemux/x86/IOP/IopRecompiler.h"

#include "common/Error.h"
#include "common/Logger.h"
#include "common/OutputCapture.h"
#include "common/TraceChannels.h"
#include "vemux/EE/EeDataArea.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeMemoryBlock.h"
#include "vemux/IOP/IopConsole.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class CountingLinks final : public IopLinks
{
public:
  void ClearIrxModules() override { clears++; }
  int clears = 0;
};

class IopRecompilerHooks : public IopRecTest
{
};

} // namespace

TEST_F(IopRecompilerHooks, ABlockAtSysmemClearsTheModulesOncePerCompile)
{
  Fresh();
  CountingLinks links;
  Iop::SetLinks(&links);
  iopMemSafeWriteBytes(0x890, Words({0x24420001 /* addiu v0, v0, 1 */, kJrRa, 0}).data(), 12);
  // jal 0x890 twice: the block is compiled once.
  ASSERT_TRUE(RunIopProgram(Words({0x0C000224, 0, 0x0C000224, 0, kBreak}), 0x10000, 4, &IopRecompilerProvider));
  EXPECT_EQ(iopCpuRegs.gpr[2], 2u);
  EXPECT_EQ(links.clears, 1);
  // Cleared and compiled again: once more.
  IopRecompilerProvider.Clear(0x890, 1);
  iopCpuRegs.pc = 0x10000;
  iopCpuRegs.cop0[IopCop0::Cause] = 0;
  IopRecompilerProvider.ExecuteBlock(8000);
  EXPECT_EQ(links.clears, 2);
  Iop::SetLinks(nullptr);
}

// The kernel's RAM-size probe at 0xBFC4A000 finds a0 holding the RAM size in MiB, under either
// provider and in either RAM size.
TEST_F(IopRecompilerHooks, TheRamSizeProbeInRomFindsTheSizeInA0)
{
  // The ROM lives in the EE's memory block, which the IOP maps at its next layout.
  Error error;
  ASSERT_TRUE(eeReserveMachineMemory(&error)) << error.description;
  // addu v0, a0, r0; break.
  const std::vector<uint8_t> rom = Words({0x00801021, kBreak});
  std::memcpy(eeMemBase + kEeRomOffset + 0x4A000, rom.data(), rom.size());
  for (const bool extended : {false, true})
  {
    for (const IopCpuProvider* provider : {&IopInterpreterProvider, &IopRecompilerProvider})
    {
      SCOPED_TRACE(testing::Message() << (extended ? "8 MiB " : "2 MiB ")
                                      << (provider == &IopRecompilerProvider ? "recompiler" : "interpreter"));
      Fresh(extended);
      // addiu a0, r0, 0x77; lui t0, 0xBFC4; ori t0, t0, 0xA000; jr t0; nop.
      ASSERT_TRUE(
        RunIopProgram(Words({0x24040077, 0x3C08BFC4, 0x3508A000, 0x01000008, 0}), 0x10000, 4, provider));
      EXPECT_EQ(iopCpuRegs.gpr[2], extended ? 8u : 2u);
    }
  }
  std::memset(eeMemBase + kEeRomOffset + 0x4A000, 0, rom.size());
  eeReleaseMachineMemory();
  Fresh();
  IopRecompilerProvider.Reset();
}

TEST_F(IopRecompilerHooks, Ps1BiosCallsReachTheConsoleCaptureAsUnderTheInterpreter)
{
  // Each run prints its own text, as the capture folds a line equal to the one before into a count.
  const char* const texts[] = {"interpreted call", "compiled call"};
  std::string printed[2];
  int i = 0;
  for (const IopCpuProvider* provider : {&IopInterpreterProvider, &IopRecompilerProvider})
  {
    Fresh();
    iopBiosConsoleReset();
    g_ConsoleChannels.iop_out.enabled = true;
    iopHwWrite32(IopHw::Config, IopHw::kConfigPs1Mode);
    iopMemSafeWriteBytes(0x4000, texts[i], static_cast<uint32_t>(std::strlen(texts[i]) + 1));
    // The A0 vector returns at once; the caller puts the string twice (function 0x3E).
    iopMemSafeWriteBytes(0xA0, Words({kJrRa, 0}).data(), 8);
    const std::vector<uint8_t> program = Words({0x24090000 | 0x3E /* addiu t1, r0, 0x3E */,
                                                0x24044000 /* addiu a0, r0, 0x4000 */, 0x0C000028 /* jal 0xA0 */, 0,
                                                0x0C000028, 0, kBreak});
    Logger::SetConsoleSinkLevel(3);
    const CapturedOutput output = CaptureOutput([&] {
      RunIopProgram(program, 0x10000, 10, provider);
      iopBiosConsoleFlush(true);
    });
    Logger::SetConsoleSinkLevel(0);
    printed[i++] = output.out;
    g_ConsoleChannels.iop_out.enabled = false;
  }
  for (int k = 0; k < 2; k++)
  {
    const size_t line = printed[k].find(std::string(texts[k]) + "\x1B[0m\n");
    EXPECT_NE(line, std::string::npos) << printed[k];
    EXPECT_NE(printed[k].find("[1 more]", line), std::string::npos) << printed[k];
  }
}

namespace {

// A debugger with one breakpoint (which stops or, as a condition evaluating to zero would, lets
// the instruction run) and one memory check over a word.
class DebuggerLinks final : public IopLinks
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
    return address < checkStart + checkSize && checkStart < address + size;
  }
  uint32_t breakpoint = 0;
  bool stops = true;
  int asked = 0;
  uint32_t checkStart = 0, checkSize = 0;
  bool lastStore = false;
};

} // namespace

TEST_F(IopRecompilerHooks, BreakpointsAndMemoryChecksStopBeforeTheInstruction)
{
  // r2 = 1; r3 = 2; sw r3, 0x100(r0); lw r4, 0x104(r0); nop; break.
  const std::vector<uint8_t> program =
    Words({0x24020001, 0x24030002, 0xAC030100, 0x8C040104, 0, kBreak});
  struct Case
  {
    const char* name;
    uint32_t breakpoint;
    bool stops;
    uint32_t checkStart, checkSize;
    uint32_t pc;
    uint32_t r3;
    bool store;
  };
  const Case cases[] = {
    {"breakpoint", 0x10004, true, 0, 0, 0x10004, 0, false},
    {"condition false", 0x10004, false, 0, 0, 0, 2, false},
    {"store check", 0, true, 0x100, 4, 0x10008, 2, true},
    {"load check", 0, true, 0x104, 1, 0x1000C, 2, false},
    {"check elsewhere", 0, true, 0x200, 4, 0, 2, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Fresh();
    DebuggerLinks links;
    links.breakpoint = c.breakpoint;
    links.stops = c.stops;
    links.checkStart = c.checkStart;
    links.checkSize = c.checkSize;
    Iop::SetLinks(&links);
    const bool ended = RunIopProgram(program, 0x10000, 1, &IopRecompilerProvider);
    EXPECT_EQ(ended, c.pc == 0);
    if (c.pc != 0)
    {
      EXPECT_EQ(iopCpuRegs.pc, c.pc);
      EXPECT_EQ(links.lastStore, c.store);
    }
    EXPECT_EQ(iopCpuRegs.gpr[2], 1u);
    EXPECT_EQ(iopCpuRegs.gpr[3], c.r3);
    EXPECT_EQ(links.asked > 0, c.breakpoint != 0);
    Iop::SetLinks(nullptr);
  }
}
