#include "DeviceFixture.h"

#include "gs/GSImageTool.h"
#include "gs/GSScratchDirectory.h"
#include "vemux/ScratchFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

// Saved images are read back with ImageMagick.

namespace {

using F = GSTextureFormat;
using U = GSTextureUsage;

class TextureSave : public DeviceTest
{
protected:
  GSScratchDirectory dir;
};

} // namespace

TEST_F(TextureSave, ColourTexturesAreDownloadedAndWrittenWithOrWithoutAlpha)
{
  CpuTexture texture(U::RenderTarget, 3, 2, 1, F::Color);
  for (int y = 0; y < 2; y++)
  {
    for (int x = 0; x < 3; x++)
      texture.SetPixel32(x, y, 0x80000000u | uint32_t(y * 3 + x) * 0x010203u);
  }
  const std::string path = dir.File("color.png");
  ASSERT_TRUE(texture.SaveToImageFile(path.c_str()));
  EXPECT_EQ(GSImageTool::Header(path), "2 8 3 2");
  const std::vector<uint8_t> rgb = GSImageTool::Samples(path, "rgb", "char");
  ASSERT_EQ(rgb.size(), 18u);
  EXPECT_EQ(rgb[15], 15); // pixel (2, 1) holds 0x80050A0F: red 15, green 10, blue 5
  EXPECT_EQ(rgb[16], 10);
  EXPECT_EQ(rgb[17], 5);
  EXPECT_FALSE(std::filesystem::exists(dir.File("color_alpha.png")));

  g_gs_active_options.SaveAlpha = true;
  ASSERT_TRUE(texture.SaveToImageFile(path.c_str()));
  EXPECT_EQ(GSImageTool::Samples(dir.File("color_alpha.png"), "i", "char"), std::vector<uint8_t>(6, 0x80));
}

TEST_F(TextureSave, DepthIsConvertedToColourThroughAPooledTarget)
{
  CpuTexture depth(U::DepthStencil, 4, 4, 1, F::DepthStencil);
  depth.Fill32(0x00332211);
  const std::string path = dir.File("depth.png");
  ASSERT_TRUE(depth.SaveToImageFile(path.c_str()));
  const auto stretches = device.CallsOf("DoStretchRectConvert");
  ASSERT_EQ(stretches.size(), 1u);
  EXPECT_EQ(stretches[0].key, GSConvertKey(ShaderConvert::DEPTH32_TO_RGBA8, kGSWriteRGBA));
  EXPECT_FALSE(stretches[0].linear);
  EXPECT_EQ(stretches[0].dst->GetFormat(), F::Color);
  EXPECT_TRUE(device.ListsInPool(stretches[0].dst));
  EXPECT_EQ(GSImageTool::Samples(path, "rgb", "char")[0], 0x11);

  LogCapture log;
  device.ClearTexturePools();
  device.fail_creations = 2;
  EXPECT_FALSE(depth.SaveToImageFile(path.c_str()));
  EXPECT_NE(log.Text().find("Failed to allocate 4x4 texture for depth conversion"), std::string::npos);
}

TEST_F(TextureSave, UnsavableFormatsAndFailedDownloadsAreLogged)
{
  LogCapture log;
  CpuTexture hdr(U::RenderTarget, 2, 2, 1, F::HDRColor);
  EXPECT_FALSE(hdr.SaveToImageFile(dir.File("hdr.png").c_str()));
  EXPECT_NE(log.Text().find("Format 3 not saved to image"), std::string::npos);

  CpuTexture r8(U::Sampled, 2, 2, 1, F::UNorm8);
  EXPECT_TRUE(r8.SaveToImageFile(dir.File("r8.png").c_str()));
  EXPECT_TRUE(std::filesystem::exists(dir.File("r8_R8I.png")));

  device.downloads_fail = true;
  EXPECT_FALSE(r8.SaveToImageFile(dir.File("r8.png").c_str()));
  EXPECT_NE(log.Text().find("(GSTexture) DownloadTexture() failed."), std::string::npos);
}
