// Lower-word encoders for the tests: the primary forms by opcode, the funct group and its
// second-level members by funct and sub.
#pragma once

#include <cstdint>

namespace LowerWord {

inline constexpr uint32_t kX = 8, kY = 4, kZ = 2, kW = 1, kXyzw = 15;

// opcode, dest, it/ft, is/fs, imm11.
inline constexpr uint32_t Primary(uint32_t op, uint32_t dest, uint32_t t, uint32_t s, int32_t imm)
{
  return (op << 25) | (dest << 21) | (t << 16) | (s << 11) | (static_cast<uint32_t>(imm) & 0x7FF);
}
// Funct group: funct, dest, it/ft, is/fs, id/sub.
inline constexpr uint32_t Special(uint32_t funct, uint32_t dest, uint32_t t, uint32_t s, uint32_t d)
{
  return (0x40u << 25) | (dest << 21) | (t << 16) | (s << 11) | ((d & 31) << 6) | funct;
}
// Second level: column 0-3 (funct 0x3C-0x3F) and sub.
inline constexpr uint32_t Group(uint32_t column, uint32_t sub, uint32_t dest, uint32_t t, uint32_t s)
{
  return Special(0x3C + column, dest, t, s, sub);
}
// A scalar operand lane (fsf at bits 21-22, ftf at bits 23-24) in the dest field's place.
inline constexpr uint32_t Lanes(uint32_t fsf, uint32_t ftf)
{
  return fsf | (ftf << 2);
}

// IADDIU and ISUBIU: a 15-bit immediate split across the dest field and imm11.
inline constexpr uint32_t Imm15(uint32_t op, uint32_t it, uint32_t is, uint32_t imm)
{
  return (op << 25) | ((imm >> 11) << 21) | (it << 16) | (is << 11) | (imm & 0x7FF);
}
inline constexpr uint32_t Iaddiu(uint32_t it, uint32_t is, uint32_t imm)
{
  return Imm15(0x08, it, is, imm);
}
inline constexpr uint32_t Isubiu(uint32_t it, uint32_t is, uint32_t imm)
{
  return Imm15(0x09, it, is, imm);
}
inline constexpr uint32_t Fsset(uint32_t imm12)
{
  return (0x15u << 25) | (((imm12 >> 11) & 1) << 21) | (imm12 & 0x7FF);
}
// FSAND: VI[it] = the status flag AND imm12.
inline constexpr uint32_t Fsand(uint32_t it, uint32_t imm12)
{
  return (0x16u << 25) | (((imm12 >> 11) & 1) << 21) | (it << 16) | (imm12 & 0x7FF);
}
inline constexpr uint32_t Imm24(uint32_t op, uint32_t imm)
{
  return (op << 25) | (imm & 0xFFFFFF);
}

} // namespace LowerWord
