#pragma once

#include <cstdint>

namespace x86Emitter {

// One SIMD instruction in 32 bits:
//   0-7   opcode byte
//   8-9   mandatory prefix: 0 none, 1 66, 2 F3, 3 F2
//   10-14 opcode map: 1 0F, 2 0F 38, 3 0F 3A
//   15-16 register copy of three-operand forms when dst differs from src1: 0 MOVAPS, 1 MOVDQA,
//         2 MOVAPD
//   17-19 ModRM reg field of opcode-extension forms (/2, /4, /6 of the shifts by immediate)
//   20    commutative: src1 and src2 may be exchanged
//   21    two-operand instruction (no vvvv register in the VEX form)
//   22    W when the ModRM reg operand is a 64-bit general register
//   23    W when the r/m operand (register or memory access) is 64-bit
//   24    VEX.W fixed to 1
using SimdOpcode = uint32_t;

namespace SimdBits {
inline constexpr SimdOpcode kPrefix66 = 1u << 8;
inline constexpr SimdOpcode kPrefixF3 = 2u << 8;
inline constexpr SimdOpcode kPrefixF2 = 3u << 8;
inline constexpr SimdOpcode kMap0F = 1u << 10;
inline constexpr SimdOpcode kMap0F38 = 2u << 10;
inline constexpr SimdOpcode kMap0F3A = 3u << 10;
inline constexpr SimdOpcode kCopyMovdqa = 1u << 15;
inline constexpr SimdOpcode kCopyMovapd = 2u << 15;
inline constexpr SimdOpcode kCommutative = 1u << 20;
inline constexpr SimdOpcode kTwoOperand = 1u << 21;
inline constexpr SimdOpcode kWFromReg = 1u << 22;
inline constexpr SimdOpcode kWFromRm = 1u << 23;
inline constexpr SimdOpcode kVexW = 1u << 24;
constexpr SimdOpcode Extension(uint32_t reg_field)
{
  return reg_field << 17;
}
} // namespace SimdBits

enum class SimdCopy : uint32_t
{
  Movaps = 0,
  Movdqa = 1,
  Movapd = 2,
};

constexpr uint8_t SimdOpcodeByte(SimdOpcode op)
{
  return static_cast<uint8_t>(op);
}
// The prefix byte itself, or 0.
constexpr uint8_t SimdPrefixByte(SimdOpcode op)
{
  constexpr uint8_t kPrefixes[4] = {0, 0x66, 0xF3, 0xF2};
  return kPrefixes[(op >> 8) & 3];
}
constexpr uint32_t SimdMap(SimdOpcode op)
{
  return (op >> 10) & 0x1F;
}
constexpr SimdCopy SimdCopyKind(SimdOpcode op)
{
  return static_cast<SimdCopy>((op >> 15) & 3);
}
constexpr int SimdExtension(SimdOpcode op)
{
  return static_cast<int>((op >> 17) & 7);
}
constexpr bool IsCommutative(SimdOpcode op)
{
  return (op & SimdBits::kCommutative) != 0;
}
constexpr bool IsTwoOperand(SimdOpcode op)
{
  return (op & SimdBits::kTwoOperand) != 0;
}
constexpr bool TakesWFromReg(SimdOpcode op)
{
  return (op & SimdBits::kWFromReg) != 0;
}
constexpr bool TakesWFromRm(SimdOpcode op)
{
  return (op & SimdBits::kWFromRm) != 0;
}

} // namespace x86Emitter
