// A draw's source seen as part of its frame target: a texture read from local memory that a newly
// made target now holds becomes a view of that target, and a view read at another pixel size
// than the target's gets a texture of the size that reading needs.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSInfo.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/GSTextureCache.h"

#include <algorithm>

using Target = GSTextureCache::Target;
using Source = GSTextureCache::Source;

void GSRendererHW::AdoptSourceIntoNewTarget(GSHWDrawState& d)
{
  Source* src = d.src;
  Target* t = d.rt;
  if (!src || !t || src->from_target)
    return;
  const GIFRegFRAME& frame = context->FRAME;
  const uint32_t src_psm = static_cast<uint32_t>(src->TEX0.PSM), frame_psm = static_cast<uint32_t>(frame.PSM);
  const GSFormatInfo& sf = g_gs_format_table[src_psm];
  const GSFormatInfo& ff = g_gs_format_table[frame_psm];
  if (sf.bpp != ff.bpp || !GSInfo::FormatsShareChannels(src_psm, frame_psm))
    return;
  const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32, fbw = static_cast<uint32_t>(frame.FBW);
  const uint32_t tbp = static_cast<uint32_t>(src->TEX0.TBP0);
  if (tbp < GSLocalMemory::FirstBlockOfRect(fbp, fbw, frame_psm, renderer_rect) ||
      tbp > GSLocalMemory::LastBlockOfRect(fbp, fbw, frame_psm, renderer_rect))
  {
    return;
  }

  // The texels the source read from local memory are the target's now: it reads them there.
  m_texture_cache->SwapSourceTexture(src, t->texture, t->scale, t->unscaled_size, nullptr, true);
  src->from_target = t;
  src->from_target_TEX0 = t->TEX0;
  src->from_target_flag = true;
  src->valid_rect = t->valid_rect;
  src->is_32bit_format = t->is_32bit_format;
  const int32_t width = std::max<int32_t>(static_cast<int32_t>(d.frame_lookup.TBW), 1);
  const int32_t p = (static_cast<int32_t>(tbp) - static_cast<int32_t>(t->TEX0.TBP0)) / 32;
  const int32_t r = p / width;
  const int32_t page_w = static_cast<int32_t>(ff.page_size.x), page_h = static_cast<int32_t>(ff.page_size.y);
  if (r != 0)
  {
    const int32_t bottom = d.possible_shuffle ? renderer_rect.bottom / 2 : renderer_rect.bottom;
    src->region.SetY(r * page_h, std::max(bottom, t->valid_rect.bottom));
  }
  if (p % width != 0)
    src->region.SetX((p - r * width) * page_w, width * page_w);
  // What the draw covers has still to come from local memory into the new target.
  if (t->dirty.empty())
    t->AddDirtyRegion(renderer_rect, t->TEX0.PSM, t->TEX0.TBW, 0xF, false);
}

void GSRendererHW::ResizeForOtherPixelSize(GSHWDrawState& d)
{
  Source* src = d.src;
  Target* rt = d.rt;
  if (m_shuffle_kind != 0 || m_shuffle_run_open || !src || !rt || src->from_target != rt || !src->shared_texture)
    return;
  const GSFormatInfo& tf = g_gs_format_table[m_draw_regs.TEX0.PSM];
  const GSFormatInfo& rf = g_gs_format_table[rt->TEX0.PSM];
  if (tf.bpp == rf.bpp)
    return;

  // A 32-bit target read as 16-bit pixels spans twice the rows, a 16-bit one read as 32-bit half.
  GSTexture* old = rt->texture;
  const GSSize old_size = rt->unscaled_size;
  const int32_t height = rf.bpp == 32 ? old_size.height * 2 : old_size.height / 2;
  const float s = rt->scale;
  const GSRect whole = {0, 0, static_cast<int32_t>(old_size.width * s), static_cast<int32_t>(height * s)};
  if (!rt->ResizeTexture(old_size.width, height, false, true, whole, true))
    return;
  uint64_t& usage = m_texture_cache->target_memory_usage;
  if (tf.bpp > 15)
  {
    // The source keeps the texture made for its reading; the target its own.
    GSTexture* made = rt->texture;
    usage -= GSTextureCache::TextureBytes(made);
    rt->texture = old;
    rt->unscaled_size = old_size;
    m_texture_cache->SwapSourceTexture(src, made, s, {old_size.width, height}, nullptr, false);
    src->TEX0.PSM = m_draw_regs.TEX0.PSM;
    return;
  }
  usage -= GSTextureCache::TextureBytes(old);
  g_active_gs_device->ReturnToPool(old);
  m_texture_cache->SwapSourceTexture(src, rt->texture, s, rt->unscaled_size, nullptr, true);
}
