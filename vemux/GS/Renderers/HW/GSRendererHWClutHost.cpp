// Palettes that draws rendered into targets, read into palette textures on the GPU.
#include "vemux/GS/Renderers/HW/GSRendererHWClutHost.h"

#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

GSTexture* GSRendererHWClutHost::LookupDisplayTarget(uint32_t cbp, uint32_t cpsm, uint32_t bw, int& x, int& y,
                                                     float& scale, int& w, int& h)
{
  GSExtent offset{};
  GSTexture* target = m_cache.FindPaletteInTarget(cbp, cpsm, bw, &offset, &scale, GSSize{w, h});
  if (target)
  {
    x += static_cast<int>(offset.x);
    y += static_cast<int>(offset.y);
  }
  return target;
}

GSTexture* GSRendererHWClutHost::CreatePaletteTexture(uint32_t texels)
{
  return g_active_gs_device->GetFeedbackTarget(static_cast<int32_t>(texels), 1, GSTextureFormat::Color, false, false);
}

void GSRendererHWClutHost::LoadPaletteTexture(GSTexture* source, float scale, int x, int y, GSTexture* palette,
                                              uint32_t offset, uint32_t count)
{
  g_active_gs_device->LoadPaletteTexture(source, scale, static_cast<uint32_t>(x), static_cast<uint32_t>(y), palette,
                                         offset, count);
}

void GSRendererHWClutHost::DestroyTexture(GSTexture* texture)
{
  g_active_gs_device->ReturnToPool(texture);
}
