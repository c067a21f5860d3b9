#pragma once

#include "gs/Renderers/Common/DeviceFixture.h"
#include "gs/Renderers/HW/StubRendererHW.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <cstdint>
#include <memory>
#include <vector>

// The kinds of target.
constexpr int32_t RT = GSTextureCache::Target::RenderTarget;
constexpr int32_t DS = GSTextureCache::Target::DepthStencil;

// The destination half of a BITBLTBUF word: a transfer's block, width in pages and format.
uint64_t Destination(uint32_t bp, uint32_t bw, uint32_t psm);
// The Z a depth texel stands for.
uint32_t DepthZ(float d);
// The layout fields of a target's TEX0.
GIFRegTEX0 TargetTex0(uint32_t bp, uint32_t bw, uint32_t psm);
// A texture's TEX0: its layout and a size of (1 << tw) x (1 << th) texels.
GIFRegTEX0 TextureTex0(uint32_t bp, uint32_t bw, uint32_t psm, uint32_t tw, uint32_t th);

// Seeded random pixels written into `rect` of layout (bp, bw, psm) by the format's image
// transfer, as an IMAGE transfer from the host writes them.
void WriteRandomImage(GSLocalMemory& mem, uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect, uint32_t seed);
// The texels of a block-aligned rectangle of the texture as the format's texture reader gives
// them: RGBA8, or one byte per texel for the indices of a palette format; rows packed.
std::vector<uint8_t> ReadTexels(GSLocalMemory& mem, const GIFRegTEX0& tex0, const GIFRegTEXA& texa, const GSRect& rect,
                                bool indices);

// Places a target in `cache` the way target creation does: a pooled texture of the size at the
// scale, counted, listed first, with the whole area valid. Null when no texture can be had.
GSTextureCache::Target* AddTarget(GSTextureCache& cache, uint32_t bp, uint32_t bw, uint32_t psm, int32_t type,
                                  int32_t width, int32_t height, float scale = 1.0f);
// The same, drawn at `last_draw` with colour and alpha valid, used, its whole area drawn.
GSTextureCache::Target* AddDrawnTarget(GSTextureCache& cache, uint32_t bp, uint32_t bw, uint32_t psm, int32_t type,
                                       int32_t width, int32_t height, uint64_t last_draw);
// The target is in one of the cache's lists.
bool IsListed(GSTextureCache& cache, const GSTextureCache::Target* target);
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
