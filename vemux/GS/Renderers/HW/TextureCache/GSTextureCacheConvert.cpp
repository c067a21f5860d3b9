#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCacheGeometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

// A target of one kind made from a target of the other kind at the same base: the old data is
// converted on the GPU, a pending clear carried over, or local memory loaded.

namespace {

using GSTextureCacheGeometry::HasValidAlpha;

using Target = GSTextureCache::Target;

} // namespace

float GSTextureCache::ColorToDepthValue(uint32_t color, int32_t src_bits, int32_t dst_bits)
{
  constexpr float kScale = 1.0f / 4294967296.0f;
  uint32_t value;
  if (dst_bits != 16)
    value = dst_bits == 24 ? (color & 0xFFFFFF) : color;
  else if (src_bits == 16)
    value = ((color >> 3) & 0x1F) | ((color >> 6) & 0x3E0) | ((color >> 9) & 0x7C00) | ((color >> 16) & 0x8000);
  else
    value = color & 0xFFFF;
  return static_cast<float>(value) * kScale;
}

void GSTextureCache::DropDstMatchCandidate(Target* t, Source* src)
{
  if (src && src->from_target_flag && src->from_target == t && src->target_direct)
  {
    // The draw's source keeps reading the data: it takes the texture over and, owning it now, no
    // longer stands for the target (so that removing the target's sources leaves it alone).
    src->target_direct = false;
    src->shared_texture = false;
    src->from_target = nullptr;
    t->texture = nullptr;
  }
  DeleteTarget(t);
}

GSTextureCache::Target* GSTextureCache::FindDstMatch(const TargetQuery& q)
{
  const uint32_t bp = q.TEX0.TBP0, bw = q.TEX0.TBW, psm = q.TEX0.PSM;
  const GSFormatInfo& f = g_gs_format_table[psm];
  const bool wants_alpha = (GSInfo::PsmChannelMask(psm) & 8) != 0;
  const int32_t draw_bottom = static_cast<int32_t>(std::max<uint32_t>(q.draw_rect.top, q.draw_rect.bottom));
  const bool used_draw = q.used && !q.shuffle;

  Target* match = nullptr;
  FastList<Target*>& list = targets[1 - q.type];
  for (auto it = list.begin(); it != list.end(); ++it)
  {
    Target* t = *it;
    if (t->TEX0.TBP0 != bp || !(t->valid_rgb || (HasValidAlpha(t) && wants_alpha)))
      continue;
    const GSFormatInfo& tf = g_gs_format_table[t->TEX0.PSM];
    if (!q.shuffle && t->TEX0.TBW != bw && (q.may_clear || (tf.channel_mask & ~q.fbmsk) == 0))
      continue;
    if (!(q.shuffle || t == q.depth_target || t->TEX0.TBW == bw || bw == 1 || q.keep_rgb) &&
        draw_bottom > static_cast<int32_t>(tf.page_size.y))
    {
      DropDstMatchCandidate(t, q.src);
      continue;
    }
    if (tf.bpp != f.bpp)
    {
      const bool matching_width = t->TEX0.TBW == bw || q.shuffle || (tf.bpp < f.bpp && t->TEX0.TBW == bw / 2) ||
                                  (tf.bpp > f.bpp && t->TEX0.TBW == bw * 2);
      bool drop = used_draw || q.may_clear;
      if (!matching_width)
        drop = drop || GSLocalMemory::LastBlockOfRectUnwrapped(bp, bw, psm, q.draw_rect) >= t->UnwrappedEndBlock();
      if (drop)
      {
        DropDstMatchCandidate(t, q.src);
        continue;
      }
    }
    if (t->age == 0)
      return t;
    if (t->age == 1 && (q.keep_rgb || (q.keep_alpha && HasValidAlpha(t))))
      match = t;
  }
  return match;
}

GSTextureCache::Target* GSTextureCache::ConvertTargetKind(Target* m, const TargetQuery& q)
{
  const GSFormatInfo& f = g_gs_format_table[q.TEX0.PSM];
  const GSFormatInfo& mf = g_gs_format_table[m->TEX0.PSM];
  const GSSize new_size = {std::max(q.size.width, m->unscaled_size.width),
                           std::max(q.size.height, m->unscaled_size.height)};
  const bool grew = q.size.width > m->unscaled_size.width || q.size.height > m->unscaled_size.height;
  const GSRectF dst_rect = {0, 0, std::ceil(m->unscaled_size.width * q.scale),
                            std::ceil(m->unscaled_size.height * q.scale)};
  const bool copy_needed = q.keep_rgb || (q.keep_alpha && HasValidAlpha(m)) ||
                           !GSRects::Equal(GSRects::ClampInto(q.draw_rect, m->valid_rect), m->valid_rect);
  const bool half_width = f.bpp == 32 && mf.bpp == 16 && m->valid_rect.right == static_cast<int32_t>(q.TEX0.TBW) * 128;
  const bool clear = grew || (q.fbmsk != 0 && !copy_needed);

  GIFRegTEX0 tex0{};
  tex0.TBP0 = g_gs_active_options.UserHacks_TextureInsideRt ? m->TEX0.TBP0 : q.TEX0.TBP0;
  tex0.TBW = half_width ? q.TEX0.TBW : m->TEX0.TBW;
  tex0.PSM = q.shuffle ? m->TEX0.PSM : q.TEX0.PSM;
  Target* nt = AllocateTarget(tex0, new_size.width, new_size.height, q.scale, q.type, clear);
  if (!nt)
    return nullptr;

  const GSFormatInfo& nf = g_gs_format_table[nt->TEX0.PSM];
  const int32_t draw_bottom = static_cast<int32_t>(std::max<uint32_t>(q.draw_rect.top, q.draw_rect.bottom));
  nt->is_32bit_format = m->is_32bit_format;
  nt->pixel_offset = m->pixel_offset;
  nt->end_block = m->end_block;
  nt->valid_rect = m->valid_rect;
  nt->valid_alpha_low = m->valid_alpha_low;
  nt->valid_alpha_high = m->valid_alpha_high;
  nt->valid_rgb = m->valid_rgb && (nt->TEX0.TBW == q.TEX0.TBW || draw_bottom <= static_cast<int32_t>(mf.page_size.y));
  nt->dst_matched = !m->dst_matched;
  m->valid_rgb = q.keep_rgb;

  if (nf.bpp == 32 && mf.bpp == 16)
  {
    GSRect valid = nt->valid_rect;
    (half_width ? valid.right : valid.bottom) /= 2;
    nt->valid_rect = valid;
    nt->end_block = GSLocalMemory::LastBlockOfRect(nt->TEX0.TBP0, nt->TEX0.TBW, nt->TEX0.PSM, valid);
  }
  else if (nf.bpp == 16 && mf.bpp > 16)
  {
    nt->TEX0.TBW = m->TEX0.TBW;
  }
  if (!copy_needed)
    return nt;

  if (nt->TEX0.PSM != m->TEX0.PSM)
    m->RefreshFromMemory(false);
  nt->dirty = std::move(m->dirty);
  m->dirty.clear();
  nt->alpha_max = m->alpha_max;
  nt->alpha_min = m->alpha_min;

  const bool both_16 = f.bpp == 16 && mf.bpp == 16;
  const int32_t src_bits = both_16 && !nt->is_32bit_format ? 16 : 32;
  const int32_t dst_bits = q.type == Target::RenderTarget ? src_bits : (both_16 && !nt->is_32bit_format ? 16 : f.trbpp);
  const uint32_t mask = GSInfo::PsmChannelMask(q.TEX0.PSM);
  const GSRect whole = {0, 0, new_size.width, new_size.height};
  const bool loads_everything = !nt->dirty.empty() && (nt->dirty.GetChannels() & mask) == mask &&
                                GSRects::Equal(nt->dirty.GetClampedRect(0, nt->TEX0, whole, false), whole);
  GSTexture* old = m->texture;
  if (!loads_everything && old)
  {
    GSDevice& device = *g_active_gs_device;
    switch (old->GetState())
    {
      case GSTexture::State::Dirty:
        m->RemoveAlphaCorrection();
        device.StretchRectBetweenFormats(old, GSRectF{0, 0, 1, 1}, nt->texture, dst_rect, false, src_bits, dst_bits);
        break;
      case GSTexture::State::Cleared:
        if (q.type == Target::DepthStencil)
        {
          device.QueueDepthClear(nt->texture, ColorToDepthValue(old->GetClearColor(), src_bits, dst_bits));
        }
        else
        {
          uint32_t c = static_cast<uint32_t>(static_cast<uint64_t>(old->GetClearDepth() * 4294967296.0));
          if (dst_bits == 16)
            c = ((c << 3) & 0xF8) | ((c << 6) & 0xF800) | ((c << 9) & 0xF80000) | ((c << 16) & 0x80000000);
          device.QueueTargetClear(nt->texture, c);
        }
        break;
      case GSTexture::State::Invalidated:
        break;
    }
  }
  nt->RefreshFromMemory(false);
  return nt;
}
