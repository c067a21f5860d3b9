#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

uint32_t DepthZ(float d)
{
  return static_cast<uint32_t>(std::min(static_cast<double>(d) * 4294967296.0, 4294967295.0));
}

uint64_t Destination(uint32_t bp, uint32_t bw, uint32_t psm)
{
  return (uint64_t{bp} | uint64_t{bw} << 16 | uint64_t{psm} << 24) << 32;
}

GIFRegTEX0 TargetTex0(uint32_t bp, uint32_t bw, uint32_t psm)
{
  GIFRegTEX0 tex0{};
  tex0.TBP0 = bp;
  tex0.TBW = bw;
  tex0.PSM = psm;
  return tex0;
}

GIFRegTEX0 TextureTex0(uint32_t bp, uint32_t bw, uint32_t psm, uint32_t tw, uint32_t th)
{
  GIFRegTEX0 tex0 = TargetTex0(bp, bw, psm);
  tex0.TW = tw;
  tex0.TH = th;
  return tex0;
}

void WriteRandomImage(GSLocalMemory& mem, uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect, uint32_t seed)
{
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  std::vector<uint8_t> data(size_t(w) * h * g_gs_format_table[psm].trbpp / 8);
  std::mt19937 rng(seed);
  for (uint8_t& byte : data)
    byte = static_cast<uint8_t>(rng());
  GIFRegBITBLTBUF blit{};
  blit.DBP = bp;
  blit.DBW = bw;
  blit.DPSM = psm;
  GIFRegTRXPOS pos{};
  pos.DSAX = static_cast<uint32_t>(rect.left);
  pos.DSAY = static_cast<uint32_t>(rect.top);
  GIFRegTRXREG reg{};
  reg.RRW = static_cast<uint32_t>(w);
  reg.RRH = static_cast<uint32_t>(h);
  int tx = rect.left, ty = rect.top;
  g_gs_format_table[psm].write_image(mem, tx, ty, data.data(), static_cast<int>(data.size()), blit, pos, reg);
}

std::vector<uint8_t> ReadTexels(GSLocalMemory& mem, const GIFRegTEX0& tex0, const GIFRegTEXA& texa, const GSRect& rect,
                                bool indices)
{
  const GSFormatInfo& f = g_gs_format_table[tex0.PSM];
  const size_t bytes = indices ? 1 : 4;
  const size_t pitch = size_t(rect.right - rect.left) * bytes;
  std::vector<uint8_t> texels(pitch * size_t(rect.bottom - rect.top));
  const GSReadTextureFn read = indices ? f.read_texture_indexed : f.read_texture;
  read(mem, GSSwizzleOffset(tex0.TBP0, tex0.TBW, tex0.PSM), rect, texels.data(), static_cast<int>(pitch), texa);
  return texels;
}

GSTextureCache::Target* AddTarget(GSTextureCache& cache, uint32_t bp, uint32_t bw, uint32_t psm, int32_t type,
                                  int32_t width, int32_t height, float scale)
{
  GSDevice& device = *g_active_gs_device;
  const int32_t tw = static_cast<int32_t>(std::ceil(width * scale));
  const int32_t th = static_cast<int32_t>(std::ceil(height * scale));
  GSTexture* texture = type == GSTextureCache::Target::DepthStencil
                         ? device.GetDepthTarget(tw, th, true, true)
                         : device.GetRenderTarget(tw, th, GSTextureFormat::Color, true, true);
  if (!texture)
    return nullptr;
  auto* target = new GSTextureCache::Target(TargetTex0(bp, bw, psm), type);
  target->texture = texture;
  target->scale = scale;
  target->unscaled_size = {width, height};
  cache.target_memory_usage += GSTextureCache::TextureBytes(texture);
  cache.targets[type].PushFront(target);
  target->ExtendValidRect(GSRect{0, 0, width, height}, false);
  return target;
}

GSTextureCache::Target* AddDrawnTarget(GSTextureCache& cache, uint32_t bp, uint32_t bw, uint32_t psm, int32_t type,
                                       int32_t width, int32_t height, uint64_t last_draw)
{
  GSTextureCache::Target* t = AddTarget(cache, bp, bw, psm, type, width, height);
  if (!t)
    return nullptr;
  t->valid_rgb = t->valid_alpha_low = t->valid_alpha_high = true;
  t->used = true;
  t->last_draw = last_draw;
  t->drawn_rect = t->valid_rect;
  return t;
}

bool IsListed(GSTextureCache& cache, const GSTextureCache::Target* target)
{
  for (FastList<GSTextureCache::Target*>& list : cache.targets)
  {
    for (GSTextureCache::Target* t : list)
    {
      if (t == target)
        return true;
    }
  }
  return false;
}

void RemoveTarget(GSTextureCache& cache, GSTextureCache::Target* target)
{
  FastList<GSTextureCache::Target*>& list = cache.targets[target->type];
  for (auto it = list.begin(); it != list.end(); ++it)
  {
    if (*it == target)
      list.Remove(it.slot());
  }
  delete target;
}
