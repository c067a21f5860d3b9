#include "common/Image.h"

#include "common/FileContents.h"
#include "common/LogRecorder.h"
#include "common/OutputCapture.h"
#include "TestPaths.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Damaged, cut and hostile image files, derived from the ImageMagick fixtures: every reader must
// refuse them or produce a picture of a sane size, never read outside the buffer or allocate
// what the header merely claims.

namespace {

const char* const kFixtures[] = {
  "png-rgba8.png",     "png-rgba16.png", "png-grey1.png",     "png-palette-trns.png", "png-interlaced.png",
  "jpeg-baseline.jpg", "jpeg-progressive.jpg", "webp-lossless.webp", "webp-lossy.webp", "bmp3-24.bmp",
  "bmp3-32.bmp",       "bmp3-4.bmp",     "bmp3-rle8.bmp",     "bmp3-565.bmp",         "bmp5-32.bmp",
};

std::vector<uint8_t> ReadFixture(const std::string& name)
{
  return ReadFileBytes(std::string(VEMUX_BINARY_DIR) + "/tests/common/image-fixtures/" + name);
}

// Decodes a copy of exactly `size` bytes, so that a read past the end is caught by the sanitizers.
bool DecodeCopy(const char* name, const uint8_t* data, size_t size, RGBA8Image* image)
{
  const std::vector<uint8_t> copy(data, data + size);
  return image->LoadMemory(name, copy.data(), copy.size());
}

void PutBigEndian16(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
  bytes[at] = static_cast<uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<uint8_t>(value);
}

void PutBigEndian32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
  PutBigEndian16(bytes, at, value >> 16);
  PutBigEndian16(bytes, at + 2, value);
}

std::vector<uint8_t> PNGClaiming(uint32_t width, uint32_t height)
{
  std::vector<uint8_t> png = ReadFixture("png-rgba8.png");
  // The IHDR chunk follows the 8-byte signature: length, type, width, height, 5 bytes, CRC.
  PutBigEndian32(png, 16, width);
  PutBigEndian32(png, 20, height);
  PutBigEndian32(png, 29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
  return png;
}

std::vector<uint8_t> JPEGClaiming(uint32_t width, uint32_t height)
{
  std::vector<uint8_t> jpeg = ReadFixture("jpeg-baseline.jpg");
  for (size_t i = 0; i + 9 < jpeg.size(); i++)
  {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) // start of frame: length, precision, height, width
    {
      PutBigEndian16(jpeg, i + 5, height);
      PutBigEndian16(jpeg, i + 7, width);
      break;
    }
  }
  return jpeg;
}

std::vector<uint8_t> LosslessWebPClaiming(uint32_t width, uint32_t height)
{
  std::vector<uint8_t> webp = ReadFixture("webp-lossless.webp");
  // After "VP8L", its size and the signature byte: 14 bits width - 1, 14 bits height - 1.
  uint32_t bits = webp[21] | (webp[22] << 8) | (webp[23] << 16) | (uint32_t(webp[24]) << 24);
  bits = (bits & 0xF0000000u) | (width - 1) | ((height - 1) << 14);
  for (int i = 0; i < 4; i++)
    webp[21 + i] = static_cast<uint8_t>(bits >> (8 * i));
  return webp;
}

} // namespace

TEST(ImageReaders, SurviveEveryCutAndEveryDamagedByte)
{
  for (const char* name : kFixtures)
  {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> file = ReadFixture(name);
    ASSERT_FALSE(file.empty());
    size_t cut_loaded = 0, damaged_loaded = 0;
    // The libraries' own warnings go to standard error; keep them out of the test output.
    CaptureOutput([&] {
      for (size_t length = 0; length < file.size(); length++)
      {
        RGBA8Image image;
        if (DecodeCopy(name, file.data(), length, &image))
        {
          cut_loaded++;
          EXPECT_EQ(image.GetWidth(), 23u);
          EXPECT_EQ(image.GetPixels().size(), 23u * 17);
        }
      }
      for (size_t at = 0; at < file.size(); at++)
      {
        std::vector<uint8_t> damaged = file;
        damaged[at] ^= 0xFF;
        RGBA8Image image;
        if (DecodeCopy(name, damaged.data(), damaged.size(), &image))
        {
          damaged_loaded++;
          EXPECT_EQ(image.GetPixels().size(), size_t(image.GetWidth()) * image.GetHeight());
        }
      }
    });
    // Most cuts and damaged bytes are refused; the rest decode to a picture of a sane size.
    EXPECT_LT(cut_loaded, file.size());
    EXPECT_LT(damaged_loaded, file.size());
  }
}

TEST(ImageReaders, RefuseSizesTheFileCannotBackWithoutAllocatingThem)
{
  struct Case
  {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;
  };
  // Cut in the middle of the first IDAT chunk's data.
  std::vector<uint8_t> png_cut_in_data = ReadFixture("png-rgba8.png");
  constexpr std::string_view kIdat = "IDAT";
  const size_t idat = static_cast<size_t>(
    std::search(png_cut_in_data.begin(), png_cut_in_data.end(), kIdat.begin(), kIdat.end()) - png_cut_in_data.begin());
  png_cut_in_data.resize(std::min(png_cut_in_data.size(), idat + 4 + 100));
  const Case cases[] = {
    {"a.png", PNGClaiming(30000, 30000), "PNG dimensions too large: 30000x30000"},
    {"a.png", png_cut_in_data, "libpng error: Read error"},
    {"a.jpg", JPEGClaiming(60000, 60000), "JPEG dimensions too large: 60000x60000"},
    {"a.webp", LosslessWebPClaiming(16384, 16384), "WebP dimensions too large: 16384x16384"},
    {"a.webp", {'R', 'I', 'F', 'F'}, "WebPGetInfo() failed"},
    {"a.jpg", {0xFF, 0xD8}, "libjpeg fatal error: "},
    {"a.png", {}, "libpng error: "},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.message);
    RGBA8Image image(1, 1, {7});
    LogRecorder log;
    bool ok = true;
    const CapturedOutput output = CaptureOutput([&] { ok = DecodeCopy(c.name, c.file.data(), c.file.size(), &image); });
    EXPECT_FALSE(ok);
    const std::string said = log.Text() + output.err;
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    EXPECT_EQ(image.GetPixels(), std::vector<uint32_t>{7});
  }
}
