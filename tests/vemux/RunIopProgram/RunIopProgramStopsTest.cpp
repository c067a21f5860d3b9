// RunIopProgram says how every run ended: status 0 at the program's BREAK alone; any other stop
// exits with status 3 and one last line on the error output that names it, under each provider
// and under both.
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

const StopCase kCases[] = {
  {"TheProgramsBreak", {kNop, kBreak, kNop}, 0, "", ""},
  {"TheSliceLimit",
   {0x1000FFFF /* b . */, kNop},
   3,
   "RunIopProgram: stopped at the limit of 20 slices",
   "RunIopProgram: stopped at the limit of 20 slices"},
  {"ASystemCall",
   {kNop, 0x0000000C /* syscall */, kBreak, kNop},
   3,
   "RunIopProgram: stopped at a system call exception (pc 0x00010004)",
   "RunIopProgram: stopped at a system call exception (pc 0x00010004)"},
  // The interpreter runs on through unmapped memory, which reads as zero words.
  {"AJumpOutsideMemory",
   {0x3C081234 /* lui t0, 0x1234 */, 0x01000008 /* jr t0 */, kNop, kBreak},
   3,
   "",
   "RunIopProgram: stopped at a fetch from unmapped address 0x12340000"},
};

class RunIopProgramStops : public ::testing::TestWithParam<StopCase>
{
protected:
  static ToolRun Run(const std::vector<uint32_t>& words, const std::string& cpu)
  {
    const std::string path = WriteWordsFile(words);
    EXPECT_FALSE(path.empty());
    const ToolRun run =
      RunTool(std::string("'") + RUN_IOP_PROGRAM + "' --bin '" + path + "' --slices 20 --cpu " + cpu);
    std::remove(path.c_str());
    return run;
  }
};

TEST_P(RunIopProgramStops, ExitStatusAndLine)
{
  const StopCase& stop = GetParam();
  const std::pair<const char*, std::string> runs[] = {
    {"interpreter", stop.interpreterLine},
    {"recompiler", stop.recompilerLine},
    // Both: the interpreter's stop decides.
    {"both", *stop.interpreterLine ? std::string(stop.interpreterLine) + " under the interpreter" : ""},
  };
  for (const auto& [cpu, expected] : runs)
  {
    SCOPED_TRACE(cpu);
    if (stop.status != 0 && expected.empty())
      continue;
    const ToolRun run = Run(stop.words, cpu);
    EXPECT_EQ(run.status, stop.status) << run.errors;
    if (stop.status == 0)
      EXPECT_EQ(run.errors.find("RunIopProgram:"), std::string::npos) << run.errors;
    else
      EXPECT_EQ(run.LastErrorLine(), expected) << run.errors;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RunIopProgramStops, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A dump shows the bytes a page maps and "--" for every byte none does.
TEST(RunIopProgramDumps, UnmappedBytesShowAsDashes)
{
  const std::string path = WriteWordsFile({kBreak, 0x11223344});
  ASSERT_FALSE(path.empty());
  const std::string output = RunToolForOutput(std::string("'") + RUN_IOP_PROGRAM + "' --bin '" + path +
                                              "' --dump 0x10004:4 --dump 0x12340000:2");
  std::remove(path.c_str());
  EXPECT_NE(output.find("0x00010004: 44 33 22 11\n"), std::string::npos) << output;
  EXPECT_NE(output.find("0x12340000: -- --\n"), std::string::npos) << output;
}

} // namespace
