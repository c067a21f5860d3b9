#include "vemux/IOP/Gte.h"

#include "vemux/IOP/IopRegisters.h"
#include "vemux/IOP/IopWrap32.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using namespace GteData;

// Control registers.
enum : uint32_t
{
  kRotation = 0,
  kTranslation = 5,
  kLight = 8,
  kBackground = 13,
  kLightColour = 16,
  kFarColour = 21,
  kOfx = 24,
  kOfy = 25,
  kH = 26,
  kDqa = 27,
  kDqb = 28,
  kZsf3 = 29,
  kZsf4 = 30,
  kFlag = 31,
};

constexpr uint32_t kSummaryMask = 0x0187E000;
constexpr uint32_t kMvmvaSummaryMask = 0x3F87E000;
// FLAG bits of the three IR components, the three colour bytes and the rest.
constexpr int kIrBit[3] = {24, 23, 22};
constexpr int kColourBit[3] = {21, 20, 19};
constexpr int kSzBit = 18;
constexpr int kDivideBit = 17;
constexpr int kSxBit = 14;
constexpr int kSyBit = 13;
constexpr int kIr0Bit = 12;
// MVMVA's MAC sums below -2^31 and at or above 2^31.
constexpr int kMacNegativeBit[3] = {29, 28, 27};
constexpr int kMacPositiveBit[3] = {26, 25, 24};

uint32_t* D()
{
  return iopCpuRegs.gteData;
}

uint32_t* C()
{
  return iopCpuRegs.gteControl;
}

int32_t S16(uint32_t half)
{
  return static_cast<int16_t>(half & 0xFFFF);
}

void SetFlag(int bit)
{
  C()[kFlag] |= 1u << bit;
}

void ClearFlag()
{
  C()[kFlag] = 0;
}

void Summarise(uint32_t mask)
{
  if (C()[kFlag] & mask)
    C()[kFlag] |= 1u << 31;
}

int64_t Clamp(int64_t value, int64_t low, int64_t high, int bit)
{
  if (value < low)
  {
    SetFlag(bit);
    return low;
  }
  if (value > high)
  {
    SetFlag(bit);
    return high;
  }
  return value;
}

int32_t Sat16(int64_t value, int bit)
{
  return static_cast<int32_t>(Clamp(value, -0x8000, 0x7FFF, bit));
}

int32_t SatPos(int64_t value, int bit)
{
  return static_cast<int32_t>(Clamp(value, 0, 0x7FFF, bit));
}

// The colour byte of a 12.4 value.
uint32_t Byte(int32_t value, int bit)
{
  if (value < 0)
  {
    SetFlag(bit);
    return 0;
  }
  if ((value >> 4) > 255)
  {
    SetFlag(bit);
    return 255;
  }
  return static_cast<uint32_t>(value >> 4);
}

// A non-negative value capped at 0x7FFF, with the IR flag when capped.
int32_t CapIr(int32_t value, int k)
{
  if (value > 0x7FFF)
  {
    SetFlag(kIrBit[k]);
    return 0x7FFF;
  }
  return value;
}

int32_t Ir(int k)
{
  return static_cast<int32_t>(D()[kIr1 + k]);
}

int32_t Ir0()
{
  return static_cast<int32_t>(D()[kIr0]);
}

void SetIr(int k, int32_t value)
{
  D()[kIr1 + k] = static_cast<uint32_t>(value);
}

int32_t Mac(int k)
{
  return static_cast<int32_t>(D()[kMac1 + k]);
}

void SetMac(int k, int32_t value)
{
  D()[kMac1 + k] = static_cast<uint32_t>(value);
}

int32_t Control32(uint32_t index)
{
  return static_cast<int32_t>(C()[index]);
}

// Element (row, column) of the matrix whose first word is `base`, five words of s16 halves.
int32_t Element(uint32_t base, int row, int column)
{
  const int k = row * 3 + column;
  const uint32_t word = C()[base + k / 2];
  return S16(k % 2 ? word >> 16 : word);
}

// Row `row` of a matrix times a vector, summed in 32 bits.
int32_t RowTimes(uint32_t base, int row, const int32_t (&v)[3])
{
  int64_t sum = 0;
  for (int column = 0; column < 3; column++)
    sum += static_cast<int64_t>(Element(base, row, column)) * v[column];
  return iopWrap32(sum);
}

void Vector(int n, int32_t (&v)[3])
{
  v[0] = S16(D()[2 * n]);
  v[1] = S16(D()[2 * n] >> 16);
  v[2] = S16(D()[2 * n + 1]);
}

void IrVector(int32_t (&v)[3])
{
  for (int k = 0; k < 3; k++)
    v[k] = Ir(k);
}

uint32_t ColourByte(uint32_t word, int k)
{
  return (word >> (8 * k)) & 0xFF;
}

uint32_t ColourWord(const uint32_t (&bytes)[3])
{
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | (D()[kRgbc] & 0xFF000000);
}

void PushColour(const uint32_t (&bytes)[3])
{
  D()[kRgb0] = D()[kRgb1];
  D()[kRgb1] = D()[kRgb2];
  D()[kRgb2] = ColourWord(bytes);
}

void PushMacColour()
{
  uint32_t bytes[3];
  for (int k = 0; k < 3; k++)
    bytes[k] = Byte(Mac(k), kColourBit[k]);
  PushColour(bytes);
}

void SetLow16(uint32_t index, uint32_t value)
{
  D()[index] = (D()[index] & 0xFFFF0000) | (value & 0xFFFF);
}

uint32_t Low16(uint32_t index)
{
  return D()[index] & 0xFFFF;
}

bool Sf()
{
  return (iopCpuRegs.code >> 19) & 1;
}

bool Lm()
{
  return (iopCpuRegs.code >> 10) & 1;
}

int Shift()
{
  return Sf() ? 12 : 0;
}

// Transforms and projects vector `n`: its depth into SZ slot `sz`, its screen point into `sxy`.
// Returns the projection factor.
int64_t Perspective(int n, uint32_t sz, uint32_t sxy)
{
  int32_t v[3];
  Vector(n, v);
  for (int k = 0; k < 3; k++)
    SetMac(k, iopWrap32(static_cast<int64_t>(RowTimes(kRotation, k, v) >> 12) + Control32(kTranslation + k)));
  SetLow16(sz, static_cast<uint32_t>(Clamp(Mac(2), 0, 0xFFFF, kSzBit)));
  SetIr(0, Sat16(Mac(0), kIrBit[0]));
  SetIr(1, Sat16(Mac(1), kIrBit[1]));
  const uint64_t depth = Low16(sz);
  int64_t q;
  if (depth == 0)
  {
    q = 0x20000;
    SetFlag(kDivideBit);
  }
  else
  {
    const uint64_t quotient = (static_cast<uint64_t>(C()[kH] & 0xFFFF) * 65536) / depth;
    q = static_cast<int64_t>(quotient);
    if (quotient > 0x20000)
    {
      q = 0x20000;
      SetFlag(kDivideBit);
    }
  }
  const int64_t sx = Clamp((Ir(0) * q + Control32(kOfx)) >> 16, -0x400, 0x3FF, kSxBit);
  const int64_t sy = Clamp((Ir(1) * q + Control32(kOfy)) >> 16, -0x400, 0x3FF, kSyBit);
  D()[sxy] = (static_cast<uint32_t>(sx) & 0xFFFF) | static_cast<uint32_t>(sy) << 16;
  return q;
}

void DepthCue(int64_t q)
{
  const int64_t d = q * S16(C()[kDqa]) + Control32(kDqb);
  D()[kMac0] = static_cast<uint32_t>(d);
  D()[kIr0] = static_cast<uint32_t>(Clamp(iopWrap32(d >> 12), 0, 0xFFFF, kIr0Bit));
}

// The light stage and the colour stage for vector `n`: x_k.
void LightAndColour(int n, int32_t (&x)[3])
{
  int32_t v[3];
  Vector(n, v);
  int32_t l[3];
  for (int k = 0; k < 3; k++)
  {
    const int32_t value = RowTimes(kLight, k, v);
    if (value < 0)
    {
      l[k] = 0;
      SetFlag(kIrBit[k]);
    }
    else
    {
      l[k] = value >> 12;
    }
  }
  for (int k = 0; k < 3; k++)
  {
    const int32_t sum = iopWrap32(static_cast<int64_t>(RowTimes(kLightColour, k, l) >> 12) + Control32(kBackground + k));
    x[k] = static_cast<int32_t>(Clamp(sum, 0, 0x7FFF000, kIrBit[k]));
  }
}

void NormalColour(int n, bool push, uint32_t target)
{
  int32_t x[3];
  LightAndColour(n, x);
  uint32_t bytes[3];
  for (int k = 0; k < 3; k++)
  {
    SetMac(k, x[k]);
    if (x[k] < 4096)
    {
      bytes[k] = static_cast<uint32_t>(x[k] >> 4);
    }
    else
    {
      bytes[k] = 255;
      SetFlag(kColourBit[k]);
    }
    SetIr(k, CapIr(x[k], k));
  }
  if (push)
    PushColour(bytes);
  else
    D()[target] = ColourWord(bytes);
}

void NormalColourColour(int n, bool push, uint32_t target)
{
  int32_t x[3];
  LightAndColour(n, x);
  uint32_t bytes[3];
  for (int k = 0; k < 3; k++)
  {
    const int64_t y = static_cast<int64_t>(ColourByte(D()[kRgbc], k)) * x[k];
    SetMac(k, iopWrap32(y >> 8));
    if (y >= (1 << 20))
    {
      bytes[k] = 255;
      SetFlag(kColourBit[k]);
    }
    else
    {
      bytes[k] = static_cast<uint32_t>(y >> 12);
    }
    SetIr(k, CapIr(Mac(k), k));
  }
  if (push)
    PushColour(bytes);
  else
    D()[target] = ColourWord(bytes);
}

void NormalColourDepth(int n, bool push, uint32_t target)
{
  int32_t x[3];
  LightAndColour(n, x);
  for (int k = 0; k < 3; k++)
  {
    const int32_t p = iopWrap32(static_cast<int64_t>(ColourByte(D()[kRgbc], k)) * x[k]);
    const int32_t far = iopWrap32(static_cast<int64_t>(static_cast<uint32_t>(Control32(kFarColour + k)) << 8));
    const int64_t t = Clamp(iopWrap32(static_cast<int64_t>(far) - p), -0x8000000, 0x7FFF000, kIrBit[k]);
    SetMac(k, iopWrap32((((t * Ir0()) >> 12) + p) >> 8));
  }
  uint32_t bytes[3];
  for (int k = 0; k < 3; k++)
    bytes[k] = Byte(Mac(k), kColourBit[k]);
  for (int k = 0; k < 3; k++)
    SetIr(k, SatPos(Mac(k), kIrBit[k]));
  if (push)
    PushColour(bytes);
  else
    D()[target] = ColourWord(bytes);
}

// IR0 * clamp(FC_k - value) without a flag for the clamp.
int32_t TowardFar(int k, int32_t value)
{
  const int64_t diff = std::clamp<int64_t>(iopWrap32(static_cast<int64_t>(Control32(kFarColour + k)) - value), -0x8000, 0x7FFF);
  return iopWrap32(Ir0() * diff);
}

void DepthCueColour(uint32_t colour)
{
  int32_t mac[3];
  for (int k = 0; k < 3; k++)
  {
    const int32_t c = static_cast<int32_t>(ColourByte(colour, k)) << 4;
    mac[k] = iopWrap32(static_cast<int64_t>(c) + (TowardFar(k, c) >> 12));
  }
  ClearFlag();
  for (int k = 0; k < 3; k++)
  {
    SetMac(k, mac[k]);
    SetIr(k, Sat16(mac[k], kIrBit[k]));
  }
  PushMacColour();
}

void FinishIrAndPush(bool positive)
{
  for (int k = 0; k < 3; k++)
    SetIr(k, positive ? SatPos(Mac(k), kIrBit[k]) : Sat16(Mac(k), kIrBit[k]));
  PushMacColour();
}

void AverageDepth(uint32_t factor, uint32_t first)
{
  ClearFlag();
  int64_t sum = 0;
  for (uint32_t i = first; i <= kSz3; i++)
    sum += Low16(i);
  const int32_t mac = iopWrap32(S16(C()[factor]) * sum) >> 12;
  D()[kMac0] = static_cast<uint32_t>(mac);
  if (mac < 0 || mac > 0xFFFF)
  {
    SetLow16(kOtz, mac < 0 ? 0 : 0xFFFF);
    C()[kFlag] = 0x80040000;
  }
  else
  {
    SetLow16(kOtz, static_cast<uint32_t>(mac));
  }
}

} // namespace

namespace Gte {

VEMUX_JIT_CALL void RTPS()
{
  ClearFlag();
  for (uint32_t i = kSz0; i < kSz3; i++)
    SetLow16(i, Low16(i + 1));
  D()[kSxy0] = D()[kSxy0 + 1];
  D()[kSxy0 + 1] = D()[kSxy2];
  const int64_t q = Perspective(0, kSz3, kSxy2);
  SetIr(2, Sat16(Mac(2), kIrBit[2]));
  D()[kSxyp] = D()[kSxy2];
  DepthCue(q);
  Summarise(kSummaryMask);
}

VEMUX_JIT_CALL void RTPT()
{
  ClearFlag();
  SetLow16(kSz0, Low16(kSz3));
  int64_t q = 0;
  for (int n = 0; n < 3; n++)
    q = Perspective(n, kSz0 + 1 + n, kSxy0 + n);
  SetIr(2, Sat16(Mac(2), kIrBit[2]));
  D()[kSxyp] = D()[kSxy2];
  DepthCue(q);
  Summarise(kSummaryMask);
}

VEMUX_JIT_CALL void NCLIP()
{
  ClearFlag();
  int64_t sx[3];
  int64_t sy[3];
  for (int i = 0; i < 3; i++)
  {
    sx[i] = S16(D()[kSxy0 + i]);
    sy[i] = S16(D()[kSxy0 + i] >> 16);
  }
  D()[kMac0] = static_cast<uint32_t>(
    iopWrap32(sx[0] * (sy[1] - sy[2]) + sx[1] * (sy[2] - sy[0]) + sx[2] * (sy[0] - sy[1])));
}

VEMUX_JIT_CALL void AVSZ3()
{
  AverageDepth(kZsf3, kSz0 + 1);
}

VEMUX_JIT_CALL void AVSZ4()
{
  AverageDepth(kZsf4, kSz0);
}

VEMUX_JIT_CALL void SQR()
{
  ClearFlag();
  for (int k = 0; k < 3; k++)
  {
    SetMac(k, iopWrap32(static_cast<int64_t>(Ir(k)) * Ir(k)) >> Shift());
    SetIr(k, SatPos(Mac(k), kIrBit[k]));
  }
  Summarise(kSummaryMask);
}

VEMUX_JIT_CALL void OP()
{
  ClearFlag();
  const int64_t d[3] = {Element(kRotation, 0, 0), Element(kRotation, 1, 1), Element(kRotation, 2, 2)};
  const int64_t ir[3] = {Ir(0), Ir(1), Ir(2)};
  const int32_t mac[3] = {iopWrap32(d[1] * ir[2] - d[2] * ir[1]), iopWrap32(d[2] * ir[0] - d[0] * ir[2]),
                          iopWrap32(d[0] * ir[1] - d[1] * ir[0])};
  for (int k = 0; k < 3; k++)
  {
    SetMac(k, mac[k] >> Shift());
    SetIr(k, Sat16(Mac(k), kIrBit[k]));
  }
  Summarise(kSummaryMask);
}

VEMUX_JIT_CALL void GPF()
{
  ClearFlag();
  for (int k = 0; k < 3; k++)
    SetMac(k, iopWrap32(static_cast<int64_t>(Ir0()) * Ir(k)) >> Shift());
  FinishIrAndPush(false);
  Summarise(kSummaryMask);
}

VEMUX_JIT_CALL void GPL()
{
  ClearFlag();
  for (int k = 0; k < 3; k++)
    SetMac(k, iopWrap32(static_cast<int64_t>(Mac(k)) + (iopWrap32(static_cast<int64_t>(Ir0()) * Ir(k)) >> Shift())));
  FinishIrAndPush(false);
  Summarise(kSummaryMask);
}

VEMUX_JIT_CALL void DPCS()
{
  DepthCueColour(D()[kRgbc]);
  Summarise(kSummaryMask);
}

VEMUX_JIT_CALL void DPCT()
{
  for (int i = 0; i < 3; i++)
    DepthCueColour(D()[kRgb0]);
  Summarise(kSummaryMask);
}

VEMUX_JIT_CALL void INTPL()
{
  int32_t mac[3];
  for (int k = 0; k < 3; k++)
    mac[k] = iopWrap32(static_cast<int64_t>(Ir(k)) + (TowardFar(k, Ir(k)) >> 12));
  ClearFlag();
  for (int k = 0; k < 3; k++)
    SetMac(k, mac[k]);
  FinishIrAndPush(false);
  Summarise(kSummaryMask);
}

VEMUX_JIT_CALL void DCPL()
{
  int32_t mac[3];
  for (int k = 0; k < 3; k++)
  {
    const int32_t p = iopWrap32(static_cast<int64_t>(ColourByte(D()[kRgbc], k)) * Ir(k));
    mac[k] = iopWrap32(static_cast<int64_t>(p) + TowardFar(k, p >> 12)) >> 8;
  }
  ClearFlag();
  for (int k = 0; k < 3; k++)
    SetMac(k, mac[k]);
  FinishIrAndPush(false);
  Summarise(kSummaryMask);
}

VEMUX_JIT_CALL void CC()
{
  ClearFlag();
  int32_t ir[3];
  IrVector(ir);
  for (int k = 0; k < 3; k++)
  {
    const int32_t sum = iopWrap32(static_cast<int64_t>(RowTimes(kLightColour, k, ir) >> 12) + Control32(kBackground + k));
    SetMac(k, iopWrap32(static_cast<int64_t>(sum) * ColourByte(D()[kRgbc], k)) >> 8);
  }
  FinishIrAndPush(true);
  Summarise(kSummaryMask);
}

VEMUX_JIT_CALL void CDP()
{
  ClearFlag();
  int32_t ir[3];
  IrVector(ir);
  for (int k = 0; k < 3; k++)
  {
    const int32_t x = iopWrap32(static_cast<int64_t>(RowTimes(kLightColour, k, ir)) + Control32(kBackground + k));
    const double p = static_cast<double>(ColourByte(D()[kRgbc], k)) * x;
    double t = static_cast<double>(Control32(kFarColour + k)) - p;
    if (t < -32768.0 || t > 32767.0)
    {
      t = std::clamp(t, -32768.0, 32767.0);
      SetFlag(kIrBit[k]);
    }
    const double mac = std::trunc(p + t * Ir0());
    SetMac(k, (mac >= -2147483648.0 && mac <= 2147483647.0) ? static_cast<int32_t>(mac) : INT32_MIN);
  }
  FinishIrAndPush(true);
  Summarise(kSummaryMask);
}

VEMUX_JIT_CALL void NCS()
{
  ClearFlag();
  NormalColour(0, true, 0);
  Summarise(kSummaryMask);
}

VEMUX_JIT_CALL void NCT()
{
  ClearFlag();
  for (int n = 0; n < 3; n++)
    NormalColour(n, false, kRgb0 + n);
  Summarise(kSummaryMask);
}

VEMUX_JIT_CALL void NCCS()
{
  ClearFlag();
  NormalColourColour(0, true, 0);
  Summarise(kSummaryMask);
}

VEMUX_JIT_CALL void NCCT()
{
  ClearFlag();
  for (int n = 0; n < 3; n++)
    NormalColourColour(n, false, kRgb0 + n);
  Summarise(kSummaryMask);
}

VEMUX_JIT_CALL void NCDS()
{
  ClearFlag();
  NormalColourDepth(0, true, 0);
  Summarise(kSummaryMask);
}

VEMUX_JIT_CALL void NCDT()
{
  ClearFlag();
  for (int n = 0; n < 3; n++)
    NormalColourDepth(n, false, kRgb0 + n);
  Summarise(kSummaryMask);
}

VEMUX_JIT_CALL void MVMVA()
{
  ClearFlag();
  const uint32_t code = iopCpuRegs.code;
  const uint32_t mx = (code >> 17) & 3;
  const uint32_t v = (code >> 15) & 3;
  const uint32_t cv = (code >> 13) & 3;
  int32_t vector[3];
  if (v == 3)
  {
    for (int k = 0; k < 3; k++)
      vector[k] = S16(D()[kIr1 + k]);
  }
  else
  {
    Vector(static_cast<int>(v), vector);
  }
  constexpr uint32_t kMatrixBase[3] = {kRotation, kLight, kLightColour};
  constexpr uint32_t kTranslationBase[3] = {kTranslation, kBackground, kFarColour};
  for (int k = 0; k < 3; k++)
  {
    const int64_t s = static_cast<int64_t>(mx == 3 ? 0 : RowTimes(kMatrixBase[mx], k, vector)) >> Shift();
    if (cv == 3)
    {
      SetMac(k, iopWrap32(s));
      continue;
    }
    const int64_t sum = Control32(kTranslationBase[cv] + k) + s;
    if (sum < INT32_MIN)
      SetFlag(kMacNegativeBit[k]);
    else if (sum > INT32_MAX)
      SetFlag(kMacPositiveBit[k]);
    SetMac(k, iopWrap32(sum));
  }
  for (int k = 0; k < 3; k++)
    SetIr(k, Lm() ? SatPos(Mac(k), kIrBit[k]) : Sat16(Mac(k), kIrBit[k]));
  Summarise(kMvmvaSummaryMask);
}

} // namespace Gte
