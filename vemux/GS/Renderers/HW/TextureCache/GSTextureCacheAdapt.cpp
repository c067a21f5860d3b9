#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWServices.h"

#include <algorithm>
#include <cmath>

// Making a found target fit the use at hand: its scale, its depth width, 16- or 32-bit
// reinterpretation, colour it lacks, and an overwritten area that need not be loaded.

namespace {

GSSize ScaledSize(const GSSize& size, float scale)
{
  return {static_cast<int32_t>(std::ceil(size.width * scale)), static_cast<int32_t>(std::ceil(size.height * scale))};
}

GSRectF CeilScaled(const GSRect& r, float scale)
{
  return {std::ceil(r.left * scale), std::ceil(r.top * scale), std::ceil(r.right * scale), std::ceil(r.bottom * scale)};
}

bool ContainsRect(const GSRect& a, const GSRect& b)
{
  return a.left <= b.left && a.top <= b.top && a.right >= b.right && a.bottom >= b.bottom;
}

} // namespace

GSTextureCache::Target* GSTextureCache::AdaptTarget(Target* target, const GIFRegTEX0& TEX0, const GSSize& size,
                                                    float scale, int32_t type, bool used, uint32_t fbmsk,
                                                    bool is_frame, bool preload, bool keep_rgb, bool keep_alpha,
                                                    const GSRect& draw_rect, bool shuffle, bool keep_scale, Source* src)
{
  GSDevice& device = *g_active_gs_device;
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  const bool keep = keep_rgb || keep_alpha;
  bool grew = true;

  // Scale.
  if (!(target->scale == scale))
  {
    const bool keep_own = keep_scale && (type != 0 || !shuffle) && target->downscaled &&
                          target->TEX0.TBW == TEX0.TBW;
    if (!keep_own)
    {
      const GSSize old_size = target->unscaled_size;
      grew = size.width > old_size.width || size.height > old_size.height;
      const GSSize new_size = {std::max(size.width, old_size.width), std::max(size.height, old_size.height)};
      const GSRectF dst = CeilScaled({0, 0, old_size.width, old_size.height}, scale);
      GSTexture* old = target->texture;
      GSTexture* t = device.GetTextureLikeWithSizeVector(old, ScaledSize(new_size, scale), grew, true);
      if (!t)
        return nullptr;
      if (type == 0 && scale == 1.0f)
      {
        const uint32_t factor = static_cast<uint32_t>(target->scale);
        const int32_t offset = o.UserHacks_HalfPixelOffset == 4 ? static_cast<int32_t>(factor) : 0;
        device.DownsampleFiltered(old, t, factor, offset, offset,
                                  GSRectF{0, 0, float(old_size.width), float(old_size.height)});
      }
      else
      {
        device.StretchRectBetweenFormats(old, GSRectF{0, 0, 1, 1}, t, dst, type == 0 && !keep_scale, 32, 32);
      }
      target_memory_usage += TextureBytes(t);
      target_memory_usage -= TextureBytes(old);
      if ((o.UserHacks_NativePaletteDraw || target->downscaled || scale == 1.0f) &&
          (target->scale == 1.0f || scale == 1.0f))
        device.ReturnToPool(old);
      else
        delete old;
      target->texture = t;
      target->scale = scale;
      target->unscaled_size = new_size;
      target->downscaled = scale == 1.0f && renderer.GetUpscaleFactor() > 1.0f;
      if (src && src->from_target_flag && src->from_target == target && src->shared_texture)
      {
        src->texture = t;
        src->scale = scale;
      }
    }
  }
  const float s = target->scale;

  // Format.
  const GSFormatInfo& tf = g_gs_format_table[target->TEX0.PSM];
  const GSFormatInfo& nf = g_gs_format_table[TEX0.PSM];
  if (type == 1 && target->type == Target::DepthStencil && tf.trbpp == 32 && nf.trbpp == 24 && target->alpha_max > 0)
  {
    // A 32-bit depth buffer read as 24-bit loses its top byte.
    const GSSize old_size = target->unscaled_size;
    grew = size.width > old_size.width || size.height > old_size.height;
    const GSSize new_size = {std::max(size.width, old_size.width), std::max(size.height, old_size.height)};
    GSTexture* old = target->texture;
    GSTexture* t = device.GetTextureLikeWithSizeVector(old, ScaledSize(new_size, s), false, true);
    if (!t)
      return nullptr;
    device.StretchRectBetweenFormats(old, GSRectF{0, 0, 1, 1}, t,
                                     CeilScaled({0, 0, old_size.width, old_size.height}, s), false, 32, 24);
    target_memory_usage += TextureBytes(t);
    target_memory_usage -= TextureBytes(old);
    device.ReturnToPool(old);
    target->texture = t;
    target->alpha_max = 0;
    target->alpha_min = 0;
  }
  else if ((type != 0 || used) && std::abs(int(tf.bpp) - int(nf.bpp)) == 16)
  {
    if (!ReinterpretTarget(target, TEX0, s, grew, shuffle, src))
      return nullptr;
  }

  // Keeping old data.
  if (keep || !ContainsRect(draw_rect, target->valid_rect))
  {
    const bool one_region = target->dirty.size() == 1;
    const bool covered =
      one_region && (((target->dirty[0].channels & 7) == 7 && ContainsRect(target->dirty[0].rect, target->valid_rect)) ||
                     (target->dst_matched && ContainsRect(target->dirty[0].rect, target->drawn_rect)));
    const bool no_colour_written = (fbmsk & 0xFFFFFF) == 0xFFFFFF && nf.trbpp >= 24;
    if (!target->valid_rgb && !covered && !no_colour_written)
    {
      Target* q = nullptr;
      if (!is_frame)
      {
        for (Target* other : targets[1 - type])
        {
          if (other->TEX0.TBP0 == target->TEX0.TBP0 && other->valid_rgb)
          {
            q = other;
            break;
          }
        }
      }
      bool preload_colour = true;
      if (q)
      {
        target->TEX0.TBW = q->TEX0.TBW;
        target->valid_rect = q->valid_rect;
        target->end_block =
          GSLocalMemory::LastBlockOfRect(target->TEX0.TBP0, q->TEX0.TBW, target->TEX0.PSM, target->valid_rect);
        const bool z = (nf.channel_mask & (fbmsk ^ 0xFFFFFF)) == 0;
        if (type == 1)
        {
          target->RefreshFromMemory(false);
          if (!target->ResizeTexture(q->unscaled_size.width, q->unscaled_size.height, true, false, GSRect{}, false))
            return nullptr;
          device.StretchRectBetweenFormats(q->texture, GSRectF{0, 0, 1, 1}, target->texture,
                                           GSRectF{0, 0, target->unscaled_size.width * s,
                                                   target->unscaled_size.height * s},
                                           false, 32, tf.trbpp);
          q->valid_rgb = !used;
          q->dst_matched = true;
          target->valid_rgb = true;
          target->is_32bit_format = q->is_32bit_format;
          preload_colour = false;
        }
        else
        {
          q->valid_rgb = z;
          target->dst_matched = true;
          if (!CopyDepthIntoTarget(target, q))
            return nullptr;
          preload_colour = !target->valid_rgb;
        }
      }
      if (preload_colour && (nf.channel_mask & (~fbmsk & 0xFFFFFF)) != 0)
      {
        GSTexture* old = target->texture;
        GSTexture* t = device.GetTextureLike(old, true, true);
        if (!t)
          return nullptr;
        target->texture = t;
        PrepareNewTarget(TEX0, size, {target->valid_rect.right, target->valid_rect.bottom}, is_frame, preload, keep,
                         draw_rect, target, src);
        device.StretchRectBetweenFormatsMasked(old, GSRectF{0, 0, 1, 1}, t,
                                               GSRectF{0, 0, float(t->GetWidth()), float(t->GetHeight())}, false,
                                               false, false, true, 32, 32);
        device.ReturnToPool(old);
        target->valid_rgb = true;
      }
    }
  }

  // Overwritten area.
  if (keep)
    return target;
  if (ContainsRect(draw_rect, target->valid_rect))
  {
    if ((!target->valid_alpha_low && !target->valid_alpha_high) || (fbmsk <= 0xFFFFFF && nf.fmt != 1))
    {
      if (!target->dirty.empty() && target->TEX0.TBP0 == TEX0.TBP0)
        target->dirty.clear();
      if (s > 1.0f && o.UserHacks_HalfPixelOffset <= 3)
      {
        if (target->type == Target::DepthStencil)
          device.QueueDepthClear(target->texture, 0.0f);
        else
          device.QueueTargetClear(target->texture, 0);
      }
      else
      {
        device.DiscardTargetContents(target->texture);
      }
    }
    else
    {
      std::erase_if(target->dirty, [](const GSDirtyRegion& r) { return (r.channels & 8) == 0; });
    }
  }
  return target;
}

bool GSTextureCache::ReinterpretTarget(Target* target, const GIFRegTEX0& TEX0, float s, bool grew, bool shuffle,
                                       Source* src)
{
  GSDevice& device = *g_active_gs_device;
  const GSFormatInfo& tf = g_gs_format_table[target->TEX0.PSM];
  const GSFormatInfo& nf = g_gs_format_table[TEX0.PSM];
  target->RefreshFromMemory(target->alpha_max < 129);

  if (shuffle && tf.bpp != 16)
  {
    // A channel shuffle keeps the 32-bit data; only a PSMT8H target is read as plain colour.
    if (target->TEX0.PSM == 0x1B)
    {
      target->TEX0.PSM = 0;
      target->valid_rgb = false;
    }
    return true;
  }
  if (target->rows_32bit_under_16bit_format && nf.bpp == 32)
  {
    // The 16-bit format covers 32-bit rows, and a page of 32-bit pixels has the rows of a 32-bit
    // page whichever view drew it: the same bytes stay valid where they are, only the format
    // changes.
    target->rows_32bit_under_16bit_format = false;
    target->TEX0.TBW = TEX0.TBW;
    target->TEX0.PSM = TEX0.PSM;
    return true;
  }

  const GSSize unscaled = target->unscaled_size;
  GSSize new_size = unscaled;
  GSRectF dst = CeilScaled(target->valid_rect, s);
  const GSRectF norm = {float(target->valid_rect.left) / unscaled.width, float(target->valid_rect.top) / unscaled.height,
                        float(target->valid_rect.right) / unscaled.width,
                        float(target->valid_rect.bottom) / unscaled.height};
  const GSRect old_valid = target->valid_rect;
  bool copy = true;
  if (tf.bpp == 32)
  {
    // 32-bit pixels read as 16-bit: twice the rows.
    target->valid_rect.top *= 2;
    target->valid_rect.bottom *= 2;
    dst.top *= 2;
    dst.bottom *= 2;
    if (new_size.height < target->valid_rect.bottom)
    {
      new_size.height = target->valid_rect.bottom;
      copy = norm.bottom != 1.0f;
    }
  }
  else
  {
    dst.top *= 0.5f;
    dst.bottom *= 0.5f;
    target->valid_rect.top /= 2;
    target->valid_rect.bottom /= 2;
  }

  GSTexture* old = target->texture;
  const bool hand_over = src && src->from_target == target && src->shared_texture;
  if (copy)
  {
    GSTexture* t = device.GetTextureLikeWithSizeVector(old, ScaledSize(new_size, s), grew, true);
    if (!t)
    {
      target->valid_rect = old_valid;
      return false;
    }
    device.StretchRectBetweenFormats(old, norm, t, dst, false, 32, 32);
    target_memory_usage += TextureBytes(t);
    target->texture = t;
    target->unscaled_size = new_size;
    if (hand_over)
    {
      // The draw's source keeps reading the old texture, which it now owns.
      src->texture = old;
      src->target_direct = false;
      src->shared_texture = false;
    }
    else
    {
      target_memory_usage -= TextureBytes(old);
      device.ReturnToPool(old);
    }
  }
  else
  {
    const GSRect rect = {static_cast<int32_t>(dst.left), static_cast<int32_t>(dst.top), static_cast<int32_t>(dst.right),
                         static_cast<int32_t>(dst.bottom)};
    if (!target->ResizeTexture(new_size.width, new_size.height, true, true, rect, hand_over))
    {
      target->valid_rect = old_valid;
      return false;
    }
    if (hand_over)
    {
      src->texture = old;
      src->target_direct = false;
      src->shared_texture = false;
    }
  }

  if (tf.depth != nf.depth || target->TEX0.TBW != TEX0.TBW)
    target->is_32bit_format = nf.bpp != 16;
  target->rows_32bit_under_16bit_format = false;
  target->TEX0.TBW = TEX0.TBW;
  target->TEX0.PSM = TEX0.PSM;
  return true;
}
