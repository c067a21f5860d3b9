// The end of a hardware draw: the device draw, and the bookkeeping that keeps the texture cache's
// idea of what each target holds in step with what was drawn.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"


void GSRendererHW::SubmitDraw(GSTextureCache::Target* rt)
{
  if (m_shuffle_run_width != 0)
  {
    // The run keeps the draw and issues it once the run is complete.
    m_shuffle_run_target = rt;
    return;
  }
  GSDevice& device = *g_active_gs_device;
  GSHWDrawDesc& desc = m_draw_desc;
  // A shader that tests depth reads it from a colour copy where the device cannot read the depth
  // target it draws into.
  if (desc.depth_target && ShaderTestsDepth(desc.ps) && desc.ps.rov_depth == 0 && !device.Features().depth_feedback)
    device.CopyToDepthColorTexture(desc.depth_target, desc.drawarea);
  DumpDrawDescription();
  device.ExecuteHWDraw(desc);
  if (device.GetDepthColorTexture())
    device.ReleaseDepthColorTexture();
}

void GSRendererHW::RecordDrawnAreas(GSHWDrawState& d)
{
  m_texture_cache->DropTemporarySource();
  DropEnclosingTargets(d);
  const GSRect drawn = renderer_rect;
  const bool special = d.clear_kind != 0 || m_shuffle_kind != 0 || m_shuffle_run_open;
  const bool fits = drawn.bottom <= 2 * display.OutputResolution().height && m_shuffle_kind == 0;
  const GIFRegTEST& test = m_draw_regs.TEST;

  if (d.rt)
  {
    const uint32_t channels = g_gs_format_table[m_draw_regs.FRAME.PSM].channel_mask;
    if ((d.frame_mask & channels) != channels)
    {
      bool grow;
      if ((channels & ~static_cast<uint32_t>(m_draw_regs.FRAME.FBMSK)) == 0)
        grow = false;
      else if (test.ATE && test.ATST == GSTestCode::AtstNever)
      {
        const bool g = (test.AFAIL & 1) != 0;
        grow = !special ? g : (g && fits);
      }
      else
        grow = !special || fits;
      d.rt->ExtendValidRect(drawn, grow);
    }
    if (m_shuffle_run_open)
      m_shuffle_run_frame_block = d.rt->TEX0.TBP0;
  }

  if (d.ds)
  {
    const bool zwrite = d.depth_mask != 0xFFFFFFFF && GSDepthIsWritten(test, m_draw_regs.ZBUF);
    const bool zmsk = m_draw_regs.ZBUF.ZMSK;
    GSTextureCache& cache = *m_texture_cache;
    if (!m_temporary_depth)
    {
      if (zwrite)
      {
        d.ds->ExtendValidRect(drawn, !zmsk || (special && fits));
        d.ds->ExtendDrawnRect(drawn, !zmsk);
        // A temporary texture standing for this target no longer holds what the target has here.
        GSTextureCache::TemporaryTextureInfo info = cache.GetTemporaryTextureInfo();
        if (cache.GetTemporaryTexture() && info.block_base == d.ds->TEX0.TBP0)
        {
          info.rect = GSRects::IsEmpty(info.rect) ? drawn : GSRects::Union(info.rect, drawn);
          cache.SetTemporaryTextureRects(info);
        }
      }
    }
    else if (d.rt)
    {
      if (zwrite)
      {
        // The temporary texture lies as the frame does in its target; the depth target's area
        // lies at the depth buffer's own page offset.
        const GSTextureCache::TemporaryTextureInfo info = cache.GetTemporaryTextureInfo();
        const GSRect z = GSPageOffsetPixels(info.offset, d.ds->TEX0.TBW, m_draw_regs.ZBUF.PSM);
        const GSRect f = GSPageOffsetPixels(info.extra, d.rt->TEX0.TBW, m_draw_regs.FRAME.PSM);
        d.ds->ExtendValidRect(GSRects::Offset(drawn, z.left - f.left, z.top - f.top), true);
      }
      const GSDrawContext& next = env.CTXT[env.PRIM.CTXT];
      const bool buffers_change = next.ZBUF.ZBP != context->ZBUF.ZBP || next.FRAME.FBP != context->FRAME.FBP;
      const bool now = (flush_reason == GSFlushReason::CONTEXTCHANGE && buffers_change) ||
                       (m_shuffle_run_open && !NextDrawContinuesShuffle());
      if (now)
      {
        if (zwrite || m_temporary_depth_pending_copy)
          CopyTemporaryDepthBack(d.ds, d.rt);
        m_temporary_depth_pending_copy = false;
      }
      else
      {
        m_temporary_depth_pending_copy |= zwrite;
      }
    }
  }

  DumpAfterDraw(d);
  if (d.rt)
    d.rt->last_draw = g_gs_draw_number;
  if (d.ds)
    d.ds->last_draw = g_gs_draw_number;
  InvalidateDrawnMemory(d);
  WriteBackPaletteInsideTarget(d);
}

void GSRendererHW::WriteBackPaletteInsideTarget(const GSHWDrawState& d)
{
  // Kept on the GPU with exact matches, a palette is read from a target that starts at its base
  // only. One drawn into a target that starts elsewhere is read by the CLUT load from local
  // memory, which therefore takes it now.
  const GIFRegFRAME& frame = m_draw_regs.FRAME;
  const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32;
  if (!d.palette_draw || g_gs_active_options.UserHacks_GPUTargetCLUTMode != 1 || !d.rt || d.skip_color_target ||
      d.rt->TEX0.TBP0 == fbp)
    return;
  m_texture_cache->WriteBackBeforeRead(fbp, static_cast<uint32_t>(frame.FBW), static_cast<uint32_t>(frame.PSM),
                                       d.rect_before_move, false);
}

void GSRendererHW::DropEnclosingTargets(const GSHWDrawState& d)
{
  // What they held now lives in the grown targets. The draw's own targets stay whatever lies at
  // the same base.
  GSTextureCache& cache = *m_texture_cache;
  using Target = GSTextureCache::Target;
  if (d.enclosing_frame_base && !(d.rt && d.rt->TEX0.TBP0 == *d.enclosing_frame_base))
    cache.UpdateTargetChannelValidity(Target::RenderTarget, *d.enclosing_frame_base, 0, 0, false);
  if (d.enclosing_depth_base && !(d.ds && d.ds->TEX0.TBP0 == *d.enclosing_depth_base))
    cache.UpdateTargetChannelValidity(Target::DepthStencil, *d.enclosing_depth_base, 0, 0, false);
}

void GSRendererHW::InvalidateDrawnMemory(const GSHWDrawState& d)
{
  GSTextureCache& cache = *m_texture_cache;
  // The draw's rectangle in its buffers' own layout, before it was moved into a target.
  const GSRect& r = d.rect_before_move;
  const GIFRegFRAME& frame = m_draw_regs.FRAME;
  const uint32_t fbw = static_cast<uint32_t>(frame.FBW);
  const uint32_t fpsm = static_cast<uint32_t>(frame.PSM);
  const uint32_t fbmsk = static_cast<uint32_t>(frame.FBMSK);
  if ((g_gs_format_table[fpsm].channel_mask & ~fbmsk) != 0 && !d.skip_color_target)
  {
    // A palette texture read from this target no longer holds what the target does.
    if (d.rt)
      mem.clut.NoteTargetDrawn(d.rt->texture, d.rt->last_draw);
    const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32;
    cache.InvalidateMemoryRect(fbp, fbw, fpsm, r, false);
    cache.MarkOverlappedTargetsStale(d.rt, fbp, fbw, fpsm, r);
    const uint32_t mask = m_shuffle_kind != 0 ? GSMaskIn16BitLayout(fbmsk) : fbmsk;
    cache.UpdateTargetChannelValidity(GSTextureCache::Target::DepthStencil, fbp, fpsm, mask, false);
    // A temporary depth texture over memory the frame now holds is stale.
    if (d.rt && !m_temporary_depth && cache.GetTemporaryTexture())
    {
      const uint32_t base = cache.GetTemporaryTextureInfo().block_base;
      const GIFRegTEX0& t = d.rt->TEX0;
      if (base >= GSLocalMemory::FirstBlockOfRect(t.TBP0, t.TBW, t.PSM, renderer_rect) &&
          base < GSLocalMemory::LastBlockOfRect(t.TBP0, t.TBW, t.PSM, renderer_rect))
      {
        cache.ReleaseTemporaryTexture();
      }
    }
  }
  if (d.depth_mask != 0xFFFFFFFF && !d.skip_depth_target)
  {
    const GIFRegZBUF& zbuf = m_draw_regs.ZBUF;
    const uint32_t zbp = static_cast<uint32_t>(zbuf.ZBP) * 32;
    cache.InvalidateMemoryRect(zbp, fbw, static_cast<uint32_t>(zbuf.PSM), r, false);
    cache.UpdateTargetChannelValidity(GSTextureCache::Target::RenderTarget, zbp, static_cast<uint32_t>(zbuf.PSM),
                                      d.depth_mask, false);
  }
}
