// Draws that build a palette (CLUT) in a small buffer, which a later CLUT load reads from local
// memory: drawn on the CPU, or kept on the GPU with local memory brought up to date first; and the
// palette a draw still queued at the vsync takes from such a buffer kept on the GPU.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPrivilegedRegs.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <bit>
#include <cmath>

namespace {

// Only alpha may be written: every colour bit of the frame is masked.
bool OnlyAlphaWritten(uint32_t fpsm, uint32_t fbmsk)
{
  const uint32_t keep = (fpsm & 0xF) == 2 ? 0xFF070707u : 0xFF000000u;
  return (fbmsk | keep) == 0xFFFFFFFFu;
}

constexpr uint32_t kEqZ = 1u << 18;

} // namespace

int32_t GSRendererHW::ClassifyPaletteDraw()
{
  if (g_gs_active_options.UserHacks_CPUCLUTRender == 2)
    return IsCpuClutDrawCandidate() ? 1 : 0;
  return ClassifyClutTargetDraw();
}

bool GSRendererHW::IsCpuClutDrawCandidate()
{
  const DrawRegisters& regs = m_draw_regs;
  if (m_shuffle_run_open || m_shuffle_kind != 0 || regs.TEST.ATE)
    return false;
  if (prim->ABE && !OnlyAlphaWritten(regs.FRAME.PSM, static_cast<uint32_t>(regs.FRAME.FBMSK)))
    return false;
  if (regs.FRAME.FBW != 1 || context->TEX1.MXL != 0 || !regs.ZBUF.ZMSK || !(vertex_trace.eq & kEqZ))
    return false;
  const uint32_t prim_class = vertex_trace.prim_class;
  if (prim_class >= 2)
  {
    const uint32_t page = mem.clut.LoadedCbp() / 32, fbp = static_cast<uint32_t>(regs.FRAME.FBP);
    if (page < fbp || page > fbp + 1 || prim_class != 3)
      return false;
  }
  return true;
}

int32_t GSRendererHW::ClassifyClutTargetDraw()
{
  const DrawRegisters& regs = m_draw_regs;
  if (m_shuffle_run_open || m_shuffle_kind != 0)
    return 0;
  const GIFRegTEST test = regs.TEST;
  const uint32_t fpsm = static_cast<uint32_t>(regs.FRAME.PSM);
  const bool test_keeps_depth =
    test.ATE && ((test.ATST == GSTestCode::AtstNever && test.AFAIL == GSTestCode::AfailFbOnly) ||
                 (test.AFAIL == GSTestCode::AfailRgbOnly && (fpsm & 0xF) != 0));
  if (!regs.ZBUF.ZMSK && vertex_trace.prim_class != 0 && !test_keeps_depth)
    return 0;
  if (!(vertex_trace.eq & kEqZ) || context->TEX1.MXL != 0)
    return 0;
  const uint32_t fbp = static_cast<uint32_t>(regs.FRAME.FBP) * 32;
  // The draw must not target a displayed buffer.
  const uint32_t display1 = static_cast<uint32_t>(this->regs->DISPFB1 & 0x1FF) * 32;
  const uint32_t display2 = static_cast<uint32_t>(this->regs->DISPFB2 & 0x1FF) * 32;
  if (display1 == fbp || display2 == fbp)
    return 0;

  const GIFRegTEX0 tex0 = regs.TEX0;
  const uint32_t tbp = static_cast<uint32_t>(tex0.TBP0), tpsm = static_cast<uint32_t>(tex0.PSM);
  if (m_texture_in_use)
  {
    if ((tbp == display1 || tbp == display2) && !(mem.clut.DirtyFlags() & 2))
      return 0;
    if ((regs.FRAME.FBW != 1 && tex0.TBW == regs.FRAME.FBW) || g_gs_format_table[tpsm].pal != 0)
      return 0;
  }
  if (g_gs_format_table[mem.clut.LoadedCpsm() & 63].bpp != g_gs_format_table[fpsm & 63].bpp)
    return 0;

  const GSExtent page = g_gs_format_table[fpsm & 63].page_size;
  const GSVertexBounds& lo = vertex_trace.min;
  const GSVertexBounds& hi = vertex_trace.max;
  const float x0 = std::floor(lo.p[0]), y0 = std::floor(lo.p[1]);
  if (x0 < 0 || y0 < 0 || x0 > static_cast<float>(page.x) || y0 > static_cast<float>(page.y))
    return 0;
  const int32_t end = vertex_trace.prim_class == 0 ? static_cast<int32_t>(hi.p[0] + 1.0f) & ~1
                                                   : static_cast<int32_t>(hi.p[0]);
  if (end < 8 || end > 64 || !std::has_single_bit(static_cast<uint32_t>(end)))
    return 0;
  const float w = hi.p[0] - lo.p[0], h = hi.p[1] - lo.p[1];
  if (w < 7 && h < 1)
    return 0;
  if (!(w == static_cast<float>(page.x) || (w < static_cast<float>(page.x) && h <= static_cast<float>(page.y))))
    return 0;
  if (!m_texture_in_use)
    return 1;

  GSTexCoverage cov;
  ComputeTextureCoverage(cov, tex0, regs.CLAMP, vertex_trace.filter.linear, false);
  if (RecentWriteCoversTexture(cov.rect))
    return 1;
  if (g_gs_active_options.UserHacks_GPUTargetCLUTMode != 0)
  {
    GSTextureCache::Target* t =
      m_texture_cache->FindTargetOverlappingRect(tbp, static_cast<uint32_t>(tex0.TBW), tpsm, cov.rect);
    if (t)
    {
      t->RemoveAlphaCorrection();
      bool pending = false;
      for (const GSDirtyRegion& region : t->dirty)
        pending |= !GSRects::IsEmpty(GSRects::Intersect(region.RectInFormat(tpsm, false), cov.rect));
      if (!pending)
        return 2;
    }
  }
  GIFRegBITBLTBUF blit{};
  blit.SBP = tbp;
  blit.SBW = tex0.TBW;
  blit.SPSM = tpsm;
  OnLocalMemoryRead(blit, cov.rect, false);
  return 1;
}

void GSRendererHW::TakeQueuedDrawPalettes()
{
  // A draw queued past the vsync loaded its CLUT from local memory, which does not hold a palette
  // kept in a target. The display may fold that target into the frame's before the draw is drawn,
  // and with exact matches a palette is looked for only in a target at its own base: the palette
  // texture is filled now, and the draw's expansion of the same CLUT keeps it.
  if (g_gs_active_options.UserHacks_GPUTargetCLUTMode == 0)
    return;
  for (int32_t i = 0; i < slot_count; i++)
  {
    const GSDrawEnvironment& e = i == current_slot ? draw_env : slots[i].env;
    const GIFRegTEX0& tex0 = e.CTXT[e.PRIM.CTXT].TEX0;
    if (index_queues[i].count != 0 && e.PRIM.TME && g_gs_format_table[tex0.PSM].pal != 0)
      mem.clut.ExpandToRgba32(tex0, e.TEXA);
  }
}

bool GSRendererHW::RecentWriteCoversTexture(const GSRect& cov)
{
  const GIFRegTEX0 tex0 = m_draw_regs.TEX0;
  const uint32_t tbp = static_cast<uint32_t>(tex0.TBP0), tbw = static_cast<uint32_t>(tex0.TBW);
  const uint32_t tpsm = static_cast<uint32_t>(tex0.PSM);
  for (const GSTransferRecord& r : draw_transfers)
  {
    GIFRegBITBLTBUF blit{.U64 = r.blit};
    const uint32_t dbp = static_cast<uint32_t>(blit.DBP), dpsm = static_cast<uint32_t>(blit.DPSM);
    if (r.draw + 1 != g_gs_draw_number || dbp != tbp || !GSInfo::FormatsShareChannels(dpsm, tpsm))
      continue;
    if (GSInfo::FormatsCompatible(dpsm, tpsm))
      return true;
    const GSRect in_texture = m_texture_cache->TranslateRectBetweenLayouts(
      tbp, GSLocalMemory::LastBlockOfRect(tbp, tbw, tpsm, cov), tbw, tpsm, cov, dbp, dpsm,
      static_cast<uint32_t>(blit.DBW), r.rect, false);
    if (GSRects::Contains(in_texture, cov))
      return true;
  }
  return false;
}
