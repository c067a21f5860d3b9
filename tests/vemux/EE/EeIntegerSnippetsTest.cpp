// The integer, load/store, branch and jump bodies against qemu-user: every snippet of
// scripts/fixtures/ee runs through the interpreter, and again through the recompiler, on its own
// buffer, which must equal byte for byte what the same code left in it under qemu (n64 code under
// qemu-mips64el -cpu R4000, the MIPS I/II subset also as o32 code under qemu-mipsel).
#include "vemux/RunEEProgram/EEProgramRun.h"
#include "EeRuleProgram.h"

#include "common/Error.h"
#include "common/FileContents.h"
#include "vemux/Config/Config.h"
#include "vemux/EE/EeCpuProvider.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSnippets = std::string(EE_FIXTURES_DIR) + "/snippets";
constexpr uint32_t kCodeAddress = 0x400000;
constexpr uint32_t kBufferBase = 0x01000000;
constexpr uint32_t kBufferSize = 0x10000;

struct Snippet
{
  std::string name;
  uint32_t entry;
  uint32_t back;
  uint32_t buffer;
};

std::vector<Snippet> ReadListing(const std::string& abi)
{
  std::ifstream in(kSnippets + "/snippets.txt");
  std::vector<Snippet> snippets;
  std::string line;
  while (std::getline(in, line))
  {
    std::istringstream fields(line);
    std::string name, snippet_abi;
    Snippet s;
    fields >> name >> snippet_abi >> std::hex >> s.entry >> s.back >> s.buffer;
    if (snippet_abi != abi)
      continue;
    s.name = name;
    snippets.push_back(s);
  }
  return snippets;
}

struct SnippetRun
{
  const char* abi;
  const EeCpuProvider* provider;
};

class EeIntegerSnippets : public testing::TestWithParam<SnippetRun>
{
protected:
  // The recompiler reaches memory through the interpreter's bodies; the fast-memory views are
  // left out.
  void SetUp() override
  {
    m_fastmem = g_emulator_config.Cpu.Recompiler.EnableFastmem;
    g_emulator_config.Cpu.Recompiler.EnableFastmem = false;
  }
  void TearDown() override { g_emulator_config.Cpu.Recompiler.EnableFastmem = m_fastmem; }

private:
  bool m_fastmem = false;
};

TEST_P(EeIntegerSnippets, BuffersEqualWhatQemuLeft)
{
  const std::string abi = GetParam().abi;
  const std::vector<Snippet> snippets = ReadListing(abi);
  const std::vector<uint8_t> expected = ReadFileBytes(kSnippets + "/snippets." + abi + ".qemu");
  ASSERT_FALSE(snippets.empty());
  ASSERT_EQ(expected.size(), snippets.size() * kBufferSize);

  EEProgram program;
  Error error;
  ASSERT_TRUE(LoadEEProgramBinary(kSnippets + "/snippets." + abi + ".bin", kCodeAddress, &program, &error))
    << error.description;
  program.mappings.push_back({kBufferBase, static_cast<uint32_t>(expected.size()), kBufferBase});
  EEProgramMachine machine;
  ASSERT_TRUE(machine.Load(program, &error)) << error.description;

  for (const Snippet& s : snippets)
  {
    SCOPED_TRACE(s.name);
    machine.Prepare(s.entry, {{kA0, s.buffer}, {kRa, s.back}});
    const EEProgramResult result = machine.Run(*GetParam().provider, 10'000'000, false);
    ASSERT_EQ(result.stop, EEProgramStop::Break);
    const std::vector<uint8_t> ours = machine.Peek(s.buffer, kBufferSize);
    const size_t offset = s.buffer - kBufferBase;
    for (uint32_t i = 0; i < kBufferSize; i += 8)
    {
      if (std::equal(ours.begin() + i, ours.begin() + i + 8, expected.begin() + offset + i))
        continue;
      uint64_t got = 0, want = 0;
      std::memcpy(&got, ours.data() + i, 8);
      std::memcpy(&want, expected.data() + offset + i, 8);
      ADD_FAILURE() << "offset 0x" << std::hex << i << ": 0x" << got << ", qemu 0x" << want;
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Abis, EeIntegerSnippets,
                         testing::Values(SnippetRun{"n64", &EeInterpreterProvider}, SnippetRun{"o32", &EeInterpreterProvider},
                                         SnippetRun{"n64", &EeRecompilerProvider},
                                         SnippetRun{"o32", &EeRecompilerProvider}),
                         [](const testing::TestParamInfo<SnippetRun>& run) {
                           return std::string(run.param.abi) +
                                  (run.param.provider == &EeInterpreterProvider ? "Interpreter" : "Recompiler");
                         });

} // namespace
