#include "DDSFileBuilder.h"

#include "gs/GSScratchDirectory.h"
#include "gs/Renderers/Common/DeviceFixture.h"
#include "vemux/GS/Renderers/HW/Replacements/GSReplacementImage.h"
#include "vemux/ScratchFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

// Damaged and hostile replacement files: every load answers false (or true with what was
// there) without reading or allocating past what the file holds. The sanitizer build caps single
// allocations, so a header that makes the loader allocate by its word alone fails the run.

namespace GSR = GSTextureReplacements;

namespace {

class MalformedReplacementFiles : public DeviceTest
{
protected:
  MalformedReplacementFiles()
  {
    device.features().bc1to3_textures = true;
    device.features().bc7_textures = true;
  }

  bool LoadBytes(const std::vector<uint8_t>& bytes, const char* name, GSR::ReplacementImage* image = nullptr)
  {
    const std::string path = dir.File(name);
    WriteBytes(path, std::string(bytes.begin(), bytes.end()));
    GSR::ReplacementImage scratch;
    return GSR::LoaderForFileName(path)(path, image ? image : &scratch, false);
  }

  GSScratchDirectory dir;
};

// A PNG chunk's CRC covers its type and data.
void FixIhdrCrc(std::vector<uint8_t>& png)
{
  const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
  png[29] = static_cast<uint8_t>(crc >> 24);
  png[30] = static_cast<uint8_t>(crc >> 16);
  png[31] = static_cast<uint8_t>(crc >> 8);
  png[32] = static_cast<uint8_t>(crc);
}

void PutBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
  for (int i = 0; i < 4; i++)
    bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

} // namespace

TEST_F(MalformedReplacementFiles, HostileDdsHeadersAreRefusedBeforeAllocating)
{
  struct Case
  {
    const char* what;
    DDSFileBuilder dds;
  };
  std::vector<Case> cases;
  const auto add = [&](const char* what, auto&& edit) {
    DDSFileBuilder b;
    b.data.assign(64, 0x5A);
    edit(b);
    cases.push_back({what, b});
  };
  add("largest size, 64 bytes of data", [](DDSFileBuilder& b) { b.width = b.height = 32767; });
  add("largest BC7 size", [](DDSFileBuilder& b) {
    b.DX10(98);
    b.width = b.height = 32767 & ~3u;
  });
  add("mip count 0xFFFFFFFF", [](DDSFileBuilder& b) {
    b.flags |= DDSFileBuilder::kMipMapCount;
    b.mip_map_count = 0xFFFFFFFF;
    b.width = b.height = 32767;
  });
  add("pitch 0xFFFFFFFF", [](DDSFileBuilder& b) {
    b.flags |= DDSFileBuilder::kPitch | DDSFileBuilder::kLinearSize;
    b.pitch_or_linear_size = 0xFFFFFFFF;
    b.width = b.height = 32767;
  });
  add("pitch shorter than a row", [](DDSFileBuilder& b) {
    b.flags |= DDSFileBuilder::kPitch | DDSFileBuilder::kLinearSize;
    b.pitch_or_linear_size = 4;
    b.width = 4;
    b.height = 4;
  });
  add("tiny BC1 pitch", [](DDSFileBuilder& b) {
    b.Compressed("DXT1");
    b.flags |= DDSFileBuilder::kPitch | DDSFileBuilder::kLinearSize;
    b.pitch_or_linear_size = 1;
    b.width = b.height = 64;
  });
  add("width 0", [](DDSFileBuilder& b) { b.width = 0; });
  add("height 32768", [](DDSFileBuilder& b) { b.height = 32768; });
  add("header size 123", [](DDSFileBuilder& b) { b.size = 123; });
  add("depth flag", [](DDSFileBuilder& b) { b.flags |= DDSFileBuilder::kDepth; });
  add("unknown FourCC", [](DDSFileBuilder& b) { b.Compressed("ATI2"); });
  add("unknown DXGI format", [](DDSFileBuilder& b) { b.DX10(28); });
  add("unknown layout", [](DDSFileBuilder& b) { b.Uncompressed(0x41, 16, 0xF800, 0x7E0, 0x1F, 0); });
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(LoadBytes(c.dds.Bytes(), "hostile.dds"));
  }

  // The mip count past the full chain is capped: a 4x4 image with count 0xFFFFFFFF reads three
  // levels at most.
  DDSFileBuilder capped;
  capped.flags |= DDSFileBuilder::kMipMapCount;
  capped.mip_map_count = 0xFFFFFFFF;
  capped.data.assign(4096, 1);
  const std::string path = dir.File("capped.dds");
  capped.Write(path);
  GSR::ReplacementImage image;
  ASSERT_TRUE(GSR::LoadDDSReplacement(path, &image, false));
  EXPECT_EQ(image.mips.size(), 2u);
}

TEST_F(MalformedReplacementFiles, TruncatedAndDamagedFilesNeverCrash)
{
  DDSFileBuilder dds;
  dds.Compressed("DXT5");
  dds.flags |= DDSFileBuilder::kMipMapCount;
  dds.mip_map_count = 4;
  dds.width = dds.height = 8;
  dds.data.assign(4 * 16 + 3 * 16, 0xA7);
  const std::vector<uint8_t> whole = dds.Bytes();
  for (size_t n = 0; n < whole.size(); n++)
  {
    SCOPED_TRACE(n);
    const bool loaded = LoadBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + n), "cut.dds");
    // The top level needs 128 header bytes and four 16-byte blocks.
    EXPECT_EQ(loaded, n >= 128 + 64);
  }

  const std::string png_path = dir.File("good.png");
  const std::vector<uint8_t> pixels(8 * 8 * 4, 0x3C);
  ASSERT_TRUE(GSR::SavePNGImage(png_path, 8, 8, pixels.data(), 32));
  const std::string text = ReadBytes(png_path);
  const std::vector<uint8_t> png(text.begin(), text.end());
  const size_t image_data = text.find("IDAT") + 4;
  for (size_t n = 0; n < png.size(); n++)
  {
    SCOPED_TRACE(n);
    // Once every row is in, what follows them (checksums, the end chunk) is not needed.
    GSR::ReplacementImage image;
    const bool loaded = LoadBytes(std::vector<uint8_t>(png.begin(), png.begin() + n), "cut.png", &image);
    if (n <= image_data)
    {
      EXPECT_FALSE(loaded);
    }
    if (loaded)
    {
      EXPECT_EQ(image.pixels, pixels);
    }
  }
  std::mt19937 random(1215);
  for (int i = 0; i < 200; i++)
  {
    std::vector<uint8_t> damaged = png;
    for (int flips = 0; flips < 3; flips++)
      damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
    LoadBytes(damaged, "damaged.png");
  }
}

TEST_F(MalformedReplacementFiles, PngSizesBeyondTheImageLimitAreRefused)
{
  const std::string png_path = dir.File("good.png");
  const std::vector<uint8_t> pixels(4, 0x3C);
  ASSERT_TRUE(GSR::SavePNGImage(png_path, 1, 1, pixels.data(), 4));
  const std::string text = ReadBytes(png_path);
  for (const auto& [width, height] : {std::pair{32767u, 32767u}, std::pair{100000u, 1u}, std::pair{1u, 0x7FFFFFFFu}})
  {
    SCOPED_TRACE(width);
    std::vector<uint8_t> png(text.begin(), text.end());
    PutBigEndian(png, 16, width);
    PutBigEndian(png, 20, height);
    FixIhdrCrc(png);
    EXPECT_FALSE(LoadBytes(png, "huge.png"));
  }
}
