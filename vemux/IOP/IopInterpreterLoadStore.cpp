#include "vemux/IOP/IopInterpreter.h"
#include "vemux/IOP/IopInterpreterBodies.h"
#include "vemux/IOP/IopInterpreterFields.h"
#include "vemux/IOP/IopLinks.h"
#include "vemux/IOP/IopMemory.h"

using namespace IopField;

namespace {

uint32_t Address()
{
  return RsValue() + Simm();
}

// The bit offset of the addressed byte in its word.
uint32_t ByteShift(uint32_t address)
{
  return (address & 3) * 8;
}

} // namespace

namespace IopInterp {

// Loads read memory even for register 0, so reads with side effects happen.
VEMUX_JIT_CALL void LB()
{
  SetGpr(Rt(), static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(iopReadMem8(Address())))));
}

VEMUX_JIT_CALL void LH()
{
  SetGpr(Rt(), static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(iopReadMem16(Address())))));
}

VEMUX_JIT_CALL void LW()
{
  SetGpr(Rt(), iopReadMem32(Address()));
}

VEMUX_JIT_CALL void LBU()
{
  SetGpr(Rt(), iopReadMem8(Address()));
}

VEMUX_JIT_CALL void LHU()
{
  SetGpr(Rt(), iopReadMem16(Address()));
}

VEMUX_JIT_CALL void LWL()
{
  const uint32_t address = Address();
  const uint32_t word = iopReadMem32(address & ~3u);
  const uint32_t s = ByteShift(address);
  SetGpr(Rt(), (word << (24 - s)) | (RtValue() & (0x00FFFFFFu >> s)));
}

VEMUX_JIT_CALL void LWR()
{
  const uint32_t address = Address();
  const uint32_t word = iopReadMem32(address & ~3u);
  const uint32_t s = ByteShift(address);
  SetGpr(Rt(), (word >> s) | (RtValue() & (0xFFFFFF00u << (24 - s))));
}

VEMUX_JIT_CALL void SB()
{
  iopWriteMem8(Address(), static_cast<uint8_t>(RtValue()));
}

VEMUX_JIT_CALL void SH()
{
  iopWriteMem16(Address(), static_cast<uint16_t>(RtValue()));
}

VEMUX_JIT_CALL void SW()
{
  iopWriteMem32(Address(), RtValue());
}

VEMUX_JIT_CALL void SWL()
{
  const uint32_t address = Address();
  const uint32_t word = iopReadMem32(address & ~3u);
  const uint32_t s = ByteShift(address);
  iopWriteMem32(address & ~3u, (RtValue() >> (24 - s)) | (word & (0xFFFFFF00u << s)));
}

VEMUX_JIT_CALL void SWR()
{
  const uint32_t address = Address();
  const uint32_t word = iopReadMem32(address & ~3u);
  const uint32_t s = ByteShift(address);
  iopWriteMem32(address & ~3u, (RtValue() << s) | (word & (0x00FFFFFFu >> (24 - s))));
}

VEMUX_JIT_CALL void LWC2()
{
  if (!Iop::Links().LoadCop2(Rt(), iopReadMem32(Address())))
    iopInterpUnknownOp();
}

VEMUX_JIT_CALL void SWC2()
{
  uint32_t value = 0;
  if (Iop::Links().StoreCop2(Rt(), &value))
    iopWriteMem32(Address(), value);
  else
    iopInterpUnknownOp();
}

} // namespace IopInterp
