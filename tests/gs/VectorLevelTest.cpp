#include "GSTestLevels.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSLocalMemoryFunctions.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSVectorLevel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <strings.h>
#include <string>

namespace {

// A processor of a level with everything that level needs: the operating system saving the
// YMM registers from AVX on, FMA3 and BMI2 with AVX2.
GSCpuFeatures Cpu(int level)
{
  GSCpuFeatures cpu;
  cpu.avx = cpu.os_ymm = level >= 1;
  cpu.avx2 = cpu.fma3 = cpu.bmi1 = cpu.bmi2 = level >= 2;
  cpu.avx512f = level >= 3;
  return cpu;
}

} // namespace

TEST(VectorLevel, ProcessorAndOverridesChooseTheLevel)
{
  struct Case
  {
    int cpu_level;
    const char* isa;
    uint32_t level;
    const char* message;
  };
  const Case cases[] = {
    {0, nullptr, 0, ""},
    {1, nullptr, 1, ""},
    {2, nullptr, 2, ""},
    {3, nullptr, 3, ""},
    {0, "AVX2", 2, "Vector ISA Override: AVX2\n"},  // whatever the processor says
    {3, "sse4", 0, "Vector ISA Override: SSE4\n"},
    {0, "Avx", 1, "Vector ISA Override: AVX\n"},
    {0, "avx512f", 3, "Vector ISA Override: AVX512F\n"},
    {2, "foo", 2, ""},  // not a level: ignored
    {1, "", 1, ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.cpu_level << " " << (c.isa ? c.isa : "(unset)"));
    GSVectorOverrides overrides;
    overrides.isa = c.isa;
    std::string messages;
    EXPECT_EQ(GSChooseVectorLevel(Cpu(c.cpu_level), overrides, &messages).level, c.level);
    EXPECT_EQ(messages, c.message);
  }
}

// The AVX2 build is compiled with FMA3 and BMI2 instructions, and every build past SSE4.1 keeps
// values in YMM registers: a processor that lacks one of them, or whose operating system does
// not save those registers, runs the widest build it can.
TEST(VectorLevel, EachLevelNeedsAllItsBuildUses)
{
  struct Case
  {
    const char* what;
    int cpu_level;
    void (*take_away)(GSCpuFeatures&);
    uint32_t level;
  };
  const Case cases[] = {
    {"AVX2 without FMA3", 2, [](GSCpuFeatures& c) { c.fma3 = false; }, 1},
    {"AVX2 without BMI2", 2, [](GSCpuFeatures& c) { c.bmi2 = false; }, 1},
    {"AVX-512F without BMI2", 3, [](GSCpuFeatures& c) { c.bmi2 = false; }, 1},
    {"AVX2 with YMM registers the system does not save", 2, [](GSCpuFeatures& c) { c.os_ymm = false; }, 0},
    {"AVX with YMM registers the system does not save", 1, [](GSCpuFeatures& c) { c.os_ymm = false; }, 0},
    {"everything", 3, [](GSCpuFeatures&) {}, 3},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    GSCpuFeatures cpu = Cpu(c.cpu_level);
    c.take_away(cpu);
    std::string messages;
    EXPECT_EQ(GSChooseVectorLevel(cpu, {}, &messages).level, c.level);
  }
}

TEST(VectorLevel, FmaAndBmi2FollowTheProcessorOrTheirOverrides)
{
  GSCpuFeatures cpu;
  cpu.fma3 = true;
  cpu.bmi2 = true;  // without BMI1, BMI2 does not count
  std::string messages;
  GSVectorLevelChoice choice = GSChooseVectorLevel(cpu, {}, &messages);
  EXPECT_TRUE(choice.fma);
  EXPECT_FALSE(choice.bmi2);
  cpu.bmi1 = true;
  EXPECT_TRUE(GSChooseVectorLevel(cpu, {}, &messages).bmi2);

  GSVectorOverrides overrides;
  overrides.fma = "0";
  overrides.bmi2 = "yes";
  cpu = {};
  choice = GSChooseVectorLevel(cpu, overrides, &messages);
  EXPECT_FALSE(choice.fma);
  EXPECT_TRUE(choice.bmi2);
  EXPECT_EQ(messages, "Processor FMA override: Unsupported\nProcessor BMI2 override: Supported\n");
}

TEST(VectorLevel, GathersAreSlowUnlessAKnownIntelCoreSaysOtherwise)
{
  struct Case
  {
    const char* what;
    int cpu_level;
    bool intel;
    uint32_t uarchs, uarch0;
    const char* override_value;
    bool slow;
  };
  constexpr uint32_t haswell = 0x00100208, skylake = 0x00100209;
  const Case cases[] = {
    {"AVX2, not Intel", 2, false, 1, 0, nullptr, true},
    {"AVX2, Intel Haswell", 2, true, 1, haswell, nullptr, true},
    {"AVX2, Intel after Haswell", 2, true, 1, skylake, nullptr, false},
    {"AVX2, Intel without microarchitecture", 2, true, 0, 0, nullptr, true},
    {"AVX-512, not Intel: runs the AVX2 build", 3, false, 1, 0, nullptr, true},
    {"AVX-512, Intel after Haswell", 3, true, 1, skylake, nullptr, false},
    {"AVX only", 1, false, 1, 0, nullptr, false},
    {"override", 1, false, 0, 0, "1", true},
    {"override off", 2, false, 0, 0, "n", false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    GSCpuFeatures cpu = Cpu(c.cpu_level);
    cpu.cores = 1;
    cpu.core0_intel = c.intel;
    cpu.uarchs = c.uarchs;
    cpu.uarch0 = c.uarch0;
    GSVectorOverrides overrides;
    overrides.slow_gather = c.override_value;
    std::string messages;
    EXPECT_EQ(GSChooseVectorLevel(cpu, overrides, &messages).slow_gather, c.slow);
    if (c.override_value)
    {
      EXPECT_EQ(messages, std::string("Processor gather override: ") + (c.slow ? "Slow\n" : "Fast\n"));
    }
  }
}

TEST(VectorLevel, AVX512ProcessorsRunTheAVX2Build)
{
  EXPECT_EQ(GSVectorIsaBuild(0), 0);
  EXPECT_EQ(GSVectorIsaBuild(1), 1);
  EXPECT_EQ(GSVectorIsaBuild(2), 2);
  EXPECT_EQ(GSVectorIsaBuild(3), 2);
  EXPECT_EQ(GSVectorIsaBuild(9), 0);
}

// Each build's fill puts its own functions in every slot: the formats with functions of their
// own, the 32-bit ones everywhere else, one read function, and at the AVX2 build the gather-free
// palette readers of P_8 and P_8H where gathers are slow.
TEST(VectorLevel, EachFillInstallsItsOwnFunctions)
{
  using namespace GSPsm;
  GSLocalMemory mem;
  struct Slots
  {
    GSWriteImageFn write_image;
    GSReadTextureFn read_texture, read_texture_indexed;
    GSReadTextureBlockFn read_texture_block, read_texture_block_indexed;
  };
  struct Fill
  {
    void (*install)();
    Slots slots[64];
    GSReadImageFn read;
    Slots slow_gather_p8, slow_gather_p8h;
  };
#define VEMUX_EXPECTED_FILL(ns)                                                                                     \
  [] {                                                                                                             \
    using namespace ns::GSLocalMemoryFunctions;                                                                    \
    Fill f{InstallFormatFunctions, {}, ReadImage, {}, {}};                                                         \
    for (Slots& s : f.slots)                                                                                       \
      s = {WriteImage32, ReadTexture32, ReadTexture32, ReadTextureBlock32, ReadTextureBlock32};                    \
    f.slots[C_24] = {WriteImage24, ReadTexture24, ReadTexture24, ReadTextureBlock24, ReadTextureBlock24};          \
    f.slots[C_16] = {WriteImage16, ReadTexture16, ReadTexture16, ReadTextureBlock16, ReadTextureBlock16};          \
    f.slots[C_16S] = {WriteImage16S, ReadTexture16, ReadTexture16, ReadTextureBlock16, ReadTextureBlock16};        \
    f.slots[PS24] = {WriteImage32, ReadTexturePS24, ReadTexture32, ReadTextureBlock32, ReadTextureBlock32};        \
    f.slots[P_8] = {WriteImage8, ReadTextureP8, ReadTextureP8Indexed, ReadTextureBlockP8, ReadTextureBlockP8Indexed}; \
    f.slots[P_4] = {WriteImage4, ReadTextureP4, ReadTextureP4Indexed, ReadTextureBlockP4, ReadTextureBlockP4Indexed}; \
    f.slots[P_8H] = {WriteImage8H, ReadTextureP8H, ReadTextureP8HIndexed, ReadTextureBlockP8H,                     \
                     ReadTextureBlockP8HIndexed};                                                                  \
    f.slots[P_4HL] = {WriteImage4HL, ReadTextureP4HL, ReadTextureP4HLIndexed, ReadTextureBlockP4HL,                \
                      ReadTextureBlockP4HLIndexed};                                                                \
    f.slots[P_4HH] = {WriteImage4HH, ReadTextureP4HH, ReadTextureP4HHIndexed, ReadTextureBlockP4HH,                \
                      ReadTextureBlockP4HHIndexed};                                                                \
    f.slots[Z_32] = {WriteImage32Z, ReadTexture32, ReadTexture32, ReadTextureBlock32, ReadTextureBlock32};         \
    f.slots[Z_24] = {WriteImage24Z, ReadTexture24, ReadTexture24, ReadTextureBlock24, ReadTextureBlock24};         \
    f.slots[Z_16] = {WriteImage16Z, ReadTexture16, ReadTexture16, ReadTextureBlock16, ReadTextureBlock16};         \
    f.slots[Z_16S] = {WriteImage16SZ, ReadTexture16, ReadTexture16, ReadTextureBlock16, ReadTextureBlock16};       \
    f.slow_gather_p8 = f.slots[P_8];                                                                               \
    f.slow_gather_p8h = f.slots[P_8H];                                                                             \
    return f;                                                                                                      \
  }()
  Fill fills[] = {VEMUX_EXPECTED_FILL(isa_sse4), VEMUX_EXPECTED_FILL(isa_avx), VEMUX_EXPECTED_FILL(isa_avx2)};
#undef VEMUX_EXPECTED_FILL
  {
    using namespace isa_avx2::GSLocalMemoryFunctions;
    fills[2].slow_gather_p8.read_texture = ReadTextureP8NoGather;
    fills[2].slow_gather_p8.read_texture_block = ReadTextureBlockP8NoGather;
    fills[2].slow_gather_p8h.read_texture = ReadTextureP8HNoGather;
    fills[2].slow_gather_p8h.read_texture_block = ReadTextureBlockP8HNoGather;
  }
  const uint8_t slow_gather = g_vector_isa_slow_gather;
  for (int build = 0; build < 3; build++)
  {
    if (!ProcessorRunsBuild(build))
      continue;
    for (uint8_t slow : {0, 1})
    {
      SCOPED_TRACE(testing::Message() << "build " << build << " slow gathers " << int{slow});
      Fill fill = fills[build];
      if (slow)
      {
        fill.slots[P_8] = fill.slow_gather_p8;
        fill.slots[P_8H] = fill.slow_gather_p8h;
      }
      g_vector_isa_slow_gather = slow;
      fill.install();
      EXPECT_EQ(g_gs_read_image, fill.read);
      for (uint32_t psm = 0; psm < 64; psm++)
      {
        const GSFormatInfo& f = g_gs_format_table[psm];
        const Slots& s = fill.slots[psm];
        EXPECT_EQ(f.write_image, s.write_image) << psm;
        EXPECT_EQ(f.read_image, fill.read) << psm;
        EXPECT_EQ(f.read_texture, s.read_texture) << psm;
        EXPECT_EQ(f.read_texture_indexed, s.read_texture_indexed) << psm;
        EXPECT_EQ(f.read_texture_block, s.read_texture_block) << psm;
        EXPECT_EQ(f.read_texture_block_indexed, s.read_texture_block_indexed) << psm;
      }
    }
  }
  g_vector_isa_slow_gather = slow_gather;
}

// Runs with and without OVERRIDE_VECTOR_ISA (see the CTest entries): the local memory installs
// the build of the detected or overridden level.
TEST(VectorLevelOverride, LocalMemoryInstallsTheBuildOfTheLevel)
{
  if (const char* isa = std::getenv("OVERRIDE_VECTOR_ISA"))
  {
    const uint32_t expected = strcasecmp(isa, "avx512f") == 0 ? 3
                              : strcasecmp(isa, "avx2") == 0  ? 2
                              : strcasecmp(isa, "avx") == 0   ? 1
                                                              : 0;
    EXPECT_EQ(g_vector_isa_level, expected);
  }
  GSLocalMemory mem;
  const GSReadImageFn reads[] = {isa_sse4::GSLocalMemoryFunctions::ReadImage, isa_avx::GSLocalMemoryFunctions::ReadImage,
                                 isa_avx2::GSLocalMemoryFunctions::ReadImage};
  EXPECT_EQ(g_gs_read_image, reads[GSVectorIsaBuild(g_vector_isa_level)]);
  EXPECT_EQ(g_gs_format_table[GSPsm::C_32].read_image, g_gs_read_image);
}
