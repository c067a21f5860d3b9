// The elementary function unit: the edge values of each function, the P stage and its latency,
// and the series against the host's libm within the series' error, which a wrong term exceeds.
#include "VuLowerWords.h"
#include "VuMachineFixture.h"

#include <cmath>

namespace {

using namespace LowerWord;

class VuEfuTest : public VuMachineTest
{
protected:
  // One EFU word on VU0 with VF1 as fs; the staged P.
  static uint32_t Efu(uint32_t column, uint32_t sub, uint32_t dest_or_lane)
  {
    const uint32_t word = Group(column, sub, dest_or_lane, 0, 1);
    vu0Regs.code = word;
    vu0LowerTable[word >> 25]();
    return vu0Regs.pendingP.lane[0];
  }
  static void SetX(uint32_t bits) { vu0Regs.VF[1].lane[0] = bits; }
  static float AsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }
};

// Column and sub of each function; scalar functions read lane x here.
constexpr uint32_t kEsqrt[2] = {0, 30}, kErsqrt[2] = {1, 30}, kErcpr[2] = {2, 30}, kEsin[2] = {0, 31},
                   kEatan[2] = {1, 31}, kEexp[2] = {2, 31};

TEST_F(VuEfuTest, ScalarFunctionsPassTheirSpecialValuesThrough)
{
  struct Case
  {
    const char* name;
    const uint32_t* op;
    uint32_t input;
    uint32_t result;
  };
  const Case kCases[] = {
      {"esqrt -4 is -4", kEsqrt, Bits(-4.0f), Bits(-4.0f)},
      {"esqrt 4", kEsqrt, Bits(4.0f), Bits(2.0f)},
      {"esqrt -0", kEsqrt, 0x80000000, 0x80000000},
      {"ersqrt -1 is -1", kErsqrt, Bits(-1.0f), Bits(-1.0f)},
      {"ersqrt 0 is 0", kErsqrt, 0, 0},
      {"ersqrt 4", kErsqrt, Bits(4.0f), Bits(0.5f)},
      {"ercpr -0 is -0", kErcpr, 0x80000000, 0x80000000},
      {"ercpr of a denormal is its zero", kErcpr, 0x80000005, 0x80000000},
      {"ercpr 4", kErcpr, Bits(4.0f), Bits(0.25f)},
      {"eatan 0 is pi/4", kEatan, 0, 0x3F490FDB},
      {"esin 0", kEsin, 0, 0},
      {"eexp 0", kEexp, 0, Bits(1.0f)},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    SetX(c.input);
    EXPECT_EQ(Efu(c.op[0], c.op[1], 0), c.result);
  }
}

TEST_F(VuEfuTest, InfinityIsClampedFirstWhenVu0OverflowIsOn)
{
  SetX(0x7F800000);
  g_emulator_config.Cpu.Recompiler.vu0Overflow = true;
  EXPECT_EQ(Efu(kEsqrt[0], kEsqrt[1], 0), Bits(std::sqrt(AsFloat(0x7F7FFFFF))));
  g_emulator_config.Cpu.Recompiler.vu0Overflow = false;
  EXPECT_EQ(Efu(kEsqrt[0], kEsqrt[1], 0), 0x7F800000u);
}

TEST_F(VuEfuTest, VectorFunctionsSumSquaresAndLanes)
{
  SetVf(0, 1, 1.0f, 2.0f, 2.0f, 10.0f);
  EXPECT_EQ(Efu(0, 28, kXyzw), Bits(9.0f));            // ESADD
  EXPECT_EQ(Efu(1, 28, kXyzw), Bits(1.0f / 9.0f));     // ERSADD
  EXPECT_EQ(Efu(2, 28, kXyzw), Bits(3.0f));            // ELENG
  EXPECT_EQ(Efu(3, 28, kXyzw), Bits(1.0f / 3.0f));     // ERLENG
  EXPECT_EQ(Efu(2, 29, kXyzw), Bits(15.0f));           // ESUM
  SetVf(0, 1, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(Efu(1, 28, kXyzw), 0u);                    // ERSADD of the zero vector
  EXPECT_EQ(Efu(3, 28, kXyzw), 0u);
  // EATANxy with x zero, minus zero or denormal is +0 whatever y holds.
  for (const uint32_t x : {0x00000000u, 0x80000000u, 0x00000007u})
  {
    vu0Regs.VF[1] = VuVector{{x, Bits(5.0f), Bits(-3.0f), 0}};
    EXPECT_EQ(Efu(0, 29, kXyzw), 0u) << x;
    EXPECT_EQ(Efu(1, 29, kXyzw), 0u) << x;
  }
  vu0Regs.VF[1] = VuVector{{Bits(2.0f), Bits(2.0f), Bits(-2.0f), 0}};
  EXPECT_NEAR(AsFloat(Efu(0, 29, kXyzw)), std::atan(1.0) + M_PI / 4, 1e-6);
  EXPECT_NEAR(AsFloat(Efu(1, 29, kXyzw)), std::atan(-1.0) + M_PI / 4, 1e-6);
}

// The series approximate their functions to a few units in the sixth decimal over the ranges
// programs use them for; a wrong or missing term is off by far more.
TEST_F(VuEfuTest, SeriesFollowTheirFunctionsWithinTheSeriesError)
{
  for (int i = -100; i <= 100; ++i)
  {
    const float t = static_cast<float>(i) / 100.0f;
    SetX(Bits(t));
    EXPECT_NEAR(AsFloat(Efu(kEatan[0], kEatan[1], 0)), std::atan(static_cast<double>(t)) + M_PI / 4, 2e-6) << t;
    const float s = t * static_cast<float>(M_PI / 2);
    SetX(Bits(s));
    EXPECT_NEAR(AsFloat(Efu(kEsin[0], kEsin[1], 0)), std::sin(static_cast<double>(s)), 2e-6) << s;
    const float e = (t + 1.0f) / 2.0f;
    SetX(Bits(e));
    EXPECT_NEAR(AsFloat(Efu(kEexp[0], kEexp[1], 0)), std::exp(-static_cast<double>(e)), 2e-6) << e;
  }
}

TEST_F(VuEfuTest, PReachesTheProgramAfterTheLatencyAndWaitpWaitsForIt)
{
  SetVf(1, 1, 4.0f, 0.0f, 0.0f, 0.0f);
  // ESQRT P, VF1x; MFP before the latency reads the old P; WAITP, then MFP reads 2.0.
  Load(1, {{Upper::kNop, Group(0, 30, 0, 0, 1)},
           {Upper::kNop, Group(0, 25, kX, 2, 0)},
           {Upper::kNop, Group(3, 30, 0, 0, 0)},
           {Upper::kNop | UpperBits::E, Group(0, 25, kX, 3, 0)},
           {Upper::kNop, Lower::kNop}});
  Run(1);
  EXPECT_EQ(Regs(1).VF[2].lane[0], 0u);
  EXPECT_EQ(Regs(1).VF[3].lane[0], Bits(2.0f));
  // ESQRT issues at cycle 1 with latency 12; WAITP holds until 13, the end drains the rest.
  EXPECT_GE(Regs(1).cycle, 13u);
}

} // namespace
