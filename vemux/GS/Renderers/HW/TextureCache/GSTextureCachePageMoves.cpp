// The two special forms of a GPU move: whole pages between buffers one page wide, and 16-bit
// data moved 8 pixels sideways inside a 32-bit target, which swaps channel halves.
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "common/Logger.h"

#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSHWDrawDesc.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWServices.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using Target = GSTextureCache::Target;

bool GSTextureCache::PageMove(uint32_t SBP, uint32_t DBP, uint32_t BW, uint32_t PSM, int32_t sx, int32_t sy,
                              int32_t dx, int32_t dy, int32_t w, int32_t h)
{
  if (!GSLocalMemory::RectIsPageAligned(PSM, {sx, sy, sx + w, sy + h}) ||
      !GSLocalMemory::RectIsPageAligned(PSM, {dx, dy, dx + w, dy + h}))
  {
    return false;
  }
  const GSExtent page = g_gs_format_table[PSM & 63].page_size;
  const int32_t pw = static_cast<int32_t>(page.x), ph = static_cast<int32_t>(page.y);
  const int32_t bw = static_cast<int32_t>(BW);
  const int32_t pages = bw * (h / ph);
  const int32_t src_offset = bw * (sy / ph) + sx / pw;
  const int32_t dst_offset = bw * (dy / ph) + dx / pw;
  const uint32_t src_last = static_cast<uint32_t>(src_offset + pages) * 32 + SBP - 1;
  const uint32_t dst_last = static_cast<uint32_t>(dst_offset + pages) * 32 + DBP - 1;

  Target* src = nullptr;
  Target* dst = nullptr;
  for (int type = 0; type < 2 && !(src && dst); type++)
  {
    for (Target* t : targets[type])
    {
      if (t->TEX0.PSM != PSM)
        continue;
      if (t->TEX0.TBP0 <= SBP && t->UnwrappedEndBlock() >= src_last)
        src = t;
      if (t->TEX0.TBP0 <= DBP && t->UnwrappedEndBlock() >= dst_last)
        dst = t;
      if (src && dst)
        break;
    }
  }
  if (!src || !dst || (SBP - src->TEX0.TBP0) % 32 != 0 || (DBP - dst->TEX0.TBP0) % 32 != 0)
    return false;
  // Only dst receives the pages: another target over them would keep its old copy.
  if (MoveLeavesTargetStale(DBP, BW, PSM, {dx, dy, dx + w, dy + h}, [dst](const Target& t) { return &t == dst; }))
    return false;
  return CopyPages(src, src->TEX0.TBW, static_cast<uint32_t>(src_offset) + (SBP - src->TEX0.TBP0) / 32, dst,
                   dst->TEX0.TBW, static_cast<uint32_t>(dst_offset) + (DBP - dst->TEX0.TBP0) / 32,
                   static_cast<uint32_t>(pages), ShaderConvert::COPY);
}

bool GSTextureCache::CopyPages(Target* src, uint32_t src_width, uint32_t src_page, Target* dst, uint32_t dst_width,
                               uint32_t dst_page, uint32_t count, ShaderConvert shader)
{
  // Pages moved inside one target are read from a copy: a draw cannot sample its own target.
  GSDevice& device = *g_active_gs_device;
  GSTexture* from = src->texture;
  GSTexture* copy = nullptr;
  if (src->texture == dst->texture)
  {
    copy = device.GetTextureLike(src->texture, false, true);
    if (!copy)
    {
      LogError("(HW Move) Failed to allocate temporary %dx%d texture on HW move", src->texture->GetWidth(),
               src->texture->GetHeight());
      return false;
    }
    device.CopyTextureRegion(src->texture, copy, {0, 0, src->texture->GetWidth(), src->texture->GetHeight()}, 0, 0);
    from = copy;
  }
  const GSExtent page = g_gs_format_table[dst->TEX0.PSM & 63].page_size;
  const float pw = static_cast<float>(page.x), ph = static_cast<float>(page.y);
  // A target of width 0 holds one page per row, as everywhere else in the cache.
  const uint32_t sw = std::max(src_width, 1u), dw = std::max(dst_width, 1u);
  const float uw = static_cast<float>(src->unscaled_size.width), uh = static_cast<float>(src->unscaled_size.height);
  std::vector<GSDevice::MultiStretchRect> rects(count);
  for (uint32_t i = 0; i < count; i++)
  {
    const uint32_t sp = src_page + i, dp = dst_page + i;
    const float sx = static_cast<float>(sp % sw) * pw, sy = static_cast<float>(sp / sw) * ph;
    const float dx = static_cast<float>(dp % dw) * pw, dy = static_cast<float>(dp / dw) * ph;
    GSDevice::MultiStretchRect& r = rects[i];
    r.src_rect = {sx / uw, sy / uh, (sx + pw) / uw, (sy + ph) / uh};
    r.dst_rect = {dx * dst->scale, dy * dst->scale, (dx + pw) * dst->scale, (dy + ph) * dst->scale};
    r.src = from;
    r.linear = 0;
    r.write_mask = kGSWriteRGBA;
  }
  const uint8_t mask = shader == ShaderConvert::DEPTH32_TO_RGB8 ? 0x7 : kGSWriteRGBA;
  device.DoMultiStretchRects(rects.data(), count, dst->texture, GSConvertKey(shader, mask));
  if (copy)
    device.ReturnToPool(copy);
  return true;
}

bool GSTextureCache::ShuffleMove(uint32_t BP, uint32_t BW, uint32_t PSM, int32_t sx, int32_t sy, int32_t dx,
                                 int32_t dy, int32_t w, int32_t h)
{
  if (PSM != 0x02)
    return false;
  Target* found = nullptr;
  GSRect at{};
  const GSRect srect{sx, sy, sx + w, sy + h};
  for (Target* t : targets[Target::RenderTarget])
  {
    if (t->TEX0.PSM != 0 || t->TEX0.TBP0 > BP || BP > t->end_block)
      continue;
    const BlockOffsetValue v = FindBlockOffsetInTarget(BP, BW, PSM, srect, t);
    if (v.found)
    {
      found = t;
      at = v.rect;
      break;
    }
  }
  if (!found)
    return false;
  if (std::abs(dx - sx) != 8 || dy != sy)
    return false;

  // 16-bit pixels 8 apart sit in the two halves of the same 32-bit pixel, but only inside a
  // block does a 16-bit pixel lie where the 32-bit layout has the same coordinates: the blocks
  // after the first are placed elsewhere in it. So only a move inside the buffer's first block
  // is one rectangle of the target; any other is left to local memory.
  const bool left = dx < sx;
  const int32_t low = left ? dx : sx;
  if (low + w > 8 || sy + h > 8)
    return false;
  const int32_t x0 = low + at.left, y0 = sy + at.top;
  const GSRect rect{x0, y0, x0 + w, y0 + h};
  found->RemoveAlphaCorrection();
  GSHWDrawDesc* desc = renderer.PrepareHLEHardwareDraw(found->texture, nullptr, found->scale, found->texture,
                                                       found->scale, rect);
  if (!desc)
    return false;
  desc->ps.shuffle = 1;
  desc->ps.shuffle_across = 1;
  if (left)
  {
    desc->ps.process_rg = 2;
    desc->ps.write_rg = 1;
    desc->colormask = 0x3;
  }
  else
  {
    desc->ps.process_ba = 2;
    desc->colormask = 0xC;
  }
  renderer.EndHLEHardwareDraw(false);
  if (!left)
  {
    found->alpha_max = 255;
    found->alpha_min = 0;
    found->alpha_range = true;
  }
  return true;
}
