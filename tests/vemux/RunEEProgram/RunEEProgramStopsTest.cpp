// RunEEProgram says how every run ended: status 0 at the program's BREAK alone; any other stop
// exits with status 3 and one last line on the error output that names the stop, the failed
// access and its address, and the count of what ran (instructions under the interpreter, EE
// cycles under the recompiler), with or without --console-only. A redirected error output holds
// no colour sequences.
#include "common/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using StopCase = ToolStopCase;

constexpr uint32_t kBreak = 0x0000000D;
constexpr uint32_t kNop = 0;
// t0 = 0x00400000, a page nothing maps.
constexpr uint32_t kLoadUnmappedBase = 0x3C080040;

const StopCase kCases[] = {
  {"TheProgramsBreak", {kNop, kBreak}, 0, "", ""},
  {"AStoreToAnUnmappedPage",
   {kLoadUnmappedBase, 0xAD000000 /* sw zero, 0(t0) */, kNop, kBreak},
   3,
   "RunEEProgram: stopped at a store to unmapped address 0x00400000 (pc 0x00100004) after 1 instructions",
   "RunEEProgram: stopped at a store to unmapped address 0x00400000 (pc 0x00100004) after 5 EE cycles"},
  {"ALoadFromAnUnmappedPage",
   {kLoadUnmappedBase, 0x8D090010 /* lw t1, 16(t0) */, kNop, kBreak},
   3,
   "RunEEProgram: stopped at a load from unmapped address 0x00400010 (pc 0x00100004) after 1 instructions",
   "RunEEProgram: stopped at a load from unmapped address 0x00400010 (pc 0x00100004) after 5 EE cycles"},
  {"AJumpToAnUnmappedPage",
   {kLoadUnmappedBase, 0x01000008 /* jr t0 */, kNop, kBreak},
   3,
   "RunEEProgram: stopped at a fetch from unmapped address 0x00400000 after 3 instructions",
   "RunEEProgram: stopped at a fetch from unmapped address 0x00400000 after 6 EE cycles"},
  {"TheLimit",
   {0x1000FFFF /* b . */, kNop},
   3,
   "RunEEProgram: stopped at the limit of 1000 instructions after 1000 instructions",
   "RunEEProgram: stopped at the limit of 1000 EE cycles (checked at the event test between blocks) after "},
  {"ASystemCall",
   {0x0000000C /* syscall */, kBreak},
   3,
   "RunEEProgram: stopped at a system call exception (pc 0x00100000) after 1 instructions",
   "RunEEProgram: stopped at a system call exception (pc 0x00100000) after 2 EE cycles"},
  {"ALoadInADelaySlot",
   {kLoadUnmappedBase, 0x10000002 /* b +2 */, 0x8D090000 /* lw t1, 0(t0) */, kNop, kBreak},
   3,
   "RunEEProgram: stopped at a load from unmapped address 0x00400000 (pc 0x00100008) after 1 instructions",
   "RunEEProgram: stopped at a load from unmapped address 0x00400000 (pc 0x00100008) after 8 EE cycles"},
};

class RunEEProgramStops : public ::testing::TestWithParam<StopCase>
{
public:
  // The words as a flat binary loaded at 0x00100000, run under `cpu`.
  static ToolRun Run(const std::vector<uint32_t>& words, const std::string& cpu, const std::string& options)
  {
    const std::string path = WriteWordsFile(words);
    EXPECT_FALSE(path.empty());
    const ToolRun run = RunTool(std::string("'") + RUN_EE_PROGRAM + "' --binary '" + path +
                                "@0x00100000' --limit 1000 --cpu " + cpu + " " + options);
    std::remove(path.c_str());
    return run;
  }
};

TEST_P(RunEEProgramStops, ExitStatusAndLineUnderBothProviders)
{
  const StopCase& stop = GetParam();
  for (const char* cpu : {"interpreter", "recompiler"})
  {
    const std::string expected = std::string(cpu)[0] == 'i' ? stop.interpreterLine : stop.recompilerLine;
    for (const char* options : {"", "--console-only"})
    {
      SCOPED_TRACE(std::string(cpu) + " " + options);
      const ToolRun run = Run(stop.words, cpu, options);
      EXPECT_EQ(run.status, stop.status);
      if (stop.status == 0)
        EXPECT_EQ(run.LastErrorLine().find("RunEEProgram:"), std::string::npos) << run.errors;
      // A line that ends in "after " is the start of the line: the recompiler's count of cycles
      // runs past its limit up to the event test.
      else if (expected.ends_with("after "))
        EXPECT_EQ(run.LastErrorLine().substr(0, expected.size()), expected) << run.errors;
      else
        EXPECT_EQ(run.LastErrorLine(), expected) << run.errors;
      EXPECT_EQ(run.errors.find('\x1b'), std::string::npos) << run.errors;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RunEEProgramStops, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Under both providers alike runs that stop short of their BREAK say so as well: every stop but
// the limit, which the providers count differently.
TEST(RunEEProgramStopsUnderBoth, AlikeRunsReportTheStop)
{
  for (const StopCase& stop : kCases)
  {
    if (std::string(stop.name) == "TheLimit")
      continue;
    SCOPED_TRACE(stop.name);
    const ToolRun run = RunEEProgramStops::Run(stop.words, "both", "");
    EXPECT_EQ(run.status, stop.status) << run.errors;
    if (stop.status == 0)
      continue;
    // The interpreter's line without its count.
    const std::string line = stop.interpreterLine;
    const std::string prefix = "RunEEProgram: ";
    const std::string expected =
      prefix + "both providers " + line.substr(prefix.size(), line.rfind(" after ") - prefix.size());
    EXPECT_EQ(run.LastErrorLine(), expected) << run.errors;
  }
}

// A limit that is no count of instructions is refused with the usage line and status 2, before
// anything runs: a negative one would otherwise wrap to a limit near 2^64.
TEST(RunEEProgramArguments, ALimitThatIsNoCountIsRefused)
{
  const std::string path = WriteWordsFile({kNop, kBreak});
  ASSERT_FALSE(path.empty());
  for (const char* limit : {"-5", " 5", "+5", "", "5x", "99999999999999999999999"})
  {
    SCOPED_TRACE(std::string("--limit '") + limit + "'");
    const ToolRun run =
      RunTool(std::string("'") + RUN_EE_PROGRAM + "' --binary '" + path + "@0x00100000' --limit '" + limit + "'");
    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_EQ(run.errors.rfind("usage: RunEEProgram", 0), 0u) << run.errors;
  }
  const ToolRun counted =
    RunTool(std::string("'") + RUN_EE_PROGRAM + "' --binary '" + path + "@0x00100000' --limit 0x10");
  EXPECT_EQ(counted.status, 0) << counted.errors;
  std::remove(path.c_str());
}

// A dump shows the bytes a page maps and "--" for every byte none does: past the last mapped page
// and where nothing is mapped at all.
TEST(RunEEProgramDumps, UnmappedBytesShowAsDashes)
{
  const std::string path = WriteWordsFile({kBreak, 0x11223344});
  ASSERT_FALSE(path.empty());
  const std::string output =
    RunToolForOutput(std::string("'") + RUN_EE_PROGRAM + "' --binary '" + path +
                   "@0x00100000' --map 0x01FFF000:0x1000:0x01FFF000 --dump 0x00100004:4 --dump 0x01FFFFFE:4 --dump 0x40000000:2");
  std::remove(path.c_str());
  EXPECT_NE(output.find("00100004: 44 33 22 11\n"), std::string::npos) << output;
  EXPECT_NE(output.find("01fffffe: 00 00 -- --\n"), std::string::npos) << output;
  EXPECT_NE(output.find("40000000: -- --\n"), std::string::npos) << output;
}

} // namespace
