#include "vemux/GS/Renderers/Common/GSDownloadTexture.h"

#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"

GSDownloadTexture::GSDownloadTexture(uint32_t width, uint32_t height, GSTextureFormat format)
  : m_width(width), m_height(height), m_format(format)
{
}

GSDownloadTexture::~GSDownloadTexture() = default;

uint32_t GSDownloadTexture::ComputeAlignedPitchOfFormat(GSTextureFormat format, uint32_t width, uint32_t alignment)
{
  const uint32_t row_bytes = GSTexture::GetRowBytesOfFormat(format, width);
  return (row_bytes + alignment - 1) & ~(alignment - 1);
}

size_t GSDownloadTexture::ComputeBufferSize(uint32_t width, uint32_t height, GSTextureFormat format,
                                            uint32_t alignment)
{
  const size_t rows = GSTexture::IsBlockCompressedFormat(format) ? (size_t{height} + 3) >> 2 : height;
  return size_t{ComputeAlignedPitchOfFormat(format, width, alignment)} * rows;
}

GSDownloadTexture::CopyExtent GSDownloadTexture::ComputeCopyExtent(const GSRect& rect) const
{
  const uint32_t bytes = GSTexture::GetCompressedBytesPerBlockOfFormat(m_format);
  uint32_t left = static_cast<uint32_t>(rect.left);
  uint32_t top = static_cast<uint32_t>(rect.top);
  uint32_t width = static_cast<uint32_t>(rect.right - rect.left);
  uint32_t height = static_cast<uint32_t>(rect.bottom - rect.top);
  if (GSTexture::IsBlockCompressedFormat(m_format))
  {
    left = (left + 3) / 4;
    top = (top + 3) / 4;
    width = (width + 3) / 4;
    height = (height + 3) / 4;
  }
  return {size_t{top} * m_current_pitch + size_t{bytes} * left, bytes * width, height};
}
