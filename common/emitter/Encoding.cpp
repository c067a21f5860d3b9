#include "common/emitter/Encoding.h"

#include "common/emitter/CodePosition.h"
#include "common/emitter/EncodeBytes.h"
#include "common/emitter/Failure.h"

#include <string>

namespace x86Emitter {

namespace {

constexpr int kRmSib = 4;    // r/m 100: a SIB byte follows
constexpr int kRmNoBase = 5; // r/m 101 with mod 00: RIP-relative; SIB base 101 with mod 00: none
constexpr int kRbxNumber = 3;

int64_t DistanceFromCodeBase(int64_t address)
{
  return static_cast<int64_t>(static_cast<uint64_t>(address) - reinterpret_cast<uintptr_t>(CodeBase));
}

// The RIP-relative displacement of `address` for an instruction that ends `bytes_after` bytes
// after `from`.
int64_t RipDistance(int64_t address, const uint8_t* from, int bytes_after)
{
  return static_cast<int64_t>(static_cast<uint64_t>(address) - reinterpret_cast<uintptr_t>(from + bytes_after));
}

uint8_t* Displacement(uint8_t* p, int mod, int64_t displacement)
{
  if (mod == 1)
    return Encode::Byte(p, static_cast<uint8_t>(displacement));
  if (mod == 2)
    return Encode::Dword(p, static_cast<uint32_t>(displacement));
  return p;
}

// mod 00, 01 or 10 by displacement size.
int DisplacementMod(int64_t displacement)
{
  return displacement == 0 ? 0 : FitsInt8(displacement) ? 1 : 2;
}

uint8_t* Absolute(uint8_t* p, int reg_field, int64_t address, int bytes_following)
{
  const int64_t from_base = DistanceFromCodeBase(address);
  if (CodeBase && FitsInt8(from_base))
    return Encode::Byte(Encode::ModRm(p, 1, reg_field, kRbxNumber), static_cast<uint8_t>(from_base));
  const int64_t rip = RipDistance(address, p, 5 + bytes_following);
  if (FitsInt32(rip))
    return Encode::Dword(Encode::ModRm(p, 0, reg_field, kRmNoBase), static_cast<uint32_t>(rip));
  if (CodeBase && FitsInt32(from_base))
    return Encode::Dword(Encode::ModRm(p, 2, reg_field, kRbxNumber), static_cast<uint32_t>(from_base));
  // The 32-bit absolute form is sign-extended by the processor: it reaches only the low 2 GiB.
  if (!FitsInt32(address))
    VEMUX_EMITTER_STOP("absolute address out of reach of every encoding");
  p = Encode::Byte(Encode::ModRm(p, 0, reg_field, kRmSib), 0x25);
  return Encode::Dword(p, static_cast<uint32_t>(address));
}

} // namespace

uint8_t* Encode::ModRmMem(uint8_t* p, int reg_field, const MemOperand& mem, int bytes_following)
{
  const bool has_base = !IsEmpty(mem.base);
  if (!has_base && IsEmpty(mem.index))
    return Absolute(p, reg_field, mem.displacement, bytes_following);
  if (!FitsInt32(mem.displacement))
    VEMUX_EMITTER_STOP("displacement beside a register must fit 32 bits");

  if (!has_base && mem.scale == 0)
  {
    // A single register. Low bits 101 with mod 00 would mean RIP-relative, so RBP and R13 take a
    // zero disp8; low bits 100 mean a SIB byte, so R12 is written as SIB base without index.
    const int low = LowBits(mem.index);
    int mod = DisplacementMod(mem.displacement);
    if (low == kRmNoBase && mod == 0)
      mod = 1;
    p = ModRm(p, mod, reg_field, low);
    if (low == kRmSib)
      p = Byte(p, 0x24);
    return Displacement(p, mod, mem.displacement);
  }
  if (!has_base)
  {
    // Scaled index without base: always a disp32.
    p = ModRm(p, 0, reg_field, kRmSib);
    p = Byte(p, static_cast<uint8_t>((mem.scale << 6) | (LowBits(mem.index) << 3) | kRmNoBase));
    return Dword(p, static_cast<uint32_t>(mem.displacement));
  }
  // Base and index; an index of RSP (or none) is SIB index 100, no index.
  const int index_bits = IsEmpty(mem.index) ? kRmSib : LowBits(mem.index);
  int mod = DisplacementMod(mem.displacement);
  if (LowBits(mem.base) == kRmNoBase && mod == 0)
    mod = 1;
  p = ModRm(p, mod, reg_field, kRmSib);
  p = Byte(p, static_cast<uint8_t>((mem.scale << 6) | (index_bits << 3) | LowBits(mem.base)));
  return Displacement(p, mod, mem.displacement);
}

void Encode::StopHighByteBesideRex(const char* instruction)
{
  const std::string message =
    std::string(instruction) + ": AH, CH, DH and BH cannot stand beside an operand that needs a REX prefix";
  VEMUX_EMITTER_STOP(message.c_str());
}

bool IsAddressInReach(int64_t address, int bytes_before_modrm, int bytes_following)
{
  if (CodeBase && FitsInt32(DistanceFromCodeBase(address)))
    return true;
  return FitsInt32(RipDistance(address, CodePointer + bytes_before_modrm, 5 + bytes_following));
}

void EmitOperandSizePrefix(int32_t size)
{
  CodePointer = Encode::OperandSizePrefix(CodePointer, size);
}

void EmitImmediate(int width, int64_t value)
{
  CodePointer = Encode::Immediate(CodePointer, width, value);
}

void EmitRex(bool w, bool r, bool x, bool b, bool force)
{
  CodePointer = Encode::Rex(CodePointer, w, r, x, b, force);
}

void EmitRexReg(RegOperand rm)
{
  CodePointer = Encode::RexReg(CodePointer, rm);
}

void EmitRexRegReg(RegOperand reg, RegOperand rm)
{
  CodePointer = Encode::RexRegReg(CodePointer, reg, rm);
}

void EmitRexRegMem(RegOperand reg, const MemOperand& mem)
{
  CodePointer = Encode::RexRegMem(CodePointer, reg, mem);
}

void EmitRexMem(const MemOperand& mem)
{
  CodePointer = Encode::RexMem(CodePointer, mem);
}

void EmitModRmRegField(int reg_field, RegOperand rm)
{
  CodePointer = Encode::ModRmRegField(CodePointer, reg_field, rm);
}

void EmitModRmRegReg(RegOperand reg, RegOperand rm)
{
  CodePointer = Encode::ModRmRegReg(CodePointer, reg, rm);
}

void EmitModRmMem(int reg_field, const MemOperand& mem, int bytes_following)
{
  CodePointer = Encode::ModRmMem(CodePointer, reg_field, mem, bytes_following);
}

void EmitModRmRegMem(RegOperand reg, const MemOperand& mem, int bytes_following)
{
  CodePointer = Encode::ModRmRegMem(CodePointer, reg, mem, bytes_following);
}

void EmitOpcode0F(uint8_t prefix, uint16_t opcode)
{
  CodePointer = Encode::Opcode0F(CodePointer, prefix, opcode);
}

} // namespace x86Emitter
