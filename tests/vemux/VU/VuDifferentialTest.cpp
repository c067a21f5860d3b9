// The state-for-state harness: generated programs run on the interpreter and on the provider
// VEMUX_VU_PROVIDER names (the interpreter again by default) from the same seeded state and agree
// field for field; a run repeated on one provider agrees with itself; and the first differing field
// is named.
#include "VuDifferential.h"
#include "VuPath1Test.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using VuDifferentialTest = VuPath1Test;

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
      VuOutcome reference = VuRunImage(image.unit == 0 ? static_cast<BaseVUmicroCPU&>(vu0Interpreter)
                                                       : vu1Interpreter,
                                       image, Path1());
      VuOutcome outcome = VuRunImage(Provider(image.unit), image, Path1());
      if (UsesRecompiler())
      {
        VuMaskRecompilerFlags(reference, flagHack);
        VuMaskRecompilerFlags(outcome, flagHack);
      }
      EXPECT_EQ(VuFirstDifference(reference, outcome), "") << "seed " << seed << ", flag hack " << flagHack;
      // The program ended by its E bit.
      EXPECT_EQ(reference.vpuStat & (VpuStat::Vu0Running | VpuStat::Vu1Running), 0u) << "seed " << seed;
    }
  }
}

// Divides whose flags a program reads: after each row's divides (each waited for with WAITQ),
// FSAND takes I, D and their sticky copies IS and DS (bits 10 and 11) into VI1, and after a divide
// of 1 by 1 into VI2, where I and D are clear and the sticky copies stay. VF0 gives 0 (x) and
// 1 (w), VF1 is loaded with -4 (x) and 4 (y). Both providers agree field for field and with the
// values worked by hand. Each FSAND comes three pairs after WAITQ: the recompiler's status reads
// see a divide's flags that much later than the interpreter's. Left out, as the recompiler differs
// there on purpose (vemux_microvu_divide_cases_tests names it): SQRT and RSQRT of -0, and RSQRT 0/0.
TEST_F(VuDifferentialTest, DivideFlagsReadThroughTheStatusFlagAgree)
{
  using namespace LowerWord;
  constexpr uint32_t x = 0, y = 1, w = 3;
  // DIV, SQRT and RSQRT of VF[fs] lane fsf and VF[ft] lane ftf.
  const auto div = [](uint32_t fs, uint32_t fsf, uint32_t ft, uint32_t ftf) {
    return Group(0, 14, Lanes(fsf, ftf), ft, fs);
  };
  const auto sqrt = [](uint32_t ft, uint32_t ftf) { return Group(1, 14, Lanes(0, ftf), ft, 0); };
  const auto rsqrt = [](uint32_t fs, uint32_t fsf, uint32_t ft, uint32_t ftf) {
    return Group(2, 14, Lanes(fsf, ftf), ft, fs);
  };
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
  constexpr uint32_t kNopUpper = 0x000002FF, kEnd = kNopUpper | (1u << 30);
  const uint32_t vf1[4] = {0xC0800000, 0x40800000, 0, 0};
  for (const bool flagHack : {false, true})
  {
    g_emulator_config.Speedhacks.vuFlagHack = flagHack;
    for (int unit = 0; unit < 2; unit++)
    {
      for (const Row& row : rows)
      {
        VuProgramImage image;
        image.unit = unit;
        image.data.resize(sizeof(vf1));
        std::memcpy(image.data.data(), vf1, sizeof(vf1));
        std::vector<uint32_t> lowers = {Primary(0x00, kXyzw, 1, 0, 0)}; // LQ VF1, 0(VI0)
        for (const uint32_t divide : row.divides)
          lowers.insert(lowers.end(), {divide, Lower::kWaitQ});
        lowers.insert(lowers.end(), {Lower::kNop, Lower::kNop, Lower::kNop, Fsand(1, 0xC30), div(0, w, 0, w),
                                     Lower::kWaitQ, Lower::kNop, Lower::kNop, Lower::kNop, Fsand(2, 0xC30)});
        for (const uint32_t lower : lowers)
          image.micro.insert(image.micro.end(), {lower, kNopUpper});
        image.micro.insert(image.micro.end(), {Lower::kNop, kEnd, Lower::kNop, kNopUpper});
        const std::string what = std::string(row.what) + " on VU" + std::to_string(unit) + ", flag hack " +
                                 std::to_string(flagHack);
        BaseVUmicroCPU& interpreter = unit == 0 ? static_cast<BaseVUmicroCPU&>(vu0Interpreter) : vu1Interpreter;
        VuOutcome reference = VuRunImage(interpreter, image, Path1());
        VuOutcome outcome = VuRunImage(Provider(unit), image, Path1());
        EXPECT_EQ(reference.regs.VI[1].lane[0], row.vi1) << what;
        EXPECT_EQ(reference.regs.VI[2].lane[0], row.vi1 & 0xC00) << what;
        if (UsesRecompiler())
        {
          VuMaskRecompilerFlags(reference, flagHack);
          VuMaskRecompilerFlags(outcome, flagHack);
        }
        EXPECT_EQ(VuFirstDifference(reference, outcome), "") << what;
      }
    }
  }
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
