// The FD-group members (upper-table entries 60-63): the accumulator forms, the outer-product
// start, the fixed-point conversions, ABS and CLIP; and the four dispatchers into their sub-tables.
#include "vemux/VU/VuUpperBodies.h"

#include "vemux/VU/VuTables.h"
#include "vemux/VU/VuUpperArith.h"

namespace {

using namespace VuUpperArith;

// Fraction bits 0, 4, 12 or 15; both scales are exact powers of two.
constexpr float ScaleDown(int bits)
{
  return 1.0f / static_cast<float>(1 << bits);
}
constexpr float ScaleUp(int bits)
{
  return static_cast<float>(1 << bits);
}

// VF[ft] from VF[fs] lane by lane, each dest lane through `convert`, with no conditioning and no
// flags; nothing happens with ft 0.
template <int Unit, typename Convert>
void ConvertLanes(Convert convert)
{
  VuRegisters& regs = vuRegisterFiles[Unit];
  const Fields fields = Decode(regs.code);
  if (fields.ft == 0)
    return;
  for (int lane = 0; lane < 4; ++lane)
  {
    if (fields.dest & (8u >> lane))
      regs.VF[fields.ft].lane[lane] = convert(regs.VF[fields.fs].lane[lane]);
  }
}

// The lane read as a signed integer, converted in the rounding mode in force, then scaled.
template <int Unit, int FractionBits>
void IntToFloat()
{
  ConvertLanes<Unit>([](uint32_t bits) {
    float value = static_cast<float>(static_cast<int32_t>(bits));
    if constexpr (FractionBits != 0)
      value = vuMul(value, ScaleDown(FractionBits));
    return std::bit_cast<uint32_t>(value);
  });
}

// Scaled, then truncated toward zero; a magnitude of 2^31 or more, an infinity or a NaN saturates
// by its sign.
template <int Unit, int FractionBits>
void FloatToInt()
{
  ConvertLanes<Unit>([](uint32_t bits) {
    float value = vuFloat(bits);
    if constexpr (FractionBits != 0)
      value = vuMul(value, ScaleUp(FractionBits));
    const uint32_t scaled = std::bit_cast<uint32_t>(value);
    if ((scaled & 0x7F000000u) < 0x4F000000u)
      return static_cast<uint32_t>(static_cast<int32_t>(value));
    return (scaled & kVuSignBit) ? 0x80000000u : 0x7FFFFFFFu;
  });
}

template <int Unit>
void Absolute()
{
  ConvertLanes<Unit>([](uint32_t bits) { return bits & ~kVuSignBit; });
}

// fs.x, fs.y and fs.z judged against +|ft.w| and -|ft.w| by their patterns; a w of exponent 0
// counts as the largest denormal. The flag keeps the last four judgements.
template <int Unit>
void Clip()
{
  VuRegisters& regs = vuRegisterFiles[Unit];
  const Fields fields = Decode(regs.code);
  const uint32_t w_bits = regs.VF[fields.ft].lane[3];
  const int32_t w = static_cast<int32_t>((w_bits & kVuExponent) == 0 ? 0x007FFFFFu : (w_bits & ~kVuSignBit));
  uint32_t judgement = 0;
  for (int lane = 0; lane < 3; ++lane)
  {
    const uint32_t p = regs.VF[fields.fs].lane[lane];
    if (static_cast<int32_t>(p) > w)
      judgement |= 1u << (2 * lane);
    if (static_cast<int32_t>(p ^ kVuSignBit) > w)
      judgement |= 2u << (2 * lane);
  }
  regs.clipFlag = ((regs.clipFlag << 6) | judgement) & 0x00FFFFFFu;
}

// ACC.x, y and z become the cross products; the dest field is not consulted, ACC.w and its MAC
// bits stay.
template <int Unit>
void OuterProductStart()
{
  VuRegisters& regs = vuRegisterFiles[Unit];
  const Fields fields = Decode(regs.code);
  const CrossOperands c = ReadCrossOperands(regs, fields);
  regs.ACC.lane[0] = vuMacUpdateX(regs, vuMul(c.fsy, c.ftz));
  regs.ACC.lane[1] = vuMacUpdateY(regs, vuMul(c.fsz, c.ftx));
  regs.ACC.lane[2] = vuMacUpdateZ(regs, vuMul(c.fty, c.fsx));
  vuStatusFromMac(regs);
}

// Entry 60 + bc of the upper table: sub-op (bits 6-10) of sub-table FD_bc.
template <int Unit, int Bc>
void UpperFdDispatch()
{
  const VuRegisters& regs = vuRegisterFiles[Unit];
  const auto& tables = Unit == 0 ? vu0UpperFdTables : vu1UpperFdTables;
  tables[Bc][(regs.code >> 6) & 31]();
}

} // namespace

namespace VuUpper {

VU_UPPER(ADDAx, Arith<Unit, Op::Add, Src::Broadcast, 0, true>())
VU_UPPER(ADDAy, Arith<Unit, Op::Add, Src::Broadcast, 1, true>())
VU_UPPER(ADDAz, Arith<Unit, Op::Add, Src::Broadcast, 2, true>())
VU_UPPER(ADDAw, Arith<Unit, Op::Add, Src::Broadcast, 3, true>())
VU_UPPER(SUBAx, Arith<Unit, Op::Sub, Src::Broadcast, 0, true>())
VU_UPPER(SUBAy, Arith<Unit, Op::Sub, Src::Broadcast, 1, true>())
VU_UPPER(SUBAz, Arith<Unit, Op::Sub, Src::Broadcast, 2, true>())
VU_UPPER(SUBAw, Arith<Unit, Op::Sub, Src::Broadcast, 3, true>())
VU_UPPER(MADDAx, Arith<Unit, Op::Madd, Src::Broadcast, 0, true>())
VU_UPPER(MADDAy, Arith<Unit, Op::Madd, Src::Broadcast, 1, true>())
VU_UPPER(MADDAz, Arith<Unit, Op::Madd, Src::Broadcast, 2, true>())
VU_UPPER(MADDAw, Arith<Unit, Op::Madd, Src::Broadcast, 3, true>())
VU_UPPER(MSUBAx, Arith<Unit, Op::Msub, Src::Broadcast, 0, true>())
VU_UPPER(MSUBAy, Arith<Unit, Op::Msub, Src::Broadcast, 1, true>())
VU_UPPER(MSUBAz, Arith<Unit, Op::Msub, Src::Broadcast, 2, true>())
VU_UPPER(MSUBAw, Arith<Unit, Op::Msub, Src::Broadcast, 3, true>())
VU_UPPER(MULAx, Arith<Unit, Op::Mul, Src::Broadcast, 0, true>())
VU_UPPER(MULAy, Arith<Unit, Op::Mul, Src::Broadcast, 1, true>())
VU_UPPER(MULAz, Arith<Unit, Op::Mul, Src::Broadcast, 2, true>())
VU_UPPER(MULAw, Arith<Unit, Op::Mul, Src::Broadcast, 3, true>())
VU_UPPER(ITOF0, IntToFloat<Unit, 0>())
VU_UPPER(ITOF4, IntToFloat<Unit, 4>())
VU_UPPER(ITOF12, IntToFloat<Unit, 12>())
VU_UPPER(ITOF15, IntToFloat<Unit, 15>())
VU_UPPER(FTOI0, FloatToInt<Unit, 0>())
VU_UPPER(FTOI4, FloatToInt<Unit, 4>())
VU_UPPER(FTOI12, FloatToInt<Unit, 12>())
VU_UPPER(FTOI15, FloatToInt<Unit, 15>())
VU_UPPER(ADDAq, Arith<Unit, Op::Add, Src::Q, 0, true>())
VU_UPPER(ADDAi, Arith<Unit, Op::Add, Src::I, 0, true>())
VU_UPPER(SUBAq, Arith<Unit, Op::Sub, Src::Q, 0, true>())
VU_UPPER(SUBAi, Arith<Unit, Op::Sub, Src::I, 0, true>())
VU_UPPER(MADDAq, Arith<Unit, Op::Madd, Src::Q, 0, true>())
VU_UPPER(MADDAi, Arith<Unit, Op::Madd, Src::I, 0, true>())
VU_UPPER(MSUBAq, Arith<Unit, Op::Msub, Src::Q, 0, true>())
VU_UPPER(MSUBAi, Arith<Unit, Op::Msub, Src::I, 0, true>())
VU_UPPER(MULAq, Arith<Unit, Op::Mul, Src::Q, 0, true>())
VU_UPPER(MULAi, Arith<Unit, Op::Mul, Src::I, 0, true>())
VU_UPPER(ADDA, Arith<Unit, Op::Add, Src::Vector, 0, true>())
VU_UPPER(SUBA, Arith<Unit, Op::Sub, Src::Vector, 0, true>())
VU_UPPER(MADDA, Arith<Unit, Op::Madd, Src::Vector, 0, true>())
VU_UPPER(MSUBA, Arith<Unit, Op::Msub, Src::Vector, 0, true>())
VU_UPPER(MULA, Arith<Unit, Op::Mul, Src::Vector, 0, true>())
VU_UPPER(ABS, Absolute<Unit>())
VU_UPPER(CLIP, Clip<Unit>())
VU_UPPER(OPMULA, OuterProductStart<Unit>())

} // namespace VuUpper

const VuOps<4> vu0UpperFdDispatch = {UpperFdDispatch<0, 0>, UpperFdDispatch<0, 1>, UpperFdDispatch<0, 2>,
                                     UpperFdDispatch<0, 3>};
const VuOps<4> vu1UpperFdDispatch = {UpperFdDispatch<1, 0>, UpperFdDispatch<1, 1>, UpperFdDispatch<1, 2>,
                                     UpperFdDispatch<1, 3>};
