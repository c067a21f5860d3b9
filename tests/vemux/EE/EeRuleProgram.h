#pragma once

#include <cstdint>

// What the EE's rule tests share in the programs they run: where code and data go, the registers
// they name, a value that marks a register no case writes, the BREAK that ends a program, and the
// encoders of plain words.

constexpr uint32_t kCode = 0x00100000;
constexpr uint32_t kData = 0x00200000;
constexpr uint64_t kUntouched = 0x5555555555555555;
constexpr uint32_t kBreak = 0x0000000D;

constexpr uint32_t kV0 = 2, kV1 = 3, kA0 = 4, kA1 = 5, kA2 = 6;
constexpr uint32_t kT0 = 8, kT1 = 9, kT2 = 10, kT3 = 11;
constexpr uint32_t kRa = 31;

// An I-type word: opcode, rs, rt and a 16-bit immediate.
constexpr uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm)
{
  return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}

// A signed value as the 64-bit register holds it.
constexpr uint64_t S(int64_t value)
{
  return static_cast<uint64_t>(value);
}
