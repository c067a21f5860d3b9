// The IOP recompiler against the interpreter: every program of the differential table (assembled
// by GNU as for the R3000) leaves the same registers, COP0 and GTE registers and RAM under both,
// and the compiled C and instruction fixtures leave the result region qemu-mipsel computed.
#include "IopRecTestSupport.h"

#include "vemux/x86/IOP/IopRecompiler.h"

#include "vemux/IOP/IopMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

struct Program
{
  std::string name;
  std::vector<uint8_t> words;
  std::map<int, uint32_t> seeds;
};

std::vector<Program> ReadPrograms()
{
  std::string error;
  const std::vector<uint8_t> all = ReadFileBytes(std::string(IOP_REC_PROGRAMS_DIR) + "/programs.bin", &error);
  std::ifstream list(std::string(IOP_REC_PROGRAMS_DIR) + "/programs.txt");
  std::vector<Program> programs;
  for (std::string line; std::getline(list, line);)
  {
    std::istringstream fields(line);
    Program program;
    size_t offset = 0, size = 0;
    std::string seeds;
    std::getline(fields, program.name, '\t');
    fields >> offset >> size >> seeds;
    program.words.assign(all.begin() + static_cast<long>(offset), all.begin() + static_cast<long>(offset + size));
    if (seeds != "-")
    {
      std::istringstream items(seeds);
      for (std::string item; std::getline(items, item, ',');)
      {
        const size_t eq = item.find('=');
        program.seeds[std::stoi(item.substr(0, eq))] = static_cast<uint32_t>(std::stoul(item.substr(eq + 1), nullptr, 16));
      }
    }
    programs.push_back(std::move(program));
  }
  return programs;
}

class IopRecompilerProgramsTest : public IopRecTest
{
};

} // namespace

TEST_F(IopRecompilerProgramsTest, EveryProgramEndsAsUnderTheInterpreter)
{
  const std::vector<Program> programs = ReadPrograms();
  ASSERT_GT(programs.size(), 300u);
  for (const Program& program : programs)
  {
    SCOPED_TRACE(program.name);
    const IopRunState interpreted = RunIopUnder(*this, program.words, program.seeds, &IopInterpreterProvider, 4);
    const IopRunState compiled = RunIopUnder(*this, program.words, program.seeds, &IopRecompilerProvider, 4);
    EXPECT_EQ(DescribeIopDifference(interpreted, compiled), "same");
  }
}

// "programs": CRC-32, quicksort, string hash, Adler-32, bignum multiply in C. "instructions":
// every MIPS I integer instruction on edge operands. Both compiled for MIPS I and run by qemu-mipsel.
TEST_F(IopRecompilerProgramsTest, CompiledFixturesLeaveWhatQemuComputes)
{
  for (const char* name : {"programs", "instructions"})
  {
    SCOPED_TRACE(name);
    const IopQemuFixture fixture = ReadIopQemuFixture(name);
    ASSERT_TRUE(fixture.error.empty()) << fixture.error;
    Fresh();
    ASSERT_TRUE(RunIopProgram(fixture.image, 0x10000, 100000, &IopRecompilerProvider));
    EXPECT_TRUE(IopResultMatchesQemu(fixture));
  }
}
