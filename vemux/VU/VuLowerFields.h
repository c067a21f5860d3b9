// What the lower instruction bodies share: the field decoding of the lower word, the data
// addressing of both units, lane-wise quadword moves, the VI write backup and the branch rules.
#pragma once

#include "vemux/VU/VuFlags.h"
#include "vemux/VU/VuRegisters.h"

#include <cstdint>
#include <cstring>

namespace VuLowerFields {

template <int Unit>
VuRegisters& Regs()
{
  return vuRegisterFiles[Unit];
}

inline uint32_t Ft(uint32_t code)
{
  return (code >> 16) & 31;
}
inline uint32_t Fs(uint32_t code)
{
  return (code >> 11) & 31;
}
// VI register numbers use the low four bits of their field.
inline uint32_t It(uint32_t code)
{
  return (code >> 16) & 15;
}
inline uint32_t Is(uint32_t code)
{
  return (code >> 11) & 15;
}
inline uint32_t Id(uint32_t code)
{
  return (code >> 6) & 15;
}
// x = 8, y = 4, z = 2, w = 1.
inline uint32_t Dest(uint32_t code)
{
  return (code >> 21) & 15;
}
inline uint32_t Fsf(uint32_t code)
{
  return (code >> 21) & 3;
}
inline uint32_t Ftf(uint32_t code)
{
  return (code >> 23) & 3;
}
inline int32_t Imm11(uint32_t code)
{
  return static_cast<int32_t>(code << 21) >> 21;
}
inline uint32_t Imm15(uint32_t code)
{
  return (code & 0x7FF) | ((code >> 10) & 0x7800);
}
inline uint32_t Imm12(uint32_t code)
{
  return (code & 0x7FF) | ((code >> 10) & 0x800);
}
inline uint32_t Imm24(uint32_t code)
{
  return code & 0xFFFFFF;
}
// Bits 6-9, with bit 10 as the sign.
inline uint16_t Imm5(uint32_t code)
{
  return static_cast<uint16_t>(static_cast<int32_t>(code << 21) >> 27);
}

inline bool LaneSelected(uint32_t dest, int lane)
{
  return (dest & (8u >> lane)) != 0;
}

// The quadword at quadword index q: VU0 wraps at 256 quadwords and reaches VU1's VF and VI slots
// when bit 10 is set; VU1 wraps at 1024.
inline uint8_t* Quadword(VuRegisters& regs, uint32_t q)
{
  return vuDataQuadword(regs, (q & 0xFFFF) * 16);
}

inline uint32_t ReadWord(const uint8_t* quadword, int lane)
{
  uint32_t value;
  std::memcpy(&value, quadword + lane * 4, 4);
  return value;
}
inline void WriteWord(uint8_t* quadword, int lane, uint32_t value)
{
  std::memcpy(quadword + lane * 4, &value, 4);
}

// The selected lanes of VF[ft] from the quadword at q; nothing with ft 0.
inline void LoadLanes(VuRegisters& regs, uint32_t code, uint32_t q)
{
  const uint32_t ft = Ft(code);
  if (ft == 0)
    return;
  const uint8_t* source = Quadword(regs, q);
  for (int lane = 0; lane < 4; ++lane)
  {
    if (LaneSelected(Dest(code), lane))
      regs.VF[ft].lane[lane] = ReadWord(source, lane);
  }
}

// The selected lanes of VF[fs] (VF0 too) into the quadword at q.
inline void StoreLanes(VuRegisters& regs, uint32_t code, uint32_t q)
{
  uint8_t* target = Quadword(regs, q);
  const VuVector value = regs.VF[Fs(code)];
  for (int lane = 0; lane < 4; ++lane)
  {
    if (LaneSelected(Dest(code), lane))
      WriteWord(target, lane, value.lane[lane]);
  }
}

// The low half of the last selected lane at q, or nothing when no lane is selected.
inline bool LoadHalf(VuRegisters& regs, uint32_t code, uint32_t q, uint16_t* value)
{
  const uint8_t* source = Quadword(regs, q);
  bool any = false;
  for (int lane = 0; lane < 4; ++lane)
  {
    if (LaneSelected(Dest(code), lane))
    {
      *value = static_cast<uint16_t>(ReadWord(source, lane));
      any = true;
    }
  }
  return any;
}

inline void StoreHalf(VuRegisters& regs, uint32_t code, uint32_t q, uint16_t value)
{
  uint8_t* target = Quadword(regs, q);
  for (int lane = 0; lane < 4; ++lane)
  {
    if (LaneSelected(Dest(code), lane))
      WriteWord(target, lane, value);
  }
}

// Before an integer write to VI[reg]: keeps the value from before the first of close writes to
// the same register, so that a branch within the next two cycles compares the older value.
inline void RecordIntegerWrite(VuRegisters& regs, uint32_t reg)
{
  if (regs.viBackupCycles == 0 || reg != regs.viBackupReg)
  {
    regs.viBackupReg = reg;
    regs.viBackupValue = vuIntRegister(regs, static_cast<int>(reg));
  }
  regs.viBackupCycles = 2;
}

inline void WriteWithBackup(VuRegisters& regs, uint32_t reg, uint16_t value)
{
  if (reg == 0)
    return;
  RecordIntegerWrite(regs, reg);
  vuSetIntRegister(regs, static_cast<int>(reg), value);
}

// VI[reg] as a conditional branch reads it.
inline uint16_t BranchOperand(const VuRegisters& regs, uint32_t reg)
{
  if (regs.viBackupCycles != 0 && reg == regs.viBackupReg)
    return static_cast<uint16_t>(regs.viBackupValue);
  return vuIntRegister(regs, static_cast<int>(reg));
}

// Exponent 255 becomes the signed largest value when vu0Overflow is on, exponent 0 the signed
// zero; both units follow vu0Overflow here.
inline uint32_t ClampResult(uint32_t bits)
{
  const uint32_t exponent = bits & kVuExponent;
  if (exponent == kVuExponent && vuOperandClamp())
    return (bits & kVuSignBit) | kVuLargest;
  if (exponent == 0)
    return bits & kVuSignBit;
  return bits;
}

// The selected lanes of VF[ft] = value; nothing with ft 0.
inline void BroadcastToFt(VuRegisters& regs, uint32_t code, uint32_t value)
{
  const uint32_t ft = Ft(code);
  if (ft == 0)
    return;
  for (int lane = 0; lane < 4; ++lane)
  {
    if (LaneSelected(Dest(code), lane))
      regs.VF[ft].lane[lane] = value;
  }
}

} // namespace VuLowerFields

// Defines a lower body of VuLowerBodies.h for both units.
#define VU_LOWER(name, ...) \
  template <int Unit>       \
  void name()               \
  {                         \
    __VA_ARGS__;            \
  }                         \
  template void name<0>();  \
  template void name<1>();
