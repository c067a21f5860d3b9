// Strip clears: a tall buffer cleared one page column at a time, each draw starting where the
// previous one ended, is held back and drawn as one sprite over all its pages in the width of
// the buffer the game really uses.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>

namespace {

// The blend passes the source through or writes a constant zero colour, so the fill decides
// every written channel.
bool FillDecidesChannels(GSRendererHW& r)
{
  const GIFRegTEST test = r.m_draw_regs.TEST;
  const uint32_t channels = g_gs_format_table[r.m_draw_regs.FRAME.PSM].channel_mask;
  return (!r.prim->ABE || r.DrawIsOpaque() || GSBlendIsConstantZero(r.context->ALPHA)) &&
         (r.active_env->SCANMSK.MSK & 2) == 0 && !test.DATE && (!test.ATE || test.AFAIL == GSTestCode::AfailFbOnly) &&
         (static_cast<uint32_t>(r.m_draw_regs.FRAME.FBMSK) & channels) == 0;
}

} // namespace

bool GSRendererHW::StripFillIsUniform() const
{
  const GSVertexRangeTracker& vt = vertex_trace;
  return (vt.eq & GSVertexRangeEq::kColour) == GSVertexRangeEq::kColour &&
         ((vt.eq & GSVertexRangeEq::kZ) != 0 || m_draw_regs.ZBUF.ZMSK) && coverage_kind == kGSCoverageFull &&
         renderer_rect.left == 0 && renderer_rect.top == 0;
}

void GSRendererHW::MarkStripClearChannels()
{
  if (!FillDecidesChannels(*this))
    return;
  const uint32_t base = static_cast<uint32_t>(m_draw_regs.FRAME.FBP) * 32;
  const uint32_t psm = static_cast<uint32_t>(m_draw_regs.FRAME.PSM);
  m_texture_cache->UpdateTargetChannelValidity(GSTextureCache::Target::RenderTarget, base, psm, 0, false);
  m_texture_cache->UpdateTargetChannelValidity(GSTextureCache::Target::DepthStencil, base, psm, 0, false);
}

bool GSRendererHW::StartStripClear()
{
  const uint32_t fbw = static_cast<uint32_t>(context->FRAME.FBW);
  if (!StripFillIsUniform() || fbw > 1 || renderer_rect.bottom - renderer_rect.top < 1024)
    return false;
  int32_t pages = 0;
  if (!NextDrawExtendsStripClear(renderer_rect, &pages))
    return false;
  m_strip_clear_frame = m_draw_regs.FRAME.U64;
  m_strip_clear_zbuf = m_draw_regs.ZBUF.U64;
  m_strip_clear_pages = pages;
  m_strip_clear_color = ClearDrawColor();
  m_strip_clear_depth = ClearDrawDepth();
  MarkStripClearChannels();
  return true;
}

bool GSRendererHW::NextDrawExtendsStripClear(const GSRect& r, int32_t* pages) const
{
  const GIFRegFRAME frame = m_draw_regs.FRAME;
  const uint32_t fbw = static_cast<uint32_t>(frame.FBW);
  const uint32_t first = static_cast<uint32_t>(frame.FBP) * 32;
  const uint32_t last = GSLocalMemory::LastBlockOfRect(first, fbw, static_cast<uint32_t>(frame.PSM), r);
  if (pages)
  {
    // A strip that runs past the end of memory goes on from block 0.
    *pages = static_cast<int32_t>(first <= last ? (last - first + 32) / 32 : (last + 16384 - first + 32) / 32);
  }
  if (draw_context < 0 || (dirty & GSDirtyRegs::FRAME) == 0 || r.right - r.left != static_cast<int32_t>(fbw * 64))
    return false;
  const GSDrawContext& next = env.CTXT[draw_context & 1];
  if (next.FRAME.FBP * 32 != ((last + 1) & 0x3FFF) || next.TEX0.U64 != context->TEX0.U64 ||
      next.TEX1.U64 != context->TEX1.U64 || next.CLAMP.U64 != context->CLAMP.U64 ||
      next.TEST.U64 != context->TEST.U64 || ((next.FRAME.U64 ^ context->FRAME.U64) & ~uint64_t{0x1FF}) != 0 ||
      ((next.ZBUF.U64 ^ context->ZBUF.U64) & ~uint64_t{0x1FF}) != 0)
  {
    return false;
  }
  const GIFRegZBUF zbuf = m_draw_regs.ZBUF;
  if (zbuf.ZMSK || zbuf.ZBP == frame.FBP)
    return true;
  const uint32_t zlast =
    GSLocalMemory::LastBlockOfRect(static_cast<uint32_t>(zbuf.ZBP) * 32, fbw, static_cast<uint32_t>(zbuf.PSM), r);
  return next.ZBUF.ZBP * 32 == ((zlast + 1) & 0x3FFF);
}

bool GSRendererHW::ExtendStripClear()
{
  m_strip_clear_absorbed = false;
  if (ClassifyConstantFill() == 0 || !StripFillIsUniform())
    return false;
  MarkStripClearChannels();
  int32_t pages = 0;
  const bool goes_on = NextDrawExtendsStripClear(renderer_rect, &pages);
  m_strip_clear_pages += pages;
  m_strip_clear_absorbed = true;
  return goes_on;
}

bool GSRendererHW::WidenStripClearFrame(GIFRegFRAME* f, bool from_draw)
{
  const uint32_t base = static_cast<uint32_t>(f->FBP) * 32;
  uint32_t w = static_cast<uint32_t>(f->FBW), psm = static_cast<uint32_t>(f->PSM);
  if (draw_context >= 0)
  {
    const GSDrawContext& next = env.CTXT[draw_context & 1];
    if (next.FRAME.FBW != w)
    {
      if (next.FRAME.FBP * 32 == base)
      {
        w = static_cast<uint32_t>(next.FRAME.FBW);
        psm = static_cast<uint32_t>(next.FRAME.PSM);
      }
      else if (next.ZBUF.ZBP * 32 == base)
      {
        w = static_cast<uint32_t>(next.FRAME.FBW);
      }
    }
    if (w < 2 && next.TEX0.TBP0 == base)
    {
      const uint32_t tbw = static_cast<uint32_t>(next.TEX0.TBW);
      if (tbw != w)
        psm = static_cast<uint32_t>(next.TEX0.PSM);
      w = tbw;
    }
  }

  if (!from_draw && w < 2)
  {
    GSTextureCache::Target* t = m_texture_cache->FindTargetAtBase(base, psm);
    if (!t)
      t = m_texture_cache->FindTargetAtBase(base, psm ^ 0x30);
    if (t && t->UnwrappedEndBlock() >= base + static_cast<uint32_t>(m_strip_clear_pages) * 32 - 1)
    {
      w = static_cast<uint32_t>(t->TEX0.TBW);
      psm = static_cast<uint32_t>(t->TEX0.PSM);
    }
    if (w < 2)
    {
      // The display shows how wide the buffer is.
      const uint32_t k = g_gs_format_table[psm].bpp == 32 && display.SourceBitsPerPixel() == 16 ? 2 : 1;
      const GSDisplaySize fb = display.FramebufferRect(-1);
      const int32_t page_h = static_cast<int32_t>(g_gs_format_table[psm].page_size.y);
      const int32_t rows = fb.height > 0 ? (page_h * m_strip_clear_pages + fb.height - 1) / fb.height : 0;
      const int32_t x = rows * 64 * static_cast<int32_t>(k);
      w = static_cast<uint32_t>((std::max(fb.width, x) + 63) / 64);
    }
  }
  if (w < 2)
    return false;
  f->FBW = std::min<uint32_t>(w, 63);
  f->PSM = psm;
  return true;
}

void GSRendererHW::FinishStripClear()
{
  GIFRegFRAME frame{.U64 = m_strip_clear_frame};
  const GIFRegZBUF zbuf{.U64 = m_strip_clear_zbuf};
  const uint32_t pages = static_cast<uint32_t>(m_strip_clear_pages);
  GIFRegFRAME widened = frame;
  // A width the pages do not fill whole rows of would leave the last pages uncleared.
  if (frame.FBW <= 1 && pages > 15 && WidenStripClearFrame(&widened, false) && pages % widened.FBW == 0)
    frame = widened;
  const GSRect r = GSPageRunRect(static_cast<uint32_t>(frame.FBW), static_cast<uint32_t>(frame.PSM), pages);

  if (!m_strip_clear_absorbed)
  {
    // The draw that ended the run is none of it: the run's pages are cleared in memory and the
    // draw goes on as itself.
    ClearStripRunInMemory(frame, zbuf, r);
  }
  else
  {
    SetWorkingFrame(static_cast<uint32_t>(frame.FBP) * 32, static_cast<uint32_t>(frame.FBW),
                    static_cast<uint32_t>(frame.PSM));
    SetWorkingZbuf(static_cast<uint32_t>(zbuf.ZBP) * 32, static_cast<uint32_t>(zbuf.PSM));
    CollapseToSingleSprite(r, r, {1, 1}, r);
  }
  m_strip_clear_frame = m_strip_clear_zbuf = 0;
  m_strip_clear_pages = 0;
  m_strip_clear_color = m_strip_clear_depth = 0;
  m_strip_clear_absorbed = false;
}

void GSRendererHW::ClearStripRunInMemory(const GIFRegFRAME& frame, const GIFRegZBUF& zbuf, const GSRect& r)
{
  const GIFRegFRAME saved = m_draw_regs.FRAME;
  m_draw_regs.FRAME.FBW = frame.FBW;
  m_draw_regs.FRAME.FBMSK = frame.FBMSK;
  const uint32_t fbw = static_cast<uint32_t>(frame.FBW);
  const uint32_t fbp = static_cast<uint32_t>(frame.FBP) * 32, fpsm = static_cast<uint32_t>(frame.PSM);
  FillLocalMemoryRect(GSSwizzleOffset(fbp, fbw, fpsm), r, m_strip_clear_color);
  m_texture_cache->InvalidateMemoryRect(fbp, fbw, fpsm, r, true);
  if (!zbuf.ZMSK && zbuf.ZBP != frame.FBP)
  {
    const uint32_t zbp = static_cast<uint32_t>(zbuf.ZBP) * 32, zpsm = static_cast<uint32_t>(zbuf.PSM);
    FillLocalMemoryRect(GSSwizzleOffset(zbp, fbw, zpsm), r, m_strip_clear_depth);
    m_texture_cache->InvalidateMemoryRect(zbp, fbw, zpsm, r, true);
  }
  m_draw_regs.FRAME = saved;
}
