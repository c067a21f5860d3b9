#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <cmath>

GIFRegTEX0 TargetTex0(uint32_t bp, uint32_t bw, uint32_t psm)
{
  GIFRegTEX0 tex0{};
  tex0.TBP0 = bp;
  tex0.TBW = bw;
  tex0.PSM = psm;
  return tex0;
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
