#pragma once

#include "gs/Renderers/Common/DeviceFixture.h"
#include "gs/Renderers/HW/StubRendererHW.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/Renderers/HW/GSTextureCache.h"

#include <memory>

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
