// The multimedia bodies: lane-wise integer operations on the 128-bit registers, the second
// multiply/divide pipeline (the instructions ending in 1), the parallel multiplies and divides
// and the 128-bit HI/LO moves. Operands are copied before any register is written, so rd may
// name rs or rt.
#include "vemux/EE/EeInterpreterBodies.h"
#include "vemux/EE/EeInterpreterFields.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

using namespace EeInterpreter;

u128 Rs()
{
  return eeCpuRegs.gpr[RsField()];
}

u128 Rt()
{
  return eeCpuRegs.gpr[RtField()];
}

// The whole 128-bit rd, unless rd is register 0.
void WriteRd128(const u128& value)
{
  if (const uint32_t rd = RdField(); rd != 0)
    eeCpuRegs.gpr[rd] = value;
}

template <typename Lane>
struct LaneView
{
  static constexpr int kCount = 16 / sizeof(Lane);
  Lane lane[kCount];
};

template <typename Lane>
LaneView<Lane> Split(const u128& value)
{
  LaneView<Lane> view;
  std::memcpy(view.lane, &value, 16);
  return view;
}

template <typename Lane>
u128 Join(const LaneView<Lane>& view)
{
  u128 value;
  std::memcpy(&value, view.lane, 16);
  return value;
}

// rd.lane[i] = op(i, rs.lane[i], rt.lane[i]) for every lane, when rd is not 0.
template <typename Lane, typename Op>
void Lanewise(Op op)
{
  if (RdField() == 0)
    return;
  const LaneView<Lane> s = Split<Lane>(Rs()), t = Split<Lane>(Rt());
  LaneView<Lane> d;
  for (int i = 0; i < LaneView<Lane>::kCount; ++i)
    d.lane[i] = static_cast<Lane>(op(i, s.lane[i], t.lane[i]));
  WriteRd128(Join(d));
}

template <typename Lane>
Lane Saturate(int64_t value)
{
  return static_cast<Lane>(std::clamp<int64_t>(value, std::numeric_limits<Lane>::min(), std::numeric_limits<Lane>::max()));
}

template <typename Lane>
void SaturatingAdd()
{
  Lanewise<Lane>([](int, Lane a, Lane b) { return Saturate<Lane>(int64_t{a} + int64_t{b}); });
}

template <typename Lane>
void SaturatingSub()
{
  Lanewise<Lane>([](int, Lane a, Lane b) { return Saturate<Lane>(int64_t{a} - int64_t{b}); });
}

template <typename Lane>
void WrappingAdd()
{
  Lanewise<Lane>([](int, Lane a, Lane b) { return a + b; });
}

template <typename Lane>
void WrappingSub()
{
  Lanewise<Lane>([](int, Lane a, Lane b) { return a - b; });
}

template <typename Lane>
Lane Mask(bool condition)
{
  return condition ? static_cast<Lane>(~Lane{0}) : Lane{0};
}

template <typename Lane>
void CompareGreater()
{
  Lanewise<Lane>([](int, Lane a, Lane b) { return Mask<Lane>(a > b); });
}

template <typename Lane>
void CompareEqual()
{
  Lanewise<Lane>([](int, Lane a, Lane b) { return Mask<Lane>(a == b); });
}

template <typename Lane>
void Maximum()
{
  Lanewise<Lane>([](int, Lane a, Lane b) { return std::max(a, b); });
}

template <typename Lane>
void Minimum()
{
  Lanewise<Lane>([](int, Lane a, Lane b) { return std::min(a, b); });
}

// |rt| per lane; the most negative value gives the most positive.
template <typename Lane>
void Absolute()
{
  Lanewise<Lane>([](int, Lane, Lane b) {
    return b == std::numeric_limits<Lane>::min() ? std::numeric_limits<Lane>::max() : static_cast<Lane>(b < 0 ? -b : b);
  });
}

// Shifts of rt's lanes by a fixed count; Lane's signedness picks logical or arithmetic.
template <typename Lane>
void ShiftLeft(uint32_t count)
{
  Lanewise<Lane>([count](int, Lane, Lane b) { return static_cast<Lane>(b << count); });
}

template <typename Lane>
void ShiftRight(uint32_t count)
{
  Lanewise<Lane>([count](int, Lane, Lane b) { return static_cast<Lane>(b >> count); });
}

// Words 0 and 2 of rt shifted by the low 5 bits of rs's words 0 and 2, sign-extended into the
// two doublewords.
template <typename Shift>
void VariableShift(Shift shift)
{
  const u128 s = Rs(), t = Rt();
  u128 d;
  d.u64[0] = SignExtend32(shift(t.u32[0], s.u32[0] & 31));
  d.u64[1] = SignExtend32(shift(t.u32[2], s.u32[2] & 31));
  WriteRd128(d);
}

// rd's lanes picked from rs and rt: pick(i, rs, rt) gives lane i.
template <typename Lane, typename Pick>
void Rearrange(Pick pick)
{
  if (RdField() == 0)
    return;
  const LaneView<Lane> s = Split<Lane>(Rs()), t = Split<Lane>(Rt());
  LaneView<Lane> d;
  for (int i = 0; i < LaneView<Lane>::kCount; ++i)
    d.lane[i] = pick(i, s, t);
  WriteRd128(Join(d));
}

// Lanes of the low (Upper false) or high half of rt and rs interleaved, rt first.
template <typename Lane, bool Upper>
void Interleave()
{
  Rearrange<Lane>([](int i, const LaneView<Lane>& s, const LaneView<Lane>& t) {
    const int source = i / 2 + (Upper ? LaneView<Lane>::kCount / 2 : 0);
    return (i & 1) ? s.lane[source] : t.lane[source];
  });
}

// The even lanes of rt, then the even lanes of rs.
template <typename Lane>
void PackEven()
{
  Rearrange<Lane>([](int i, const LaneView<Lane>& s, const LaneView<Lane>& t) {
    constexpr int half = LaneView<Lane>::kCount / 2;
    return i < half ? t.lane[2 * i] : s.lane[2 * (i - half)];
  });
}

// rd's halfwords per doubleword of rt, from a table of source halfwords within the doubleword.
void HalfwordsPerDoubleword(const int (&order)[4])
{
  Rearrange<uint16_t>(
    [&order](int i, const LaneView<uint16_t>&, const LaneView<uint16_t>& t) { return t.lane[(i & 4) + order[i & 3]]; });
}

void WordsOfRt(const int (&order)[4])
{
  Rearrange<uint32_t>([&order](int i, const LaneView<uint32_t>&, const LaneView<uint32_t>& t) { return t.lane[order[i]]; });
}

// Pipeline k's LO and HI doublewords from a 64-bit value's two words, sign-extended.
void SetLoHi(int k, uint64_t value)
{
  eeCpuRegs.lo.u64[k] = SignExtend32(static_cast<uint32_t>(value));
  eeCpuRegs.hi.u64[k] = SignExtend32(static_cast<uint32_t>(value >> 32));
}

void WriteRdLow(uint64_t value)
{
  if (const uint32_t rd = RdField(); rd != 0)
    eeCpuRegs.gpr[rd].u64[0] = value;
}

// HI.wj:LO.wj joined, the accumulator of pipeline k = j / 2.
uint64_t Accumulator(int j)
{
  return (static_cast<uint64_t>(eeCpuRegs.hi.u32[j]) << 32) | eeCpuRegs.lo.u32[j];
}

int64_t SignedProduct(uint32_t a, uint32_t b)
{
  return int64_t{static_cast<int32_t>(a)} * static_cast<int32_t>(b);
}

// PMULTW, PMULTUW and the multiply-accumulates PMADDUW, PMADDW and PMSUBW: for k = 0, 1 the 64-bit
// value of words 2k of rs and rt goes to LO.dk and HI.dk (a word each, sign-extended) and whole to
// rd.dk.
template <typename Product>
void ParallelWordProducts(Product product)
{
  const u128 s = Rs(), t = Rt();
  u128 d;
  for (int k = 0; k < 2; ++k)
  {
    d.u64[k] = product(k, s.u32[2 * k], t.u32[2 * k]);
    SetLoHi(k, d.u64[k]);
  }
  WriteRd128(d);
}

// The eight signed 16 x 16 products of rs and rt.
LaneView<int32_t> HalfwordProducts(int first)
{
  const LaneView<int16_t> s = Split<int16_t>(Rs()), t = Split<int16_t>(Rt());
  LaneView<int32_t> p;
  for (int i = 0; i < 4; ++i)
    p.lane[i] = int32_t{s.lane[first + i]} * t.lane[first + i];
  return p;
}

// PMULTH, PMADDH and PMSUBH: the products p0..p7 go to LO = p0, p1, p4, p5 and
// HI = p2, p3, p6, p7, replacing, adding or subtracting; rd = LO.w0, HI.w0, LO.w2, HI.w2.
template <typename Combine>
void ParallelMultiplyHalfwords(Combine combine)
{
  const LaneView<int32_t> low = HalfwordProducts(0), high = HalfwordProducts(4);
  const int32_t p[8] = {low.lane[0], low.lane[1], low.lane[2], low.lane[3], high.lane[0], high.lane[1], high.lane[2], high.lane[3]};
  const int loSource[4] = {0, 1, 4, 5}, hiSource[4] = {2, 3, 6, 7};
  for (int w = 0; w < 4; ++w)
  {
    eeCpuRegs.lo.u32[w] = combine(eeCpuRegs.lo.u32[w], static_cast<uint32_t>(p[loSource[w]]));
    eeCpuRegs.hi.u32[w] = combine(eeCpuRegs.hi.u32[w], static_cast<uint32_t>(p[hiSource[w]]));
  }
  u128 d;
  d.u32[0] = eeCpuRegs.lo.u32[0];
  d.u32[1] = eeCpuRegs.hi.u32[0];
  d.u32[2] = eeCpuRegs.lo.u32[2];
  d.u32[3] = eeCpuRegs.hi.u32[2];
  WriteRd128(d);
}

// PHMADH and PHMSBH: rd.wi = p(2i+1) +/- p(2i); LO and HI keep the sums and the odd products
// (complemented for the subtracting form).
template <bool Subtract>
void HorizontalMultiplyHalfwords()
{
  const LaneView<int32_t> low = HalfwordProducts(0), high = HalfwordProducts(4);
  const int32_t p[8] = {low.lane[0], low.lane[1], low.lane[2], low.lane[3], high.lane[0], high.lane[1], high.lane[2], high.lane[3]};
  u128 d;
  for (int i = 0; i < 4; ++i)
  {
    const uint32_t odd = static_cast<uint32_t>(p[2 * i + 1]), even = static_cast<uint32_t>(p[2 * i]);
    d.u32[i] = Subtract ? odd - even : odd + even;
  }
  const auto side = [](uint32_t product) { return Subtract ? ~product : product; };
  eeCpuRegs.lo.u32[0] = d.u32[0];
  eeCpuRegs.lo.u32[1] = side(static_cast<uint32_t>(p[1]));
  eeCpuRegs.lo.u32[2] = d.u32[2];
  eeCpuRegs.lo.u32[3] = side(static_cast<uint32_t>(p[5]));
  eeCpuRegs.hi.u32[0] = d.u32[1];
  eeCpuRegs.hi.u32[1] = side(static_cast<uint32_t>(p[3]));
  eeCpuRegs.hi.u32[2] = d.u32[3];
  eeCpuRegs.hi.u32[3] = side(static_cast<uint32_t>(p[7]));
  WriteRd128(d);
}

int32_t SaturateWord(int64_t value)
{
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

// Lane arithmetic.
VEMUX_JIT_CALL void EeInterpreter::PADDW() { WrappingAdd<uint32_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PADDH() { WrappingAdd<uint16_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PADDB() { WrappingAdd<uint8_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PSUBW() { WrappingSub<uint32_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PSUBH() { WrappingSub<uint16_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PSUBB() { WrappingSub<uint8_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PADDSW() { SaturatingAdd<int32_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PADDSH() { SaturatingAdd<int16_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PADDSB() { SaturatingAdd<int8_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PSUBSW() { SaturatingSub<int32_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PSUBSH() { SaturatingSub<int16_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PSUBSB() { SaturatingSub<int8_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PADDUW() { SaturatingAdd<uint32_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PADDUH() { SaturatingAdd<uint16_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PADDUB() { SaturatingAdd<uint8_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PSUBUW() { SaturatingSub<uint32_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PSUBUH() { SaturatingSub<uint16_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PSUBUB() { SaturatingSub<uint8_t>(); }

VEMUX_JIT_CALL void EeInterpreter::PADSBH()
{
  Lanewise<uint16_t>([](int i, uint16_t a, uint16_t b) { return i < 4 ? a - b : a + b; });
}

// Comparisons, extremes and absolute values.
VEMUX_JIT_CALL void EeInterpreter::PCGTW() { CompareGreater<int32_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PCGTH() { CompareGreater<int16_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PCGTB() { CompareGreater<int8_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PCEQW() { CompareEqual<uint32_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PCEQH() { CompareEqual<uint16_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PCEQB() { CompareEqual<uint8_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PMAXW() { Maximum<int32_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PMAXH() { Maximum<int16_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PMINW() { Minimum<int32_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PMINH() { Minimum<int16_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PABSW() { Absolute<int32_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PABSH() { Absolute<int16_t>(); }

// 128-bit logic.
VEMUX_JIT_CALL void EeInterpreter::PAND() { Lanewise<uint64_t>([](int, uint64_t a, uint64_t b) { return a & b; }); }
VEMUX_JIT_CALL void EeInterpreter::POR() { Lanewise<uint64_t>([](int, uint64_t a, uint64_t b) { return a | b; }); }
VEMUX_JIT_CALL void EeInterpreter::PXOR() { Lanewise<uint64_t>([](int, uint64_t a, uint64_t b) { return a ^ b; }); }
VEMUX_JIT_CALL void EeInterpreter::PNOR() { Lanewise<uint64_t>([](int, uint64_t a, uint64_t b) { return ~(a | b); }); }

// Shifts.
VEMUX_JIT_CALL void EeInterpreter::PSLLH() { ShiftLeft<uint16_t>(SaField() & 15); }
VEMUX_JIT_CALL void EeInterpreter::PSRLH() { ShiftRight<uint16_t>(SaField() & 15); }
VEMUX_JIT_CALL void EeInterpreter::PSRAH() { ShiftRight<int16_t>(SaField() & 15); }
VEMUX_JIT_CALL void EeInterpreter::PSLLW() { ShiftLeft<uint32_t>(SaField()); }
VEMUX_JIT_CALL void EeInterpreter::PSRLW() { ShiftRight<uint32_t>(SaField()); }
VEMUX_JIT_CALL void EeInterpreter::PSRAW() { ShiftRight<int32_t>(SaField()); }

VEMUX_JIT_CALL void EeInterpreter::PSLLVW()
{
  VariableShift([](uint32_t value, uint32_t count) { return value << count; });
}

VEMUX_JIT_CALL void EeInterpreter::PSRLVW()
{
  VariableShift([](uint32_t value, uint32_t count) { return value >> count; });
}

VEMUX_JIT_CALL void EeInterpreter::PSRAVW()
{
  VariableShift([](uint32_t value, uint32_t count) { return static_cast<uint32_t>(static_cast<int32_t>(value) >> count); });
}

// The 256-bit rs:rt shifted right by SA bytes; bytes beyond rs's top are zero.
VEMUX_JIT_CALL void EeInterpreter::QFSRV()
{
  if (RdField() == 0)
    return;
  uint8_t joined[32];
  const u128 s = Rs(), t = Rt();
  std::memcpy(joined, &t, 16);
  std::memcpy(joined + 16, &s, 16);
  u128 d;
  for (uint32_t i = 0; i < 16; ++i)
  {
    const uint64_t from = uint64_t{i} + eeCpuRegs.shiftAmount;
    d.u8[i] = from < 32 ? joined[from] : 0;
  }
  WriteRd128(d);
}

VEMUX_JIT_CALL void EeInterpreter::PLZCW()
{
  const uint32_t rd = RdField();
  if (rd == 0)
    return;
  const u128 s = Rs();
  for (int i = 0; i < 2; ++i)
  {
    const uint32_t value = static_cast<int32_t>(s.u32[i]) < 0 ? ~s.u32[i] : s.u32[i];
    eeCpuRegs.gpr[rd].u32[i] = (value == 0 ? 32 : __builtin_clz(value)) - 1;
  }
}

// Packing, extension and rearrangement.
VEMUX_JIT_CALL void EeInterpreter::PEXTLW() { Interleave<uint32_t, false>(); }
VEMUX_JIT_CALL void EeInterpreter::PEXTUW() { Interleave<uint32_t, true>(); }
VEMUX_JIT_CALL void EeInterpreter::PEXTLH() { Interleave<uint16_t, false>(); }
VEMUX_JIT_CALL void EeInterpreter::PEXTUH() { Interleave<uint16_t, true>(); }
VEMUX_JIT_CALL void EeInterpreter::PEXTLB() { Interleave<uint8_t, false>(); }
VEMUX_JIT_CALL void EeInterpreter::PEXTUB() { Interleave<uint8_t, true>(); }
VEMUX_JIT_CALL void EeInterpreter::PPACW() { PackEven<uint32_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PPACH() { PackEven<uint16_t>(); }
VEMUX_JIT_CALL void EeInterpreter::PPACB() { PackEven<uint8_t>(); }

VEMUX_JIT_CALL void EeInterpreter::PINTH()
{
  Rearrange<uint16_t>([](int i, const LaneView<uint16_t>& s, const LaneView<uint16_t>& t) {
    return (i & 1) ? s.lane[4 + i / 2] : t.lane[i / 2];
  });
}

VEMUX_JIT_CALL void EeInterpreter::PINTEH()
{
  Rearrange<uint16_t>([](int i, const LaneView<uint16_t>& s, const LaneView<uint16_t>& t) {
    return (i & 1) ? s.lane[i & ~1] : t.lane[i & ~1];
  });
}

VEMUX_JIT_CALL void EeInterpreter::PCPYLD()
{
  const u128 s = Rs(), t = Rt();
  WriteRd128(u128::From64(t.u64[0], s.u64[0]));
}

VEMUX_JIT_CALL void EeInterpreter::PCPYUD()
{
  const u128 s = Rs(), t = Rt();
  WriteRd128(u128::From64(s.u64[1], t.u64[1]));
}

VEMUX_JIT_CALL void EeInterpreter::PCPYH()
{
  HalfwordsPerDoubleword({0, 0, 0, 0});
}

VEMUX_JIT_CALL void EeInterpreter::PEXEH() { HalfwordsPerDoubleword({2, 1, 0, 3}); }
VEMUX_JIT_CALL void EeInterpreter::PREVH() { HalfwordsPerDoubleword({3, 2, 1, 0}); }
VEMUX_JIT_CALL void EeInterpreter::PEXCH() { HalfwordsPerDoubleword({0, 2, 1, 3}); }
VEMUX_JIT_CALL void EeInterpreter::PEXEW() { WordsOfRt({2, 1, 0, 3}); }
VEMUX_JIT_CALL void EeInterpreter::PROT3W() { WordsOfRt({1, 2, 0, 3}); }
VEMUX_JIT_CALL void EeInterpreter::PEXCW() { WordsOfRt({0, 2, 1, 3}); }

VEMUX_JIT_CALL void EeInterpreter::PEXT5()
{
  Lanewise<uint32_t>([](int, uint32_t, uint32_t word) {
    const uint32_t x = word & 0xFFFF;
    return ((x << 3) & 0xF8) | ((x << 6) & 0xF800) | ((x << 9) & 0xF80000) | ((x << 16) & 0x80000000);
  });
}

VEMUX_JIT_CALL void EeInterpreter::PPAC5()
{
  Lanewise<uint32_t>([](int, uint32_t, uint32_t x) {
    return ((x >> 3) & 0x1F) | ((x >> 6) & 0x3E0) | ((x >> 9) & 0x7C00) | ((x >> 16) & 0x8000);
  });
}

// HI/LO moves.
VEMUX_JIT_CALL void EeInterpreter::PMFHI() { WriteRd128(eeCpuRegs.hi); }
VEMUX_JIT_CALL void EeInterpreter::PMFLO() { WriteRd128(eeCpuRegs.lo); }
VEMUX_JIT_CALL void EeInterpreter::PMTHI() { eeCpuRegs.hi = Rs(); }
VEMUX_JIT_CALL void EeInterpreter::PMTLO() { eeCpuRegs.lo = Rs(); }
VEMUX_JIT_CALL void EeInterpreter::MFHI1() { WriteRdLow(eeCpuRegs.hi.u64[1]); }
VEMUX_JIT_CALL void EeInterpreter::MFLO1() { WriteRdLow(eeCpuRegs.lo.u64[1]); }
VEMUX_JIT_CALL void EeInterpreter::MTHI1() { eeCpuRegs.hi.u64[1] = Rs().u64[0]; }
VEMUX_JIT_CALL void EeInterpreter::MTLO1() { eeCpuRegs.lo.u64[1] = Rs().u64[0]; }

VEMUX_JIT_CALL void EeInterpreter::PMTHL()
{
  if (SaField() != 0)
    return;
  const u128 s = Rs();
  eeCpuRegs.lo.u32[0] = s.u32[0];
  eeCpuRegs.hi.u32[0] = s.u32[1];
  eeCpuRegs.lo.u32[2] = s.u32[2];
  eeCpuRegs.hi.u32[2] = s.u32[3];
}

VEMUX_JIT_CALL void EeInterpreter::PMFHL()
{
  const u128 lo = eeCpuRegs.lo, hi = eeCpuRegs.hi;
  u128 d;
  switch (SaField())
  {
    case 0:
    case 1:
    {
      const int w = static_cast<int>(SaField());
      d.u32[0] = lo.u32[w];
      d.u32[1] = hi.u32[w];
      d.u32[2] = lo.u32[w + 2];
      d.u32[3] = hi.u32[w + 2];
      break;
    }
    case 2:
      for (int k = 0; k < 2; ++k)
      {
        const int64_t joined = static_cast<int64_t>((uint64_t{hi.u32[2 * k]} << 32) | lo.u32[2 * k]);
        d.s64[k] = SaturateWord(joined);
      }
      break;
    case 3:
    {
      const uint16_t halves[8] = {lo.u16[0], lo.u16[2], hi.u16[0], hi.u16[2], lo.u16[4], lo.u16[6], hi.u16[4], hi.u16[6]};
      std::memcpy(&d, halves, 16);
      break;
    }
    case 4:
    {
      const uint32_t words[8] = {lo.u32[0], lo.u32[1], hi.u32[0], hi.u32[1], lo.u32[2], lo.u32[3], hi.u32[2], hi.u32[3]};
      for (int i = 0; i < 8; ++i)
        d.s16[i] = static_cast<int16_t>(std::clamp<int32_t>(static_cast<int32_t>(words[i]), INT16_MIN, INT16_MAX));
      break;
    }
    default:
      return;
  }
  WriteRd128(d);
}

// The second pipeline's scalar multiplies and divides.
VEMUX_JIT_CALL void EeInterpreter::MULT1()
{
  SetLoHi(1, static_cast<uint64_t>(SignedProduct(Rs32(), Rt32())));
  WriteRdLow(eeCpuRegs.lo.u64[1]);
}

VEMUX_JIT_CALL void EeInterpreter::MULTU1()
{
  SetLoHi(1, uint64_t{Rs32()} * Rt32());
  WriteRdLow(eeCpuRegs.lo.u64[1]);
}

VEMUX_JIT_CALL void EeInterpreter::MADD1()
{
  SetLoHi(1, Accumulator(2) + static_cast<uint64_t>(SignedProduct(Rs32(), Rt32())));
  WriteRdLow(eeCpuRegs.lo.u64[1]);
}

VEMUX_JIT_CALL void EeInterpreter::MADDU1()
{
  SetLoHi(1, Accumulator(2) + uint64_t{Rs32()} * Rt32());
  WriteRdLow(eeCpuRegs.lo.u64[1]);
}

VEMUX_JIT_CALL void EeInterpreter::DIV1()
{
  DivideSigned(Rs32(), Rt32(), &eeCpuRegs.lo.u64[1], &eeCpuRegs.hi.u64[1]);
}

VEMUX_JIT_CALL void EeInterpreter::DIVU1()
{
  DivideUnsigned(Rs32(), Rt32(), &eeCpuRegs.lo.u64[1], &eeCpuRegs.hi.u64[1]);
}

// Parallel multiplies and divides.
VEMUX_JIT_CALL void EeInterpreter::PMULTW()
{
  ParallelWordProducts([](int, uint32_t a, uint32_t b) { return static_cast<uint64_t>(SignedProduct(a, b)); });
}

VEMUX_JIT_CALL void EeInterpreter::PMULTUW()
{
  ParallelWordProducts([](int, uint32_t a, uint32_t b) { return uint64_t{a} * b; });
}

VEMUX_JIT_CALL void EeInterpreter::PMADDUW()
{
  ParallelWordProducts([](int k, uint32_t a, uint32_t b) { return Accumulator(2 * k) + uint64_t{a} * b; });
}

// The accumulator HI.wj:LO.wj plus or minus the signed product, wrapping at 64 bits.
VEMUX_JIT_CALL void EeInterpreter::PMADDW()
{
  ParallelWordProducts([](int k, uint32_t a, uint32_t b) {
    return Accumulator(2 * k) + static_cast<uint64_t>(SignedProduct(a, b));
  });
}

VEMUX_JIT_CALL void EeInterpreter::PMSUBW()
{
  ParallelWordProducts([](int k, uint32_t a, uint32_t b) {
    return Accumulator(2 * k) - static_cast<uint64_t>(SignedProduct(a, b));
  });
}

// rd = p0, p2, p4, p6, which is LO.w0, HI.w0, LO.w2, HI.w2.
VEMUX_JIT_CALL void EeInterpreter::PMULTH()
{
  ParallelMultiplyHalfwords([](uint32_t, uint32_t p) { return p; });
}

VEMUX_JIT_CALL void EeInterpreter::PMADDH()
{
  ParallelMultiplyHalfwords([](uint32_t acc, uint32_t p) { return acc + p; });
}

VEMUX_JIT_CALL void EeInterpreter::PMSUBH()
{
  ParallelMultiplyHalfwords([](uint32_t acc, uint32_t p) { return acc - p; });
}

VEMUX_JIT_CALL void EeInterpreter::PHMADH() { HorizontalMultiplyHalfwords<false>(); }
VEMUX_JIT_CALL void EeInterpreter::PHMSBH() { HorizontalMultiplyHalfwords<true>(); }

VEMUX_JIT_CALL void EeInterpreter::PDIVW()
{
  const u128 s = Rs(), t = Rt();
  for (int k = 0; k < 2; ++k)
    DivideSigned(s.u32[2 * k], t.u32[2 * k], &eeCpuRegs.lo.u64[k], &eeCpuRegs.hi.u64[k]);
}

VEMUX_JIT_CALL void EeInterpreter::PDIVUW()
{
  const u128 s = Rs(), t = Rt();
  for (int k = 0; k < 2; ++k)
    DivideUnsigned(s.u32[2 * k], t.u32[2 * k], &eeCpuRegs.lo.u64[k], &eeCpuRegs.hi.u64[k]);
}

// Each word of rs divided by rt's low halfword; quotients and remainders are 32-bit words.
VEMUX_JIT_CALL void EeInterpreter::PDIVBW()
{
  const u128 s = Rs();
  const int32_t divisor = Rt().s16[0];
  for (int i = 0; i < 4; ++i)
  {
    uint64_t quotient, remainder;
    DivideSigned(s.u32[i], static_cast<uint32_t>(divisor), &quotient, &remainder);
    eeCpuRegs.lo.u32[i] = static_cast<uint32_t>(quotient);
    eeCpuRegs.hi.u32[i] = static_cast<uint32_t>(remainder);
  }
}
