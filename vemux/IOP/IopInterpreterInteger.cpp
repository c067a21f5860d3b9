#include "vemux/IOP/IopInterpreterBodies.h"
#include "vemux/IOP/IopInterpreterFields.h"

using namespace IopField;

namespace IopInterp {

// ADDI and ADD share these: the IOP takes no overflow exception.
VEMUX_JIT_CALL void ADDIU()
{
  SetGpr(Rt(), RsValue() + Simm());
}

VEMUX_JIT_CALL void SLTI()
{
  SetGpr(Rt(), static_cast<int32_t>(RsValue()) < static_cast<int32_t>(Simm()));
}

VEMUX_JIT_CALL void SLTIU()
{
  SetGpr(Rt(), RsValue() < Simm());
}

VEMUX_JIT_CALL void ANDI()
{
  SetGpr(Rt(), RsValue() & Imm());
}

VEMUX_JIT_CALL void ORI()
{
  SetGpr(Rt(), RsValue() | Imm());
}

VEMUX_JIT_CALL void XORI()
{
  SetGpr(Rt(), RsValue() ^ Imm());
}

VEMUX_JIT_CALL void LUI()
{
  SetGpr(Rt(), Imm() << 16);
}

VEMUX_JIT_CALL void ADDU()
{
  SetGpr(Rd(), RsValue() + RtValue());
}

VEMUX_JIT_CALL void SUBU()
{
  SetGpr(Rd(), RsValue() - RtValue());
}

VEMUX_JIT_CALL void AND()
{
  SetGpr(Rd(), RsValue() & RtValue());
}

VEMUX_JIT_CALL void OR()
{
  SetGpr(Rd(), RsValue() | RtValue());
}

VEMUX_JIT_CALL void XOR()
{
  SetGpr(Rd(), RsValue() ^ RtValue());
}

VEMUX_JIT_CALL void NOR()
{
  SetGpr(Rd(), ~(RsValue() | RtValue()));
}

VEMUX_JIT_CALL void SLT()
{
  SetGpr(Rd(), static_cast<int32_t>(RsValue()) < static_cast<int32_t>(RtValue()));
}

VEMUX_JIT_CALL void SLTU()
{
  SetGpr(Rd(), RsValue() < RtValue());
}

VEMUX_JIT_CALL void SLL()
{
  SetGpr(Rd(), RtValue() << Sa());
}

VEMUX_JIT_CALL void SRL()
{
  SetGpr(Rd(), RtValue() >> Sa());
}

VEMUX_JIT_CALL void SRA()
{
  SetGpr(Rd(), static_cast<uint32_t>(static_cast<int32_t>(RtValue()) >> Sa()));
}

VEMUX_JIT_CALL void SLLV()
{
  SetGpr(Rd(), RtValue() << (RsValue() & 31));
}

VEMUX_JIT_CALL void SRLV()
{
  SetGpr(Rd(), RtValue() >> (RsValue() & 31));
}

VEMUX_JIT_CALL void SRAV()
{
  SetGpr(Rd(), static_cast<uint32_t>(static_cast<int32_t>(RtValue()) >> (RsValue() & 31)));
}

VEMUX_JIT_CALL void MULT()
{
  const int64_t product = static_cast<int64_t>(static_cast<int32_t>(RsValue())) * static_cast<int32_t>(RtValue());
  iopCpuRegs.lo = static_cast<uint32_t>(product);
  iopCpuRegs.hi = static_cast<uint32_t>(static_cast<uint64_t>(product) >> 32);
}

VEMUX_JIT_CALL void MULTU()
{
  const uint64_t product = static_cast<uint64_t>(RsValue()) * RtValue();
  iopCpuRegs.lo = static_cast<uint32_t>(product);
  iopCpuRegs.hi = static_cast<uint32_t>(product >> 32);
}

VEMUX_JIT_CALL void DIV()
{
  const int32_t dividend = static_cast<int32_t>(RsValue());
  const int32_t divisor = static_cast<int32_t>(RtValue());
  if (divisor == 0)
  {
    iopCpuRegs.lo = dividend >= 0 ? 0xFFFFFFFF : 1;
    iopCpuRegs.hi = static_cast<uint32_t>(dividend);
  }
  else if (dividend == INT32_MIN && divisor == -1)
  {
    iopCpuRegs.lo = 0x80000000;
    iopCpuRegs.hi = 0;
  }
  else
  {
    iopCpuRegs.lo = static_cast<uint32_t>(dividend / divisor);
    iopCpuRegs.hi = static_cast<uint32_t>(dividend % divisor);
  }
}

VEMUX_JIT_CALL void DIVU()
{
  const uint32_t dividend = RsValue();
  const uint32_t divisor = RtValue();
  if (divisor == 0)
  {
    iopCpuRegs.lo = 0xFFFFFFFF;
    iopCpuRegs.hi = dividend;
    return;
  }
  iopCpuRegs.lo = dividend / divisor;
  iopCpuRegs.hi = dividend % divisor;
}

VEMUX_JIT_CALL void MFHI()
{
  SetGpr(Rd(), iopCpuRegs.hi);
}

VEMUX_JIT_CALL void MTHI()
{
  iopCpuRegs.hi = RsValue();
}

VEMUX_JIT_CALL void MFLO()
{
  SetGpr(Rd(), iopCpuRegs.lo);
}

VEMUX_JIT_CALL void MTLO()
{
  iopCpuRegs.lo = RsValue();
}

} // namespace IopInterp
