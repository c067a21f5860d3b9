#include "vemux/IOP/Gte.h"

#include "vemux/IOP/IopInterpreter.h"
#include "vemux/IOP/IopInterpreterFields.h"
#include "vemux/IOP/IopRegisters.h"

namespace {

using namespace GteData;

uint32_t SignExtend16(uint32_t value)
{
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(value)));
}

// The five bits 7-11 of an IR word, negative words included.
uint32_t OutputBits(uint32_t ir)
{
  return (ir >> 7) & 0x1F;
}

uint32_t LeadingSignBits(uint32_t value)
{
  const uint32_t folded = value ^ static_cast<uint32_t>(static_cast<int32_t>(value) >> 31);
  return folded == 0 ? 32 : static_cast<uint32_t>(__builtin_clz(folded));
}

} // namespace

uint32_t gteReadData(uint32_t index)
{
  uint32_t* data = iopCpuRegs.gteData;
  if (index == kOrgb)
    data[kOrgb] = OutputBits(data[kIr1]) | OutputBits(data[kIr2]) << 5 | OutputBits(data[kIr3]) << 10;
  return data[index & 31];
}

void gteWriteData(uint32_t index, uint32_t value)
{
  uint32_t* data = iopCpuRegs.gteData;
  index &= 31;
  if (index >= kIr0 && index <= kIr3)
  {
    data[index] = SignExtend16(value);
  }
  else if (index == kSxyp)
  {
    data[kSxy0] = data[kSxy1];
    data[kSxy1] = data[kSxy2];
    data[kSxy2] = value;
    data[kSxyp] = value;
  }
  else if (index >= kSz0 && index <= kSz3)
  {
    data[index] = value & 0xFFFF;
  }
  else if (index == kIrgb)
  {
    data[kIrgb] = value;
    data[kIr1] = (value & 0x1F) << 7;
    data[kIr2] = ((value >> 5) & 0x1F) << 7;
    data[kIr3] = ((value >> 10) & 0x1F) << 7;
  }
  else if (index == kLzcs)
  {
    data[kLzcs] = value;
    data[kLzcr] = LeadingSignBits(value);
  }
  else
  {
    data[index] = value;
  }
}

namespace Gte {

VEMUX_JIT_CALL void MFC2()
{
  if (IopField::Rt() != 0)
    iopCpuRegs.gpr[IopField::Rt()] = gteReadData(IopField::Rd());
}

VEMUX_JIT_CALL void CFC2()
{
  IopField::SetGpr(IopField::Rt(), iopCpuRegs.gteControl[IopField::Rd()]);
}

VEMUX_JIT_CALL void MTC2()
{
  gteWriteData(IopField::Rd(), IopField::RtValue());
}

VEMUX_JIT_CALL void CTC2()
{
  iopCpuRegs.gteControl[IopField::Rd()] = IopField::RtValue();
}

} // namespace Gte
