#include "IopRecTestSupport.h"

#include "vemux/x86/IOP/IopRecompiler.h"

#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"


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
  machine.Fresh();
  for (const auto& [reg, value] : seeds)
    iopCpuRegs.gpr[reg] = value;
  RunIopProgram(image, 0x10000, slices, provider);
  return CaptureIopState();
}
