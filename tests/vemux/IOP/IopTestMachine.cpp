#include "IopTestMachine.h"

#include "common/Error.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/IOP/IopCpuProvider.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopInterpreter.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"

#include <fstream>
#include <iterator>

namespace {

// Where a taken exception lands with BEV off: a jump to itself, so the block ends there.
constexpr uint32_t kVector = 0x80;
constexpr uint32_t kJumpToVector = 0x08000000 | (kVector >> 2);
constexpr uint32_t kBreakCode = 9;

} // namespace

void IopTest::SetUp()
{
  Error error;
  ASSERT_TRUE(iopReserveMemory(&error)) << error.description;
  Iop::SetLinks(nullptr);
  eeEventTestActive = false;
  ResetMemory(false);
  iopResetCpu();
  iopCpuRegs.cop0[IopCop0::Status] = 0;
}

void IopTest::TearDown()
{
  activeIopCpu = &IopInterpreterProvider;
  Iop::SetLinks(nullptr);
  eeSetExtendedRam(false);
}

void IopTest::ResetMemory(bool extended)
{
  eeSetExtendedRam(extended);
  iopResetMemory();
}

std::vector<uint8_t> ReadFileBytes(const std::string& path, std::string* error)
{
  std::ifstream file(path, std::ios::binary);
  if (!file)
  {
    *error = "cannot open " + path;
    return {};
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

bool RunIopProgram(const std::vector<uint8_t>& image, uint32_t address, uint32_t maxBlocks,
                   const IopCpuProvider* provider)
{
  activeIopCpu = provider ? provider : &IopInterpreterProvider;
  activeIopCpu->Reset();
  if (!iopMemSafeWriteBytes(address, image.data(), static_cast<uint32_t>(image.size())))
    return false;
  iopWriteMem32(kVector, kJumpToVector);
  iopWriteMem32(kVector + 4, 0);
  iopCpuRegs.pc = address;
  iopCpuRegs.cop0[IopCop0::Cause] = 0;
  for (uint32_t i = 0; i < maxBlocks; i++)
  {
    activeIopCpu->ExecuteBlock(8000);
    if (((iopCpuRegs.cop0[IopCop0::Cause] >> 2) & 31) == kBreakCode)
      return true;
  }
  return false;
}
