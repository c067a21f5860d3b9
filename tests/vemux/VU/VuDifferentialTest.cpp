// The state-for-state harness: generated programs run on the interpreter and on the provider
// VEMUX_VU_PROVIDER names (the interpreter again by default) from the same seeded state and agree
// field for field; a run repeated on one provider agrees with itself; and the first differing field
// is named.
#include "VuDifferential.h"
#include "VuPath1Test.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kNopUpper = 0x000002FF, kEndUpper = kNopUpper | (1u << 30);
constexpr uint32_t kLaneX = 0, kLaneY = 1, kLaneW = 3;

// DIV, SQRT and RSQRT of VF[fs] lane fsf and VF[ft] lane ftf.
constexpr uint32_t DivQ(uint32_t fs, uint32_t fsf, uint32_t ft, uint32_t ftf)
{
  return LowerWord::Group(0, 14, LowerWord::Lanes(fsf, ftf), ft, fs);
}
constexpr uint32_t SqrtQ(uint32_t ft, uint32_t ftf)
{
  return LowerWord::Group(1, 14, LowerWord::Lanes(0, ftf), ft, 0);
}
constexpr uint32_t RsqrtQ(uint32_t fs, uint32_t fsf, uint32_t ft, uint32_t ftf)
{
  return LowerWord::Group(2, 14, LowerWord::Lanes(fsf, ftf), ft, fs);
}

class VuDifferentialTest : public VuPath1Test
{
protected:
  // Runs the image on the unit's interpreter and on the provider under test and expects every
  // field to agree, with the recompiler's flag differences masked; returns the interpreter's
  // outcome, unmasked.
  VuOutcome RunOnBothProviders(const VuProgramImage& image, bool flagHack, const std::string& what)
  {
    BaseVUmicroCPU& interpreter =
        image.unit == 0 ? static_cast<BaseVUmicroCPU&>(vu0Interpreter) : vu1Interpreter;
    const VuOutcome reference = VuRunImage(interpreter, image, Path1());
    VuOutcome masked = reference;
    VuOutcome outcome = VuRunImage(Provider(image.unit), image, Path1());
    if (UsesRecompiler())
    {
      VuMaskRecompilerFlags(masked, flagHack);
      VuMaskRecompilerFlags(outcome, flagHack);
    }
    EXPECT_EQ(VuFirstDifference(masked, outcome), "") << what;
    return reference;
  }

  // Runs `run` (unit, flag hack, their names) on both units under both settings of "vuFlagHack".
  template <typename Run>
  static void ForEachUnitAndFlagHack(Run run)
  {
    for (const bool flagHack : {false, true})
    {
      g_emulator_config.Speedhacks.vuFlagHack = flagHack;
      for (int unit = 0; unit < 2; unit++)
        run(unit, flagHack, " on VU" + std::to_string(unit) + ", flag hack " + std::to_string(flagHack));
    }
  }

  // The pairs, then a pair with the E bit and the one after it.
  static VuProgramImage EndedImage(int unit, const std::vector<Pair>& pairs)
  {
    VuProgramImage image;
    image.unit = unit;
    for (const Pair& pair : pairs)
      image.micro.insert(image.micro.end(), {pair.lower, pair.upper});
    image.micro.insert(image.micro.end(), {Lower::kNop, kEndUpper, Lower::kNop, kNopUpper});
    return image;
  }
};

TEST_F(VuDifferentialTest, GeneratedProgramsAgreeAcrossProviders)
{
  // Against the recompiler both settings of "vuFlagHack" run, with the flag differences it makes
  // on purpose masked (VuMaskRecompilerFlags); the interpreter ignores the switch.
  for (const bool flagHack : {false, true})
  {
    g_emulator_config.Speedhacks.vuFlagHack = flagHack;
    for (uint32_t seed = 1; seed <= 24; ++seed)
    {
      std::mt19937 random(seed);
      VuProgramImage image;
      image.unit = static_cast<int>(seed & 1);
      image.seed = seed;
      image.micro = VuGenerateProgram(random, image.unit, 12, 1 + static_cast<int>(seed % 4));
      image.data.resize(256);
      for (uint8_t& byte : image.data)
        byte = static_cast<uint8_t>(random());
      const std::string what = "seed " + std::to_string(seed) + ", flag hack " + std::to_string(flagHack);
      const VuOutcome reference = RunOnBothProviders(image, flagHack, what);
      // The program ended by its E bit.
      EXPECT_EQ(reference.vpuStat & (VpuStat::Vu0Running | VpuStat::Vu1Running), 0u) << "seed " << seed;
    }
  }
}

// Divides whose flags a program reads: after each row's divides (each waited for with WAITQ),
// FSAND takes I, D and their sticky copies IS and DS (bits 10 and 11) into VI1, and after a divide
// of 1 by 1 into VI2, where I and D are clear and the sticky copies stay. VF0 gives 0 (x) and
// 1 (w), VF1 is loaded with -4 (x) and 4 (y). Both providers agree field for field and with the
// values worked by hand. Left out, as the recompiler differs there on purpose
// (vemux_microvu_divide_cases_tests names it): SQRT and RSQRT of -0, and RSQRT 0/0.
TEST_F(VuDifferentialTest, DivideFlagsReadThroughTheStatusFlagAgree)
{
  using namespace LowerWord;
  constexpr uint32_t x = kLaneX, y = kLaneY, w = kLaneW;
  const auto div = DivQ;
  const auto sqrt = SqrtQ;
  const auto rsqrt = RsqrtQ;
  struct Row
  {
    const char* what;
    std::vector<uint32_t> divides;
    uint32_t vi1;
  };
  const Row rows[] = {
    {"DIV 1 / 0: D", {div(0, w, 0, x)}, 0x820},
    {"DIV 0 / 0: I", {div(0, x, 0, x)}, 0x410},
    {"DIV 1 / 4: none", {div(0, w, 1, y)}, 0x000},
    {"SQRT of -4: I", {sqrt(1, x)}, 0x410},
    {"SQRT of 4: none", {sqrt(1, y)}, 0x000},
    {"RSQRT 1 / 0: D", {rsqrt(0, w, 0, x)}, 0x820},
    {"RSQRT 4 / -4: I", {rsqrt(1, y, 1, x)}, 0x410},
    {"DIV 1 / 0 then 0 / 0: I, and both sticky copies", {div(0, w, 0, x), div(0, x, 0, x)}, 0xC10},
    {"DIV 1 / 0 then 1 / 4: DS alone", {div(0, w, 0, x), div(0, w, 1, y)}, 0x800},
  };
  const uint32_t vf1[4] = {0xC0800000, 0x40800000, 0, 0};
  ForEachUnitAndFlagHack([&](int unit, bool flagHack, const std::string& setting) {
    for (const Row& row : rows)
    {
      std::vector<uint32_t> lowers = {Primary(0x00, kXyzw, 1, 0, 0)}; // LQ VF1, 0(VI0)
      for (const uint32_t divide : row.divides)
        lowers.insert(lowers.end(), {divide, Lower::kWaitQ});
      lowers.insert(lowers.end(), {Lower::kNop, Lower::kNop, Lower::kNop, Fsand(1, 0xC30), div(0, w, 0, w),
                                   Lower::kWaitQ, Lower::kNop, Lower::kNop, Lower::kNop, Fsand(2, 0xC30)});
      std::vector<Pair> pairs;
      for (const uint32_t lower : lowers)
        pairs.push_back({kNopUpper, lower});
      VuProgramImage image = EndedImage(unit, pairs);
      image.data.resize(sizeof(vf1));
      std::memcpy(image.data.data(), vf1, sizeof(vf1));
      const std::string what = row.what + setting;
      const VuOutcome reference = RunOnBothProviders(image, flagHack, what);
      EXPECT_EQ(reference.regs.VI[1].lane[0], row.vi1) << what;
      EXPECT_EQ(reference.regs.VI[2].lane[0], row.vi1 & 0xC00) << what;
    }
  });
}

// A divide's flags read through FSAND at every distance from it, against both providers. The flags
// land with Q, once the divide unit's latency has passed from the cycle the divide issued in (7 for
// DIV and SQRT, 13 for RSQRT); I and D replace the old ones, IS and DS accumulate. Each pair after
// the divide issues one cycle after the one before, except WAITQ, which waits for Q, and a divide
// behind another, which waits for it (its pair then sees the other's flags land). VF0 gives 0 (x)
// and 1 (w), VF1 is loaded with -4 (x) and 4 (y).
TEST_F(VuDifferentialTest, DivideFlagsAgreeAtEveryDistance)
{
  using namespace LowerWord;
  constexpr uint32_t kI = 0x010, kD = 0x020;
  struct Divide
  {
    std::string what;
    uint32_t word;
    int latency;
    uint32_t flags; // I, D or none
  };
  const Divide divOneByZero{"DIV 1/0", DivQ(0, kLaneW, 0, kLaneX), 7, kD};
  const Divide divZeroByZero{"DIV 0/0", DivQ(0, kLaneX, 0, kLaneX), 7, kI};
  const Divide divOneByFour{"DIV 1/4", DivQ(0, kLaneW, 1, kLaneY), 7, 0};
  const Divide sqrtOfMinusFour{"SQRT -4", SqrtQ(1, kLaneX), 7, kI};
  const Divide rsqrtOneByZero{"RSQRT 1/0", RsqrtQ(0, kLaneW, 0, kLaneX), 13, kD};
  const Divide rsqrtOfMinusFour{"RSQRT 1/-4", RsqrtQ(0, kLaneW, 1, kLaneX), 13, kI};
  // The status flag once a divide's flags have landed on it.
  const auto land = [](uint32_t status, uint32_t flags) { return (status & ~(kI | kD)) | flags | (flags << 6); };
  struct Case
  {
    std::string what;
    std::vector<Pair> before; // after the load of VF1
    uint32_t statusBefore;    // as the divide issues
    Divide divide;
  };
  const uint32_t vf1[4] = {0xC0800000, 0x40800000, 0, 0};
  const Pair load{kNopUpper, Primary(0x00, kXyzw, 1, 0, 0)}; // LQ VF1, 0(VI0)
  const Pair waitq{kNopUpper, Lower::kWaitQ};
  const auto lower = [](uint32_t word) { return Pair{kNopUpper, word}; };
  std::vector<Case> cases;
  for (const Divide& divide : {divOneByZero, divZeroByZero, sqrtOfMinusFour, rsqrtOneByZero, rsqrtOfMinusFour})
    cases.push_back({divide.what, {load}, 0, divide});
  // A good divide clears I and D and leaves the sticky copies; a divide behind one in flight waits
  // for it and sees its flags land in its own pair.
  for (const auto& [first, second] :
       {std::pair{divOneByZero, divOneByFour}, std::pair{divZeroByZero, divOneByZero},
        std::pair{divOneByZero, rsqrtOfMinusFour}})
  {
    const uint32_t status = land(0, first.flags);
    cases.push_back({first.what + ", WAITQ, " + second.what, {load, lower(first.word), waitq}, status, second});
    cases.push_back({first.what + ", " + second.what, {load, lower(first.word)}, status, second});
  }

  // The reads after the divide: `pairs` follow it, and `expected` gives the VI registers they write.
  struct Reads
  {
    std::string what;
    std::vector<Pair> pairs;
    std::array<std::optional<uint32_t>, 16> expected;
  };
  const auto readsFor = [&](const Case& c, uint32_t mask) {
    const int latency = c.divide.latency;
    const uint32_t after = land(c.statusBefore, c.divide.flags);
    const auto seen = [&](int distance) { return (distance >= latency ? after : c.statusBefore) & mask; };
    const auto fsand = [&](int vi) { return Pair{kNopUpper, Fsand(static_cast<uint32_t>(vi), mask)}; };
    std::vector<Reads> reads;
    Reads every{"FSANDs at every distance", {}, {}};
    for (int distance = 1; distance <= latency + 1; distance++)
    {
      every.pairs.push_back(fsand(distance));
      every.expected[distance] = seen(distance);
    }
    reads.push_back(every);
    // WAITQ in pair n waits until Q lands (when it is still in flight), so that both reads see it.
    for (int n = 1; n <= latency + 1; n++)
    {
      Reads waited{"WAITQ in pair " + std::to_string(n) + ", FSANDs", {}, {}};
      waited.pairs.assign(static_cast<size_t>(n - 1), Pair{kNopUpper, Lower::kNop});
      waited.pairs.insert(waited.pairs.end(), {waitq, fsand(1), fsand(2)});
      waited.expected[1] = waited.expected[2] = after & mask;
      reads.push_back(waited);
    }
    // FSSET 0 in pair k clears IS and DS when it lands, four cycles on: the divide's flags landing
    // in the same cycle come after it. I and D alone do not show it.
    for (int k = 1; k <= latency && (mask & 0xC00); k++)
    {
      Reads cleared{"FSSET 0 in pair " + std::to_string(k) + ", FSANDs at every distance", {}, {}};
      for (int distance = 1; distance <= 15; distance++)
      {
        if (distance == k)
        {
          cleared.pairs.push_back(lower(Fsset(0)));
          continue;
        }
        uint32_t status = c.statusBefore;
        if (k + 4 <= distance && k + 4 <= latency)
          status &= kI | kD;
        if (latency <= distance)
          status = land(status, c.divide.flags);
        if (k + 4 <= distance && k + 4 > latency)
          status &= kI | kD;
        cleared.pairs.push_back(fsand(distance));
        cleared.expected[distance] = status & mask;
      }
      reads.push_back(cleared);
    }
    // B in pair k skips the pair after its delay slot, which ends the program: the reads go on in
    // the block at the target, the divide still in flight.
    for (int k = 1; k <= latency; k++)
    {
      Reads branched{"B in pair " + std::to_string(k) + ", FSANDs at every distance", {}, {}};
      for (int distance = 1; distance <= latency + 1; distance++)
      {
        if (distance == k)
        {
          branched.pairs.push_back(lower(Lower::B(2)));
          continue;
        }
        branched.pairs.push_back(fsand(distance));
        branched.expected[distance] = seen(distance);
        if (distance == k + 1)
          branched.pairs.push_back(Pair{kEndUpper, Lower::kNop});
      }
      reads.push_back(branched);
    }
    return reads;
  };

  ForEachUnitAndFlagHack([&](int unit, bool flagHack, const std::string& setting) {
    for (const Case& c : cases)
    {
      for (const uint32_t mask : {0xC30u, 0x030u})
      {
        for (const Reads& reads : readsFor(c, mask))
        {
          std::vector<Pair> pairs = c.before;
          pairs.push_back(lower(c.divide.word));
          pairs.insert(pairs.end(), reads.pairs.begin(), reads.pairs.end());
          char masked[16];
          std::snprintf(masked, sizeof(masked), " (0x%03X)", mask);
          const std::string what = c.what + ", " + reads.what + masked + setting;
          VuProgramImage image = EndedImage(unit, pairs);
          image.data.resize(sizeof(vf1));
          std::memcpy(image.data.data(), vf1, sizeof(vf1));
          const VuOutcome reference = RunOnBothProviders(image, flagHack, what);
          for (int vi = 1; vi < 16; vi++)
            if (reads.expected[vi])
              EXPECT_EQ(reference.regs.VI[vi].lane[0], *reads.expected[vi]) << what << ", VI" << vi;
        }
      }
    }
  });
}

// A divide's flags around what moves the cycles or writes the status flag besides it: an FMAC pair
// that waits for a lane in flight (4 cycles after its write), a divide behind another some pairs
// later, a divide whose pair's upper instruction writes its operand, FSSET in a pair that waits, a
// status-writing FMAC in WAITQ's pair (ADD.x of zeros: Z and ZS, 0x041, four cycles after its pair),
// a divide in a branch's delay slot, and the program's end with the divide and FSSET in flight, where
// the results land in the order of their cycles. Each row's expected VI1, VI2 and VI3 are worked by
// hand; both providers give them, on both units and with either setting of "vuFlagHack".
TEST_F(VuDifferentialTest, DivideFlagsAgreeAroundStallsAndStatusWrites)
{
  using namespace LowerWord;
  const uint32_t divOneByZero = DivQ(0, kLaneW, 0, kLaneX), divZeroByZero = DivQ(0, kLaneX, 0, kLaneX);
  // ADD.x VF2, VF0, VF0 writes a zero into VF2.x (Z), ADDw.x VF2, VF0, VF0 a one (no flag).
  // ADDw.x VF3, VF2, VF0 and MAX.x VF3, VF2, VF0 wait for VF2.x; MAX writes no status flag.
  const uint32_t addVf2 = *VuUpperWords::Word("ADD", kX, 2, 0, 0);
  const uint32_t oneVf2 = *VuUpperWords::Word("ADDw", kX, 2, 0, 0);
  const uint32_t addVf3FromVf2 = *VuUpperWords::Word("ADDw", kX, 3, 2, 0);
  const uint32_t maxVf3FromVf2 = *VuUpperWords::Word("MAX", kX, 3, 2, 0);
  const Pair nop{kNopUpper, Lower::kNop}, waitq{kNopUpper, Lower::kWaitQ};
  const auto lower = [](uint32_t word) { return Pair{kNopUpper, word}; };
  const auto fsand = [](uint32_t it, uint32_t imm12) { return Pair{kNopUpper, Fsand(it, imm12)}; };
  const auto nops = [&](int n) { return std::vector<Pair>(static_cast<size_t>(n), nop); };
  const auto join = [](std::initializer_list<std::vector<Pair>> parts) {
    std::vector<Pair> pairs;
    for (const std::vector<Pair>& part : parts)
      pairs.insert(pairs.end(), part.begin(), part.end());
    return pairs;
  };
  struct Row
  {
    std::string what;
    std::vector<Pair> pairs;
    uint32_t vi1;
    // Left out where the row does not write the register (the seed sets every VI).
    std::optional<uint32_t> vi2, vi3;
    // The status flag after the program, for rows that end with results in flight.
    std::optional<uint32_t> status;
  };
  std::vector<Row> rows;
  const auto n_pairs = [](int n) { return ", " + std::to_string(n) + " pairs, "; };
  for (int n : {0, 3, 6})
    rows.push_back({"DIV 0/0" + n_pairs(n) + "DIV 1/0, FSAND",
                    join({{lower(divZeroByZero)}, nops(n), {lower(divOneByZero), fsand(1, 0xC30)}}), 0x410});
  // The second divide reads VF2.x, which its pair's upper instruction writes: the divide goes first
  // and divides the old VF2.x (not zero) by 0.
  const Pair addWithDivide{oneVf2, DivQ(2, kLaneX, 0, kLaneX)};
  for (int n : {0, 6})
    rows.push_back({"DIV 0/0, ADDw.x VF2 with DIV VF2.x / 0" + n_pairs(n) + "FSAND",
                    join({{lower(divZeroByZero), addWithDivide}, nops(n), {fsand(1, 0xC30)}}),
                    8 + n >= 14 ? 0xC20u : 0x410u});
  for (int n = 0; n <= 3; n++)
  {
    // The pair after DIV waits for VF2.x until cycle 4, three cycles short of the divide's 7; FSAND
    // issues at 5 + n.
    rows.push_back({"DIV 1/0, a pair that waits 3 cycles" + n_pairs(n) + "FSAND",
                    join({{{oneVf2, divOneByZero}, {addVf3FromVf2, Lower::kNop}}, nops(n), {fsand(1, 0xC30)}}),
                    5 + n >= 7 ? 0x820u : 0u});
    // The third pair after DIV waits one cycle for VF2.x, to cycle 4; FSAND issues at 5 + n.
    rows.push_back({"DIV 1/0, 2 pairs, a pair that waits 1 cycle" + n_pairs(n) + "FSAND",
                    join({{{oneVf2, divOneByZero}}, nops(2), {{addVf3FromVf2, Lower::kNop}}, nops(n),
                          {fsand(1, 0xC30)}}),
                    5 + n >= 7 ? 0x820u : 0u});
  }
  // The same wait in FSSET 0's pair: FSAND at cycles 6, 7 and 8 sees nothing, the divide's flags,
  // then the FSSET without the sticky copies.
  rows.push_back({"DIV 1/0, 2 pairs, FSSET 0 in a pair that waits 1 cycle, FSANDs",
                  join({{{oneVf2, divOneByZero}}, nops(2), {{maxVf3FromVf2, Fsset(0)}},
                        {nop, fsand(1, 0xC30), fsand(2, 0xC30), fsand(3, 0xC30)}}),
                  0x000, 0x820, 0x020});
  // The program ends with FSSET 0x400 (IS) and the divide in flight, the FSSET issuing in pair k
  // and landing at k + 4, before the divide (k = 1) or after it (k = 4); FSAND reads before either.
  for (int k : {1, 4})
    rows.push_back({"DIV 1/0, FSSET 0x400 in pair " + std::to_string(k) + " after it with the E bit",
                    join({{lower(divOneByZero)}, nops(k - 1), {{kEndUpper, Fsset(0x400)}, fsand(1, 0xC30)}}),
                    0x000, std::nullopt, std::nullopt, k + 4 <= 7 ? 0xC20u : 0x420u});
  // WAITQ's pair writes the status flag itself: its flags arrive four pairs after it.
  rows.push_back({"DIV 1/0, ADD.x with WAITQ, FSANDs one, three and four pairs later",
                  {lower(divOneByZero), {addVf2, Lower::kWaitQ}, fsand(1, 0xFFF), nop, fsand(3, 0xFFF),
                   fsand(2, 0xFFF)},
                  0x820, 0x861, 0x820});
  // B to the pair after the next one: the skipped pair would end the program before FSAND.
  const Pair branch = lower(Lower::B(2)), skipped{kEndUpper, Lower::kNop};
  // DIV in the delay slot issues at cycle 1; FSAND at 2 + n.
  for (int n : {5, 6})
    rows.push_back({"B, DIV 1/0 in the slot, at the target" + n_pairs(n) + "FSAND",
                    join({{branch, lower(divOneByZero), skipped}, nops(n), {fsand(1, 0xC30)}}),
                    2 + n - 1 >= 7 ? 0x820u : 0u});
  rows.push_back({"B, DIV 1/0 in the slot, at the target WAITQ, FSAND",
                  {branch, lower(divOneByZero), skipped, waitq, fsand(1, 0xC30)}, 0x820});

  ForEachUnitAndFlagHack([&](int unit, bool flagHack, const std::string& setting) {
    for (const Row& row : rows)
    {
      const std::string what = row.what + setting;
      const VuOutcome reference = RunOnBothProviders(EndedImage(unit, row.pairs), flagHack, what);
      EXPECT_EQ(reference.regs.VI[1].lane[0], row.vi1) << what;
      if (row.vi2)
        EXPECT_EQ(reference.regs.VI[2].lane[0], *row.vi2) << what;
      if (row.vi3)
        EXPECT_EQ(reference.regs.VI[3].lane[0], *row.vi3) << what;
      if (row.status)
        EXPECT_EQ(reference.regs.VI[VuReg::Status].lane[0], *row.status) << what;
    }
  });
}

TEST_F(VuDifferentialTest, FirstDifferenceNamesTheField)
{
  std::mt19937 random(5);
  VuProgramImage image;
  image.micro = VuGenerateProgram(random, 1, 4, 1);
  const VuOutcome a = VuRunImage(vu1Interpreter, image, Path1());
  struct Case
  {
    const char* expected;
    void (*spoil)(VuOutcome&);
  };
  const Case cases[] = {
    {"VF3.y: ", [](VuOutcome& o) { o.regs.VF[3].lane[1] ^= 1; }},
    {"VI26: ", [](VuOutcome& o) { o.regs.VI[VuReg::Tpc].lane[0] ^= 1; }},
    {"ACC0.w: ", [](VuOutcome& o) { o.regs.ACC.lane[3] ^= 1; }},
    {"status flag instance 2: ", [](VuOutcome& o) { o.regs.microStatusFlags[2] ^= 1; }},
    {"data byte 0100: ", [](VuOutcome& o) { o.data[0x100] ^= 1; }},
    {"VPU-STAT0: ", [](VuOutcome& o) { o.vpuStat ^= 1; }},
    {"PATH1 byte 0 (of 0 against 16)", [](VuOutcome& o) { o.path1.resize(16); }},
  };
  EXPECT_EQ(VuFirstDifference(a, a), "");
  for (const Case& c : cases)
  {
    VuOutcome b = a;
    c.spoil(b);
    EXPECT_EQ(VuFirstDifference(a, b).rfind(c.expected, 0), 0u) << VuFirstDifference(a, b);
  }
}

} // namespace
