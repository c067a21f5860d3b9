#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSInfo.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWServices.h"

#include "common/Logger.h"

#include <algorithm>
#include <cmath>

// A target's bookkeeping: dirty regions, valid and drawn rectangles, remembered sizes, its
// texture size and the channels its GPU copy holds.

namespace {

// Two clamped rectangles of one row or column of regions join: same horizontal span and the
// new one starts or ends inside the old one vertically, or the same with the directions swapped.
bool RegionsJoin(const GSRect& old, const GSRect& add)
{
  const bool same_columns = old.left == add.left && old.right == add.right &&
                            ((add.top > old.top && add.top <= old.bottom) ||
                             (add.bottom >= old.top && add.bottom <= old.bottom));
  const bool same_rows = old.top == add.top && old.bottom == add.bottom &&
                         ((add.left > old.left && add.left <= old.right) ||
                          (add.right >= old.left && add.right <= old.right));
  return same_columns || same_rows || GSRects::Contains(add, old);
}

} // namespace

void GSTextureCache::Target::AddDirtyRegion(const GSRect& rect, uint32_t psm, uint32_t bw, uint32_t channels,
                                            bool req_linear)
{
  if (GSRects::IsEmpty(rect))
    return;

  GSRect merged = rect;
  bool any_merge = false;
  for (size_t i = dirty.size(); i-- > 0;)
  {
    const GSDirtyRegion& region = dirty[i];
    if (region.psm != psm || region.bw != bw || region.channels != channels)
      continue;
    if (!any_merge && GSRects::Contains(region.rect, rect))
      return;
    if (RegionsJoin(GSRects::ClampInto(region.rect, valid_rect), GSRects::ClampInto(merged, valid_rect)))
    {
      merged = GSRects::Union(merged, region.rect);
      dirty.erase(dirty.begin() + static_cast<ptrdiff_t>(i));
      any_merge = true;
    }
  }
  dirty.emplace_back(merged, psm, bw, channels, req_linear);

  // Once local memory is newer than everything drawn, nothing drawn on the GPU needs keeping. One
  // region must hold the drawn area: the bounding rectangle of several can span pixels none holds.
  if (!GSRects::IsEmpty(drawn_rect) && dirty.front().channels == GSInfo::PsmChannelMask(TEX0.PSM) &&
      dirty.OneContains(drawn_rect, TEX0, unscaled_size) && (dirty.size() == 1 || age != 0))
  {
    drawn_rect = {0, 0, 0, 0};
  }
}

void GSTextureCache::Target::ExtendValidRect(const GSRect& rect, bool grow)
{
  if (GSRects::IsEmpty(valid_rect))
    valid_rect = rect;
  else if (grow)
    valid_rect = GSRects::Union(valid_rect, rect);
  else
    return;
  end_block = GSLocalMemory::LastBlockOfRect(TEX0.TBP0, TEX0.TBW, TEX0.PSM, valid_rect);
}

void GSTextureCache::Target::ExtendDrawnRect(const GSRect& rect, bool grow)
{
  if (GSRects::IsEmpty(drawn_rect))
    drawn_rect = GSRects::ClampInto(rect, valid_rect);
  else if (grow)
    drawn_rect = GSRects::Union(drawn_rect, rect);
}

GSRect GSTextureCache::Target::ClampValidRect(const GSRect& rect)
{
  if (GSRects::IsZero(valid_rect))
    return valid_rect;
  valid_rect = GSRects::ClampInto(valid_rect, rect);
  drawn_rect = GSRects::ClampInto(drawn_rect, rect);
  end_block = GSLocalMemory::LastBlockOfRect(TEX0.TBP0, TEX0.TBW, TEX0.PSM, valid_rect);
  return valid_rect;
}

GSRect GSTextureCache::Target::ClampDrawnRect(const GSRect& rect)
{
  drawn_rect = GSRects::ClampInto(drawn_rect, rect);
  return drawn_rect;
}

bool GSTextureCache::Target::ResizeTexture(int32_t width, int32_t height, bool recycle_old, bool use_rect,
                                           const GSRect& rect, bool keep_old)
{
  GSTexture* old = texture;
  const GSSize size = {static_cast<int32_t>(std::ceil(width * scale)), static_cast<int32_t>(std::ceil(height * scale))};
  const GSSize old_size = {old->GetWidth(), old->GetHeight()};
  if (size.width == old_size.width && size.height == old_size.height && !use_rect)
    return true;

  GSDevice& device = *g_active_gs_device;
  const bool larger = size.width > old_size.width || size.height > old_size.height;
  GSTexture* resized = device.GetTextureLikeWithSizeVector(old, size, larger, true);
  if (!resized)
  {
    LogError("(ResizeTexture) Failed to allocate %dx%d texture from %dx%d texture", size.width, size.height,
             old_size.width, old_size.height);
    return false;
  }

  const bool depth_like = resized->IsDepthStencil() || resized->GetFormat() == GSTextureFormat::Float32;
  switch (old->GetState())
  {
    case GSTexture::State::Cleared:
      if (depth_like)
        device.QueueDepthClear(resized, old->GetClearDepth());
      else
        device.QueueTargetClear(resized, old->GetClearColor());
      break;
    case GSTexture::State::Invalidated:
      device.DiscardTargetContents(resized);
      break;
    case GSTexture::State::Dirty:
    {
      const GSRect copy = use_rect ? rect
                                   : GSRect{0, 0, std::min(size.width, old_size.width),
                                            std::min(size.height, old_size.height)};
      if (depth_like || use_rect)
      {
        const bool linear = downscaled && g_active_texture_cache->renderer.GetUpscaleFactor() > scale;
        const GSRectF dst = GSRects::Scaled(copy, 1.0f);
        // The kept part is copied texel for texel; a given rectangle receives the whole texture.
        const GSRectF src = GSRects::Normalized(copy, float(old_size.width), float(old_size.height));
        if (use_rect)
          device.StretchRectBetweenFormatsWhole(old, resized, dst, linear, 32, 32);
        else
          device.StretchRectBetweenFormats(old, src, resized, dst, linear, 32, 32);
      }
      else
      {
        device.CopyTextureRegion(old, resized, copy, 0, 0);
      }
      break;
    }
  }

  uint64_t& usage = g_active_texture_cache->target_memory_usage;
  usage += TextureBytes(resized);
  if (!keep_old)
  {
    usage -= TextureBytes(old);
    if (recycle_old)
      device.ReturnToPool(old);
    else
      delete old;
  }
  texture = resized;
  unscaled_size = {width, height};
  return true;
}

void GSTextureCache::GrowTargetForRect(Target* target, const GSRect& rect, uint32_t bp, uint32_t psm, uint32_t bw)
{
  const GSRect valid = target->valid_rect;
  if (valid.right < target->unscaled_size.width || valid.bottom < target->unscaled_size.height)
    return;
  const int32_t dx = rect.right - valid.right, dy = rect.bottom - valid.bottom;
  if (dx < 2 && dy < 2)
    return;
  const int32_t gx = std::max(dx, 0), gy = std::max(dy, 0);
  const uint32_t mask = GSInfo::PsmChannelMask(target->TEX0.PSM);
  const uint32_t tpsm = target->TEX0.PSM, tbw = target->TEX0.TBW;
  target->AddDirtyRegion({valid.left, valid.bottom, valid.right + gx, valid.bottom + gy}, tpsm, tbw, mask, false);
  target->AddDirtyRegion({valid.right, valid.top, valid.right + gx, valid.bottom}, tpsm, tbw, mask, false);

  const GSRect grown = {valid.left, valid.top, valid.right + gx, valid.bottom + gy};
  if (GSRects::IsZero(valid) || dx >= 3 || dy >= 3)
  {
    target->valid_rect = grown;
    target->end_block = GSLocalMemory::LastBlockOfRect(target->TEX0.TBP0, tbw, tpsm, grown);
  }
  const GSSize size = GetRememberedTargetSize(bp, bw, psm, grown.right, grown.bottom, true);
  target->ResizeTexture(std::max(grown.right, size.width), std::max(grown.bottom, size.height), true, false,
                        GSRect{}, false);
}

GSSize GSTextureCache::GetRememberedTargetSize(uint32_t bp, uint32_t bw, uint32_t psm, int32_t width, int32_t height,
                                               bool grow)
{
  const uint32_t key = (bp & 0x3FFF) | (bw & 0x3F) << 14 | (psm & 0x3F) << 20;
  for (auto it = target_sizes.begin(); it != target_sizes.end(); ++it)
  {
    TargetHeightElem& elem = *it;
    if (elem.key != key)
      continue;
    if (grow)
    {
      elem.width = std::max(elem.width, width);
      elem.height = std::max(elem.height, height);
    }
    target_sizes.BringToFront(it.slot());
    elem.age = 0;
    return {elem.width, elem.height};
  }
  target_sizes.PushFront(TargetHeightElem{key, width, height, 0});
  return {width, height};
}

bool GSTextureCache::Target::HasValidChannelsFor(uint32_t psm, bool need_rgb, bool need_alpha)
{
  switch (psm)
  {
    case 0x14: return valid_alpha_low && valid_rgb && valid_alpha_high;
    case 0x1B: return valid_alpha_low || valid_alpha_high;
    case 0x24: return valid_alpha_low;
    case 0x2C: return valid_alpha_high;
    default: break;
  }
  bool alpha_ok = valid_alpha_low || valid_alpha_high;
  if (need_alpha && valid_rgb && !alpha_ok && (psm & 0xF) == 0 && (TEX0.PSM & 0xE) == 0)
  {
    // A 32-bit read of a 24-bit target: the target becomes 32-bit and its alpha comes from
    // local memory.
    TEX0.PSM &= ~0xFu;
    alpha_ok = true;
    if (!(dirty.GetChannels() & 8))
      AddDirtyRegion(valid_rect, TEX0.PSM, TEX0.TBW, 8, false);
  }
  return (!need_rgb || valid_rgb) && (!need_alpha || alpha_ok);
}

void GSTextureCache::Target::MarkChannelsWritten(uint32_t psm, uint32_t fbmsk)
{
  // 16-bit writes replace every channel of the target's texels; 32-bit ones what the mask lets
  // through.
  const uint32_t bits = g_gs_format_table[psm & 63].trbpp;
  valid_alpha_low |= bits == 16 || (bits == 32 && (fbmsk & 0x0F000000u) != 0x0F000000u);
  valid_alpha_high |= bits == 16 || (bits == 32 && fbmsk < 0xF0000000u);
  valid_rgb |= bits == 16 || (bits > 23 && (fbmsk & 0x00FFFFFFu) != 0x00FFFFFFu);
}

void GSTextureCache::Target::RemoveAlphaCorrection()
{
  if (type != RenderTarget || !alpha_corrected)
    return;
  if (alpha_max > 0)
  {
    GSDevice& device = *g_active_gs_device;
    const GSSize size = {texture->GetWidth(), texture->GetHeight()};
    const GSRect whole = {0, 0, size.width, size.height};
    const GSRect valid = {static_cast<int32_t>(valid_rect.left * scale), static_cast<int32_t>(valid_rect.top * scale),
                          static_cast<int32_t>(valid_rect.right * scale),
                          static_cast<int32_t>(valid_rect.bottom * scale)};
    GSTexture* corrected = device.GetTextureLikeWithSizeVector(texture, size, !GSRects::Equal(valid, whole), true);
    if (!corrected)
    {
      // The texture still holds doubled alpha: the flag stays so that read-backs undo it.
      LogError("Failed to allocate %dx%d texture to remove alpha correction", size.width, size.height);
      return;
    }
    const GSRect area = GSRects::ClampInto(whole, valid);
    device.StretchRectConvert(texture, GSRects::Normalized(area, float(size.width), float(size.height)), corrected,
                              GSRects::Scaled(area, 1.0f), GSConvertKey(0xF0A), false);
    device.ReturnToPool(texture);
    texture = corrected;
  }
  alpha_corrected = false;
}

GSTextureCache::Target* GSTextureCache::FindEnclosingTarget(const Target* target, int32_t type, uint32_t psm)
{
  for (Target* t : targets[type])
  {
    if (t == target || t->TEX0.TBW != target->TEX0.TBW || t->TEX0.TBP0 < target->TEX0.TBP0)
      continue;
    if (t->UnwrappedEndBlock() <= target->UnwrappedEndBlock() && GSInfo::FormatsCompatible(t->TEX0.PSM, psm))
      return t;
  }
  return nullptr;
}

GSRect GSTextureCache::BlocksSharedByWidths(uint32_t psm, uint32_t bw_a, uint32_t bw_b)
{
  const int32_t pages = static_cast<int32_t>(std::min(std::max(bw_a, 1u), std::max(bw_b, 1u)));
  return {0, 0, pages * static_cast<int32_t>(g_gs_format_table[psm].page_size.x),
          static_cast<int32_t>(g_gs_format_table[psm].page_size.y)};
}

void GSTextureCache::ChangeTargetWidth(Target* target, uint32_t bw)
{
  const uint32_t old_bw = target->TEX0.TBW;
  if (old_bw == bw)
    return;
  const uint32_t psm = target->TEX0.PSM;
  const GSRect same_blocks = BlocksSharedByWidths(psm, old_bw, bw);
  const int32_t same_right = same_blocks.right, page_h = same_blocks.bottom;
  if (!GSRects::Contains(same_blocks, target->drawn_rect) && !GSRects::IsEmpty(target->drawn_rect))
    ReadTargetToMemory(target, target->drawn_rect);
  target->drawn_rect = GSRects::ClampInto(target->drawn_rect, same_blocks);

  target->TEX0.TBW = bw;
  const GSRect& v = target->valid_rect;
  const uint32_t channels = GSInfo::PsmChannelMask(psm);
  target->AddDirtyRegion({std::max(v.left, same_right), v.top, v.right, std::min(v.bottom, page_h)}, psm, bw, channels,
                         false);
  target->AddDirtyRegion({v.left, std::max(v.top, page_h), v.right, v.bottom}, psm, bw, channels, false);
  if (!GSRects::IsZero(target->valid_rect))
    target->end_block = GSLocalMemory::LastBlockOfRect(target->TEX0.TBP0, bw, psm, target->valid_rect);
}
