// The integer bodies: arithmetic and logic, shifts, multiply and divide with HI and LO, and the
// shift-amount register. 32-bit operations work on the low words and sign-extend their result.
#include "vemux/EE/EeInterpreterBodies.h"
#include "vemux/EE/EeInterpreterFields.h"

#include "vemux/EE/EeExceptions.h"

namespace {

using namespace EeInterpreter;

void WriteRd(uint64_t value)
{
  WriteGpr(RdField(), value);
}

void WriteRt(uint64_t value)
{
  WriteGpr(RtField(), value);
}

// The signed sum or difference of the operands' low S-wide parts, sign-extended; on overflow
// exception 48 is raised and nothing is written.
template <typename S, bool Subtract, typename Write>
void Checked(uint64_t a, uint64_t b, Write write)
{
  S result;
  const bool overflow = Subtract ? __builtin_sub_overflow(static_cast<S>(a), static_cast<S>(b), &result)
                                 : __builtin_add_overflow(static_cast<S>(a), static_cast<S>(b), &result);
  if (overflow)
  {
    RaiseAtInstruction(kEeExceptionOverflow);
    return;
  }
  write(static_cast<uint64_t>(static_cast<int64_t>(result)));
}

void SetLoHi(uint64_t product)
{
  eeCpuRegs.lo.u64[0] = SignExtend32(static_cast<uint32_t>(product));
  eeCpuRegs.hi.u64[0] = SignExtend32(static_cast<uint32_t>(product >> 32));
}

// LO and HI after a multiply, and rd = LO (the three-operand form).
void MultiplyResult(uint64_t product)
{
  SetLoHi(product);
  WriteRd(eeCpuRegs.lo.u64[0]);
}

// HI.w0:LO.w0 joined, the accumulator of the multiply-adds.
uint64_t Accumulator()
{
  return (static_cast<uint64_t>(eeCpuRegs.hi.u32[0]) << 32) | eeCpuRegs.lo.u32[0];
}

} // namespace

VEMUX_JIT_CALL void EeInterpreter::ADD()
{
  Checked<int32_t, false>(Rs32(), Rt32(), WriteRd);
}

VEMUX_JIT_CALL void EeInterpreter::ADDU()
{
  WriteRd(SignExtend32(Rs32() + Rt32()));
}

// The true difference is checked: rt = 0x80000000 overflows for rs >= 0, not for rs < 0.
VEMUX_JIT_CALL void EeInterpreter::SUB()
{
  Checked<int32_t, true>(Rs32(), Rt32(), WriteRd);
}

VEMUX_JIT_CALL void EeInterpreter::SUBU()
{
  WriteRd(SignExtend32(Rs32() - Rt32()));
}

VEMUX_JIT_CALL void EeInterpreter::DADD()
{
  Checked<int64_t, false>(Rs64(), Rt64(), WriteRd);
}

VEMUX_JIT_CALL void EeInterpreter::DADDU()
{
  WriteRd(Rs64() + Rt64());
}

VEMUX_JIT_CALL void EeInterpreter::DSUB()
{
  Checked<int64_t, true>(Rs64(), Rt64(), WriteRd);
}

VEMUX_JIT_CALL void EeInterpreter::DSUBU()
{
  WriteRd(Rs64() - Rt64());
}

VEMUX_JIT_CALL void EeInterpreter::AND()
{
  WriteRd(Rs64() & Rt64());
}

VEMUX_JIT_CALL void EeInterpreter::OR()
{
  WriteRd(Rs64() | Rt64());
}

VEMUX_JIT_CALL void EeInterpreter::XOR()
{
  WriteRd(Rs64() ^ Rt64());
}

VEMUX_JIT_CALL void EeInterpreter::NOR()
{
  WriteRd(~(Rs64() | Rt64()));
}

VEMUX_JIT_CALL void EeInterpreter::SLT()
{
  WriteRd(static_cast<int64_t>(Rs64()) < static_cast<int64_t>(Rt64()) ? 1 : 0);
}

VEMUX_JIT_CALL void EeInterpreter::SLTU()
{
  WriteRd(Rs64() < Rt64() ? 1 : 0);
}

VEMUX_JIT_CALL void EeInterpreter::ADDI()
{
  Checked<int32_t, false>(Rs32(), static_cast<uint64_t>(SignedImmediate()), WriteRt);
}

VEMUX_JIT_CALL void EeInterpreter::ADDIU()
{
  WriteRt(SignExtend32(Rs32() + static_cast<uint32_t>(SignedImmediate())));
}

VEMUX_JIT_CALL void EeInterpreter::DADDI()
{
  Checked<int64_t, false>(Rs64(), static_cast<uint64_t>(SignedImmediate()), WriteRt);
}

VEMUX_JIT_CALL void EeInterpreter::DADDIU()
{
  WriteRt(Rs64() + static_cast<uint64_t>(SignedImmediate()));
}

VEMUX_JIT_CALL void EeInterpreter::SLTI()
{
  WriteRt(static_cast<int64_t>(Rs64()) < SignedImmediate() ? 1 : 0);
}

VEMUX_JIT_CALL void EeInterpreter::SLTIU()
{
  WriteRt(Rs64() < static_cast<uint64_t>(SignedImmediate()) ? 1 : 0);
}

VEMUX_JIT_CALL void EeInterpreter::ANDI()
{
  WriteRt(Rs64() & ImmediateField());
}

VEMUX_JIT_CALL void EeInterpreter::ORI()
{
  WriteRt(Rs64() | ImmediateField());
}

VEMUX_JIT_CALL void EeInterpreter::XORI()
{
  WriteRt(Rs64() ^ ImmediateField());
}

VEMUX_JIT_CALL void EeInterpreter::LUI()
{
  WriteRt(SignExtend32(ImmediateField() << 16));
}

VEMUX_JIT_CALL void EeInterpreter::MOVZ()
{
  if (Rt64() == 0)
    WriteRd(Rs64());
}

VEMUX_JIT_CALL void EeInterpreter::MOVN()
{
  if (Rt64() != 0)
    WriteRd(Rs64());
}

VEMUX_JIT_CALL void EeInterpreter::SLL()
{
  WriteRd(SignExtend32(Rt32() << SaField()));
}

VEMUX_JIT_CALL void EeInterpreter::SRL()
{
  WriteRd(SignExtend32(Rt32() >> SaField()));
}

VEMUX_JIT_CALL void EeInterpreter::SRA()
{
  WriteRd(SignExtend32(static_cast<uint32_t>(static_cast<int32_t>(Rt32()) >> SaField())));
}

VEMUX_JIT_CALL void EeInterpreter::SLLV()
{
  WriteRd(SignExtend32(Rt32() << (Rs32() & 31)));
}

VEMUX_JIT_CALL void EeInterpreter::SRLV()
{
  WriteRd(SignExtend32(Rt32() >> (Rs32() & 31)));
}

VEMUX_JIT_CALL void EeInterpreter::SRAV()
{
  WriteRd(SignExtend32(static_cast<uint32_t>(static_cast<int32_t>(Rt32()) >> (Rs32() & 31))));
}

VEMUX_JIT_CALL void EeInterpreter::DSLL()
{
  WriteRd(Rt64() << SaField());
}

VEMUX_JIT_CALL void EeInterpreter::DSRL()
{
  WriteRd(Rt64() >> SaField());
}

VEMUX_JIT_CALL void EeInterpreter::DSRA()
{
  WriteRd(static_cast<uint64_t>(static_cast<int64_t>(Rt64()) >> SaField()));
}

VEMUX_JIT_CALL void EeInterpreter::DSLL32()
{
  WriteRd(Rt64() << (SaField() + 32));
}

VEMUX_JIT_CALL void EeInterpreter::DSRL32()
{
  WriteRd(Rt64() >> (SaField() + 32));
}

VEMUX_JIT_CALL void EeInterpreter::DSRA32()
{
  WriteRd(static_cast<uint64_t>(static_cast<int64_t>(Rt64()) >> (SaField() + 32)));
}

VEMUX_JIT_CALL void EeInterpreter::DSLLV()
{
  WriteRd(Rt64() << (Rs32() & 63));
}

VEMUX_JIT_CALL void EeInterpreter::DSRLV()
{
  WriteRd(Rt64() >> (Rs32() & 63));
}

VEMUX_JIT_CALL void EeInterpreter::DSRAV()
{
  WriteRd(static_cast<uint64_t>(static_cast<int64_t>(Rt64()) >> (Rs32() & 63)));
}

VEMUX_JIT_CALL void EeInterpreter::MULT()
{
  const int64_t product = static_cast<int64_t>(static_cast<int32_t>(Rs32())) * static_cast<int32_t>(Rt32());
  MultiplyResult(static_cast<uint64_t>(product));
}

VEMUX_JIT_CALL void EeInterpreter::MULTU()
{
  MultiplyResult(static_cast<uint64_t>(Rs32()) * Rt32());
}

VEMUX_JIT_CALL void EeInterpreter::DIV()
{
  DivideSigned(Rs32(), Rt32(), &eeCpuRegs.lo.u64[0], &eeCpuRegs.hi.u64[0]);
}

VEMUX_JIT_CALL void EeInterpreter::DIVU()
{
  DivideUnsigned(Rs32(), Rt32(), &eeCpuRegs.lo.u64[0], &eeCpuRegs.hi.u64[0]);
}

VEMUX_JIT_CALL void EeInterpreter::MADD()
{
  const int64_t product = static_cast<int64_t>(static_cast<int32_t>(Rs32())) * static_cast<int32_t>(Rt32());
  MultiplyResult(Accumulator() + static_cast<uint64_t>(product));
}

VEMUX_JIT_CALL void EeInterpreter::MADDU()
{
  MultiplyResult(Accumulator() + static_cast<uint64_t>(Rs32()) * Rt32());
}

VEMUX_JIT_CALL void EeInterpreter::MFHI()
{
  WriteRd(eeCpuRegs.hi.u64[0]);
}

VEMUX_JIT_CALL void EeInterpreter::MFLO()
{
  WriteRd(eeCpuRegs.lo.u64[0]);
}

VEMUX_JIT_CALL void EeInterpreter::MTHI()
{
  eeCpuRegs.hi.u64[0] = Rs64();
}

VEMUX_JIT_CALL void EeInterpreter::MTLO()
{
  eeCpuRegs.lo.u64[0] = Rs64();
}

VEMUX_JIT_CALL void EeInterpreter::MFSA()
{
  WriteRd(eeCpuRegs.shiftAmount);
}

VEMUX_JIT_CALL void EeInterpreter::MTSA()
{
  eeCpuRegs.shiftAmount = Rs32();
}

VEMUX_JIT_CALL void EeInterpreter::MTSAB()
{
  eeCpuRegs.shiftAmount = (Rs32() ^ ImmediateField()) & 15;
}

VEMUX_JIT_CALL void EeInterpreter::MTSAH()
{
  eeCpuRegs.shiftAmount = ((Rs32() ^ ImmediateField()) & 7) * 2;
}
