#include "common/Image.h"

#include "common/FileContents.h"
#include "common/FileSystemFixture.h"
#include "common/LogRecorder.h"
#include "common/OutputCapture.h"
#include "TestPaths.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Files made by ImageMagick (scripts/make-image-fixtures.sh) are read and compared with
// ImageMagick's own reading of them; files written here are read back by ImageMagick.

namespace {

std::string FixturePath(const std::string& name)
{
  return std::string(VEMUX_BINARY_DIR) + "/tests/common/image-fixtures/" + name;
}

// Saves through a stream and returns the bytes written.
std::vector<uint8_t> SaveToBytes(const RGBA8Image& image, const char* name, uint8_t quality, bool* ok)
{
  std::FILE* file = std::tmpfile();
  *ok = image.SaveStream(name, file, quality);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(file)));
  std::rewind(file);
  if (!bytes.empty() && std::fread(bytes.data(), bytes.size(), 1, file) != 1)
    bytes.clear();
  std::fclose(file);
  return bytes;
}

// Colour gradients and, when asked, a gradient of transparency; odd sizes on purpose.
RGBA8Image TestPicture(bool with_alpha)
{
  constexpr uint32_t kWidth = 37, kHeight = 19;
  std::vector<uint32_t> pixels;
  for (uint32_t y = 0; y < kHeight; y++)
  {
    for (uint32_t x = 0; x < kWidth; x++)
    {
      const uint32_t r = x * 7, g = y * 13, b = (x + 2 * y) * 3, a = with_alpha ? (x + y) * 4 : 0xFF;
      pixels.push_back(r | (g << 8) | (b << 16) | (a << 24));
    }
  }
  return RGBA8Image(kWidth, kHeight, std::move(pixels));
}

int Channel(uint32_t pixel, int channel)
{
  return static_cast<int>((pixel >> (8 * channel)) & 0xFF);
}

enum class Alpha
{
  FromFile,
  Opaque, // the codec's rule drops the file's alpha
};

// The largest difference of a colour channel from the reference, and whether alpha matches.
struct Difference
{
  int colour = 0;
  int alpha = 0;
};

// `channel_bits` below 8: the file holds that many bits per colour channel, which the reference
// shifts up and the bitmap rule widens by repeating them.
Difference Compare(const std::vector<uint32_t>& ours, const std::vector<uint8_t>& reference_rgba, Alpha alpha,
                   int channel_bits = 8)
{
  const auto widen = [channel_bits](int value) {
    for (int have = channel_bits; have < 8; have *= 2)
      value |= value >> have;
    return value;
  };
  Difference d;
  for (size_t i = 0; i < ours.size() && 4 * i + 3 < reference_rgba.size(); i++)
  {
    for (int c = 0; c < 3; c++)
      d.colour = std::max(d.colour, std::abs(Channel(ours[i], c) - widen(reference_rgba[4 * i + c])));
    const int expected_alpha = alpha == Alpha::Opaque ? 0xFF : reference_rgba[4 * i + 3];
    d.alpha = std::max(d.alpha, std::abs(Channel(ours[i], 3) - expected_alpha));
  }
  return d;
}

} // namespace

TEST(ImageCodecs, ReadsFilesMadeByImageMagickAsImageMagickDoes)
{
  struct Case
  {
    const char* file;
    int tolerance; // 16-bit files are cut to 8 bits where ImageMagick rounds
    Alpha alpha;
    int channel_bits = 8;
  };
  const Case cases[] = {
    {"png-rgba8.png", 0, Alpha::FromFile},
    {"png-rgb8.png", 0, Alpha::FromFile},
    {"png-rgba16.png", 1, Alpha::FromFile},
    {"png-grey8.png", 0, Alpha::FromFile},
    {"png-grey16.png", 1, Alpha::FromFile},
    {"png-grey1.png", 0, Alpha::FromFile},
    {"png-greyalpha.png", 0, Alpha::FromFile},
    {"png-palette.png", 0, Alpha::FromFile},
    {"png-palette-trns.png", 0, Alpha::FromFile},
    {"png-interlaced.png", 0, Alpha::FromFile},
    {"jpeg-baseline.jpg", 0, Alpha::FromFile},
    {"jpeg-progressive.jpg", 0, Alpha::FromFile},
    {"webp-lossless.webp", 0, Alpha::FromFile},
    {"webp-lossy.webp", 0, Alpha::FromFile},
    {"bmp3-24.bmp", 0, Alpha::FromFile},
    {"bmp3-32.bmp", 0, Alpha::Opaque}, // 32-bit plain with a 40-byte header
    {"bmp3-8.bmp", 0, Alpha::FromFile},
    {"bmp3-4.bmp", 0, Alpha::FromFile},
    {"bmp3-1.bmp", 0, Alpha::FromFile},
    {"bmp3-1-colour.bmp", 0, Alpha::FromFile},
    {"bmp3-rle8.bmp", 0, Alpha::FromFile},
    {"bmp3-565.bmp", 1, Alpha::FromFile},
    {"bmp5-32.bmp", 0, Alpha::FromFile},
    {"bmp5-4444.bmp", 0, Alpha::Opaque, 4}, // 16-bit pixels are opaque
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.file);
    const std::string path = FixturePath(c.file);
    const std::vector<uint8_t> reference = ReadFileBytes(path + ".rgba");
    ASSERT_EQ(reference.size(), 23u * 17 * 4);

    RGBA8Image from_file;
    ASSERT_TRUE(from_file.LoadFile(path.c_str()));
    EXPECT_EQ(from_file.GetWidth(), 23u);
    EXPECT_EQ(from_file.GetHeight(), 17u);
    const Difference d = Compare(from_file.GetPixels(), reference, c.alpha, c.channel_bits);
    EXPECT_LE(d.colour, c.tolerance);
    EXPECT_LE(d.alpha, c.tolerance);

    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    RGBA8Image from_memory;
    ASSERT_TRUE(from_memory.LoadMemory(c.file, bytes.data(), bytes.size()));
    EXPECT_EQ(from_memory.GetPixels(), from_file.GetPixels());
  }
}

TEST(ImageCodecs, RefusesGreyscaleJPEG)
{
  LogRecorder log;
  RGBA8Image image;
  EXPECT_FALSE(image.LoadFile(FixturePath("jpeg-grey.jpg").c_str()));
  EXPECT_NE(log.Text().find("Invalid image dimensions: 23x17x1"), std::string::npos) << log.Text();
}

class ImageFiles : public FileSystemFixture
{
};

TEST_F(ImageFiles, ImageMagickReadsWhatWeWrite)
{
  struct Case
  {
    const char* name;
    const char* format;
    bool alpha;
    uint8_t quality;
    double min_psnr; // 0: lossless, every byte compared
  };
  const Case cases[] = {
    {"out.png", "PNG", true, 85, 0},
    {"out.bmp", "BMP3", false, 0, 0}, // a 40-byte header
    {"out.jpg", "JPEG", false, 95, 35},
    {"out.webp", "WEBP", true, 90, 30},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const RGBA8Image picture = TestPicture(c.alpha);
    ASSERT_TRUE(picture.SaveFile(At(c.name).c_str(), c.quality));
    EXPECT_EQ(Run(std::string("identify -format '%m %w %h' ") + c.name), std::string(c.format) + " 37 19");

    if (c.min_psnr == 0)
    {
      const std::string raw = Run(std::string("convert ") + c.name + " -depth 8 rgba:-");
      const std::vector<uint8_t> rgba(raw.begin(), raw.end());
      ASSERT_EQ(rgba.size(), 37u * 19 * 4);
      const Difference d = Compare(picture.GetPixels(), rgba, Alpha::FromFile);
      EXPECT_EQ(d.colour, 0);
      EXPECT_EQ(d.alpha, 0);
      continue;
    }
    // The reference is made from the same pixels by ImageMagick.
    Write("reference.rgba", std::string(reinterpret_cast<const char*>(picture.GetPixels().data()), 37 * 19 * 4));
    Run("convert -size 37x19 -depth 8 rgba:reference.rgba reference.png");
    const std::string psnr = Run(std::string("compare -metric PSNR reference.png ") + c.name + " null: 2>&1");
    EXPECT_GE(std::atof(psnr.c_str()), c.min_psnr) << psnr;
  }
}

TEST(ImageCodecs, ChoosesTheCodecByExtensionIgnoringCase)
{
  struct Case
  {
    const char* name;
    const char* magic; // the first bytes the codec writes
  };
  const Case cases[] = {
    {"shot.PNG", "\x89PNG"}, {"shot.png", "\x89PNG"}, {"shot", "\x89PNG"},   {"dir.d/shot.p", "\x89PNG"},
    {"cover.jp", "\xFF\xD8"}, {"cover.JPEG", "\xFF\xD8"}, {"cover.jpg", "\xFF\xD8"}, {"x.w", "RIFF"},
    {"x.WebP", "RIFF"},       {"x.b", "BM"},              {"x.Bmp", "BM"},
  };
  const RGBA8Image picture = TestPicture(false);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    bool ok = false;
    const std::vector<uint8_t> bytes = SaveToBytes(picture, c.name, 80, &ok);
    EXPECT_TRUE(ok);
    const size_t length = std::strlen(c.magic);
    ASSERT_GE(bytes.size(), length);
    EXPECT_EQ(std::memcmp(bytes.data(), c.magic, length), 0);

    RGBA8Image back;
    EXPECT_TRUE(back.LoadMemory(c.name, bytes.data(), bytes.size()));
    EXPECT_EQ(back.GetWidth(), 37u);
  }

  for (const char* name : {"anim.gif", "x.pngx", "x.jpegs"})
  {
    SCOPED_TRACE(name);
    LogRecorder log;
    RGBA8Image image;
    bool ok = true;
    SaveToBytes(picture, name, 80, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(image.LoadMemory(name, "", 0));
    const std::string extension = std::strrchr(name, '.') + 1;
    const std::string line = "Unknown extension '" + extension + "'\n";
    EXPECT_EQ(log.Text(), line + line);
  }
}

// The zlib header of the first IDAT chunk names the compression level class: 0 fastest (levels 0
// and 1), 1 fast (2-5), 2 default (6), 3 best (7-9).
TEST(ImageCodecs, PNGQualityChoosesTheCompressionLevel)
{
  struct Case
  {
    uint8_t quality;
    int level_class;
  };
  const Case cases[] = {{0, 0}, {19, 0}, {30, 1}, {60, 2}, {85, 3}, {100, 3}, {255, 3}};
  const RGBA8Image picture = TestPicture(true);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(static_cast<int>(c.quality));
    bool ok = false;
    const std::vector<uint8_t> png = SaveToBytes(picture, "a.png", c.quality, &ok);
    ASSERT_TRUE(ok);
    size_t at = 8;
    while (at + 8 <= png.size() && std::memcmp(&png[at + 4], "IDAT", 4) != 0)
      at += 12 + ((size_t(png[at]) << 24) | (size_t(png[at + 1]) << 16) | (size_t(png[at + 2]) << 8) | png[at + 3]);
    ASSERT_LT(at + 10, png.size());
    EXPECT_EQ(png[at + 9] >> 6, c.level_class);
  }
}

TEST_F(ImageFiles, FailedSaveLeavesNoFileAndMissingFileDoesNotLoad)
{
  const RGBA8Image empty;
  EXPECT_FALSE(empty.SaveFile(At("empty.bmp").c_str(), 0));
  EXPECT_FALSE(std::filesystem::exists(At("empty.bmp")));
  EXPECT_FALSE(TestPicture(false).SaveFile(At("missing/dir.png").c_str(), 0));

  RGBA8Image image;
  EXPECT_FALSE(image.LoadFile(At("absent.png").c_str()));
  std::filesystem::create_directory(At("folder.bmp"));
  EXPECT_FALSE(image.LoadFile(At("folder.bmp").c_str()));
}
