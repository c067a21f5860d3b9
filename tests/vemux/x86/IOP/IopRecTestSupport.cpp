#include "IopRecTestSupport.h"

#include "vemux/x86/IOP/IopRecompiler.h"

#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"

#include <cstring>
#include <fstream>


namespace {

IopGteLinks s_links;

} // namespace

void IopRecTest::SetUp()
{
  IopTest::SetUp();
  static bool reserved = false;
  if (!reserved)
  {
    IopRecompilerProvider.Reserve();
    reserved = true;
  }
  Iop::SetLinks(&s_links);
}

void IopRecTest::Fresh(bool extended)
{
  std::string error;
  ASSERT_TRUE(ResetIopTestMachine(extended, &error)) << error;
  Iop::SetLinks(&s_links);
}

IopRunState RunIopUnder(IopRecTest& machine, const std::vector<uint8_t>& image, const std::map<int, uint32_t>& seeds,
                        const IopCpuProvider* provider, uint32_t slices)
{
  IopRunState state;
  RunIopUnder(machine, image, seeds, provider, slices, state);
  return state;
}

void RunIopUnder(IopRecTest& machine, const std::vector<uint8_t>& image, const std::map<int, uint32_t>& seeds,
                 const IopCpuProvider* provider, uint32_t slices, IopRunState& state)
{
  machine.Fresh();
  for (const auto& [reg, value] : seeds)
    iopCpuRegs.gpr[reg] = value;
  RunIopProgram(image, 0x10000, slices, provider);
  CaptureIopState(state);
}

std::vector<uint8_t> Words(const std::vector<uint32_t>& words)
{
  std::vector<uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

IopQemuFixture ReadIopQemuFixture(const std::string& name)
{
  IopQemuFixture fixture;
  const std::string base = std::string(IOP_FIXTURES_DIR) + "/" + name;
  fixture.image = ReadFileBytes(base + ".bin", &fixture.error);
  if (fixture.error.empty())
    fixture.expected = ReadFileBytes(base + ".qemu", &fixture.error);
  std::ifstream listing(base + ".result");
  uint32_t size = 0;
  listing >> std::hex >> fixture.resultAddress >> size;
  if (fixture.error.empty() && size != fixture.expected.size())
    fixture.error = "the result listing of " + name + " does not match qemu's result";
  return fixture;
}

bool IopResultMatchesQemu(const IopQemuFixture& fixture)
{
  std::vector<uint8_t> actual(fixture.expected.size());
  return iopMemSafeReadBytes(fixture.resultAddress, actual.data(), static_cast<uint32_t>(actual.size())) &&
         actual == fixture.expected;
}
