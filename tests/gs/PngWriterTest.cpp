#include "GSImageTool.h"
#include "GSScratchDirectory.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSLocalMemoryOptions.h"
#include "vemux/GS/GSPngWriter.h"
#include "vemux/GS/GSPsm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

// The written files are read back by ImageMagick.

namespace {

using GSImageTool::Header;
using GSImageTool::Samples;

struct ImageSpec
{
  const char* suffix;
  const char* header_type_depth;  // colour type and bit depth
  const char* map;
  const char* storage;
  int offset, bytes;  // the bytes of each source pixel the image holds
};

struct FormatCase
{
  GSPngFormat format;
  int source_bytes;
  std::vector<ImageSpec> images;
};

const FormatCase kPngFormats[] = {
  {kGSPngRgba, 4, {{"_full.png", "6 8", "rgba", "char", 0, 4}}},
  {kGSPngRgb, 4, {{".png", "2 8", "rgb", "char", 0, 3}}},
  {kGSPngRgbAlpha, 4, {{".png", "2 8", "rgb", "char", 0, 3}, {"_alpha.png", "0 8", "i", "char", 3, 1}}},
  {kGSPngAlpha, 4, {{"_alpha.png", "0 8", "i", "char", 0, 1}}},
  {kGSPngR8, 1, {{"_R8I.png", "0 8", "i", "char", 0, 1}}},
  {kGSPngR16, 2, {{"_R16I.png", "0 16", "i", "short", 0, 2}}},
  {kGSPngR32, 4, {{"_R32I_lsb.png", "0 16", "i", "short", 0, 2}, {"_R32I_msb.png", "0 16", "i", "short", 2, 2}}},
};

} // namespace

TEST(PngWriter, EveryLayoutReadsBackWithItsPixels)
{
  GSScratchDirectory dir;
  constexpr int w = 13, h = 7;
  std::mt19937 rng(42);
  for (const FormatCase& c : kPngFormats)
  {
    SCOPED_TRACE(c.format);
    const int pitch = w * c.source_bytes + 5;
    std::vector<uint8_t> pixels(size_t(pitch) * h);
    for (uint8_t& b : pixels)
      b = static_cast<uint8_t>(rng());
    const std::string name = "format" + std::to_string(c.format);
    ASSERT_TRUE(GSPngWriter::Save(c.format, dir.File(name + ".bmp").c_str(), pixels.data(), w, h, pitch, 6, false));
    for (const ImageSpec& im : c.images)
    {
      SCOPED_TRACE(im.suffix);
      const std::string file = dir.File(name + im.suffix);
      EXPECT_EQ(Header(file), std::string(im.header_type_depth) + " 13 7");
      std::vector<uint8_t> expected;
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          for (int k = 0; k < im.bytes; k++)
            expected.push_back(pixels[y * pitch + x * c.source_bytes + im.offset + k]);
      EXPECT_EQ(Samples(file, im.map, im.storage), expected);
    }
  }
}

TEST(PngWriter, SwappedRedAndBlueAreWrittenInRgbOrder)
{
  GSScratchDirectory dir;
  const uint8_t bgra[2 * 4] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
  ASSERT_TRUE(GSPngWriter::Save(kGSPngRgbAlpha, dir.File("s.png").c_str(), bgra, 2, 1, 8, 1, true));
  EXPECT_EQ(Samples(dir.File("s.png"), "rgb", "char"), (std::vector<uint8_t>{0x30, 0x20, 0x10, 0x70, 0x60, 0x50}));
  // The alpha image is never swapped.
  EXPECT_EQ(Samples(dir.File("s_alpha.png"), "i", "char"), (std::vector<uint8_t>{0x40, 0x80}));
}

TEST(PngWriter, NamesLevelsAndFailures)
{
  GSScratchDirectory dir;
  const uint8_t pixels[4 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

  // The last four characters always go, extension or not.
  ASSERT_TRUE(GSPngWriter::Save(kGSPngRgb, dir.File("dumpfile").c_str(), pixels, 2, 2, 8, 1, false));
  EXPECT_TRUE(std::filesystem::exists(dir.File("dump.png")));

  // A level of 10 or more is level 1.
  ASSERT_TRUE(GSPngWriter::Save(kGSPngRgba, dir.File("one.png").c_str(), pixels, 2, 2, 8, 1, false));
  ASSERT_TRUE(GSPngWriter::Save(kGSPngRgba, dir.File("ten.png").c_str(), pixels, 2, 2, 8, 10, false));
  EXPECT_EQ(GSScratchDirectory::Read(dir.File("one_full.png")), GSScratchDirectory::Read(dir.File("ten_full.png")));

  // A first image that cannot be created fails the save and no second image is tried.
  EXPECT_FALSE(GSPngWriter::Save(kGSPngRgbAlpha, dir.File("missing/a.png").c_str(), pixels, 2, 2, 8, 1, false));
  std::filesystem::create_directory(dir.File("missing"));
  std::filesystem::create_directory(dir.File("missing/a.png"));  // a directory where the file should go
  EXPECT_FALSE(GSPngWriter::Save(kGSPngRgbAlpha, dir.File("missing/a.png").c_str(), pixels, 2, 2, 8, 1, false));
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing/a_alpha.png")));

  // libpng refuses an empty image.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(GSPngWriter::Save(kGSPngR8, dir.File("empty.png").c_str(), pixels, 0, 2, 8, 1, false));
  testing::internal::GetCapturedStderr();
}

TEST(PngWriter, RegionDumpsHoldTheRawPixels)
{
  GSScratchDirectory dir;
  GSLocalMemory mem;
  const uint32_t bp = 0x3FE0, bw = 2;
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 5; x++)
      g_gs_format_table[GSPsm::C_32].write_pixel(mem, 60 + x, 30 + y, 0x01020304u * (y * 5 + x + 1), bp, bw);
  std::vector<uint8_t> rgb, alpha;
  for (int i = 1; i <= 20; i++)
  {
    const uint32_t v = 0x01020304u * i;
    rgb.insert(rgb.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)});
    alpha.push_back(static_cast<uint8_t>(v >> 24));
  }

  mem.DumpRegionToImage(dir.File("plain.png").c_str(), bp, bw, GSPsm::C_32, 5, 4, 60, 30);
  EXPECT_EQ(Samples(dir.File("plain.png"), "rgb", "char"), rgb);
  EXPECT_FALSE(std::filesystem::exists(dir.File("plain_alpha.png")));

  g_gs_local_memory_options.save_alpha = true;
  mem.DumpRegionToImage(dir.File("alpha.png").c_str(), bp | 0x4000, bw | 0x40, GSPsm::C_32, 5, 4, 60, 30);
  g_gs_local_memory_options.save_alpha = false;
  EXPECT_EQ(Samples(dir.File("alpha.png"), "rgb", "char"), rgb) << "bp and bw are cut to their fields";
  EXPECT_EQ(Samples(dir.File("alpha_alpha.png"), "i", "char"), alpha);
}
