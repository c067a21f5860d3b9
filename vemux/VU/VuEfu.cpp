// The elementary function unit: sums of squares, lengths, reciprocals, square roots, the lane sum
// and the series of the arc tangent, the sine and the exponential, each into the P stage; and MFP.
#include "vemux/VU/VuLowerBodies.h"

#include "vemux/VU/VuFloatOps.h"
#include "vemux/VU/VuLowerFields.h"

#include <cmath>

namespace {

using namespace VuLowerFields;

template <int Unit>
void StageP(float value)
{
  Regs<Unit>().pendingP.lane[0] = std::bit_cast<uint32_t>(value);
}

template <int Unit>
float Lane(int lane)
{
  const VuRegisters& regs = Regs<Unit>();
  return vuConditioned(regs.VF[Fs(regs.code)].lane[lane]);
}

template <int Unit>
float Scalar()
{
  return Lane<Unit>(static_cast<int>(Fsf(Regs<Unit>().code)));
}

// (x*x + y*y) + z*z, each product rounded.
template <int Unit>
float SumOfSquares()
{
  const float x = Lane<Unit>(0), y = Lane<Unit>(1), z = Lane<Unit>(2);
  return vuAdd(vuAdd(vuMul(x, x), vuMul(y, y)), vuMul(z, z));
}

float Reciprocal(float value)
{
  return value == 0.0f ? value : vuDiv(1.0f, value);
}

// The square root of a value that is not below zero, the value itself otherwise (a NaN too).
float RootOrSelf(float value)
{
  return value >= 0.0f ? vuSqrt(value) : value;
}

float ReciprocalRootOrSelf(float value)
{
  return value >= 0.0f ? Reciprocal(vuSqrt(value)) : value;
}

float Clamped(float value)
{
  return vuFloat(ClampResult(std::bit_cast<uint32_t>(value)));
}

// sum + pow(a, k) * c over the terms in their order, in double precision; the coefficients are
// single-precision values.
struct Term
{
  int power;
  float coefficient;
};

template <size_t N>
double AddTerms(double sum, double a, const Term (&terms)[N])
{
  for (const Term& term : terms)
    sum += std::pow(a, term.power) * static_cast<double>(term.coefficient);
  return sum;
}

// Within 2e-7 of atan(t) + pi/4 for t in [-1, 1].
float AtanSeries(float t)
{
  static constexpr Term kTerms[] = {{3, -0.333298564f}, {5, 0.199465364f},   {7, -0.139085337f},
                                    {9, 0.0964200422f}, {11, -0.0559098870f}, {13, 0.0218612291f},
                                    {15, -0.00405405788f}};
  const double sum = AddTerms(static_cast<double>(vuMul(t, 0.999999344f)), static_cast<double>(t), kTerms);
  return Clamped(vuAdd(static_cast<float>(sum), 0.785398185f));
}

float SinSeries(float s)
{
  static constexpr Term kTerms[] = {{3, -0.166666567f}, {5, 0.00833302550f}, {7, -0.000198074136f},
                                    {9, 2.60188699e-6f}};
  const double a = static_cast<double>(s);
  return Clamped(static_cast<float>(AddTerms(a, a, kTerms)));
}

// Approximates e to the power -s.
float ExpSeries(float s)
{
  static constexpr Term kTerms[] = {{2, 0.0312575847f}, {3, 0.00259137130f}, {4, 0.000171562002f},
                                    {5, 5.43019996e-6f}, {6, 6.90600018e-7f}};
  const double start = static_cast<double>(vuAdd(vuMul(s, 0.249998689f), 1.0f));
  const float f = static_cast<float>(AddTerms(start, static_cast<double>(s), kTerms));
  const float g = Clamped(static_cast<float>(std::pow(static_cast<double>(f), 4.0)));
  return vuDiv(1.0f, g);
}

// y / x (or z / x) into the arc-tangent series; +0 when x has exponent 0.
template <int Unit, int Numerator>
void AtanRatio()
{
  const VuRegisters& regs = Regs<Unit>();
  if ((regs.VF[Fs(regs.code)].lane[0] & kVuExponent) == 0)
  {
    StageP<Unit>(0.0f);
    return;
  }
  StageP<Unit>(AtanSeries(vuDiv(Lane<Unit>(Numerator), Lane<Unit>(0))));
}

} // namespace

namespace VuLower {

VU_LOWER(MFP, BroadcastToFt(Regs<Unit>(), Regs<Unit>().code, vuControl(Regs<Unit>(), VuReg::P)))
VU_LOWER(ESADD, StageP<Unit>(SumOfSquares<Unit>()))
VU_LOWER(ERSADD, StageP<Unit>(Reciprocal(SumOfSquares<Unit>())))
VU_LOWER(ELENG, StageP<Unit>(RootOrSelf(SumOfSquares<Unit>())))
VU_LOWER(ERLENG, StageP<Unit>(ReciprocalRootOrSelf(SumOfSquares<Unit>())))
VU_LOWER(ESUM, StageP<Unit>(vuAdd(vuAdd(vuAdd(Lane<Unit>(0), Lane<Unit>(1)), Lane<Unit>(2)), Lane<Unit>(3))))
VU_LOWER(ESQRT, StageP<Unit>(RootOrSelf(Scalar<Unit>())))
VU_LOWER(ERSQRT, StageP<Unit>(ReciprocalRootOrSelf(Scalar<Unit>())))
VU_LOWER(ERCPR, StageP<Unit>(Reciprocal(Scalar<Unit>())))
VU_LOWER(EATANxy, (AtanRatio<Unit, 1>()))
VU_LOWER(EATANxz, (AtanRatio<Unit, 2>()))
VU_LOWER(EATAN, StageP<Unit>(AtanSeries(Scalar<Unit>())))
VU_LOWER(ESIN, StageP<Unit>(SinSeries(Scalar<Unit>())))
VU_LOWER(EEXP, StageP<Unit>(ExpSeries(Scalar<Unit>())))

} // namespace VuLower
