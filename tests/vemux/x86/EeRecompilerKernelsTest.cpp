// Compiled C under the EE recompiler: the kernels (a sort, a table CRC-32, string copy and
// compare, a hash map) built by gcc for the R5900, and built for the MIPS III n64 ABI, end as the
// interpreter ends them, and leave the results qemu-mips64el prints for the n64 build.
#include "vemux/RunEEProgram/EEProgramRun.h"

#include "vemux/EE/EeCpuProvider.h"
#include "vemux/EE/Vtlb.h"
#include "vemux/x86/EE/EeRecompiler.h"

#include "common/Error.h"
#include "common/FileContents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string kFixtures = EE_FIXTURES_DIR;
constexpr uint64_t kLimit = 50'000'000;

std::map<std::string, uint32_t> ReadSymbols(const std::string& path)
{
  std::map<std::string, uint32_t> symbols;
  std::ifstream file(path);
  std::string name, address;
  while (file >> name >> address)
    symbols[name] = static_cast<uint32_t>(std::stoull(address, nullptr, 16));
  return symbols;
}

struct KernelBuild
{
  const char* name;
  EEProgram program;
  uint32_t results;
};

std::vector<KernelBuild> Builds()
{
  std::vector<KernelBuild> builds;
  Error error;
  KernelBuild ee{"R5900", {}, ReadSymbols(kFixtures + "/kernels.symbols")["results"]};
  EXPECT_TRUE(LoadEEProgramElf(kFixtures + "/kernels.elf", &ee.program, &error)) << error.description;
  builds.push_back(ee);
  const std::map<std::string, uint32_t> symbols = ReadSymbols(kFixtures + "/kernels.n64.symbols");
  KernelBuild n64{"MIPS III n64", {}, symbols.at("results")};
  std::vector<uint8_t> image = ReadFileBytes(kFixtures + "/kernels.n64.bin");
  // Its first system call, the write of the results, becomes a BREAK that ends the run.
  for (size_t at = 0; at + 4 <= image.size(); at += 4)
  {
    if (image[at] == 0x0C && image[at + 1] == 0 && image[at + 2] == 0 && image[at + 3] == 0)
    {
      image[at] = 0x0D;
      break;
    }
  }
  n64.program.segments.push_back({symbols.at("__start"), std::move(image)});
  n64.program.entry = symbols.at("__start");
  builds.push_back(n64);
  for (KernelBuild& build : builds)
  {
    // The stack.
    build.program.mappings.push_back({0x01E00000, 0x100000, 0x01E00000});
    build.program.registers.emplace_back(29, 0x01F00000);
  }
  return builds;
}

TEST(EeRecompilerKernels, EndAsTheInterpreterAndLeaveQemusResults)
{
  const std::vector<uint8_t> expected = ReadFileBytes(kFixtures + "/kernels.n64.qemu");
  ASSERT_EQ(expected.size(), 16u);
  EEProgramMachine machine;
  for (const KernelBuild& build : Builds())
  {
    SCOPED_TRACE(build.name);
    ASSERT_NE(build.results, 0u);
    EXPECT_EQ(CompareEEProviders(machine, build.program, EeInterpreterProvider, EeRecompilerProvider, kLimit), "same");
    Error error;
    ASSERT_TRUE(machine.Load(build.program, &error)) << error.description;
    machine.Run(EeRecompilerProvider, kLimit, false);
    const void* results = vtlbPhysicalToHost(build.results);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(std::memcmp(results, expected.data(), expected.size()), 0);
  }
}

} // namespace
