// The clear path of a draw that fills with one constant: tall strips and 16-bit clears drawn
// through a 32-bit frame are reshaped, clears that cover all they touch are done in local memory,
// and what a device draw still has to do is left to the normal path.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>

namespace {

bool HalvesEqual(uint32_t v)
{
  return (v >> 16) == (v & 0xFFFF);
}

// A 32-bit value whose two 16-bit halves are one 16-bit pixel repeated, with unequal bytes.
bool IsRepeated16BitValue(uint32_t v)
{
  return v != 0 && HalvesEqual(v) && (v & 0xFF) != ((v >> 8) & 0xFF);
}

// A 16-bit pixel value (colour or write mask) in its 32-bit form.
uint32_t From16BitLayout(uint32_t v)
{
  return (v & 0x1F) << 3 | ((v >> 5) & 0x1F) << 11 | ((v >> 10) & 0x1F) << 19 | ((v >> 15) & 1) << 31;
}

bool FitsInto(const GSRect& inner, const GSRect& outer)
{
  return GSRects::Equal(GSRects::ClampInto(inner, outer), inner);
}

} // namespace

bool GSRendererHW::RunClearPath(GSHWDrawState& d, bool* abort)
{
  *abort = false;
  if (StartStripClear())
    return true;

  GIFRegFRAME& frame = m_draw_regs.FRAME;
  const GSDrawContext& next = env.CTXT[env.PRIM.CTXT];
  bool tall = renderer_rect.bottom > 1023;
  {
    const GSExtent page = g_gs_format_table[frame.PSM].page_size;
    const int32_t page_w = static_cast<int32_t>(page.x), page_h = static_cast<int32_t>(page.y);
    const int32_t rows = (renderer_rect.bottom + page_h - 1) / page_h;
    GIFRegFRAME widened = frame;
    // Rows of pages that do not fill the wider buffer's rows would be left uncleared.
    if (frame.FBW <= 1 && tall && WidenStripClearFrame(&widened, true) && rows % widened.FBW == 0)
    {
      SetWorkingFrame(static_cast<uint32_t>(frame.FBP) * 32, static_cast<uint32_t>(widened.FBW),
                      static_cast<uint32_t>(widened.PSM));
      const GSExtent wpage = g_gs_format_table[frame.PSM].page_size;
      const int32_t w = std::max<int32_t>(static_cast<int32_t>(frame.FBW), 1);
      const GSRect r = {0, 0, static_cast<int32_t>(frame.FBW * wpage.x), rows / w * static_cast<int32_t>(wpage.y)};
      CollapseToSingleSprite(r, r, {1, 1}, r);
      tall = false;
    }
    else if (next.FRAME.FBP == frame.FBP && next.FRAME.PSM == frame.PSM && next.FRAME.FBW > frame.FBW &&
             rows * static_cast<int32_t>(frame.FBW) % static_cast<int32_t>(next.FRAME.FBW) == 0)
    {
      const int32_t pages = rows * static_cast<int32_t>(frame.FBW);
      SetWorkingFrame(static_cast<uint32_t>(frame.FBP) * 32, static_cast<uint32_t>(next.FRAME.FBW),
                      static_cast<uint32_t>(frame.PSM));
      const int32_t w = std::max<int32_t>(static_cast<int32_t>(frame.FBW), 1);
      const GSRect r = {0, 0, static_cast<int32_t>(frame.FBW) * page_w, pages / w * page_h};
      CollapseToSingleSprite(r, r, {1, 1}, r);
    }
  }

  ReshapeAs16BitClear(next);

  const uint32_t fpsm = static_cast<uint32_t>(frame.PSM), zpsm = static_cast<uint32_t>(m_draw_regs.ZBUF.PSM);
  const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32, zbp = static_cast<uint32_t>(m_draw_regs.ZBUF.ZBP) * 32;
  const uint32_t fbw = static_cast<uint32_t>(frame.FBW);
  const GSRect& r = renderer_rect;
  const int32_t page_h = static_cast<int32_t>(g_gs_format_table[fpsm].page_size.y);
  const bool page_aligned = r.bottom % page_h == 0 || r.bottom % page_h == page_h - 1;
  const bool color_clearable = !d.frame_needed && page_aligned && ClearDrawColor() == 0;
  const bool depth_clearable =
    !d.preserve_depth && page_aligned && vertex_queue->buffer[index_queue->buffer[1]].Z == 0;

  bool record_for_next = true;
  if (color_clearable || depth_clearable || tall)
  {
    const uint32_t frame_end = GSLocalMemory::LastBlockOfRectUnwrapped(fbp, fbw, fpsm, r);
    const uint32_t depth_end = GSLocalMemory::LastBlockOfRectUnwrapped(zbp, fbw, zpsm, r);
    // Frame and depth buffer one after the other are cleared as one range.
    const uint32_t range_end =
      !d.skip_depth_target && zbp == frame_end + 1 && g_gs_format_table[fpsm].bpp == g_gs_format_table[zpsm].bpp
        ? depth_end
        : frame_end;

    bool covered = true;
    if (!d.skip_color_target && !tall)
    {
      GSTextureCache::Target* t = m_texture_cache->FindTargetByBase(fbp, fbw, GSTextureCache::Target::RenderTarget,
                                                                    range_end);
      covered = !t || FitsInto(t->valid_rect, r);
    }
    if (covered && !d.skip_depth_target && !tall)
    {
      GSTextureCache::Target* t = m_texture_cache->FindTargetByBase(zbp, fbw, GSTextureCache::Target::DepthStencil,
                                                                    depth_end);
      covered = !t || FitsInto(t->valid_rect, r);
    }

    // A temporary depth texture standing for a buffer the clear writes would hide the clear.
    if (m_texture_cache->GetTemporaryTexture())
    {
      const uint32_t base = m_texture_cache->GetTemporaryTextureInfo().block_base;
      if ((base == fbp && frame.FBMSK != 0xFFFFFFFF) || (base == zbp && !m_draw_regs.ZBUF.ZMSK))
        m_texture_cache->ReleaseTemporaryTexture();
    }

    if (covered)
    {
      if (ClearInLocalMemory(d.skip_color_target, d.frame_needed, !d.frame_needed && page_aligned, range_end,
                             d.skip_depth_target, d.preserve_depth, !d.preserve_depth && page_aligned, depth_end))
      {
        if (!tall)
        {
          const GSSize size = GetValidSize(nullptr, false);
          if (!d.skip_color_target && color_clearable)
            m_texture_cache->GetRememberedTargetSize(fbp, fbw, fpsm, size.width, size.height, true);
          if (!d.skip_depth_target && depth_clearable)
            m_texture_cache->GetRememberedTargetSize(zbp, fbw, zpsm, size.width, size.height, true);
        }
        d.skip_color_target |= color_clearable;
        d.skip_depth_target |= depth_clearable;
        if (d.skip_color_target && d.skip_depth_target)
        {
          // Done in memory: no device draw.
          *abort = true;
          return true;
        }
      }
      record_for_next = d.skip_color_target && d.skip_depth_target;
    }
  }

  if (record_for_next && ((!d.skip_color_target && next.FRAME.FBP != frame.FBP) ||
                          (!d.skip_depth_target && next.ZBUF.ZBP != m_draw_regs.ZBUF.ZBP)))
  {
    // The next draw uses other buffers and may read this one from memory.
    bool keep_color = true;
    const uint32_t channels = g_gs_format_table[fpsm].channel_mask;
    if (!d.skip_color_target && (static_cast<uint32_t>(frame.FBMSK) & channels) == 0 && DrawIsOpaque())
      keep_color = !DrawChangesFrame();
    if (keep_color && fpsm == GSPsm::C_32 && frame.FBMSK == 0xFF000000 && !d.skip_color_target && DrawIsOpaque())
      keep_color = !DrawChangesFrame();
    ClearInLocalMemory(keep_color, false, false, 0, d.skip_depth_target || m_draw_regs.ZBUF.ZMSK, false, false, 0);
  }
  return false;
}

void GSRendererHW::ReshapeAs16BitClear(const GSDrawContext& next)
{
  if (g_gs_format_table[context->FRAME.PSM].fmt == 2)
    return;
  GIFRegFRAME& frame = m_draw_regs.FRAME;
  GSDrawVertex& v = vertex_queue->buffer[index_queue->buffer[vertex_trace.prim_class == 2 ? 2 : 1]];
  const uint32_t c = v.R | v.G << 8 | v.B << 16 | static_cast<uint32_t>(v.A) << 24;
  const uint32_t m = static_cast<uint32_t>(frame.FBMSK);
  // Both halves of every 32-bit pixel must receive the same 16-bit write, or the 16-bit clear
  // writes other bytes than the 32-bit one.
  if ((!IsRepeated16BitValue(c) && !IsRepeated16BitValue(m)) || !HalvesEqual(c) || !HalvesEqual(m))
    return;

  const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32;
  const GSTextureCache::Target* t =
    m_texture_cache->FindTargetByBase(fbp, static_cast<uint32_t>(frame.FBW), GSTextureCache::Target::RenderTarget,
                                      fbp + 1);
  if (t ? g_gs_format_table[t->TEX0.PSM].fmt != 2 : [&] {
        const GSDisplaySize out = display.OutputResolution();
        return static_cast<int32_t>(frame.FBW * 64) > out.width / 2 &&
               renderer_rect.bottom - renderer_rect.top > out.height / 2;
      }())
  {
    return;
  }

  GSRect r = renderer_rect;
  uint32_t fbw = static_cast<uint32_t>(frame.FBW);
  const bool widen = next.FRAME.FBW == 2 * frame.FBW;
  // The 16-bit clear writes the same memory only over whole pages, and when it doubles the
  // width only over whole rows of the buffer.
  if (!GSLocalMemory::RectIsPageAligned(static_cast<uint32_t>(frame.PSM), r) ||
      (widen && (r.left != 0 || r.right != static_cast<int32_t>(fbw * 64))))
  {
    return;
  }
  if (g_gs_format_table[frame.PSM].fmt != 2)
  {
    // One 32-bit pixel holds two 16-bit ones: twice the width, or twice the rows.
    if (widen)
    {
      r.right *= 2;
      fbw = static_cast<uint32_t>(next.FRAME.FBW);
    }
    else
    {
      r.bottom *= 2;
    }
  }
  GIFRegTEXA& texa = m_draw_regs.TEXA;
  texa.AEM = 0;
  texa.TA0 = 0;
  texa.TA1 = 0x80;
  frame.FBMSK = From16BitLayout(m & 0xFFFF);
  const uint32_t c32 = From16BitLayout(c & 0xFFFF);
  // The sprite the draw becomes takes its colour from the vertex index 1 names.
  for (GSDrawVertex* cv : {&v, &vertex_queue->buffer[index_queue->buffer[1]]})
  {
    cv->R = static_cast<uint8_t>(c32), cv->G = static_cast<uint8_t>(c32 >> 8);
    cv->B = static_cast<uint8_t>(c32 >> 16), cv->A = static_cast<uint8_t>(c32 >> 24);
  }
  const uint32_t psm = g_gs_format_table[frame.PSM].fmt == 2 ? static_cast<uint32_t>(frame.PSM) : GSPsm::C_16;
  SetWorkingFrame(fbp, fbw, psm);
  CollapseToSingleSprite(r, r, {1, 1}, r);
}
