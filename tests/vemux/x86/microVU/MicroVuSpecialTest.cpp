// The divide unit, the elementary function unit and the random-number register through the
// recompiler: tables of edge cases run through both providers, with the rows where the
// recompiler's rules differ from the interpreter's named.
#include "MicroVuCompileFixture.h"

#include <bit>
#include <cmath>

namespace {

constexpr uint32_t kFltMax = 0x7F7FFFFF;
constexpr uint32_t kStatusI = 0x10, kStatusD = 0x20;

uint32_t F(float value)
{
  return std::bit_cast<uint32_t>(value);
}

// Lower special words of the second table.
uint32_t Div(uint32_t fs, uint32_t fsf, uint32_t ft, uint32_t ftf, uint32_t column)
{
  return Group(column, 14, (ftf << 2) | fsf, ft, fs);
}
constexpr uint32_t kWaitQ = 0x800003BF;
constexpr uint32_t kWaitP = 0x800007BF;
uint32_t Efu(uint32_t column, uint32_t sub, uint32_t dest, uint32_t fs)
{
  return Group(column, sub, dest, 0, fs);
}
uint32_t Mfp(uint32_t dest, uint32_t ft)
{
  return Group(0, 25, dest, ft, 0);
}
uint32_t Random(uint32_t column, uint32_t dest, uint32_t ft, uint32_t fs)
{
  return Group(column, 16, dest, ft, fs);
}
// LQ.xyzw VFft, q(VI0).
uint32_t LoadQuad(uint32_t ft, int32_t q)
{
  return Imm11(0x00, 15, ft, 0, q);
}

class MicroVuSpecialTest : public MicroVuCompileTest
{
protected:
  // The program with quadwords 0, 1, ... of data memory set to the given vectors.
  static VuProgramImage WithData(int unit, const std::vector<Pair>& pairs, const std::vector<VuVector>& data)
  {
    VuProgramImage image = Image(unit, pairs);
    for (size_t i = 0; i < data.size(); i++)
      std::memcpy(image.data.data() + i * 16, &data[i], 16);
    return image;
  }

  static VuVector Splat(uint32_t value)
  {
    return VuVector{{value, value, value, value}};
  }

  VuOutcome RunRecompiler(const VuProgramImage& image)
  {
    return RunToEnd(Recompiler(image.unit), image);
  }

  // As Compare, with the sticky bits of the status left out (the recompiler's divide unit sets IS
  // and DS with I and D, the interpreter's leaves them: a named difference) and the status
  // instances, which each provider keeps in a format of its own.
  std::string CompareButSticky(const VuProgramImage& image)
  {
    VuOutcome reference = RunToEnd(Interpreter(image.unit), image);
    VuOutcome outcome = RunRecompiler(image);
    vuControl(reference.regs, VuReg::Status) &= ~0xC00u;
    vuControl(outcome.regs, VuReg::Status) &= ~0xC00u;
    for (int i = 0; i < 4; i++)
      reference.regs.microStatusFlags[i] = outcome.regs.microStatusFlags[i] = 0;
    return VuFirstDifference(reference, outcome);
  }
};

struct DivideRow
{
  const char* what;
  uint32_t column; // 0 DIV, 1 SQRT, 2 RSQRT
  uint32_t s, t;
  uint32_t q;
  uint32_t flags;
  // The interpreter's rules give another result or flag.
  bool named;
};

TEST_F(MicroVuSpecialTest, DivideUnitEdgeCases)
{
  const DivideRow rows[] = {
    {"DIV 1/0", 0, F(1), F(0), kFltMax, kStatusD, false},
    {"DIV -1/0", 0, F(-1), F(0), kFltMax | 0x80000000u, kStatusD, false},
    {"DIV 0/0", 0, F(0), F(0), kFltMax, kStatusI, false},
    {"DIV 0/-0", 0, F(0), 0x80000000u, kFltMax | 0x80000000u, kStatusI, false},
    {"DIV 6/-3", 0, F(6), F(-3), F(-2), 0, false},
    {"SQRT -4", 1, 0, F(-4), F(2), kStatusI, false},
    {"SQRT 9", 1, 0, F(9), F(3), 0, false},
    // The interpreter takes -0 as not below zero and raises no I.
    {"SQRT -0", 1, 0, 0x80000000u, 0, kStatusI, true},
    {"RSQRT 1, -4", 2, F(1), F(-4), F(0.5f), kStatusI, false},
    {"RSQRT 1, 0", 2, F(1), F(0), kFltMax, kStatusD, false},
    {"RSQRT -2, 0", 2, F(-2), F(0), kFltMax | 0x80000000u, kStatusD, false},
    // The interpreter gives a zero with I and D; the recompiler +FLT_MAX with I alone.
    {"RSQRT 0, 0", 2, F(0), F(0), kFltMax, kStatusI, true},
  };
  for (const DivideRow& row : rows)
  {
    for (int unit = 0; unit < 2; unit++)
    {
      const std::vector<Pair> pairs = {{kNopUpper, LoadQuad(1, 0)},
                                       {kNopUpper, LoadQuad(2, 1)},
                                       {kNopUpper, Div(1, 0, 2, 1, row.column)},
                                       {kNopUpper, kWaitQ}};
      const VuProgramImage image = WithData(unit, pairs, {Splat(row.s), Splat(row.t)});
      VuOutcome outcome = RunRecompiler(image);
      const uint32_t status = vuControl(outcome.regs, VuReg::Status);
      EXPECT_EQ(vuControl(outcome.regs, VuReg::Q), row.q) << row.what << " on VU" << unit;
      EXPECT_EQ(status & 0x30, row.flags) << row.what << " on VU" << unit;
      EXPECT_EQ((status >> 6) & 0x30, row.flags) << row.what << " sticky on VU" << unit;
      if (!row.named)
      {
        EXPECT_EQ(CompareButSticky(image), "") << row.what << " on VU" << unit;
      }
    }
  }
}

TEST_F(MicroVuSpecialTest, QInstancesKeepTheOldValueUntilTheLatencyPasses)
{
  // MULq right after a DIV reads the old Q, after WAITQ the new one; a second DIV writes the
  // other instance, with reads of Q between the two.
  const uint32_t mulq = Upper::kMulqXVf7Vf1;
  const uint32_t mulqY = 0x008009DC; // vmulq.y $vf7, $vf1, $Q
  const uint32_t mulqZ = 0x004009DC; // vmulq.z $vf7, $vf1, $Q
  const std::vector<std::vector<Pair>> programs = {
    {{kNopUpper, LoadQuad(1, 0)}, {kNopUpper, LoadQuad(2, 1)}, {kNopUpper, Div(1, 0, 2, 0, 0)}, {mulq, kNopLower},
     {kNopUpper, kWaitQ}, {mulqY, kNopLower}},
    {{kNopUpper, LoadQuad(1, 0)}, {kNopUpper, LoadQuad(2, 1)}, {kNopUpper, Div(1, 1, 2, 2, 0)},
     {kNopUpper, kWaitQ}, {kNopUpper, Div(2, 3, 1, 0, 2)}, {mulq, kNopLower}, {mulqY, kNopLower},
     {kNopUpper, kNopLower}, {kNopUpper, kNopLower}, {kNopUpper, kNopLower}, {kNopUpper, kNopLower},
     {kNopUpper, kNopLower}, {kNopUpper, kNopLower}, {kNopUpper, kNopLower}, {kNopUpper, kNopLower},
     {kNopUpper, kNopLower}, {kNopUpper, kNopLower}, {kNopUpper, kNopLower}, {mulqZ, kNopLower}},
  };
  for (const auto& pairs : programs)
  {
    for (int unit = 0; unit < 2; unit++)
    {
      const VuProgramImage image =
        WithData(unit, pairs, {VuVector{{F(3), F(5), F(7), F(1)}}, VuVector{{F(2), F(4), F(8), F(16)}}});
      // The FMAC flags are exact only where read; VF7 and Q carry what the instances gave.
      VuOutcome reference = RunToEnd(Interpreter(unit), image);
      VuOutcome outcome = RunRecompiler(image);
      EXPECT_EQ(std::memcmp(&reference.regs.VF[7], &outcome.regs.VF[7], 16), 0) << "VU" << unit;
      EXPECT_EQ(vuControl(reference.regs, VuReg::Q), vuControl(outcome.regs, VuReg::Q)) << "VU" << unit;
      EXPECT_EQ(reference.regs.pendingQ.lane[0], outcome.regs.pendingQ.lane[0]) << "VU" << unit;
    }
  }
}

TEST_F(MicroVuSpecialTest, RandomRegisterEdgeCases)
{
  // RINIT from VF0.x and VF0.w, from a lane with mantissa 0x10, RNEXT with its feedback bits,
  // RGET, RXOR and writes into VF0.
  struct Row
  {
    const char* what;
    std::vector<Pair> pairs;
    uint32_t r;
    bool named;
  };
  const Row rows[] = {
    {"RINIT VF0.x", {{kNopUpper, Random(2, 0, 0, 0)}}, 0x3F800000, false},
    {"RINIT VF0.w", {{kNopUpper, Random(2, 3, 0, 0)}}, 0x3F800000, false},
    {"RNEXT from 1.0", {{kNopUpper, Random(2, 0, 0, 0)}, {kNopUpper, Random(0, 15, 3, 0)}}, 0x3F800000, false},
    {"RNEXT from bit 4",
     {{kNopUpper, LoadQuad(1, 0)}, {kNopUpper, Random(2, 0, 0, 1)}, {kNopUpper, Random(0, 15, 3, 0)}},
     0x3F800021,
     false},
    {"RNEXT steps and RGET",
     {{kNopUpper, LoadQuad(1, 1)}, {kNopUpper, Random(2, 1, 0, 1)}, {kNopUpper, Random(0, 8, 3, 0)},
      {kNopUpper, Random(0, 4, 4, 0)}, {kNopUpper, Random(1, 3, 5, 0)}, {kNopUpper, Random(3, 2, 0, 1)},
      {kNopUpper, Random(1, 15, 6, 0)}},
     0,
     false},
    {"RGET into VF0", {{kNopUpper, Random(2, 0, 0, 0)}, {kNopUpper, Random(1, 15, 0, 0)}}, 0x3F800000, false},
    // The interpreter leaves R as it was when RNEXT writes VF0.
    {"RNEXT into VF0 advances R",
     {{kNopUpper, LoadQuad(1, 0)}, {kNopUpper, Random(2, 0, 0, 1)}, {kNopUpper, Random(0, 15, 0, 0)}},
     0x3F800021,
     true},
  };
  for (const Row& row : rows)
  {
    for (int unit = 0; unit < 2; unit++)
    {
      const VuProgramImage image =
        WithData(unit, row.pairs, {Splat(0x00000010), VuVector{{0x12345678, 0x00ABCDEF, 0x7FFFFFFF, 0x80000001}}});
      VuOutcome outcome = RunRecompiler(image);
      if (row.r != 0)
      {
        EXPECT_EQ(vuControl(outcome.regs, VuReg::R), row.r) << row.what << " on VU" << unit;
      }
      if (!row.named)
      {
        EXPECT_EQ(Compare(image), "") << row.what << " on VU" << unit;
      }
    }
  }
}

struct EfuRow
{
  const char* what;
  uint32_t column, sub, dest;
  VuVector fs;
  uint32_t p;
};

TEST_F(MicroVuSpecialTest, ElementaryFunctionExamples)
{
  const EfuRow rows[] = {
    {"ESADD (1, 2, 3)", 0, 28, 14, VuVector{{F(1), F(2), F(3), F(9)}}, F(14)},
    {"ESUM (1, 2, 3, 4)", 2, 29, 15, VuVector{{F(1), F(2), F(3), F(4)}}, F(10)},
    {"ERCPR 4", 2, 30, 0, Splat(F(4)), F(0.25f)},
    {"ESQRT -9", 0, 30, 0, Splat(F(-9)), F(3)},
    {"ERSQRT 4", 1, 30, 0, Splat(F(4)), F(0.5f)},
    {"ELENG (3, 4, 0)", 2, 28, 14, VuVector{{F(3), F(4), F(0), F(7)}}, F(5)},
    {"ERSADD (1, 1, 0)", 1, 28, 14, VuVector{{F(1), F(1), F(0), F(7)}}, F(0.5f)},
    {"ERLENG (0, 0, 4)", 3, 28, 14, VuVector{{F(0), F(0), F(4), F(7)}}, F(0.25f)},
    {"EATAN 1", 1, 31, 0, Splat(F(1)), 0x3F490FDB},
    {"EATANxy with x = y", 0, 29, 12, VuVector{{F(2), F(2), F(5), F(1)}}, 0x3F490FDB},
    {"EATANxz with x = z", 1, 29, 10, VuVector{{F(3), F(5), F(3), F(1)}}, 0x3F490FDB},
    {"EEXP 0", 2, 31, 0, Splat(F(0)), F(1)},
    {"ESIN 0", 0, 31, 0, Splat(F(0)), F(0)},
    {"ERCPR 0 is +infinity", 2, 30, 0, Splat(F(0)), 0x7F800000},
  };
  for (const EfuRow& row : rows)
  {
    const std::vector<Pair> pairs = {{kNopUpper, LoadQuad(1, 0)},
                                     {kNopUpper, Efu(row.column, row.sub, row.dest, 1)},
                                     {kNopUpper, kWaitP},
                                     {kNopUpper, Mfp(15, 4)}};
    VuOutcome outcome = RunRecompiler(WithData(1, pairs, {row.fs}));
    EXPECT_EQ(vuControl(outcome.regs, VuReg::P), row.p) << row.what;
    EXPECT_EQ(outcome.regs.VF[4].lane[2], row.p) << row.what;
  }
}

TEST_F(MicroVuSpecialTest, ElementaryFunctionsFollowTheirFunctionsOnVu1AndDoNothingOnVu0)
{
  // The single-precision series of the recompiler against the host's functions, within what a
  // float series of this length reaches (the interpreter's series runs in double precision).
  struct Function
  {
    const char* what;
    uint32_t column, sub;
    double (*reference)(double);
    double low, high, tolerance;
  };
  const Function functions[] = {
    {"EATAN", 1, 31, [](double x) { return std::atan(x); }, 0.05, 20.0, 2e-6},
    {"ESIN", 0, 31, [](double x) { return std::sin(x); }, -1.5, 1.5, 2e-6},
    {"EEXP", 2, 31, [](double x) { return std::exp(-x); }, 0.0, 2.0, 2e-6},
    {"ESQRT", 0, 30, [](double x) { return std::sqrt(x); }, 0.01, 1000.0, 1e-7},
  };
  for (const Function& function : functions)
  {
    for (int i = 0; i <= 16; i++)
    {
      const float x = static_cast<float>(function.low + (function.high - function.low) * i / 16);
      const std::vector<Pair> pairs = {{kNopUpper, LoadQuad(1, 0)},
                                       {kNopUpper, Efu(function.column, function.sub, 0, 1)},
                                       {kNopUpper, kWaitP},
                                       {kNopUpper, Mfp(8, 4)}};
      VuOutcome outcome = RunRecompiler(WithData(1, pairs, {Splat(F(x))}));
      const double p = std::bit_cast<float>(vuControl(outcome.regs, VuReg::P));
      const double expected = function.reference(x);
      EXPECT_NEAR(p, expected, function.tolerance * std::max(1.0, std::fabs(expected))) << function.what << " " << x;
    }
  }
  // On VU0 the three are no-ops: VF4 and P keep their seeded values.
  const std::vector<Pair> pairs = {
    {kNopUpper, Efu(0, 28, 14, 1)}, {kNopUpper, kWaitP}, {kNopUpper, Mfp(15, 4)}};
  const VuProgramImage image = Image(0, pairs);
  VuOutcome before = RunToEnd(Interpreter(0), Image(0, {}));
  VuOutcome outcome = RunRecompiler(image);
  EXPECT_EQ(std::memcmp(&outcome.regs.VF[4], &before.regs.VF[4], 16), 0);
  EXPECT_EQ(vuControl(outcome.regs, VuReg::P), vuControl(before.regs, VuReg::P));
}

TEST_F(MicroVuSpecialTest, GeneratedProgramsWithDivideAndRandomWordsAgree)
{
  // The generated integer, move and memory programs with divide-unit and random-register words
  // mixed in, on both units (Q's instances under FMAC readers are checked on their own above).
  // RNEXT into VF0 stays out (R advances under the recompiler: a named row above). Over many seeds
  // about one in 600 programs roots a negative NaN (an MFIR of a negative VI) or a negative
  // denormal loaded from data, the named rows of the divide cases. The EFU words stay out: their series differ from the
  // interpreter's in precision (a named difference), checked on their own above.
  for (uint32_t seed = 1; seed <= 60; seed++)
  {
    std::mt19937 random(seed * 7919);
    for (int unit = 0; unit < 2; unit++)
    {
      std::vector<Pair> pairs = Generate(random, 1 + static_cast<int>(random() % 30));
      const int specials = 1 + static_cast<int>(random() % 6);
      for (int i = 0; i < specials; i++)
      {
        const uint32_t fs = random() % 32, ft = random() % 32, fsf = random() % 4, ftf = random() % 4;
        const uint32_t dest = random() % 16;
        Pair pair{kNopUpper, kNopLower};
        switch (random() % 9)
        {
          case 0: pair.lower = Div(fs, fsf, ft, ftf, 0); break;
          case 1: pair.lower = Div(fs, fsf, ft, ftf, 1); break;
          case 2: pair.lower = Div(fs, fsf, ft, ftf, 2); break;
          case 3: pair.lower = kWaitQ; break;
          case 4: pair.lower = Random(1 + random() % 3, dest, ft, fs); break;
          case 5: pair.lower = Random(2, fsf, 0, fs); break;
          case 6: pair.lower = Random(0, dest, 1 + random() % 31, 0); break;
          case 7: pair.lower = Random(3, fsf, 0, fs); break;
          default: pair.lower = Random(1, dest, 1 + random() % 31, 0); break;
        }
        pairs.insert(pairs.begin() + static_cast<std::ptrdiff_t>(random() % (pairs.size() + 1)), pair);
      }
      // Q (compared as VI22) after its last result, and R read into VF10.
      pairs.push_back({kNopUpper, kWaitQ});
      pairs.push_back({kNopUpper, Random(1, 15, 10, 0)});
      const VuProgramImage image = Image(unit, pairs, seed);
      EXPECT_EQ(CompareButSticky(image), "") << "seed " << seed << " VU" << unit;
    }
  }
}

} // namespace
