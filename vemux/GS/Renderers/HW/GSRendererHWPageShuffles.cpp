// Shuffles and copies issued one page at a time: a series of draws, each reading the next 32
// blocks and writing the next frame page with otherwise equal registers, is gathered into a run,
// and the draw that ends the run is rewritten to cover all its pages at once.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace {

constexpr uint32_t kPsmT8 = 0x13;

// Texture width or height as a power of two: the smallest exponent reaching `size`.
uint32_t CeilLog2(int32_t size)
{
  return size <= 1 ? 0 : static_cast<uint32_t>(std::bit_width(static_cast<uint32_t>(size - 1)));
}

} // namespace

bool GSRendererHW::IsT8SpriteShuffle()
{
  if (!prim->TME || m_draw_regs.TEX0.PSM != kPsmT8 || vertex_trace.prim_class != 3)
    return false;
  const GSVertexRangeTracker& vt = vertex_trace;
  const float dx = vt.max.p[0] - vt.min.p[0], dy = vt.max.p[1] - vt.min.p[1];
  if (vertex_queue->tail < 3 && dx <= 8.0f && dy <= 8.0f)
    return false;
  if (dx > 64.0f)
    return false;
  if (dy > 64.0f)
  {
    const GSRect pos = {static_cast<int32_t>(vt.min.p[0]), static_cast<int32_t>(vt.min.p[1]),
                        static_cast<int32_t>(vt.max.p[0]), static_cast<int32_t>(vt.max.p[1])};
    if (m_draw_regs.TEX0.TBW != 2 * m_draw_regs.FRAME.FBW ||
        !GSLocalMemory::RectIsPageAligned(static_cast<uint32_t>(m_draw_regs.FRAME.PSM), pos))
    {
      return false;
    }
  }
  const GSDrawVertex& a = vertex_queue->buffer[index_queue->buffer[0]];
  const GSDrawVertex& b = vertex_queue->buffer[index_queue->buffer[1]];
  const int32_t w = std::abs(static_cast<int32_t>(b.X) - static_cast<int32_t>(a.X)) & ~0xF;
  const int32_t h = std::abs(static_cast<int32_t>(b.Y) - static_cast<int32_t>(a.Y)) & ~0xF;
  return w == 128 || h == 32 || m_draw_regs.CLAMP.WMS >= 2 || m_draw_regs.CLAMP.WMT >= 2;
}

GSRect GSRendererHW::PagePositionRect() const
{
  const GSVertexRangeTracker& vt = vertex_trace;
  return {static_cast<int32_t>(vt.min.p[0]), static_cast<int32_t>(vt.min.p[1]),
          static_cast<int32_t>(vt.max.p[0] + 0.5f), static_cast<int32_t>(vt.max.p[1] + 0.5f)};
}

bool GSRendererHW::GatherPageShuffle(const GIFRegTEX0& t, const GSRect& r)
{
  if (dirty == 0 || !NextContextSameSetup())
    return false;
  if (vertex_queue->buffer[index_queue->buffer[0]].U != vertex.U)
    return false;

  const GSVertexRangeTracker& vt = vertex_trace;
  const GSRect p = PagePositionRect();
  const GSRect tr = {static_cast<int32_t>(vt.min.t[0]), static_cast<int32_t>(vt.min.t[1]),
                     static_cast<int32_t>(vt.max.t[0]), static_cast<int32_t>(vt.max.t[1])};
  if (std::abs((p.right - p.left) - (tr.right - tr.left)) > 8 || p.bottom - p.top != tr.bottom - tr.top)
    return false;
  const GSExtent page = g_gs_format_table[m_draw_regs.FRAME.PSM].page_size;
  const int32_t page_w = static_cast<int32_t>(page.x), page_h = static_cast<int32_t>(page.y);
  if (g_gs_active_options.UserHacks_TextureInsideRt && p.right - p.left <= page_w && p.bottom - p.top <= page_h)
    return false;

  const GSRect lo = {std::min(p.left, tr.left), std::min(p.top, tr.top), 0, 0};
  const GSRect hi = {0, 0, std::max(p.right, tr.right), std::max(p.bottom, tr.bottom)};
  if ((lo.left != 0 && lo.left != 8) || lo.top != 0 || hi.right % 8 != 0 || hi.bottom % page_h != 0)
    return false;
  const GSRect a = GSRects::ClampInto({lo.left, lo.top, hi.right, hi.bottom}, context->scissor);
  const int32_t w = a.right - a.left, h = a.bottom - a.top;
  const uint32_t fbw = static_cast<uint32_t>(context->FRAME.FBW);
  uint32_t rows = static_cast<uint32_t>(h) / static_cast<uint32_t>(page_h);
  uint32_t n = rows * fbw;

  const int32_t t_page_h = static_cast<int32_t>(g_gs_format_table[t.PSM].page_size.y);
  const uint32_t t_rows = static_cast<uint32_t>((r.bottom - r.top) / t_page_h);
  const uint32_t mid = static_cast<uint32_t>(t.TBP0) / 32 + t_rows / 2 * static_cast<uint32_t>(t.TBW);

  const uint32_t s = static_cast<uint32_t>(m_page_shuffle_pages);
  const uint32_t tbp = static_cast<uint32_t>(m_draw_regs.TEX0.TBP0), fbp = static_cast<uint32_t>(m_draw_regs.FRAME.FBP);
  const GSDrawContext& next = env.CTXT[draw_context & 1];
  const uint32_t ntbp = static_cast<uint32_t>(next.TEX0.TBP0), nfbp = static_cast<uint32_t>(next.FRAME.FBP);
  const uint32_t step = w > 0 ? static_cast<uint32_t>(context->TEX0.TBW * 64) / static_cast<uint32_t>(w) : 0;
  const uint32_t fstep = w > 0 ? fbw * 64 / static_cast<uint32_t>(w) : 0;
  if (!(ntbp == tbp + 32 * (s + n) || ntbp == mid * 32 || (w > 0 && ntbp == tbp + 32 * step)))
    return false;
  if (!(nfbp == fbp + s + n || nfbp == mid || nfbp == fbp || (w > 0 && nfbp == fbp + fstep)))
    return false;

  if (s == 0)
  {
    const uint32_t fbw_now = static_cast<uint32_t>(m_draw_regs.FRAME.FBW);
    const uint32_t width = fbw_now == 1 ? static_cast<uint32_t>(t.TBW) : fbw_now;
    // A run without a width has no rows to count: the draw goes on as a normal draw.
    if (width == 0)
      return false;
    m_page_shuffle_fbp = static_cast<int32_t>(fbp);
    m_page_shuffle_tbp = static_cast<int32_t>(tbp);
    m_page_shuffle_width = static_cast<int32_t>(width);
  }
  if (nfbp == mid && n > mid - static_cast<uint32_t>(t.TBP0) / 32)
  {
    rows = t_rows / 2;
    n = rows * static_cast<uint32_t>(t.TBW);
  }
  if (s % static_cast<uint32_t>(m_page_shuffle_width) == 0)
    m_page_shuffle_rows += static_cast<int32_t>(rows);
  m_page_shuffle_pages = static_cast<int32_t>(s + n);
  return true;
}

bool GSRendererHW::GatherPageIntoRun(const GIFRegTEX0& t, const GSRect& r)
{
  if (!GatherPageShuffle(t, r))
    return false;
  // The page joined the run: the run's last draw covers it.
  const GIFRegFRAME& frame = m_draw_regs.FRAME;
  if (frame.FBP * 32 == m_draw_regs.TEX0.TBP0)
  {
    const GSSwizzleOffset& fo = context->frame_offset;
    m_texture_cache->InvalidateMemoryRect(fo.bp, frame.FBW, fo.psm, renderer_rect, false);
  }
  return true;
}

GSTextureCache::Target* GSRendererHW::PageShuffleEnclosingTarget(uint32_t fbp)
{
  if (g_gs_active_options.UserHacks_TextureInsideRt != 0 || m_shuffle_kind == 0 || !m_texture_in_use ||
      (m_page_shuffle_pages == 0 && !NextDrawContinuesShuffle()))
  {
    return nullptr;
  }
  GSTextureCache::Target* t = m_texture_cache->FindTargetOverlappingRange(fbp, fbp + 31);
  return t && t->type == GSTextureCache::Target::RenderTarget && t->TEX0.TBP0 < fbp ? t : nullptr;
}

void GSRendererHW::MergePageShuffle()
{
  if (m_page_shuffle_pages == 0)
    return;
  const uint32_t psm = static_cast<uint32_t>(m_draw_regs.FRAME.PSM);
  const GSExtent page = g_gs_format_table[psm].page_size;
  const int32_t page_w = static_cast<int32_t>(page.x), page_h = static_cast<int32_t>(page.y);
  GSRect r = GSRects::ClampInto(PagePositionRect(), context->scissor);
  if (static_cast<int32_t>(context->FRAME.FBP) != m_page_shuffle_fbp)
    r.bottom = ((r.bottom - r.top + page_h - 1) / page_h + m_page_shuffle_rows) * page_h;
  const GSRect merged = {0, 0, (r.right + page_w - 1) / page_w * page_w, (r.bottom + page_h - 1) / page_h * page_h};
  renderer_rect = merged;
  context->scissor = merged;
  m_draw_regs.TEX0.TBP0 = static_cast<uint32_t>(m_page_shuffle_tbp);
  SetWorkingFrame(static_cast<uint32_t>(m_page_shuffle_fbp) * 32, static_cast<uint32_t>(context->FRAME.FBW), psm);

  if (m_page_shuffle_pages < 2 || NextContextSameSetup())
    return;

  // This draw ends the run and covers all of it. Textures not looked for inside targets, a run
  // reading inside one reads local memory, which first takes what the target drew.
  const uint32_t tbp = static_cast<uint32_t>(m_page_shuffle_tbp);
  GSTextureCache::Target* holder = m_texture_cache->FindTargetOverlappingRange(tbp, tbp + 31);
  if (g_gs_active_options.UserHacks_TextureInsideRt == 0 && holder && holder->TEX0.TBP0 != tbp)
    m_texture_cache->ReadTargetToMemory(holder, holder->drawn_rect);
  const int32_t width = m_page_shuffle_width;
  if (static_cast<int32_t>(context->FRAME.FBW) != width && m_draw_regs.TEX0.TBW == 1)
  {
    if (context->FRAME.FBW == 1)
    {
      const GSRect all = {0, 0, width * page_w, std::min(page_h * m_page_shuffle_rows, 1024)};
      renderer_rect = all;
      context->scissor = all;
      SetWorkingFrame(static_cast<uint32_t>(m_page_shuffle_fbp) * 32, static_cast<uint32_t>(width), psm);
    }
    const int32_t rows = m_page_shuffle_pages + 1 < width ? 1 : (m_page_shuffle_pages + 1) / width;
    const GSExtent tpage = g_gs_format_table[m_draw_regs.TEX0.PSM].page_size;
    GIFRegTEX0& tex0 = m_draw_regs.TEX0;
    tex0.TW = CeilLog2(std::min(width * static_cast<int32_t>(tpage.x), 1024)) & 0xF;
    tex0.TH = CeilLog2(std::min(rows * static_cast<int32_t>(tpage.y), 1024)) & 0xF;
    tex0.TBW = static_cast<uint32_t>(width);
  }
  GSVertexRangeTracker& vt = vertex_trace;
  const GSRect& d = renderer_rect;
  vt.min.p[0] = vt.min.t[0] = static_cast<float>(d.left);
  vt.min.p[1] = vt.min.t[1] = static_cast<float>(d.top);
  vt.max.p[0] = vt.max.t[0] = static_cast<float>(d.right);
  vt.max.p[1] = vt.max.t[1] = static_cast<float>(d.bottom);
  // The channel-shuffle emulation ends the run when it draws the merged shuffle; a merged draw
  // that is no channel shuffle ends it here, or every later draw would be moved onto the run.
  if (m_shuffle_kind == 0)
    m_page_shuffle_pages = m_page_shuffle_rows = m_page_shuffle_fbp = m_page_shuffle_tbp = 0;
}
