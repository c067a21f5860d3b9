#include "DDSFileBuilder.h"

#include "gs/GSImageTool.h"
#include "gs/GSScratchDirectory.h"
#include "gs/Renderers/Common/DeviceFixture.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GS/Renderers/HW/Replacements/GSReplacementImage.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSBlockCompression.h"
#include "vemux/ScratchFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// Replacement image files: the loader choice, PNG files of every colour type and DDS files made
// by ImageMagick, DDS headers stated field by field, and the PNG writer read back by ImageMagick.

namespace GSR = GSTextureReplacements;

namespace {

using F = GSTextureFormat;

class ReplacementFiles : public DeviceTest
{
protected:
  ReplacementFiles()
  {
    device.features().bc1to3_textures = true;
    device.features().bc7_textures = true;
  }

  // Raw RGBA8 pixels turned into a file by ImageMagick with the given options.
  std::string Convert(const std::string& name, int width, int height, const std::vector<uint8_t>& rgba,
                      const std::string& options)
  {
    const std::string raw = dir.File(name + ".rgba");
    WriteBytes(raw, std::string(rgba.begin(), rgba.end()));
    const std::string out = dir.File(name);
    const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                " -depth 8 'rgba:" + raw + "' " + options + " '" + out + "' 2>&1";
    EXPECT_EQ(GSImageTool::Run(command), "") << command;
    return out;
  }

  GSScratchDirectory dir;
};

std::vector<uint8_t> WithAlpha(std::vector<uint8_t> rgba, uint8_t alpha)
{
  for (size_t i = 3; i < rgba.size(); i += 4)
    rgba[i] = alpha;
  return rgba;
}

} // namespace

TEST(ReplacementFileNames, LoaderIsChosenByExtensionPrefixIgnoringCase)
{
  struct Case
  {
    const char* path;
    GSR::ReplacementImageLoader loader;
  };
  const Case cases[] = {
    {"a/b/1a2b-00002200.png", GSR::LoadPNGReplacement},
    {"x.PNG", GSR::LoadPNGReplacement},
    {"x.Pn", GSR::LoadPNGReplacement},
    {"x.p", GSR::LoadPNGReplacement},
    {"x.dD", GSR::LoadDDSReplacement},
    {"x.DDS", GSR::LoadDDSReplacement},
    {"x.pngx", nullptr},
    {"x.ddsx", nullptr},
    {"x.jpg", nullptr},
    {"noextension", nullptr},
    {"x.", nullptr},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(GSR::LoaderForFileName(c.path), c.loader);
  }
  EXPECT_EQ(GSR::FullMipChainLength(1, 1), 1u);
  EXPECT_EQ(GSR::FullMipChainLength(256, 200), 9u);
}

TEST_F(ReplacementFiles, EveryPngColourTypeAndDepthLoadsAsItLooks)
{
  // Grey images need R = G = B; 1-, 2- and 4-bit grey need levels that survive the depth.
  const std::vector<uint8_t> colour = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0,
                                       0xD0, 0xE0, 0xF0, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  const std::vector<uint8_t> grey = {0, 0, 0, 0x40, 255, 255, 255, 0x80, 0, 0, 0, 0xC0,
                                     255, 255, 255, 0xFF, 255, 255, 255, 4, 0, 0, 0, 8};
  const std::vector<uint8_t> two_colours = {0x10, 0x20, 0x30, 0xFF, 0x50, 0x60, 0x70, 0x00, 0x10, 0x20, 0x30, 0xFF,
                                            0x50, 0x60, 0x70, 0x00, 0x10, 0x20, 0x30, 0xFF, 0x50, 0x60, 0x70, 0xFF};
  struct Case
  {
    const char* name;
    const std::vector<uint8_t>& source;
    const char* options;
    const char* stored;   // colour type and bit depth as ImageMagick reports them
    int alpha;            // -1: the source's alpha; else the alpha every pixel gets
  };
  const Case cases[] = {
    {"rgba8.png", colour, "-define png:color-type=6 -define png:bit-depth=8", "6 8", -1},
    {"rgba16.png", colour, "-define png:color-type=6 -define png:bit-depth=16", "6 16", -1},
    {"rgb8.png", colour, "-alpha off -define png:color-type=2 -define png:bit-depth=8", "2 8", 0x80},
    {"rgb16.png", colour, "-alpha off -define png:color-type=2 -define png:bit-depth=16", "2 16", 0x80},
    {"grey1.png", grey, "-alpha off -define png:color-type=0 -define png:bit-depth=1", "0 1", 0x80},
    {"grey4.png", grey, "-alpha off -define png:color-type=0 -define png:bit-depth=4", "0 4", 0x80},
    {"grey8.png", grey, "-alpha off -define png:color-type=0 -define png:bit-depth=8", "0 8", 0x80},
    {"grey16.png", grey, "-alpha off -define png:color-type=0 -define png:bit-depth=16", "0 16", 0x80},
    {"greyalpha8.png", grey, "-define png:color-type=4 -define png:bit-depth=8", "4 8", -1},
    {"greyalpha16.png", grey, "-define png:color-type=4 -define png:bit-depth=16", "4 16", -1},
    {"palette.png", WithAlpha(two_colours, 0xFF), "-alpha off PNG8:", "3 8", 0x80},
    {"palette-trns.png", two_colours, "PNG8:", "3 8", -1},
    {"interlaced.png", colour, "-interlace PNG -define png:color-type=6", "6 8", -1},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string options = c.options;
    const bool prefixed = options.size() >= 5 && options.compare(options.size() - 5, 5, "PNG8:") == 0;
    std::string path = dir.File(c.name);
    if (prefixed)
    {
      // ImageMagick's "PNG8:" is a prefix of the output name.
      const std::string raw = dir.File(std::string(c.name) + ".rgba");
      WriteBytes(raw, std::string(c.source.begin(), c.source.end()));
      GSImageTool::Run("convert -size 3x2 -depth 8 'rgba:" + raw + "' " + options + "'" + path + "'");
    }
    else
    {
      path = Convert(c.name, 3, 2, c.source, options);
    }
    ASSERT_EQ(GSImageTool::Header(path).rfind(std::string(c.stored) + " ", 0), 0u) << GSImageTool::Header(path);

    GSR::ReplacementImage image;
    ASSERT_TRUE(GSR::LoadPNGReplacement(path, &image, false));
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.format, F::Color);
    EXPECT_EQ(image.pitch, 12u);
    EXPECT_TRUE(image.mips.empty());
    EXPECT_EQ(image.pixels, c.alpha < 0 ? c.source : WithAlpha(c.source, static_cast<uint8_t>(c.alpha)));
  }
}

TEST_F(ReplacementFiles, ImageMagickDdsFilesLoadWithTheirLevels)
{
  std::vector<uint8_t> rgba(16 * 8 * 4);
  for (size_t i = 0; i < rgba.size(); i++)
    rgba[i] = static_cast<uint8_t>(i % 4 == 3 ? (i / 4) * 2 : (i * 37) & 0xF0);
  struct Case
  {
    const char* name;
    const char* options;
    F format;
    uint32_t pitch;
  };
  const Case cases[] = {
    {"dxt1.dds", "-alpha off -define dds:compression=dxt1", F::BC1, 4 * 8},
    {"dxt5.dds", "-define dds:compression=dxt5", F::BC3, 4 * 16},
    {"bgr24.dds", "-alpha off -define dds:compression=none", F::Color, 16 * 4},
    {"bgra32.dds", "-define dds:compression=none", F::Color, 16 * 4},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::string path = Convert(c.name, 16, 8, rgba, c.options);
    GSR::ReplacementImage image;
    ASSERT_TRUE(GSR::LoadDDSReplacement(path, &image, false));
    EXPECT_EQ(image.format, c.format);
    EXPECT_EQ(image.width, 16u);
    EXPECT_EQ(image.height, 8u);
    EXPECT_EQ(image.pitch, c.pitch);
    // ImageMagick writes the whole chain: 8x4, 4x2, 2x1, 1x1.
    ASSERT_EQ(image.mips.size(), 4u);
    EXPECT_EQ(image.mips[3].width, 1u);
    EXPECT_EQ(image.mips[3].height, 1u);

    if (c.format == F::Color)
    {
      const bool opaque = std::string(c.name) == "bgr24.dds";
      EXPECT_EQ(image.pixels, opaque ? WithAlpha(rgba, 0xFF) : rgba);
      for (const GSR::ReplacementMipLevel& level : image.mips)
        EXPECT_EQ(level.pitch, level.width * 4);
      continue;
    }
    // The blocks decode as ImageMagick's own reader decodes them.
    const std::string decoded_by_tool = GSImageTool::Run("convert '" + path + "[0]' -depth 8 rgba:-");
    const std::vector<uint8_t> reference(decoded_by_tool.begin(), decoded_by_tool.end());
    ASSERT_EQ(reference.size(), rgba.size());
    std::vector<uint8_t> decoded(rgba.size());
    for (uint32_t by = 0; by < 2; by++)
    {
      for (uint32_t bx = 0; bx < 4; bx++)
      {
        const uint8_t* block = image.pixels.data() + by * image.pitch + bx * (c.format == F::BC1 ? 8 : 16);
        if (c.format == F::BC1)
          DecodeBC1Block(bx * 4, by * 4, 64, block, decoded.data());
        else
          DecodeBC3Block(bx * 4, by * 4, 64, block, decoded.data());
      }
    }
    int worst = 0;
    for (size_t i = 0; i < rgba.size(); i++)
      worst = std::max(worst, std::abs(decoded[i] - reference[i]));
    EXPECT_LE(worst, 1);
  }
}

TEST_F(ReplacementFiles, DdsHeadersAreReadAsStated)
{
  LogCapture log;
  const auto write = [&](const std::string& name, const DDSFileBuilder& b) {
    b.Write(dir.File(name));
    return dir.File(name);
  };
  GSR::ReplacementImage image;

  DDSFileBuilder bc3;
  bc3.Compressed("DXT5");
  bc3.width = 130;
  bc3.height = 64;
  bc3.data.assign(33 * 16 * 16, 0);
  EXPECT_FALSE(GSR::LoadDDSReplacement(write("bc3-130.dds", bc3), &image, false));
  EXPECT_NE(log.Text().find("Invalid dimensions for DDS texture " + dir.File("bc3-130.dds") +
                            ". For compressed textures of this format, the width/height of the first mip level must "
                            "be a multiple of 4."),
            std::string::npos);
  bc3.width = 128;
  ASSERT_TRUE(GSR::LoadDDSReplacement(write("bc3-128.dds", bc3), &image, false));
  EXPECT_EQ(image.format, F::BC3);
  EXPECT_EQ(image.pitch, 512u);
  EXPECT_EQ(image.pixels.size(), 512u * 16);

  // A mip count of 0 means the full chain; a 2x2 and a 1x1 level still take one block each.
  DDSFileBuilder chain;
  chain.Compressed("DXT1");
  chain.flags |= DDSFileBuilder::kMipMapCount;
  chain.width = 256;
  chain.height = 64;
  for (uint32_t w = 256, h = 64;; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
  {
    chain.data.resize(chain.data.size() + std::max(1u, w / 4) * std::max(1u, h / 4) * 8, 0x11);
    if (w == 1 && h == 1)
      break;
  }
  ASSERT_TRUE(GSR::LoadDDSReplacement(write("chain.dds", chain), &image, false));
  ASSERT_EQ(image.mips.size(), 8u);
  EXPECT_EQ(image.mips[6].width, 2u);
  EXPECT_EQ(image.mips[6].pixels.size(), 8u);
  EXPECT_EQ(image.mips[7].width, 1u);
  EXPECT_EQ(image.mips[7].pixels.size(), 8u);
  ASSERT_TRUE(GSR::LoadDDSReplacement(dir.File("chain.dds"), &image, true));
  EXPECT_TRUE(image.mips.empty());
  // A chain cut short keeps the levels that were there.
  chain.data.resize(chain.data.size() - 8);
  ASSERT_TRUE(GSR::LoadDDSReplacement(write("short-chain.dds", chain), &image, false));
  EXPECT_EQ(image.mips.size(), 7u);

  // R, G, B, X gets alpha 0x80, B, G, R, X 0xFF; 24-bit rows widen on every level.
  DDSFileBuilder rgbx;
  rgbx.Uncompressed(0x40, 32, 0xFF, 0xFF00, 0xFF0000, 0);
  rgbx.data = {1, 2, 3, 9, 4, 5, 6, 9};
  rgbx.width = 2;
  rgbx.height = 1;
  ASSERT_TRUE(GSR::LoadDDSReplacement(write("rgbx.dds", rgbx), &image, false));
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{1, 2, 3, 0x80, 4, 5, 6, 0x80}));
  rgbx.Uncompressed(0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  ASSERT_TRUE(GSR::LoadDDSReplacement(write("bgrx.dds", rgbx), &image, false));
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{3, 2, 1, 0xFF, 6, 5, 4, 0xFF}));
  DDSFileBuilder bgr;
  bgr.Uncompressed(0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0);
  bgr.flags |= DDSFileBuilder::kMipMapCount;
  bgr.mip_map_count = 2;
  bgr.width = 2;
  bgr.height = 2;
  bgr.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  ASSERT_TRUE(GSR::LoadDDSReplacement(write("bgr.dds", bgr), &image, false));
  EXPECT_EQ(image.pitch, 8u);
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255}));
  ASSERT_EQ(image.mips.size(), 1u);
  EXPECT_EQ(image.mips[0].pitch, 4u);
  EXPECT_EQ(image.mips[0].pixels, (std::vector<uint8_t>{15, 14, 13, 255}));

  // A stated pitch pads rows.
  DDSFileBuilder padded;
  padded.flags |= DDSFileBuilder::kPitch | DDSFileBuilder::kLinearSize;
  padded.width = 1;
  padded.height = 2;
  padded.pitch_or_linear_size = 8;
  padded.data = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0};
  ASSERT_TRUE(GSR::LoadDDSReplacement(write("padded.dds", padded), &image, false));
  EXPECT_EQ(image.pitch, 8u);
  EXPECT_EQ(image.pixels, padded.data);

  DDSFileBuilder bare;
  EXPECT_FALSE(GSR::LoadDDSReplacement(write("header-only.dds", bare), &image, false));
  DDSFileBuilder array;
  array.DX10(98).dx10_header[3] = 6;
  array.data.assign(16, 0x40);
  EXPECT_FALSE(GSR::LoadDDSReplacement(write("array.dds", array), &image, false));
  DDSFileBuilder volume;
  volume.DX10(98).dx10_header[1] = 4;
  volume.data.assign(16, 0x40);
  EXPECT_FALSE(GSR::LoadDDSReplacement(write("volume.dds", volume), &image, false));
  DDSFileBuilder bc7;
  bc7.DX10(98).data.assign(16, 0x40);
  EXPECT_TRUE(GSR::LoadDDSReplacement(write("bc7.dds", bc7), &image, false));
  EXPECT_EQ(image.format, F::BC7);

  DDSFileBuilder bc1;
  bc1.Compressed("DXT1").data.assign(8, 0);
  device.features().bc1to3_textures = false;
  const size_t log_size = log.Text().size();
  EXPECT_FALSE(GSR::LoadDDSReplacement(write("bc1.dds", bc1), &image, false));
  EXPECT_EQ(log.Text().size(), log_size);
}

TEST_F(ReplacementFiles, WrittenPngHoldsTheRowsAsRgba)
{
  // Two rows of three pixels, 16 bytes apart.
  std::vector<uint8_t> pixels(32, 0xEE);
  for (int y = 0; y < 2; y++)
  {
    for (int i = 0; i < 12; i++)
      pixels[y * 16 + i] = static_cast<uint8_t>(y * 12 + i + 1);
  }
  const std::string path = dir.File("out.png");
  ASSERT_TRUE(GSR::SavePNGImage(path, 3, 2, pixels.data(), 16));
  EXPECT_EQ(GSImageTool::Header(path), "6 8 3 2");
  std::vector<uint8_t> want;
  for (int i = 1; i <= 24; i++)
    want.push_back(static_cast<uint8_t>(i));
  EXPECT_EQ(GSImageTool::Samples(path, "rgba", "char"), want);
  EXPECT_FALSE(GSR::SavePNGImage(dir.File("missing/out.png"), 3, 2, pixels.data(), 16));
}
