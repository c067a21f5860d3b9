#pragma once

#include "vemux/GS/GSClut.h"

class GSTextureCache;

// The hardware renderer's side of a CLUT kept on the GPU: palettes are read from the render
// targets of the texture cache into palette textures of the active device.
class GSRendererHWClutHost final : public GSClutTextureHost
{
public:
  explicit GSRendererHWClutHost(GSTextureCache& cache) : m_cache(cache) {}

  // The position asked for is taken relative to where the palette buffer lies in the target.
  GSTexture* LookupDisplayTarget(uint32_t cbp, uint32_t cpsm, uint32_t bw, int& x, int& y, float& scale, int& w,
                                 int& h) override;
  GSTexture* CreatePaletteTexture(uint32_t texels) override;
  void LoadPaletteTexture(GSTexture* source, float scale, int x, int y, GSTexture* palette, uint32_t offset,
                          uint32_t count) override;
  void DestroyTexture(GSTexture* texture) override;

private:
  GSTextureCache& m_cache;
};
