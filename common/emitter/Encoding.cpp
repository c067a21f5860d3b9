#include "common/emitter/Encoding.h"

#include "common/emitter/CodePosition.h"
#include "common/emitter/Failure.h"

namespace x86Emitter {

namespace {

constexpr int kRmSib = 4;      // r/m 100: a SIB byte follows
constexpr int kRmNoBase = 5;   // r/m 101 with mod 00: RIP-relative; SIB base 101 with mod 00: none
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

void EmitModRm(int mod, int reg_field, int rm)
{
  EmitByte(static_cast<uint8_t>((mod << 6) | ((reg_field & 7) << 3) | (rm & 7)));
}

void EmitDisplacement(int mod, int64_t displacement)
{
  if (mod == 1)
    EmitByte(static_cast<uint8_t>(displacement));
  else if (mod == 2)
    EmitDword(static_cast<uint32_t>(displacement));
}

// mod 00, 01 or 10 by displacement size.
int DisplacementMod(int64_t displacement)
{
  return displacement == 0 ? 0 : FitsInt8(displacement) ? 1 : 2;
}

void EmitAbsolute(int reg_field, int64_t address, int bytes_following)
{
  if (CodeBase && FitsInt8(DistanceFromCodeBase(address)))
  {
    EmitModRm(1, reg_field, kRbxNumber);
    EmitByte(static_cast<uint8_t>(DistanceFromCodeBase(address)));
    return;
  }
  const int64_t rip = RipDistance(address, CodePointer, 5 + bytes_following);
  if (FitsInt32(rip))
  {
    EmitModRm(0, reg_field, kRmNoBase);
    EmitDword(static_cast<uint32_t>(rip));
    return;
  }
  if (CodeBase && FitsInt32(DistanceFromCodeBase(address)))
  {
    EmitModRm(2, reg_field, kRbxNumber);
    EmitDword(static_cast<uint32_t>(DistanceFromCodeBase(address)));
    return;
  }
  // The 32-bit absolute form is sign-extended by the processor: it reaches only the low 2 GiB.
  if (!FitsInt32(address))
    VEMUX_EMITTER_STOP("absolute address out of reach of every encoding");
  EmitModRm(0, reg_field, kRmSib);
  EmitByte(0x25);
  EmitDword(static_cast<uint32_t>(address));
}

} // namespace

void EmitOperandSizePrefix(int32_t size)
{
  if (size == 2)
    EmitByte(0x66);
}

void EmitImmediate(int width, int64_t value)
{
  if (width == 1)
    EmitByte(static_cast<uint8_t>(value));
  else if (width == 2)
    EmitWord(static_cast<uint16_t>(value));
  else
    EmitDword(static_cast<uint32_t>(value));
}

void EmitRex(bool w, bool r, bool x, bool b, bool force)
{
  if (w || r || x || b || force)
    EmitByte(static_cast<uint8_t>(0x40 | (w << 3) | (r << 2) | (x << 1) | b));
}

void EmitRexReg(RegOperand rm)
{
  EmitRex(rm.size == 8, false, false, IsExtended(rm), NeedsRexForByte(rm));
}

void EmitRexRegReg(RegOperand reg, RegOperand rm)
{
  EmitRex(reg.size == 8 || rm.size == 8, IsExtended(reg), false, IsExtended(rm),
          NeedsRexForByte(reg) || NeedsRexForByte(rm));
}

bool AddressNeedsRexX(const MemOperand& mem)
{
  return (!IsEmpty(mem.base) || mem.scale != 0) && IsExtended(mem.index);
}

bool AddressNeedsRexB(const MemOperand& mem)
{
  if (!IsEmpty(mem.base))
    return IsExtended(mem.base);
  return mem.scale == 0 && IsExtended(mem.index);
}

void EmitRexRegMem(RegOperand reg, const MemOperand& mem)
{
  EmitRex(reg.size == 8 || mem.access_size == 8, IsExtended(reg), AddressNeedsRexX(mem), AddressNeedsRexB(mem),
          NeedsRexForByte(reg));
}

void EmitRexMem(const MemOperand& mem)
{
  EmitRex(mem.access_size == 8, false, AddressNeedsRexX(mem), AddressNeedsRexB(mem), false);
}

void EmitModRmRegField(int reg_field, RegOperand rm)
{
  EmitModRm(3, reg_field, LowBits(rm));
}

void EmitModRmRegReg(RegOperand reg, RegOperand rm)
{
  EmitModRm(3, LowBits(reg), LowBits(rm));
}

void EmitModRmMem(int reg_field, const MemOperand& mem, int bytes_following)
{
  const bool has_base = !IsEmpty(mem.base);
  if (!has_base && IsEmpty(mem.index))
  {
    EmitAbsolute(reg_field, mem.displacement, bytes_following);
    return;
  }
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
    EmitModRm(mod, reg_field, low);
    if (low == kRmSib)
      EmitByte(0x24);
    EmitDisplacement(mod, mem.displacement);
    return;
  }
  if (!has_base)
  {
    // Scaled index without base: always a disp32.
    EmitModRm(0, reg_field, kRmSib);
    EmitByte(static_cast<uint8_t>((mem.scale << 6) | (LowBits(mem.index) << 3) | kRmNoBase));
    EmitDword(static_cast<uint32_t>(mem.displacement));
    return;
  }
  // Base and index; an index of RSP (or none) is SIB index 100, no index.
  const int index_bits = IsEmpty(mem.index) ? kRmSib : LowBits(mem.index);
  int mod = DisplacementMod(mem.displacement);
  if (LowBits(mem.base) == kRmNoBase && mod == 0)
    mod = 1;
  EmitModRm(mod, reg_field, kRmSib);
  EmitByte(static_cast<uint8_t>((mem.scale << 6) | (index_bits << 3) | LowBits(mem.base)));
  EmitDisplacement(mod, mem.displacement);
}

void EmitModRmRegMem(RegOperand reg, const MemOperand& mem, int bytes_following)
{
  EmitModRmMem(LowBits(reg), mem, bytes_following);
}

bool IsAddressInReach(int64_t address, int bytes_before_modrm, int bytes_following)
{
  if (CodeBase && FitsInt32(DistanceFromCodeBase(address)))
    return true;
  return FitsInt32(RipDistance(address, CodePointer + bytes_before_modrm, 5 + bytes_following));
}

void EmitOpcode0F(uint8_t prefix, uint16_t opcode)
{
  if (prefix)
    EmitByte(prefix);
  EmitByte(0x0F);
  const uint8_t low = static_cast<uint8_t>(opcode);
  EmitByte(low);
  if (low == 0x38 || low == 0x3A)
    EmitByte(static_cast<uint8_t>(opcode >> 8));
}

} // namespace x86Emitter
