#pragma once

#include "common/emitter/Address.h"
#include "common/emitter/Registers.h"

#include <cstdint>

// The encoding primitives every instruction form is built from. An instruction is written as:
// operand-size prefix 66 (16-bit operands) or the SIMD mandatory prefix, REX, the opcode bytes,
// then ModRM, SIB, displacement and immediate. Each Emit primitive writes at the code pointer; the
// instruction forms use the cursor versions of EncodeBytes.h instead.
namespace x86Emitter {

constexpr bool FitsInt8(int64_t value)
{
  return value >= INT8_MIN && value <= INT8_MAX;
}

constexpr bool FitsInt32(int64_t value)
{
  return value >= INT32_MIN && value <= INT32_MAX;
}

// Immediates have the operand's width, except that 8-byte operands take 4 bytes that the
// processor sign-extends.
constexpr int ImmediateWidth(int32_t operand_size)
{
  return operand_size == 1 ? 1 : operand_size == 2 ? 2 : 4;
}

// Most general opcodes come in pairs: the byte form, and one above it the 16-, 32- and 64-bit form.
constexpr uint8_t ByteOrWide(int32_t size, uint8_t byte_opcode)
{
  return size == 1 ? byte_opcode : static_cast<uint8_t>(byte_opcode + 1);
}

// The X and B bits an address needs.
constexpr bool AddressNeedsRexX(const MemOperand& mem)
{
  return (!IsEmpty(mem.base) || mem.scale != 0) && IsExtended(mem.index);
}
constexpr bool AddressNeedsRexB(const MemOperand& mem)
{
  return !IsEmpty(mem.base) ? IsExtended(mem.base) : mem.scale == 0 && IsExtended(mem.index);
}

// 66 for 16-bit operands.
void EmitOperandSizePrefix(int32_t size);
void EmitImmediate(int width, int64_t value);
// REX 0100WRXB, written when any bit is set or when `force` (a byte operand SPL-DIL) asks for it.
void EmitRex(bool w, bool r, bool x, bool b, bool force);
// For a register in the r/m field (or in the opcode's low bits): W for 8-byte registers.
void EmitRexReg(RegOperand rm);
// W when either register is 8 bytes wide.
void EmitRexRegReg(RegOperand reg, RegOperand rm);
// W when the register is 8 bytes wide or the memory access is.
void EmitRexRegMem(RegOperand reg, const MemOperand& mem);
void EmitRexMem(const MemOperand& mem);

// Register-direct ModRM (mod 11) with a /digit or a register in the reg field.
void EmitModRmRegField(int reg_field, RegOperand rm);
void EmitModRmRegReg(RegOperand reg, RegOperand rm);
// ModRM, SIB and displacement of a memory operand. `bytes_following` is the number of bytes
// written after the displacement (the immediate), which a RIP-relative displacement measures past.
// An absolute address is reached as RBX plus disp8, RIP plus disp32, RBX plus disp32 or as a
// 32-bit absolute, the first that fits; an address none of them reaches stops the program.
void EmitModRmMem(int reg_field, const MemOperand& mem, int bytes_following);
void EmitModRmRegMem(RegOperand reg, const MemOperand& mem, int bytes_following);
// Whether an instruction whose ModRM byte comes `bytes_before_modrm` bytes after the write
// position can reach an absolute address RBX- or RIP-relative.
bool IsAddressInReach(int64_t address, int bytes_before_modrm, int bytes_following);

// The optional prefix byte, 0F and a one-byte opcode; or 0F 38 xx and 0F 3A xx when the low byte
// of the word is 38 or 3A and xx its high byte.
void EmitOpcode0F(uint8_t prefix, uint16_t opcode);

} // namespace x86Emitter
