#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPngWriter.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSDownloadTexture.h"

#include <memory>

bool GSTexture::SaveToImageFile(const char* path)
{
  GSDevice* device = g_active_gs_device;
  if (m_format == GSTextureFormat::DepthStencil || m_format == GSTextureFormat::Float32)
  {
    GSTexture* color = device ? device->GetRenderTarget(m_width, m_height, GSTextureFormat::Color, false, true)
                              : nullptr;
    if (!color)
    {
      LogError("Failed to allocate %dx%d texture for depth conversion", m_width, m_height);
      return false;
    }
    device->StretchRectBetweenFormatsFull(this, color, false, 32, 32);
    const bool saved = color->SaveToImageFile(path);
    device->ReturnToPool(color);
    return saved;
  }

  GSPngFormat kind;
  if (m_format == GSTextureFormat::Color)
    kind = g_gs_active_options.SaveAlpha ? kGSPngRgbAlpha : kGSPngRgb;
  else if (m_format == GSTextureFormat::UNorm8)
    kind = kGSPngR8;
  else
  {
    LogError("Format %d not saved to image", static_cast<int>(m_format));
    return false;
  }

  const GSRect whole{0, 0, m_width, m_height};
  std::unique_ptr<GSDownloadTexture> download =
    device ? device->NewDownloadTexture(static_cast<uint32_t>(m_width), static_cast<uint32_t>(m_height), m_format)
           : nullptr;
  if (download)
  {
    download->ReadFromTexture(whole, this, whole, 0, true);
    download->WaitForCopy();
  }
  if (!download || !download->MapForRead(whole))
  {
    LogError("(GSTexture) DownloadTexture() failed.");
    return false;
  }
  const bool saved = GSPngWriter::Save(kind, path, download->GetMapPointer(), m_width, m_height,
                                       static_cast<int>(download->GetMapPitch()),
                                       g_gs_active_options.png_compression_level, false);
  download->UnmapRead();
  return saved;
}
