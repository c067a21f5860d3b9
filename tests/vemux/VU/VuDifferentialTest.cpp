// The state-for-state harness: generated programs run on the interpreter and on the provider
// VEMUX_VU_PROVIDER names (the interpreter again by default) from the same seeded state and agree
// field for field; a run repeated on one provider agrees with itself; and the first differing field
// is named.
#include "VuDifferential.h"
#include "VuPath1Test.h"

#include <random>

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
