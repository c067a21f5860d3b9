#pragma once

#include "common/emitter/Encoding.h"

#include <cstdint>
#include <cstring>

// The primitives of Encoding.h on a local cursor: each writes at `p` and returns the position
// after what it wrote. An instruction form reads the code pointer once, passes the cursor along and
// stores it back once; the bytes it writes then never make the compiler reload the pointer.
namespace x86Emitter::Encode {

inline uint8_t* Byte(uint8_t* p, uint8_t value)
{
  *p = value;
  return p + 1;
}

inline uint8_t* Word(uint8_t* p, uint16_t value)
{
  std::memcpy(p, &value, sizeof(value));
  return p + sizeof(value);
}

inline uint8_t* Dword(uint8_t* p, uint32_t value)
{
  std::memcpy(p, &value, sizeof(value));
  return p + sizeof(value);
}

inline uint8_t* Qword(uint8_t* p, uint64_t value)
{
  std::memcpy(p, &value, sizeof(value));
  return p + sizeof(value);
}

inline uint8_t* Immediate(uint8_t* p, int width, int64_t value)
{
  if (width == 1)
    return Byte(p, static_cast<uint8_t>(value));
  if (width == 2)
    return Word(p, static_cast<uint16_t>(value));
  return Dword(p, static_cast<uint32_t>(value));
}

inline uint8_t* OperandSizePrefix(uint8_t* p, int32_t size)
{
  return size == 2 ? Byte(p, 0x66) : p;
}

inline uint8_t* Rex(uint8_t* p, bool w, bool r, bool x, bool b, bool force)
{
  if (!(w || r || x || b || force))
    return p;
  return Byte(p, static_cast<uint8_t>(0x40 | (w << 3) | (r << 2) | (x << 1) | b));
}

inline uint8_t* RexReg(uint8_t* p, RegOperand rm)
{
  return Rex(p, rm.size == 8, false, false, IsExtended(rm), NeedsRexForByte(rm));
}

inline uint8_t* RexRegReg(uint8_t* p, RegOperand reg, RegOperand rm)
{
  return Rex(p, reg.size == 8 || rm.size == 8, IsExtended(reg), false, IsExtended(rm),
             NeedsRexForByte(reg) || NeedsRexForByte(rm));
}

inline uint8_t* RexRegMem(uint8_t* p, RegOperand reg, const MemOperand& mem)
{
  return Rex(p, reg.size == 8 || mem.access_size == 8, IsExtended(reg), AddressNeedsRexX(mem),
             AddressNeedsRexB(mem), NeedsRexForByte(reg));
}

// Stops the program: `instruction` would need REX beside AH-BH, and no encoding of it exists.
[[noreturn]] void StopHighByteBesideRex(const char* instruction);

// RexRegReg and RexRegMem for forms whose register operands may be AH-BH.
inline uint8_t* RexRegRegBytes(uint8_t* p, RegOperand reg, RegOperand rm, const char* instruction)
{
  uint8_t* const after = RexRegReg(p, reg, rm);
  if (after != p && (IsHighByte(reg) || IsHighByte(rm)))
    StopHighByteBesideRex(instruction);
  return after;
}

inline uint8_t* RexRegMemBytes(uint8_t* p, RegOperand reg, const MemOperand& mem, const char* instruction)
{
  uint8_t* const after = RexRegMem(p, reg, mem);
  if (after != p && IsHighByte(reg))
    StopHighByteBesideRex(instruction);
  return after;
}

inline uint8_t* RexMem(uint8_t* p, const MemOperand& mem)
{
  return Rex(p, mem.access_size == 8, false, AddressNeedsRexX(mem), AddressNeedsRexB(mem), false);
}

inline uint8_t* ModRm(uint8_t* p, int mod, int reg_field, int rm)
{
  return Byte(p, static_cast<uint8_t>((mod << 6) | ((reg_field & 7) << 3) | (rm & 7)));
}

inline uint8_t* ModRmRegField(uint8_t* p, int reg_field, RegOperand rm)
{
  return ModRm(p, 3, reg_field, LowBits(rm));
}

inline uint8_t* ModRmRegReg(uint8_t* p, RegOperand reg, RegOperand rm)
{
  return ModRm(p, 3, LowBits(reg), LowBits(rm));
}

// `p` is where the ModRM byte goes, from which a RIP-relative displacement is measured.
uint8_t* ModRmMem(uint8_t* p, int reg_field, const MemOperand& mem, int bytes_following);

inline uint8_t* ModRmRegMem(uint8_t* p, RegOperand reg, const MemOperand& mem, int bytes_following)
{
  return ModRmMem(p, LowBits(reg), mem, bytes_following);
}

inline uint8_t* Opcode0F(uint8_t* p, uint8_t prefix, uint16_t opcode)
{
  if (prefix)
    p = Byte(p, prefix);
  p = Byte(p, 0x0F);
  const uint8_t low = static_cast<uint8_t>(opcode);
  p = Byte(p, low);
  return low == 0x38 || low == 0x3A ? Byte(p, static_cast<uint8_t>(opcode >> 8)) : p;
}

} // namespace x86Emitter::Encode
