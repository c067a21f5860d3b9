#include "IopRecTestSupport.h"

#include "vemux/x86/IOP/IopRecompiler.h"

#include "vemux/IOP/Gte.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopMemory.h"
#include "vemux/IOP/IopRegisters.h"

#include <cstring>
#include <sstream>

namespace {

// The GTE reached through the links, as the machine connects it.
class GteLinks final : public IopLinks
{
public:
  bool ExecuteCop2() override
  {
    gteExecuteCop2();
    return true;
  }
  bool LoadCop2(uint32_t rt, uint32_t value) override
  {
    gteWriteData(rt, value);
    return true;
  }
  bool StoreCop2(uint32_t rt, uint32_t* value) override
  {
    *value = gteReadData(rt);
    return true;
  }
};

GteLinks s_links;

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
  ResetMemory(extended);
  iopResetCpu();
  iopCpuRegs.cop0[IopCop0::Status] = 0;
  Iop::SetLinks(&s_links);
}

IopRunState CaptureIopState()
{
  IopRunState state;
  std::memcpy(state.gpr, iopCpuRegs.gpr, sizeof(state.gpr));
  state.hi = iopCpuRegs.hi;
  state.lo = iopCpuRegs.lo;
  std::memcpy(state.cop0, iopCpuRegs.cop0, sizeof(state.cop0));
  std::memcpy(state.gteData, iopCpuRegs.gteData, sizeof(state.gteData));
  std::memcpy(state.gteControl, iopCpuRegs.gteControl, sizeof(state.gteControl));
  state.pc = iopCpuRegs.pc;
  state.ram.assign(iopMemBase, iopMemBase + 0x200000);
  return state;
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
  for (size_t i = 0; i < a.ram.size(); i++)
    if (a.ram[i] != b.ram[i])
    {
      out << "RAM byte 0x" << i << ": interpreter 0x" << int(a.ram[i]) << ", recompiler 0x" << int(b.ram[i]);
      return out.str();
    }
  return "same";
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
