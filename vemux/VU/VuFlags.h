// The float and flag rules every flag-setting VU arithmetic instruction shares: operand
// conditioning, the MAC flag update (with the result clamp) of one component, and the status
// word rebuilt from the MAC flag. The VU is told by its register file: vu1Regs takes
// vu1Overflow for its results, every other file vu0Overflow; operands of both units follow
// vu0Overflow.
#pragma once

#include "vemux/Config/Config.h"
#include "vemux/VU/VuRegisters.h"

#include <bit>
#include <cstdint>

inline constexpr uint32_t kVuSignBit = 0x80000000u;
inline constexpr uint32_t kVuExponent = 0x7F800000u;
inline constexpr uint32_t kVuLargest = 0x7F7FFFFFu;

// Exponent 0 reads as the signed zero; exponent 255 as the signed largest value when `clamp`
// (vu0Overflow) is on.
[[gnu::always_inline]] inline uint32_t vuConditionOperand(uint32_t value, bool clamp)
{
  const uint32_t exponent = value & kVuExponent;
  if (exponent == 0)
    return value & kVuSignBit;
  if (exponent == kVuExponent && clamp)
    return (value & kVuSignBit) | kVuLargest;
  return value;
}

[[gnu::always_inline]] inline bool vuOperandClamp()
{
  return g_emulator_config.Cpu.Recompiler.vu0Overflow;
}

[[gnu::always_inline]] inline uint32_t vuConditionOperand(uint32_t value)
{
  return vuConditionOperand(value, vuOperandClamp());
}

inline float vuFloat(uint32_t bits)
{
  return std::bit_cast<float>(bits);
}

[[gnu::always_inline]] inline float vuConditioned(uint32_t value, bool clamp = vuOperandClamp())
{
  return vuFloat(vuConditionOperand(value, clamp));
}

[[gnu::always_inline]] inline bool vuResultClamped(const VuRegisters& regs)
{
  const auto& recompiler = g_emulator_config.Cpu.Recompiler;
  return &regs == &vu1Regs ? recompiler.vu1Overflow : recompiler.vu0Overflow;
}

// Lane 0 is x: its flags sit in the highest bit of each MAC group.
template <int Lane>
[[gnu::always_inline]] inline uint32_t vuMacUpdate(VuRegisters& regs, float result)
{
  constexpr int shift = 3 - Lane;
  const uint32_t bits = std::bit_cast<uint32_t>(result);
  const uint32_t sign = bits & kVuSignBit;
  uint32_t mac = (regs.macFlag & ~(0x1111u << shift)) | ((sign >> 31) << (4 + shift));
  uint32_t stored = bits;
  if (result == 0.0f)
  {
    mac |= 1u << shift;
  }
  else if ((bits & kVuExponent) == kVuExponent)
  {
    mac |= 1u << (12 + shift);
    if (vuResultClamped(regs))
      stored = sign | kVuLargest;
  }
  else if ((bits & kVuExponent) == 0)
  {
    mac |= (1u << (8 + shift)) | (1u << shift);
    stored = sign;
  }
  regs.macFlag = mac;
  return stored;
}

template <int Lane>
[[gnu::always_inline]] inline void vuMacClear(VuRegisters& regs)
{
  regs.macFlag &= ~(0x1111u << (3 - Lane));
}

inline uint32_t vuMacUpdateX(VuRegisters& regs, float result)
{
  return vuMacUpdate<0>(regs, result);
}
inline uint32_t vuMacUpdateY(VuRegisters& regs, float result)
{
  return vuMacUpdate<1>(regs, result);
}
inline uint32_t vuMacUpdateZ(VuRegisters& regs, float result)
{
  return vuMacUpdate<2>(regs, result);
}
inline uint32_t vuMacUpdateW(VuRegisters& regs, float result)
{
  return vuMacUpdate<3>(regs, result);
}
inline void vuMacClearX(VuRegisters& regs)
{
  vuMacClear<0>(regs);
}
inline void vuMacClearY(VuRegisters& regs)
{
  vuMacClear<1>(regs);
}
inline void vuMacClearZ(VuRegisters& regs)
{
  vuMacClear<2>(regs);
}
inline void vuMacClearW(VuRegisters& regs)
{
  vuMacClear<3>(regs);
}

// Z, S, U and O of any component; everything else of the earlier word is dropped.
[[gnu::always_inline]] inline void vuStatusFromMac(VuRegisters& regs)
{
  const uint32_t mac = regs.macFlag;
  regs.statusFlag = ((mac & 0x000F) ? 1u : 0u) | ((mac & 0x00F0) ? 2u : 0u) | ((mac & 0x0F00) ? 4u : 0u) |
                    ((mac & 0xF000) ? 8u : 0u);
}
