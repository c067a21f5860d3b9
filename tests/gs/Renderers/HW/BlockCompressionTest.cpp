#include "gs/Renderers/Common/DeviceFixture.h"
#include "gs/Renderers/Common/ToolRun.h"

#include "gs/GSScratchDirectory.h"
#include "vemux/GS/Renderers/HW/Replacements/GSReplacementImage.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSBlockCompression.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The block decoders, on the rules' own cases and against an independent decoder (Pillow) on
// seeded random blocks read from DDS files.

namespace {

using Pixels = std::array<uint8_t, 64>;

Pixels DecodeOne(int bc, const std::vector<uint8_t>& block, bool* valid = nullptr)
{
  Pixels out{};
  switch (bc)
  {
    case 1: DecodeBC1Block(0, 0, 16, block.data(), out.data()); break;
    case 2: DecodeBC2Block(0, 0, 16, block.data(), out.data()); break;
    case 3: DecodeBC3Block(0, 0, 16, block.data(), out.data()); break;
    default:
    {
      const bool ok = DecodeBC7Block(block.data(), out.data());
      if (valid)
        *valid = ok;
    }
  }
  return out;
}

// Every pixel equals (r, g, b, a); -1 leaves a channel unchecked.
void ExpectAll(const Pixels& p, int r, int g, int b, int a)
{
  for (int i = 0; i < 16; i++)
  {
    SCOPED_TRACE(i);
    const int want[4] = {r, g, b, a};
    for (int c = 0; c < 4; c++)
    {
      if (want[c] >= 0)
      {
        EXPECT_EQ(p[i * 4 + c], want[c]);
      }
    }
  }
}

struct BlockCase
{
  const char* what;
  int bc;
  std::vector<uint8_t> block;
  int r, g, b, a;
};

} // namespace

TEST(BlockCompression, RuleCasesDecodeAsStated)
{
  const std::vector<uint8_t> bc2_colour = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  std::vector<uint8_t> bc2 = {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88};
  bc2.insert(bc2.end(), bc2_colour.begin(), bc2_colour.end());
  const BlockCase cases[] = {
    {"BC1 c0 = c1, indices 3: opaque black", 1, {0x34, 0x12, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0, 0, 255},
    {"BC1 red to blue, indices 2", 1, {0x00, 0xF8, 0x1F, 0x00, 0xAA, 0xAA, 0xAA, 0xAA}, 170, 0, 85, 255},
    {"BC2 alpha nibbles 8", 2, bc2, 255, 255, 255, 136},
    {"BC3 0..255, indices 6", 3, {0, 255, 0xB6, 0x6D, 0xDB, 0xB6, 0x6D, 0xDB, 0, 0, 0, 0, 0, 0, 0, 0}, -1, -1, -1, 0},
    {"BC3 0..255, indices 7", 3, {0, 255, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}, -1, -1, -1, 255},
    {"BC3 255..0, indices 2", 3, {255, 0, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 0, 0, 0, 0, 0, 0, 0, 0}, -1, -1, -1, 218},
  };
  for (const BlockCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    ExpectAll(DecodeOne(c.bc, c.block), c.r, c.g, c.b, c.a);
  }
}

TEST(BlockCompression, BC7WithoutModeIsTransparentBlackAndMode6UsesFourBitWeights)
{
  std::vector<uint8_t> invalid(16, 0xA5);
  invalid[0] = 0;
  bool valid = true;
  ExpectAll(DecodeOne(7, invalid, &valid), 0, 0, 0, 0);
  EXPECT_FALSE(valid);

  // Mode 6: red endpoints 0 and 127 with p-bits 0 and 1 give 0 and 255; index i of pixel i
  // (anchor pixel 0 has three bits) makes each pixel's red its weight's interpolation.
  uint8_t block[16] = {};
  uint64_t lo = 0x40;                     // mode 6
  lo |= uint64_t{127} << 14;              // R1
  lo |= uint64_t{127} << 49;              // A0
  lo |= uint64_t{127} << 56;              // A1
  uint64_t hi = 1;                        // P1 (bit 64)
  for (uint64_t i = 1; i < 16; i++)
    hi |= i << (65 - 64 + 3 + 4 * (i - 1));
  std::memcpy(block, &lo, 8);
  std::memcpy(block + 8, &hi, 8);
  const Pixels p = DecodeOne(7, std::vector<uint8_t>(block, block + 16), &valid);
  EXPECT_TRUE(valid);
  const int weights[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
  for (int i = 0; i < 16; i++)
    EXPECT_EQ(p[i * 4], ((64 - weights[i]) * 0 + weights[i] * 255 + 32) >> 6) << i;
}

using BlockCompressionFiles = DeviceTest;

TEST_F(BlockCompressionFiles, RandomBlocksMatchAnIndependentDecoder)
{
  device.features().bc1to3_textures = true;
  device.features().bc7_textures = true;
  GSScratchDirectory dir;
  const ToolResult made = RunTool("/usr/bin/python3 '" VEMUX_FIXTURE_SCRIPTS "/make-bc-fixtures.py' '" +
                                  dir.Path().string() + "' 20261215 2>&1");
  ASSERT_EQ(made.status, 0) << made.output;

  for (int bc : {1, 2, 3, 7})
  {
    SCOPED_TRACE(bc);
    const std::string stem = dir.File("bc" + std::to_string(bc));
    GSTextureReplacements::ReplacementImage image;
    ASSERT_TRUE(GSTextureReplacements::LoadDDSReplacement(stem + ".dds", &image, true));
    const std::string reference = GSScratchDirectory::Read(stem + ".rgba");
    ASSERT_EQ(reference.size(), size_t{image.width} * image.height * 4);
    const uint32_t block_bytes = bc == 1 ? 8 : 16;
    int mismatches = 0;
    for (uint32_t by = 0; by < image.height / 4; by++)
    {
      for (uint32_t bx = 0; bx < image.width / 4; bx++)
      {
        const uint8_t* src = image.pixels.data() + by * image.pitch + bx * block_bytes;
        const Pixels p = DecodeOne(bc, std::vector<uint8_t>(src, src + block_bytes));
        const uint8_t* colours = bc == 2 ? src + 8 : src;
        const bool three_colour = (bc == 1 || bc == 2) && (colours[0] | colours[1] << 8) <= (colours[2] | colours[3] << 8);
        for (uint32_t i = 0; i < 16; i++)
        {
          const size_t at = ((by * 4 + i / 4) * image.width + bx * 4 + i % 4) * 4;
          const uint8_t* want = reinterpret_cast<const uint8_t*>(reference.data()) + at;
          const uint8_t* got = p.data() + i * 4;
          // Departures: 5- and 6-bit endpoints are rounded to nearest where the reference
          // repeats their top bits, which moves a colour by at most 1; the black of a BC1
          // three-colour block stays opaque; BC2 keeps the three-colour mode, which the reference
          // forces to four colours; a BC7 block without a mode is transparent, not opaque, black.
          const bool invalid_bc7 = bc == 7 && src[0] == 0;
          bool equal = got[3] == want[3] || (bc == 1 && three_colour && got[3] == 255 && want[3] == 0) ||
                       (invalid_bc7 && got[3] == 0);
          const int tolerance = bc == 7 ? 0 : 1;
          for (int c = 0; c < 3 && !(bc == 2 && three_colour); c++)
            equal = equal && std::abs(got[c] - want[c]) <= tolerance;
          mismatches += !equal;
          if (bc == 1)
          {
            EXPECT_EQ(got[3], 255);
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}
