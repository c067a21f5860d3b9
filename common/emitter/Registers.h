#pragma once

#include <cstdint>

namespace x86Emitter {

// A register operand. size: 1, 2, 4 or 8 bytes for general registers, 16 for XMM, 32 for YMM.
// id: -1 for no register; general registers in x86 numbering (0 RAX, 1 RCX, 2 RDX, 3 RBX, 4 RSP,
// 5 RBP, 6 RSI, 7 RDI, 8-15 R8-R15); XMM and YMM 0-15. At byte size 0-3 are AL-BL, 4-7 AH-BH,
// 8-15 R8B-R15B and 20-23 SPL-DIL.
struct RegOperand
{
  int32_t size;
  int32_t id;
};

constexpr bool IsEmpty(RegOperand reg)
{
  return reg.id < 0;
}

// R8-R15 (and XMM8-XMM15) need the extension bit of the field they occupy.
constexpr bool IsExtended(RegOperand reg)
{
  return reg.id >= 0 && (reg.id & 8) != 0;
}

// SPL, BPL, SIL and DIL exist only under a REX prefix; without one, 4-7 select AH-BH.
constexpr bool NeedsRexForByte(RegOperand reg)
{
  return reg.size == 1 && reg.id >= 20;
}

// AH-BH exist only without a REX prefix: under one, numbers 4-7 select SPL-DIL.
constexpr bool IsHighByte(RegOperand reg)
{
  return reg.size == 1 && reg.id >= 4 && reg.id <= 7;
}

constexpr int LowBits(RegOperand reg)
{
  return reg.id & 7;
}

constexpr bool IsSimdRegister(RegOperand reg)
{
  return reg.size >= 16;
}

// The register's number in its file, whatever the view (SPL-DIL are RSP-RDI).
constexpr int32_t RegisterNumber(RegOperand reg)
{
  return reg.size == 1 && reg.id >= 20 ? reg.id - 16 : reg.id;
}

// Two views of one register: same number in the same register file.
constexpr bool SameRegister(RegOperand a, RegOperand b)
{
  return RegisterNumber(a) == RegisterNumber(b) && IsSimdRegister(a) == IsSimdRegister(b);
}

// The same general register at another size; at byte size RSP-RDI become SPL-DIL.
constexpr RegOperand ViewAs(RegOperand reg, int32_t size)
{
  const int32_t number = RegisterNumber(reg);
  return RegOperand{size, size == 1 && number >= 4 && number <= 7 ? number + 16 : number};
}

// The empty register of addresses.
inline constexpr RegOperand NoRegister{8, -1};

// Every register operand by name.
inline namespace RegisterConstants {

inline constexpr RegOperand XMM0{16, 0}, XMM1{16, 1}, XMM2{16, 2}, XMM3{16, 3}, XMM4{16, 4}, XMM5{16, 5},
  XMM6{16, 6}, XMM7{16, 7}, XMM8{16, 8}, XMM9{16, 9}, XMM10{16, 10}, XMM11{16, 11}, XMM12{16, 12},
  XMM13{16, 13}, XMM14{16, 14}, XMM15{16, 15};
inline constexpr RegOperand YMM0{32, 0}, YMM1{32, 1}, YMM2{32, 2}, YMM3{32, 3}, YMM4{32, 4}, YMM5{32, 5},
  YMM6{32, 6}, YMM7{32, 7}, YMM8{32, 8}, YMM9{32, 9}, YMM10{32, 10}, YMM11{32, 11}, YMM12{32, 12},
  YMM13{32, 13}, YMM14{32, 14}, YMM15{32, 15};
inline constexpr RegOperand RAX{8, 0}, RBX{8, 3}, RCX{8, 1}, RDX{8, 2}, RSP{8, 4}, RBP{8, 5}, RSI{8, 6},
  RDI{8, 7}, R8{8, 8}, R9{8, 9}, R10{8, 10}, R11{8, 11}, R12{8, 12}, R13{8, 13}, R14{8, 14}, R15{8, 15};
inline constexpr RegOperand EAX{4, 0}, EBX{4, 3}, ECX{4, 1}, EDX{4, 2}, ESP{4, 4}, EBP{4, 5}, ESI{4, 6},
  EDI{4, 7}, R8D{4, 8}, R9D{4, 9}, R10D{4, 10}, R11D{4, 11}, R12D{4, 12}, R13D{4, 13}, R14D{4, 14},
  R15D{4, 15};
inline constexpr RegOperand AX{2, 0}, BX{2, 3}, CX{2, 1}, DX{2, 2}, SP{2, 4}, BP{2, 5}, SI{2, 6}, DI{2, 7};
inline constexpr RegOperand AL{1, 0}, DL{1, 2}, BL{1, 3}, AH{1, 4}, CH{1, 5}, DH{1, 6}, BH{1, 7}, SPL{1, 20},
  BPL{1, 21}, SIL{1, 22}, DIL{1, 23}, R8B{1, 8}, R9B{1, 9}, R10B{1, 10}, R11B{1, 11}, R12B{1, 12},
  R13B{1, 13}, R14B{1, 14}, R15B{1, 15};

// The argument registers of the Windows x64 convention, and the callee-saved pair the
// recompilers keep values in across calls.
inline constexpr RegOperand ArgReg1 = RCX, ArgReg2 = RDX, ArgReg3 = R8, ArgReg4 = R9;
inline constexpr RegOperand CalleeSavedReg1 = RDI, CalleeSavedReg2 = RSI;
inline constexpr RegOperand ArgReg1d = ECX, ArgReg2d = EDX, CalleeSavedReg1d = EDI, CalleeSavedReg2d = ESI;
inline constexpr RegOperand CL{1, 1};

} // namespace RegisterConstants

} // namespace x86Emitter
