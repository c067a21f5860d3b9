#include "CpuTexture.h"

#include "vemux/GS/GSGeometry.h"
#include "vemux/IgnoredAssertions.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using F = GSTextureFormat;

} // namespace

TEST(TextureFormats, BytesAndBlockWidthOfEveryFormat)
{
  struct Case
  {
    F format;
    uint32_t bytes;
    uint32_t block;
  };
  constexpr Case kCases[] = {
    {F::Invalid, 1, 1}, {F::Color, 4, 1},        {F::HQColor, 4, 1},  {F::HDRColor, 8, 1}, {F::ColorClip, 8, 1},
    {F::DepthStencil, 4, 1}, {F::Float32, 4, 1}, {F::UNorm8, 1, 1},   {F::UInt16, 2, 1},   {F::UInt32, 4, 1},
    {F::PrimID, 4, 1},  {F::BC1, 8, 4},          {F::BC2, 16, 4},     {F::BC3, 16, 4},     {F::BC7, 16, 4},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(static_cast<int>(c.format));
    EXPECT_EQ(GSTexture::GetCompressedBytesPerBlockOfFormat(c.format), c.bytes);
    EXPECT_EQ(GSTexture::GetTexelBlockWidthOfFormat(c.format), c.block);
    EXPECT_EQ(GSTexture::FormatUsesROV(c.format), c.format == F::Color || c.format == F::Float32);
  }

  IgnoredAssertions assertions;
  EXPECT_EQ(GSTexture::GetCompressedBytesPerBlockOfFormat(static_cast<F>(15)), 1u);
  ASSERT_EQ(assertions.reports().size(), 1u);
  EXPECT_NE(assertions.reports()[0].find("Invalid texture format"), std::string::npos);
}

TEST(TextureFormats, RowsPitchesAndUploadSizes)
{
  const CpuTexture bc1(GSTextureUsage::Sampled, 13, 13, 1, F::BC1);
  EXPECT_EQ(bc1.GetRowBytes(13), 32u); // 4 blocks of 8 bytes
  EXPECT_EQ(bc1.GetUploadByteSize(13, 32), 128u);

  const CpuTexture rgba(GSTextureUsage::Sampled, 8, 8, 1, F::Color);
  EXPECT_EQ(rgba.TexelsForPitch(100), 25u);
  EXPECT_EQ(rgba.GetRowBytes(13), 52u);
  EXPECT_EQ(rgba.GetUploadByteSize(13, 64), 832u);
  const CpuTexture bc3(GSTextureUsage::Sampled, 8, 8, 1, F::BC3);
  EXPECT_EQ(bc3.TexelsForPitch(100), 28u); // 7 blocks of 16 bytes
  EXPECT_EQ(GSTexture::TexelsForPitchOfFormat(F::UInt16, 7), 4u);

  // Sizes past 4 GiB are not cut to 32 bits.
  const CpuTexture big(GSTextureUsage::Sampled, 1, 1, 1, F::HDRColor);
  EXPECT_EQ(big.GetUploadByteSize(65536, 65536 * 8), size_t{1} << 35);
}

TEST(TextureMipmaps, BuiltOnceWhenPendingOnMultiLevelUncompressedTextures)
{
  CpuTexture chain(GSTextureUsage::Sampled, 64, 64, 7, F::Color);
  EXPECT_TRUE(chain.MipmapsPending());
  chain.BuildMipmapsIfPending();
  chain.BuildMipmapsIfPending();
  EXPECT_EQ(chain.mipmap_builds, 1);
  EXPECT_FALSE(chain.MipmapsPending());

  CpuTexture single(GSTextureUsage::Sampled, 64, 64, 1, F::Color);
  single.BuildMipmapsIfPending();
  CpuTexture compressed(GSTextureUsage::Sampled, 64, 64, 7, F::BC7);
  compressed.BuildMipmapsIfPending();
  EXPECT_EQ(single.mipmap_builds + compressed.mipmap_builds, 0);
  EXPECT_TRUE(compressed.MipmapsPending());
}

TEST(TextureUsage, StorageStateAndAttachmentKinds)
{
  const CpuTexture cas(GSTextureUsage::Storage, 4, 4, 1, F::Color);
  const CpuTexture depth(GSTextureUsage::DepthStencil | GSTextureUsage::Feedback, 4, 4, 1, F::DepthStencil);
  const CpuTexture plain(GSTextureUsage::Sampled, 4, 4, 1, F::Color);
  EXPECT_TRUE(cas.IsInStorageState());
  EXPECT_FALSE(depth.IsInStorageState());
  EXPECT_TRUE(depth.IsDepthStencil());
  EXPECT_TRUE(depth.IsRenderTargetOrDepthStencil());
  EXPECT_FALSE(plain.IsRenderTargetOrDepthStencil());
}

TEST(DownloadTexture, PitchBufferSizeAndCopyExtent)
{
  EXPECT_EQ(GSDownloadTexture::ComputeAlignedPitchOfFormat(F::Color, 13, 32), 64u);
  EXPECT_EQ(GSDownloadTexture::ComputeAlignedPitchOfFormat(F::Color, 16, 64), 64u);
  EXPECT_EQ(GSDownloadTexture::ComputeAlignedPitchOfFormat(F::BC1, 13, 16), 32u);
  EXPECT_EQ(GSDownloadTexture::ComputeBufferSize(13, 10, F::Color, 32), 640u);
  EXPECT_EQ(GSDownloadTexture::ComputeBufferSize(13, 13, F::BC7, 16), 4u * 64);
  EXPECT_EQ(GSDownloadTexture::ComputeBufferSize(32768, 32768, F::HDRColor, 256), size_t{1} << 33);

  CpuDownloadTexture bc7(16, 16, F::BC7);
  bc7.SetPitchForTest(64);
  const GSDownloadTexture::CopyExtent block = bc7.ComputeCopyExtent(GSRect{4, 8, 12, 16});
  EXPECT_EQ(block.offset, 2u * 64 + 16);
  EXPECT_EQ(block.row_bytes, 32u);
  EXPECT_EQ(block.rows, 2u);

  CpuDownloadTexture rgba(16, 16, F::Color);
  rgba.SetPitchForTest(128);
  const GSDownloadTexture::CopyExtent pixels = rgba.ComputeCopyExtent(GSRect{3, 5, 10, 9});
  EXPECT_EQ(pixels.offset, 5u * 128 + 12);
  EXPECT_EQ(pixels.row_bytes, 28u);
  EXPECT_EQ(pixels.rows, 4u);
}
