#include "IopTestMachine.h"

#include "common/Error.h"
#include "common/FileContents.h"
#include "vemux/EE/EeMemory.h"
#include "vemux/EE/EeScheduler.h"
#include "vemux/IOP/Gte.h"
#include "vemux/IOP/IopCpuProvider.h"
#include "vemux/IOP/IopHwRegisters.h"
#include "vemux/IOP/IopInterpreter.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Where a taken exception lands with BEV off: a jump to itself, so the block ends there.
constexpr uint32_t kVector = 0x80;
constexpr uint32_t kJumpToVector = 0x08000000 | (kVector >> 2);
constexpr uint32_t kBreakCode = 9;

} // namespace

bool IopGteLinks::ExecuteCop2()
{
  gteExecuteCop2();
  return true;
}

bool IopGteLinks::LoadCop2(uint32_t rt, uint32_t value)
{
  gteWriteData(rt, value);
  return true;
}

bool IopGteLinks::StoreCop2(uint32_t rt, uint32_t* value)
{
  *value = gteReadData(rt);
  return true;
}

bool ResetIopTestMachine(bool extended, std::string* error)
{
  Error reason;
  if (!iopReserveMemory(&reason))
  {
    *error = reason.description;
    return false;
  }
  Iop::SetLinks(nullptr);
  eeEventTestActive = false;
  eeSetExtendedRam(extended);
  iopResetMemory();
  iopResetCpu();
  iopCpuRegs.cop0[IopCop0::Status] = 0;
  return true;
}

void IopTest::SetUp()
{
  std::string error;
  ASSERT_TRUE(ResetIopTestMachine(false, &error)) << error;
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
  if (!std::ifstream(path, std::ios::binary))
  {
    *error = "cannot open " + path;
    return {};
  }
  return ReadFileBytes(path);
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
  return ContinueIopProgram(address, maxBlocks);
}

bool ContinueIopProgram(uint32_t pc, uint32_t maxBlocks)
{
  iopCpuRegs.pc = pc;
  iopCpuRegs.cop0[IopCop0::Cause] = 0;
  for (uint32_t i = 0; i < maxBlocks; i++)
  {
    activeIopCpu->ExecuteBlock(8000);
    if (((iopCpuRegs.cop0[IopCop0::Cause] >> 2) & 31) == kBreakCode)
      return true;
  }
  return false;
}

IopRunState CaptureIopState()
{
  IopRunState state;
  CaptureIopState(state);
  return state;
}

void CaptureIopState(IopRunState& state)
{
  std::memcpy(state.gpr, iopCpuRegs.gpr, sizeof(state.gpr));
  state.hi = iopCpuRegs.hi;
  state.lo = iopCpuRegs.lo;
  std::memcpy(state.cop0, iopCpuRegs.cop0, sizeof(state.cop0));
  std::memcpy(state.gteData, iopCpuRegs.gteData, sizeof(state.gteData));
  std::memcpy(state.gteControl, iopCpuRegs.gteControl, sizeof(state.gteControl));
  state.pc = iopCpuRegs.pc;
  state.ram.assign(iopMemBase, iopMemBase + 0x200000);
}

std::string DescribeIopDifference(const IopRunState& a, const IopRunState& b)
{
  std::ostringstream out;
  out << std::hex;
  auto words = [&](const char* what, const uint32_t* x, const uint32_t* y, int count) {
    for (int i = 0; i < count; i++)
      if (x[i] != y[i])
      {
        out << what << std::dec << i << std::hex << ": interpreter 0x" << x[i] << ", recompiler 0x" << y[i];
        return true;
      }
    return false;
  };
  if (words("r", a.gpr, b.gpr, 32) || words("hi", &a.hi, &b.hi, 1) || words("lo", &a.lo, &b.lo, 1) ||
      words("cop0 ", a.cop0, b.cop0, 32) || words("gte data ", a.gteData, b.gteData, 32) ||
      words("gte control ", a.gteControl, b.gteControl, 32) || words("pc", &a.pc, &b.pc, 1))
    return out.str();
  // The RAM is compared whole before the first differing byte is looked for: a byte loop over
  // 2 MiB is slow in the unoptimised test code.
  if (std::memcmp(a.ram.data(), b.ram.data(), a.ram.size()) == 0)
    return "same";
  size_t i = 0;
  while (a.ram[i] == b.ram[i])
    i++;
  out << "RAM byte 0x" << i << ": interpreter 0x" << int(a.ram[i]) << ", recompiler 0x" << int(b.ram[i]);
  return out.str();
}
