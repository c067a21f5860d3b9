// The colour function, fog, blending, packing and the depth comparison of the specialised
// functions on values worked out by hand from the hardware rules.
#include "SWTestLevel.h"

#include "vemux/GS/Renderers/SW/SWColourStage.h"
#include "vemux/GS/Renderers/SW/SWDepthFrameStages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VEMUX_ISA {
namespace {

using namespace SWLanes;
using SW_SUITE(SpecialisedStages) = SWLevelTest;

// A pair of channel words in every lane.
U16 PairInLanes(uint32_t low, uint32_t high)
{
  return Words(Splat((low & 0xFFFF) | high << 16));
}

TEST_F(SW_SUITE(SpecialisedStages), ModulateScalesTheTexelByTheVertexColour)
{
  struct Case
  {
    uint32_t texel, vertex_channel, expected;
  };
  const Case cases[] = {
    {255, 128, 255},
    {255, 255, 255},  // 508, saturated
    {200, 64, 100},
    {0, 255, 0},
    {100, 1, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.texel << " x " << c.vertex_channel);
    const U16 t = PairInLanes(c.texel, c.texel), v = PairInLanes(c.vertex_channel << 7, c.vertex_channel << 7);
    U16 rb, ga;
    ColourFunction<0, true, false>(t, t, v, v, rb, ga);
    EXPECT_EQ(rb[0], c.expected);
    EXPECT_EQ(ga[2 * kSWStep - 1], c.expected);
  }
}

TEST_F(SW_SUITE(SpecialisedStages), TheAlphaComesFromTheVertexWithoutTextureAlpha)
{
  const U16 texel = PairInLanes(10, 77), vertex = PairInLanes(128 << 7, 200 << 7);
  U16 rb, ga;
  ColourFunction<0, false, false>(texel, texel, vertex, vertex, rb, ga);
  EXPECT_EQ(ga[0], 10);
  EXPECT_EQ(ga[1], 200);
  ColourFunction<1, false, false>(texel, texel, vertex, vertex, rb, ga);
  EXPECT_EQ(ga[1], 200);
  // Decal with the texture's alpha is the texel, whatever the vertex says.
  ColourFunction<1, true, false>(texel, texel, vertex, vertex, rb, ga);
  EXPECT_EQ(rb[0], 10);
  EXPECT_EQ(ga[1], 77);
  // Untextured Gouraud words carry 128 times the channel; a negative start reads as 256..511.
  ColourFunction<4, false, true>(texel, texel, PairInLanes(0xFF80, 64 << 7), vertex, rb, ga);
  EXPECT_EQ(rb[0], 511);
  EXPECT_EQ(rb[1], 64);
}

TEST_F(SW_SUITE(SpecialisedStages), FogPullsRedGreenAndBlueTowardTheFogColour)
{
  struct Case
  {
    uint32_t colour, fog_colour, f, expected;
  };
  const Case cases[] = {
    {200, 30, 0, 30},      // F = 0 is the fog colour
    {255, 0, 255, 254},    // floor(255 x 255 / 256)
    {77, 77, 100, 77},     // the fog colour itself is unchanged
    {0, 255, 128, 127},    // 255 - 128
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.colour << " toward " << c.fog_colour << " at " << c.f);
    SWDrawConstants g{};
    g.frb = c.fog_colour | c.fog_colour << 16;
    g.fga = c.fog_colour;
    U16 rb = PairInLanes(c.colour, c.colour), ga = PairInLanes(c.colour, 99);
    ApplyFog(g, PairInLanes(c.f << 7, c.f << 7), rb, ga);
    EXPECT_EQ(rb[0], c.expected);
    EXPECT_EQ(rb[1], c.expected);
    EXPECT_EQ(ga[0], c.expected);
    EXPECT_EQ(ga[1], 99) << "fog never changes the alpha";
  }
}

TEST_F(SW_SUITE(SpecialisedStages), BlendingFollowsTheFormulaAndClampsOnPacking)
{
  struct Case
  {
    const char* name;
    int formula;  // 0 (Cs - Cd) x As + Cd, 1 Cs x Ad + Cd, 2 (Cs - Cd) x As, 3 Cs x FIX + Cd
    uint32_t cs, cd, alpha, packed_red;
  };
  const Case cases[] = {
    {"half toward the source", 0, 255, 0, 128, 255},
    {"a quarter", 0, 255, 0, 64, 127},
    {"rounds toward minus infinity", 0, 0, 255, 64, 127},
    {"above 128 amplifies", 0, 100, 0, 255, 199},
    {"a second-step alpha wraps to As - 512", 0, 100, 0, 300, 0},
    {"sums past 255 clamp", 1, 200, 100, 128, 255},
    {"negatives clamp to 0", 2, 10, 200, 128, 0},
    {"FIX 0 leaves the destination", 3, 200, 33, 0, 33},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    SWDrawConstants g{};
    for (uint16_t& a : g.afix)
      a = static_cast<uint16_t>(c.alpha << 7);
    // The destination carries Cd in every channel and the factor in its alpha byte.
    const U32 frame = Splat(c.cd | c.cd << 8 | c.cd << 16 | (c.alpha & 0xFF) << 24);
    U16 rb = PairInLanes(c.cs, c.cs), ga = PairInLanes(c.cs, c.alpha);
    switch (c.formula)
    {
      case 0: Blend<0, 1, 0, 1, true>(g, frame, rb, ga); break;
      case 1: Blend<0, 2, 1, 1, true>(g, frame, rb, ga); break;
      case 2: Blend<0, 1, 0, 2, false>(g, frame, rb, ga); break;
      default: Blend<0, 2, 2, 1, true>(g, frame, rb, ga); break;
    }
    const U32 packed = Pack(rb, ga);
    EXPECT_EQ(packed[0] & 0xFF, c.packed_red);
    EXPECT_EQ((packed[0] >> 16) & 0xFF, c.packed_red);
    if (c.formula != 2)
    {
      EXPECT_EQ(packed[0] >> 24, std::min<uint32_t>(c.alpha, 255)) << "a 32-bit frame keeps the source alpha";
    }
  }
}

TEST_F(SW_SUITE(SpecialisedStages), DepthComparesAgainstTheLow24BitsSigned)
{
  struct Case
  {
    uint32_t z, stored;
    bool fails_gequal, fails_greater;
  };
  const Case cases[] = {
    {0x123456, 0x123456, false, true},
    {0x123455, 0x123456, true, true},
    {0x123457, 0xFF123456, false, false},  // the top byte takes no part
    {0x1000000, 0x00FFFFFF, false, false}, // bit 24 makes the pixel larger than any stored depth
    {0x80000000, 0, true, true},           // an overflowed depth fails both
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << std::hex << c.z << " against " << c.stored);
    const I32 z = reinterpret_cast<I32>(Splat(c.z));
    EXPECT_EQ(DepthFails<2>(z, Splat(c.stored))[0] != 0, c.fails_gequal);
    EXPECT_EQ(DepthFails<3>(z, Splat(c.stored))[0] != 0, c.fails_greater);
  }
}

TEST_F(SW_SUITE(SpecialisedStages), ConversionsOfNaNAndOutOfRangeValuesGiveTheLowestInteger)
{
  EXPECT_EQ(TruncToI32(NAN), INT32_MIN);
  EXPECT_EQ(TruncToI32(3e9), INT32_MIN);
  EXPECT_EQ(TruncToI32(-2.75f), -2);
  EXPECT_EQ(TruncToI64(NAN), INT64_MIN);
  F64 z{};
  z.lo[0] = 2147483648.0;
  z.hi[0] = -7.9;
  const I32 lanes = TruncToI32(z);
  EXPECT_EQ(lanes[0], INT32_MIN);
  EXPECT_EQ(lanes[kSWStep / 2], -7);
  EXPECT_EQ(TruncToI32(F32{} + NAN)[1], INT32_MIN);
}

} // namespace
} // namespace VEMUX_ISA
