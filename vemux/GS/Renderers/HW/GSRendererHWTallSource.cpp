// A single sprite that copies texels into rows of its own source beyond what the device can
// address as a target: the copy is done on the source's texture and written back to local memory.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"

#include <algorithm>

bool GSRendererHW::CheckChannelShuffleSource(GSTextureCache::Target*)
{
  const bool answer = m_shuffle_run_open || IsT8SpriteShuffle();
  m_shuffle_run_open = answer;
  return answer;
}

bool GSRendererHW::DrawSpriteIntoTallSource(GSTextureCache::Target* rt, GSTextureCache::Source* src,
                                            const int32_t draw_rect[4])
{
  const GIFRegTEX0 tex0 = m_draw_regs.TEX0;
  if (draw_rect[3] < 1025 || vertex_trace.prim_class != GSPrimClass::Sprite || vertex_queue->tail != 2 ||
      !m_texture_in_use || !src || !src->texture || src->from_target_flag || prim->ABE || tex0.TBW == 0 ||
      g_gs_active_options.UserHacks_TextureInsideRt != 0)
  {
    return true;
  }
  // Rows from the frame base to the texture base; a texture below the frame base is not this case.
  const uint64_t tbp = tex0.TBP0, fbp = uint64_t{m_draw_regs.FRAME.FBP} * 32;
  if (tbp < fbp)
    return true;
  const int64_t rows = static_cast<int64_t>((tbp - fbp) / tex0.TBW);
  GSDevice& device = *g_active_gs_device;
  GSTexture* const old = src->texture;
  const int32_t w = old->GetWidth(), h = old->GetHeight();
  const int64_t tall = std::max<int64_t>(h, int64_t{draw_rect[3]} - rows);
  if (tall > static_cast<int64_t>(device.GetMaxTextureSize()))
    return true;
  const int32_t new_h = static_cast<int32_t>(tall);
  const int32_t d = static_cast<int32_t>(std::min<int64_t>(rows, draw_rect[3]));
  const GSRect dst = {draw_rect[0], draw_rect[1] - d, draw_rect[2], draw_rect[3] - d};
  const GSRect written = GSRects::ClampInto(dst, {0, 0, w, new_h});

  GSTexture* p = device.GetPooledTexture(w, new_h, 1, old->GetFormat(), true);
  if (p)
  {
    GSTexture* q = device.GetFeedbackTarget(w, new_h, GSTextureFormat::Color, true, true);
    if (!q)
    {
      device.ReturnToPool(p);
    }
    else
    {
      // The sprite reads the source's texels from its old texture, which the source gives up only
      // once the stretch has been recorded.
      device.CopyTextureRegion(old, q, {0, 0, w, h}, 0, 0);
      const GSVertexRangeTracker& vt = vertex_trace;
      const GSRectF from = {vt.min.t[0] / static_cast<float>(w), vt.min.t[1] / static_cast<float>(h),
                            vt.max.t[0] / static_cast<float>(w), vt.max.t[1] / static_cast<float>(h)};
      // Texel edges onto pixel edges, so each pixel samples the centre of the texel it copies; half
      // a pixel further, every pixel would sample on a texel edge and could take the neighbour.
      const GSRectF to = {static_cast<float>(dst.left), static_cast<float>(dst.top), static_cast<float>(dst.right),
                          static_cast<float>(dst.bottom)};
      device.StretchRectBetweenFormats(old, from, q, to, (vt.filter.linear) != 0, 32, 32);
      m_texture_cache->SwapSourceTexture(src, p, src->scale, {w, new_h}, nullptr, false);
      if (src->region.HasY() && src->region.MaxY() == h)
        src->region.SetY(src->region.MinY(), new_h);
      device.CopyTextureRegion(q, p, {0, 0, w, new_h}, 0, 0);
      device.ReturnToPool(q);
    }
    m_texture_cache->ReadSourceToMemory(src, written);
  }
  m_texture_cache->DropTargetsCoveredBy(rt);
  return false;
}
