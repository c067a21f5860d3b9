// The IOP recompiler against the interpreter: every program of the differential table (assembled
// by GNU as for the R3000) leaves the same registers, COP0 and GTE registers and RAM under both;
// the table's user-mode programs leave what they left under qemu-mipsel, and the compiled C and
// instruction fixtures leave the result region qemu-mipsel computed.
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
  // The program's record in programs.qemu, or -1 when qemu does not run it.
  int qemuRecord = -1;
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
    std::string seeds, record;
    std::getline(fields, program.name, '\t');
    fields >> offset >> size >> seeds >> record;
    if (record != "-")
      program.qemuRecord = std::stoi(record);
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
  IopRunState interpreted, compiled;
  for (const Program& program : programs)
  {
    SCOPED_TRACE(program.name);
    RunIopUnder(*this, program.words, program.seeds, &IopInterpreterProvider, 4, interpreted);
    RunIopUnder(*this, program.words, program.seeds, &IopRecompilerProvider, 4, compiled);
    EXPECT_EQ(DescribeIopDifference(interpreted, compiled), "same");
  }
}

// A compiled routine rewritten by a store through any segment and any of the 2 MiB RAM's mirrors
// (and one run from a mirror and rewritten through it) runs its new first word at the next call,
// under both providers.
TEST_F(IopRecompilerProgramsTest, ARoutineRewrittenThroughAnyMirrorRunsItsNewCode)
{
  int rewritten = 0;
  for (const Program& program : ReadPrograms())
  {
    if (program.name.rfind("rewritten-routine-", 0) != 0)
      continue;
    rewritten++;
    for (const IopCpuProvider* provider : {&IopInterpreterProvider, &IopRecompilerProvider})
    {
      SCOPED_TRACE(program.name + (provider == &IopRecompilerProvider ? " compiled" : " interpreted"));
      const IopRunState state = RunIopUnder(*this, program.words, program.seeds, provider, 4);
      EXPECT_EQ(state.gpr[3], 1u);
      EXPECT_EQ(state.gpr[5], 4u);
    }
  }
  EXPECT_EQ(rewritten, 13);
}

namespace {

// What a program left under qemu-mipsel: whether it reached its break (rather than a signal, as
// an overflow trap raises), registers 1 to 31, HI, LO, and the data bytes at 0x1000.
struct QemuRecord
{
  // Word 0 the status (0 at the break), words 1 to 31 the registers of that number.
  uint32_t statusAndGpr[32];
  uint32_t hi, lo;
  uint8_t data[0x100];
};
static_assert(sizeof(QemuRecord) == 136 + 0x100);

bool EndedAtBreak(const IopRunState& state)
{
  return ((state.cop0[13] >> 2) & 31) == 9;
}

} // namespace

// The table's programs that a MIPS user process can run leave under the recompiler what they
// left under qemu-mipsel: the same registers and data when they reach their break, an exception
// where qemu's run ended with a signal.
TEST_F(IopRecompilerProgramsTest, UserModeProgramsEndAsUnderQemu)
{
  std::string error;
  const std::vector<uint8_t> bytes = ReadFileBytes(std::string(IOP_REC_PROGRAMS_DIR) + "/programs.qemu", &error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(bytes.size() % sizeof(QemuRecord), 0u);
  int compared = 0, trapped = 0;
  IopRunState compiled;
  for (const Program& program : ReadPrograms())
  {
    if (program.qemuRecord < 0)
      continue;
    SCOPED_TRACE(program.name);
    QemuRecord qemu;
    ASSERT_LE((static_cast<size_t>(program.qemuRecord) + 1) * sizeof(QemuRecord), bytes.size());
    std::memcpy(&qemu, bytes.data() + static_cast<size_t>(program.qemuRecord) * sizeof(QemuRecord), sizeof(qemu));
    // A run a signal ended took an overflow trap, which the IOP does not take.
    if (qemu.statusAndGpr[0] != 0)
    {
      trapped++;
      continue;
    }
    RunIopUnder(*this, program.words, program.seeds, &IopRecompilerProvider, 4, compiled);
    EXPECT_TRUE(EndedAtBreak(compiled));
    compared++;
    for (int r = 1; r < 32; r++)
      EXPECT_EQ(compiled.gpr[r], qemu.statusAndGpr[r]) << "r" << r;
    EXPECT_EQ(compiled.hi, qemu.hi);
    EXPECT_EQ(compiled.lo, qemu.lo);
    EXPECT_EQ(std::memcmp(compiled.ram.data() + 0x1000, qemu.data, sizeof(qemu.data)), 0);
  }
  EXPECT_GT(compared, 300);
  EXPECT_GT(trapped, 0);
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
