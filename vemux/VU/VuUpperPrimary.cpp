// Upper-table entries 0-47: add, subtract, multiply, multiply-add, multiply-subtract, maximum and
// minimum in their broadcast, Q, I and full-vector forms, and OPMSUB.
#include "vemux/VU/VuUpperBodies.h"

#include "vemux/VU/VuUpperArith.h"

namespace {

using namespace VuUpperArith;

// MAX and MINI compare the patterns as signed integers, which orders floats (-0.0 below +0.0,
// NaNs beyond the infinities by their sign) except that two negatives order the other way round.
// No conditioning, no flags; with fd 0 nothing happens.
template <int Unit, bool Maximum, Src Source, int Bc>
void MinMax()
{
  VuRegisters& regs = vuRegisterFiles[Unit];
  const Fields fields = Decode(regs.code);
  if (fields.fd == 0)
    return;
  const uint32_t scalar = ScalarOperand<Source, Bc>(regs, fields);
  VuVector& dst = regs.VF[fields.fd];
  for (int lane = 0; lane < 4; ++lane)
  {
    if (!(fields.dest & (8u >> lane)))
      continue;
    const int32_t a = static_cast<int32_t>(regs.VF[fields.fs].lane[lane]);
    const int32_t b = static_cast<int32_t>(Source == Src::Vector ? regs.VF[fields.ft].lane[lane] : scalar);
    const bool both_negative = (a & b) < 0;
    const bool take_larger = Maximum != both_negative;
    dst.lane[lane] = static_cast<uint32_t>(take_larger ? (a > b ? a : b) : (a < b ? a : b));
  }
}

// The x, y and z of ACC minus the cross product; the w component and its MAC bits are left as
// they are.
template <int Unit>
void OuterProductSubtract()
{
  VuRegisters& regs = vuRegisterFiles[Unit];
  const Fields fields = Decode(regs.code);
  const CrossOperands c = ReadCrossOperands(regs, fields);
  const uint32_t x = vuMacUpdateX(regs, vuSub(vuConditioned(regs.ACC.lane[0]), vuMul(c.fsy, c.ftz)));
  const uint32_t y = vuMacUpdateY(regs, vuSub(vuConditioned(regs.ACC.lane[1]), vuMul(c.fsz, c.ftx)));
  const uint32_t z = vuMacUpdateZ(regs, vuSub(vuConditioned(regs.ACC.lane[2]), vuMul(c.fty, c.fsx)));
  vuStatusFromMac(regs);
  if (fields.fd == 0)
    return;
  VuVector& dst = regs.VF[fields.fd];
  dst.lane[0] = x;
  dst.lane[1] = y;
  dst.lane[2] = z;
}

} // namespace

namespace VuUpper {

VU_UPPER(ADDx, Arith<Unit, Op::Add, Src::Broadcast, 0, false>())
VU_UPPER(ADDy, Arith<Unit, Op::Add, Src::Broadcast, 1, false>())
VU_UPPER(ADDz, Arith<Unit, Op::Add, Src::Broadcast, 2, false>())
VU_UPPER(ADDw, Arith<Unit, Op::Add, Src::Broadcast, 3, false>())
VU_UPPER(SUBx, Arith<Unit, Op::Sub, Src::Broadcast, 0, false>())
VU_UPPER(SUBy, Arith<Unit, Op::Sub, Src::Broadcast, 1, false>())
VU_UPPER(SUBz, Arith<Unit, Op::Sub, Src::Broadcast, 2, false>())
VU_UPPER(SUBw, Arith<Unit, Op::Sub, Src::Broadcast, 3, false>())
VU_UPPER(MADDx, Arith<Unit, Op::Madd, Src::Broadcast, 0, false>())
VU_UPPER(MADDy, Arith<Unit, Op::Madd, Src::Broadcast, 1, false>())
VU_UPPER(MADDz, Arith<Unit, Op::Madd, Src::Broadcast, 2, false>())
VU_UPPER(MADDw, Arith<Unit, Op::Madd, Src::Broadcast, 3, false>())
VU_UPPER(MSUBx, Arith<Unit, Op::Msub, Src::Broadcast, 0, false>())
VU_UPPER(MSUBy, Arith<Unit, Op::Msub, Src::Broadcast, 1, false>())
VU_UPPER(MSUBz, Arith<Unit, Op::Msub, Src::Broadcast, 2, false>())
VU_UPPER(MSUBw, Arith<Unit, Op::Msub, Src::Broadcast, 3, false>())
VU_UPPER(MAXx, MinMax<Unit, true, Src::Broadcast, 0>())
VU_UPPER(MAXy, MinMax<Unit, true, Src::Broadcast, 1>())
VU_UPPER(MAXz, MinMax<Unit, true, Src::Broadcast, 2>())
VU_UPPER(MAXw, MinMax<Unit, true, Src::Broadcast, 3>())
VU_UPPER(MINIx, MinMax<Unit, false, Src::Broadcast, 0>())
VU_UPPER(MINIy, MinMax<Unit, false, Src::Broadcast, 1>())
VU_UPPER(MINIz, MinMax<Unit, false, Src::Broadcast, 2>())
VU_UPPER(MINIw, MinMax<Unit, false, Src::Broadcast, 3>())
VU_UPPER(MULx, Arith<Unit, Op::Mul, Src::Broadcast, 0, false>())
VU_UPPER(MULy, Arith<Unit, Op::Mul, Src::Broadcast, 1, false>())
VU_UPPER(MULz, Arith<Unit, Op::Mul, Src::Broadcast, 2, false>())
VU_UPPER(MULw, Arith<Unit, Op::Mul, Src::Broadcast, 3, false>())
VU_UPPER(MULq, Arith<Unit, Op::Mul, Src::Q, 0, false>())
VU_UPPER(MAXi, MinMax<Unit, true, Src::I, 0>())
VU_UPPER(MULi, Arith<Unit, Op::Mul, Src::I, 0, false>())
VU_UPPER(MINIi, MinMax<Unit, false, Src::I, 0>())
VU_UPPER(ADDq, Arith<Unit, Op::Add, Src::Q, 0, false>())
VU_UPPER(MADDq, Arith<Unit, Op::Madd, Src::Q, 0, false>())
VU_UPPER(ADDi, Arith<Unit, Op::Add, Src::I, 0, false, true>())
VU_UPPER(MADDi, Arith<Unit, Op::Madd, Src::I, 0, false>())
VU_UPPER(SUBq, Arith<Unit, Op::Sub, Src::Q, 0, false>())
VU_UPPER(MSUBq, Arith<Unit, Op::Msub, Src::Q, 0, false>())
VU_UPPER(SUBi, Arith<Unit, Op::Sub, Src::I, 0, false>())
VU_UPPER(MSUBi, Arith<Unit, Op::Msub, Src::I, 0, false>())
VU_UPPER(ADD, Arith<Unit, Op::Add, Src::Vector, 0, false>())
VU_UPPER(MADD, Arith<Unit, Op::Madd, Src::Vector, 0, false>())
VU_UPPER(MUL, Arith<Unit, Op::Mul, Src::Vector, 0, false>())
VU_UPPER(MAX, MinMax<Unit, true, Src::Vector, 0>())
VU_UPPER(SUB, Arith<Unit, Op::Sub, Src::Vector, 0, false>())
VU_UPPER(MSUB, Arith<Unit, Op::Msub, Src::Vector, 0, false>())
VU_UPPER(OPMSUB, OuterProductSubtract<Unit>())
VU_UPPER(MINI, MinMax<Unit, false, Src::Vector, 0>())

} // namespace VuUpper
