// COP0's TLB against programs with a plain translation model's results
// (scripts/fixtures/ee/tlb-cases.py): each program writes seeded entries with TLBWI and TLBWR, then
// loads, stores, probes and reads entries back, and the values it stores and the TLB misses it
// logs (vector, Cause, EPC, BadVAddr, EntryHi, Context) must equal the model's. A case file named
// on the command line is read instead of the one the build makes.
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "common/Error.h"

#include "CaseFileLines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string g_case_file;

struct TlbCase
{
  std::string name;
  uint32_t results = 0, log = 0;
  std::vector<uint64_t> values;
  std::vector<uint32_t> words;
};

std::vector<TlbCase> ReadCases(const std::string& path)
{
  std::vector<TlbCase> cases;
  bool opened = false;
  for (const std::string& line : CaseFileLines(path, &opened))
  {
    std::istringstream fields(line);
    TlbCase c;
    size_t n = 0, m = 0;
    // The counts are decimal, everything else hexadecimal.
    fields >> c.name >> std::hex >> c.results >> std::dec >> n >> std::hex;
    c.values.resize(n);
    for (uint64_t& v : c.values)
      fields >> v;
    fields >> c.log >> std::dec >> m >> std::hex;
    c.words.resize(m);
    for (uint32_t& w : c.words)
      fields >> w;
    EXPECT_TRUE(fields) << "bad line: " << line.substr(0, 80);
    cases.push_back(std::move(c));
  }
  EXPECT_TRUE(opened) << "cannot open " << path;
  return cases;
}

template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset)
{
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

TEST(EeTlbCases, ProgramsSeeWhatTheTranslationModelSays)
{
  const std::string path = g_case_file.empty() ? EE_FIXTURES_DIR "/tlb/tlb-cases.txt" : g_case_file;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const std::vector<TlbCase> cases = ReadCases(path);
  EXPECT_FALSE(cases.empty());
  EEProgramMachine machine;
  for (const TlbCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    EEProgram program;
    Error error;
    ASSERT_TRUE(LoadEEProgramElf((folder / (c.name + ".elf")).string(), &program, &error)) << error.description;
    program.mappings.push_back({0xA0000000, 0x2000000, 0});
    ASSERT_TRUE(machine.Load(program, &error)) << error.description;
    const EEProgramResult run = machine.Run(10'000'000, true);
    EXPECT_EQ(run.stop, EEProgramStop::Break);

    const std::vector<uint8_t> results = machine.Peek(0xA0000000 | c.results, static_cast<uint32_t>(c.values.size() * 8));
    size_t mismatches = 0;
    for (size_t i = 0; i < c.values.size() && mismatches < 5; ++i)
    {
      const uint64_t got = At<uint64_t>(results, i * 8);
      if (got != c.values[i])
      {
        ADD_FAILURE() << "result " << i << std::hex << ": got " << got << ", model " << c.values[i];
        mismatches++;
      }
    }
    const std::vector<uint8_t> log = machine.Peek(0xA0000000 | c.log, static_cast<uint32_t>(c.words.size() * 4));
    static const char* const kFields[] = {"vector", "Cause", "EPC", "BadVAddr", "EntryHi", "Context"};
    for (size_t j = 0; j < c.words.size() && mismatches < 10; ++j)
    {
      const uint32_t got = At<uint32_t>(log, j * 4);
      if (got != c.words[j])
      {
        ADD_FAILURE() << "exception " << j / 6 << " " << kFields[j % 6] << std::hex << ": got " << got << ", model "
                      << c.words[j];
        mismatches++;
      }
    }
  }
}

} // namespace

int main(int argc, char** argv)
{
  return CaseFileTestMain(argc, argv, &g_case_file);
}
