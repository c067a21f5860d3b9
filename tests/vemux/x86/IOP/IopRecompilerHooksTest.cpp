// The compile-time hooks of the IOP recompiler: a block at 0x890 (the kernel's SYSMEM entry) tells
// the links to forget the loaded modules once per compile, and in PS1 clock mode a block at the
// BIOS call vectors hands the call to the console capture, which collects the lines the
// interpreter collects.
#include "IopRecTestSupport.h"

#include "vemux/x86/IOP/IopRecompiler.h"

#include "common/Logger.h"
#include "common/OutputCapture.h"
#include "common/TraceChannels.h"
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

std::vector<uint8_t> Words(const std::vector<uint32_t>& words)
{
  std::vector<uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

constexpr uint32_t kJrRa = 0x03E00008;
constexpr uint32_t kBreak = 0x0000000D;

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
