#include "vemux/GS/Renderers/Common/GSTexture.h"

#include "common/Assertions.h"

namespace {

constexpr uint8_t kBytesPerBlock[] = {1, 4, 4, 8, 8, 4, 4, 1, 2, 4, 4, 8, 16, 16, 16};
static_assert(sizeof(kBytesPerBlock) == static_cast<size_t>(GSTextureFormat::Last) + 1);

} // namespace

GSTexture::GSTexture() = default;

GSTexture::~GSTexture() = default;

bool GSTexture::IsInStorageState() const
{
  return GSUsageHas(m_usage, GSTextureUsage::Storage);
}

uint32_t GSTexture::GetCompressedBytesPerBlockOfFormat(GSTextureFormat format)
{
  const auto index = static_cast<size_t>(format);
  if (index >= sizeof(kBytesPerBlock))
  {
    ReportAssertionFailure(__FILE__, __LINE__, "GSTexture::GetCompressedBytesPerBlock", "Invalid texture format");
    return 1;
  }
  return kBytesPerBlock[index];
}

uint32_t GSTexture::GetTexelBlockWidthOfFormat(GSTextureFormat format)
{
  return IsBlockCompressedFormat(format) ? 4 : 1;
}

uint32_t GSTexture::TexelsForPitchOfFormat(GSTextureFormat format, uint32_t pitch)
{
  const uint32_t bytes = GetCompressedBytesPerBlockOfFormat(format);
  const uint32_t units = (pitch + bytes - 1) / bytes;
  return IsBlockCompressedFormat(format) ? units * 4 : units;
}

uint32_t GSTexture::GetRowBytesOfFormat(GSTextureFormat format, uint32_t width)
{
  const uint32_t bytes = GetCompressedBytesPerBlockOfFormat(format);
  return IsBlockCompressedFormat(format) ? bytes * ((width + 3) >> 2) : bytes * width;
}

bool GSTexture::FormatUsesROV(GSTextureFormat format)
{
  return format == GSTextureFormat::Color || format == GSTextureFormat::Float32;
}

size_t GSTexture::GetUploadByteSize(uint32_t height, uint32_t pitch) const
{
  const size_t rows = IsBlockCompressed() ? (size_t{height} + 3) >> 2 : height;
  return size_t{pitch} * rows;
}

void GSTexture::BuildMipmapsIfPending()
{
  if (m_mipmaps_pending && m_mipmap_levels > 1 && !IsBlockCompressed())
  {
    m_mipmaps_pending = false;
    BuildMipmaps();
  }
}
