// A draw's source seen as part of a target: a texture read from local memory that a newly made
// frame target now holds becomes a view of that target, and a view of any target read at another
// pixel size than the target's reads the target's pixels through local memory.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSInfo.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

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

void GSRendererHW::ReadOtherPixelSizeFromMemory(GSHWDrawState& d)
{
  Source* src = d.src;
  Target* t = src ? src->from_target : nullptr;
  if (m_shuffle_kind != 0 || m_shuffle_run_open || !t)
    return;
  const GSFormatInfo& tf = g_gs_format_table[m_draw_regs.TEX0.PSM];
  const GSFormatInfo& rf = g_gs_format_table[t->TEX0.PSM];
  // Indexed reads of a target have a conversion of their own.
  if (tf.bpp == rf.bpp || tf.bpp < 16)
    return;

  // The texels of a view at another pixel size are the target's pixels' bytes in another order,
  // which the target's texture does not hold: what the target drew goes to local memory, and the
  // draw reads its texture from there. Where local memory is newer, the target takes it first.
  t->RefreshFromMemory(false);
  if (!m_texture_cache->ReadTargetToMemory(t, t->drawn_rect))
    return;
  const GSRect& range = m_texture_coverage.rect;
  m_texture_cache->DropTemporarySource();
  Source* from_memory = m_texture_cache->MakeSource(m_draw_regs.TEX0, m_draw_regs.TEXA, m_draw_regs.CLAMP, nullptr, 0,
                                                    0, nullptr, &range, nullptr, {}, true);
  if (from_memory)
    from_memory->Update(range, 0);
  else
    d.abort = true;
  d.src = from_memory;
}
