#pragma once

#include "gs/Renderers/Common/DeviceFixture.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/Renderers/HW/GSRendererHWServices.h"
#include "vemux/GS/Renderers/HW/GSTextureCache.h"

#include <memory>

// The hardware renderer as the texture cache sees it, answering with what a test sets.
class StubRendererHW final : public GSRendererHWServices
{
public:
  float GetUpscaleFactor() override { return upscale; }
  bool IsDrawTargetBase(uint32_t, bool) override { return false; }
  bool DrawWritesFrame() override { return false; }
  bool CheckChannelShuffleSource(GSTextureCache::Target*) override { return false; }
  int32_t RebaseDraw(int32_t, int32_t, int32_t, int32_t dy) override { return dy; }
  GSHWDrawDesc* PrepareHLEHardwareDraw(GSTexture*, GSTexture*, float, GSTexture*, float, const GSRect&) override
  {
    return nullptr;
  }
  void EndHLEHardwareDraw(bool) override {}
  const uint32_t* CurrentClut() override { return clut; }
  GSTexture* CurrentPaletteTexture() override { return nullptr; }
  uint32_t CurrentFrameBase() override { return 0; }
  GSPaletteSourceState& PaletteSource() override { return palette_source; }

  float upscale = 1.0f;
  uint32_t clut[256] = {};
  GSPaletteSourceState palette_source;
};

// The layout fields of a target's TEX0.
GIFRegTEX0 TargetTex0(uint32_t bp, uint32_t bw, uint32_t psm);

// Places a target in `cache` the way target creation does: a pooled texture of the size at the
// scale, counted, listed first, with the whole area valid. Null when no texture can be had.
GSTextureCache::Target* AddTarget(GSTextureCache& cache, uint32_t bp, uint32_t bw, uint32_t psm, int32_t type,
                                  int32_t width, int32_t height, float scale = 1.0f);
// Takes a target out of its list and destroys it.
void RemoveTarget(GSTextureCache& cache, GSTextureCache::Target* target);

// A texture cache over the recording device, the active cache for the test.
class TextureCacheTest : public DeviceTest
{
protected:
  TextureCacheTest() : cache(std::make_unique<GSTextureCache>(renderer, mem)) { g_active_texture_cache = cache.get(); }
  ~TextureCacheTest() override
  {
    cache.reset();
    g_active_texture_cache = nullptr;
  }

  GSTextureCache::Target* MakeTarget(uint32_t bp, uint32_t bw, uint32_t psm, int32_t type, int32_t width,
                                     int32_t height, float scale = 1.0f)
  {
    return AddTarget(*cache, bp, bw, psm, type, width, height, scale);
  }

  StubRendererHW renderer;
  GSLocalMemory mem;
  std::unique_ptr<GSTextureCache> cache;
};
