// The shapes the upper instruction bodies share: the field decoding and the per-component
// arithmetic of the flag-setting forms, by operation and second-operand source.
#pragma once

#include "vemux/VU/VuFlags.h"
#include "vemux/VU/VuFloatOps.h"
#include "vemux/VU/VuRegisters.h"

#include <cstdint>

namespace VuUpperArith {

struct Fields
{
  uint32_t fd;
  uint32_t fs;
  uint32_t ft;
  // x = 8, y = 4, z = 2, w = 1.
  uint32_t dest;
};

inline Fields Decode(uint32_t code)
{
  return {(code >> 6) & 31, (code >> 11) & 31, (code >> 16) & 31, (code >> 21) & 15};
}

enum class Op
{
  Add,
  Sub,
  Mul,
  Madd,
  Msub,
};

// Where the second operand t comes from: a broadcast lane of ft, Q, I, or the same lane of ft.
enum class Src
{
  Broadcast,
  Q,
  I,
  Vector,
};

// The product is rounded before the accumulator takes part.
template <Op Operation>
[[gnu::always_inline]] inline float Compute(float a, float t, uint32_t acc, bool clamp)
{
  if constexpr (Operation == Op::Add)
    return vuAdd(a, t);
  else if constexpr (Operation == Op::Sub)
    return vuSub(a, t);
  else if constexpr (Operation == Op::Mul)
    return vuMul(a, t);
  else if constexpr (Operation == Op::Madd)
    return vuAdd(vuMul(a, t), vuConditioned(acc, clamp));
  else
    return vuSub(vuConditioned(acc, clamp), vuMul(a, t));
}

template <Src Source, int Bc>
inline uint32_t ScalarOperand(VuRegisters& regs, const Fields& fields)
{
  if constexpr (Source == Src::Broadcast)
    return regs.VF[fields.ft].lane[Bc];
  else if constexpr (Source == Src::Q)
    return vuControl(regs, VuReg::Q);
  else if constexpr (Source == Src::I)
    return vuControl(regs, VuReg::I);
  else
    return 0;
}

// The conditioned x, y and z of fs and ft of the outer-product steps, all read before anything is
// written, so the destination may be fs or ft.
struct CrossOperands
{
  float fsx, fsy, fsz, ftx, fty, ftz;
};

inline CrossOperands ReadCrossOperands(const VuRegisters& regs, const Fields& fields)
{
  const VuVector& fs = regs.VF[fields.fs];
  const VuVector& ft = regs.VF[fields.ft];
  return {vuConditioned(fs.lane[0]), vuConditioned(fs.lane[1]), vuConditioned(fs.lane[2]),
          vuConditioned(ft.lane[0]), vuConditioned(ft.lane[1]), vuConditioned(ft.lane[2])};
}

// ADDi under the add/subtract game fix: an operand 25 or more binary orders below the other
// counts as its signed zero.
inline void ApplyAddSubRule(uint32_t& a, uint32_t& t)
{
  const int difference = static_cast<int>((a >> 23) & 0xFF) - static_cast<int>((t >> 23) & 0xFF);
  if (difference >= 25)
    t &= kVuSignBit;
  else if (difference <= -25)
    a &= kVuSignBit;
}

template <int Lane, Op Operation, Src Source, bool AddSubRule>
[[gnu::always_inline]] inline void Component(VuRegisters& regs, const Fields& fields, uint32_t scalar, VuVector& dst, bool store,
                      bool clamp)
{
  if (!(fields.dest & (8u >> Lane)))
  {
    vuMacClear<Lane>(regs);
    return;
  }
  uint32_t a = regs.VF[fields.fs].lane[Lane];
  uint32_t t = Source == Src::Vector ? regs.VF[fields.ft].lane[Lane] : scalar;
  if (AddSubRule && g_emulator_config.Gamefixes.VuAddSub)
    ApplyAddSubRule(a, t);
  const float result =
      Compute<Operation>(vuConditioned(a, clamp), vuConditioned(t, clamp), regs.ACC.lane[Lane], clamp);
  const uint32_t bits = vuMacUpdate<Lane>(regs, result);
  if (store)
    dst.lane[Lane] = bits;
}

// A flag-setting member: into VF[fd] (nothing stored when fd is 0) or into ACC.
template <int Unit, Op Operation, Src Source, int Bc, bool ToAcc, bool AddSubRule = false>
inline void Arith()
{
  VuRegisters& regs = vuRegisterFiles[Unit];
  const Fields fields = Decode(regs.code);
  // A broadcast operand is read before the first component is stored.
  const uint32_t scalar = ScalarOperand<Source, Bc>(regs, fields);
  VuVector& dst = ToAcc ? regs.ACC : regs.VF[fields.fd];
  const bool store = ToAcc || fields.fd != 0;
  // The setting is read once per instruction: a change takes effect from the next one.
  const bool clamp = vuOperandClamp();
  Component<0, Operation, Source, AddSubRule>(regs, fields, scalar, dst, store, clamp);
  Component<1, Operation, Source, AddSubRule>(regs, fields, scalar, dst, store, clamp);
  Component<2, Operation, Source, AddSubRule>(regs, fields, scalar, dst, store, clamp);
  Component<3, Operation, Source, AddSubRule>(regs, fields, scalar, dst, store, clamp);
  vuStatusFromMac(regs);
}

} // namespace VuUpperArith

// Defines an upper body of VuUpperBodies.h by its shape, for both units.
#define VU_UPPER(name, ...) \
  template <int Unit>       \
  void name()               \
  {                         \
    __VA_ARGS__;            \
  }                         \
  template void name<0>();  \
  template void name<1>();
