// Constant fills: which draws are clears, the colour they write, and the two ways a clear avoids
// a device draw, written straight into local memory or queued as a clear of whole targets.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>

using namespace GSBlendSel;

namespace {

constexpr uint32_t kPageBytes = 8192;

// A 32-bit colour (or write mask) in the 16-bit layout: the top five bits of each colour byte
// and the top alpha bit.
uint32_t To16BitLayout(uint32_t v)
{
  return ((v >> 3) & 0x1F) | ((v >> 11) & 0x1F) << 5 | ((v >> 19) & 0x1F) << 10 | ((v >> 31) & 1) << 15;
}

// The value a fill leaves in one memory word: the bits of `keep` stay, `set` is written over the
// others. A 24-bit format keeps the top byte of every word.
struct FillRule
{
  uint32_t keep;
  uint32_t set;

  FillRule(uint32_t fmt, uint32_t value, uint32_t mask)
    : keep(fmt == 1 ? mask | 0xFF000000 : mask), set(value & ~keep)
  {
  }
  uint32_t Apply(uint32_t old) const { return (old & keep) | set; }
};

// One 8 KiB page of words of type T under the rule.
template <typename T>
void FillPage(uint8_t* page, const FillRule& rule)
{
  T* w = reinterpret_cast<T*>(page);
  const T keep = static_cast<T>(rule.keep), set = static_cast<T>(rule.set);
  for (uint32_t k = 0; k < kPageBytes / sizeof(T); k++)
    w[k] = static_cast<T>((w[k] & keep) | set);
}

} // namespace

int32_t GSRendererHW::ClassifyConstantFill()
{
  const uint32_t pc = vertex_trace.prim_class;
  const uint32_t count = index_queue->count;
  if (!(pc == 3 || (pc == 2 && count % 6 == 0 && TrianglesFormQuads(false))))
    return 0;
  if (prim->TME || (active_env->SCANMSK.MSK & 2) != 0)
    return 0;
  const GIFRegTEST& test = m_draw_regs.TEST;
  if (test.ATE || test.DATE || (test.ZTE && test.ZTST != GSTestCode::ZtstAlways))
    return 0;
  if ((vertex_trace.eq & GSVertexRangeEq::kColour) != GSVertexRangeEq::kColour && count != 2)
    return 0;
  if (prim->FGE && vertex_trace.min.p[3] != 255.0f)
    return 0;

  const uint32_t channels = g_gs_format_table[m_draw_regs.FRAME.PSM].channel_mask;
  int32_t kind = (static_cast<uint32_t>(m_draw_regs.FRAME.FBMSK) & channels) == 0 ? 1 : 2;
  if (prim->ABE)
  {
    const GIFRegALPHA a = context->ALPHA;
    const bool passes = (a.A == a.B && a.D == Cs) || (a.A != a.B && a.C == Fix && a.FIX == 0 && a.D == Cs) ||
                        (a.A == Cs && a.C == Fix && a.FIX == 128 && a.B == a.D);
    if (!passes)
      kind = 2;
  }
  return kind;
}

uint32_t GSRendererHW::ClearDrawColor()
{
  const GSDrawVertex& v = vertex_queue->buffer[index_queue->buffer[vertex_trace.prim_class == 2 ? 2 : 1]];
  uint32_t c = v.R | v.G << 8 | v.B << 16 | static_cast<uint32_t>(v.A) << 24;
  if (prim->ABE && GSBlendIsConstantZero(context->ALPHA))
    c &= 0xFF000000;
  const uint32_t fmt = g_gs_format_table[m_draw_regs.FRAME.PSM].fmt;
  if (fmt == 1)
    return c & 0xFFFFFF;
  c |= static_cast<uint32_t>(context->FBA.FBA) << 31;
  return fmt == 2 ? c & 0x80F8F8F8 : c;
}

uint32_t GSRendererHW::ClearDrawDepth()
{
  const uint32_t z = vertex_queue->buffer[index_queue->buffer[1]].Z;
  return std::min(z, GSLargestDepth(m_draw_regs.ZBUF.PSM));
}

void GSRendererHW::FillLocalMemoryRect(const GSSwizzleOffset& off, const GSRect& r, uint32_t value)
{
  uint32_t psm = off.psm;
  const uint32_t fbmsk = static_cast<uint32_t>(m_draw_regs.FRAME.FBMSK);
  if (psm == 0 && fbmsk == 0xFF000000)
    psm = 1;
  const GSFormatInfo& f = g_gs_format_table[psm];
  const uint32_t m = f.depth ? 0 : fbmsk;
  if (f.fmt > 2)
    return;
  // In 16-bit formats depth keeps its own 16 bits; colour and its mask move into the 16-bit
  // layout, where mask bits without a place mask nothing.
  const FillRule rule = f.fmt != 2 ? FillRule(f.fmt, value, m)
                        : f.depth  ? FillRule(2, value & 0xFFFF, 0)
                                   : FillRule(2, To16BitLayout(value), To16BitLayout(m));

  const uint32_t fbw = static_cast<uint32_t>(m_draw_regs.FRAME.FBW);
  const int32_t page_w = static_cast<int32_t>(f.page_size.x), page_h = static_cast<int32_t>(f.page_size.y);
  int32_t y = r.top;
  // Whole page rows of a buffer that starts on a page are plain runs of words. Page numbers wrap
  // at the end of memory.
  if (r.left == 0 && r.top == 0 && r.right % page_w == 0 && fbw >= static_cast<uint32_t>(r.right / 64) &&
      off.bp % 32 == 0)
  {
    const int32_t full_rows = r.bottom / page_h;
    const uint32_t pages_per_row = static_cast<uint32_t>(r.right / 64);
    for (int32_t row = 0; row < full_rows; row++)
    {
      const uint32_t first = off.bp / 32 + static_cast<uint32_t>(row) * fbw;
      for (uint32_t i = 0; i < pages_per_row; i++)
      {
        uint8_t* page = mem.storage + ((first + i) & 511) * kPageBytes;
        if (f.fmt == 2)
          FillPage<uint16_t>(page, rule);
        else
          FillPage<uint32_t>(page, rule);
      }
    }
    y = full_rows * page_h;
  }

  // The 24-bit formats are addressed like their 32-bit twins, whose words the rule fills.
  const GSFormatInfo& pf = f.fmt == 1 ? g_gs_format_table[psm & ~1u] : f;
  for (; y < r.bottom; y++)
  {
    for (int32_t x = r.left; x < r.right; x++)
    {
      const int32_t px = x & (kGSRowWrap - 1);
      pf.write_pixel(mem, px, y, rule.Apply(pf.read_pixel(mem, px, y, off.bp, fbw)), off.bp, fbw);
    }
  }
}

void GSRendererHW::RecordClear(uint32_t base, uint32_t width, uint32_t psm)
{
  const uint64_t dest = base | width << 16 | psm << 24;
  draw_transfers.push_back({dest << 32, g_gs_draw_number, renderer_rect, kGSTransferClear});
}

bool GSRendererHW::ClearInLocalMemory(bool skip_color, bool color_partial, bool color_done, uint32_t color_end_block,
                                      bool skip_depth, bool depth_keep, bool depth_done, uint32_t depth_end_block)
{
  const GSRect& r = renderer_rect;
  const GIFRegFRAME frame = m_draw_regs.FRAME;
  const GIFRegZBUF zbuf = m_draw_regs.ZBUF;
  const uint32_t fbw = static_cast<uint32_t>(frame.FBW);
  if (coverage_kind == kGSCoverageGaps || r.right - r.left < static_cast<int32_t>(fbw * 64) - 64)
    return false;

  const uint32_t fbmsk = static_cast<uint32_t>(frame.FBMSK);
  if (!skip_color)
  {
    const uint32_t base = static_cast<uint32_t>(frame.FBP) * 32, psm = static_cast<uint32_t>(frame.PSM);
    if (!color_partial || (DrawIsOpaque() && fbmsk != 0))
      FillLocalMemoryRect(GSSwizzleOffset(base, fbw, psm), r, ClearDrawColor());
    const uint32_t first = GSLocalMemory::FirstBlockOfRect(base, fbw, psm, r);
    if (color_partial || !color_done)
    {
      m_texture_cache->InvalidateTargetsInRange(first, color_end_block, psm, fbw, fbmsk, true);
    }
    else
    {
      m_texture_cache->InvalidateMemoryRect(base, fbw, psm, r, false);
      m_texture_cache->InvalidateTargetsInRange(first, color_end_block, psm, fbw, fbmsk, false);
      RecordClear(base, fbw, psm);
    }
  }

  if (!depth_keep && !skip_depth)
  {
    const uint32_t base = static_cast<uint32_t>(zbuf.ZBP) * 32, psm = static_cast<uint32_t>(zbuf.PSM);
    FillLocalMemoryRect(GSSwizzleOffset(base, fbw, psm), r, ClearDrawDepth());
    if (depth_done)
    {
      m_texture_cache->InvalidateMemoryRect(base, fbw, psm, r, false);
      m_texture_cache->InvalidateTargetsInRange(GSLocalMemory::FirstBlockOfRect(base, fbw, psm, r), depth_end_block,
                                                psm, fbw, 0, false);
      RecordClear(base, fbw, psm);
    }
  }
  return (skip_depth || depth_done) && (skip_color || color_done);
}

bool GSRendererHW::QueueFullTargetClears(GSTextureCache::Target* rt, GSTextureCache::Target* ds, bool skip_rt,
                                         bool skip_ds)
{
  if ((vertex_trace.eq & 0x4FFFF) != 0x4FFFF)
    return false;
  GSDevice& device = *g_active_gs_device;
  const GSRect& r = renderer_rect;

  bool color_ok = rt == nullptr;
  if (rt && !skip_rt)
  {
    const uint32_t frame_fmt = g_gs_format_table[m_draw_regs.FRAME.PSM].fmt;
    // A dithered 16-bit fill is no constant in the target.
    const bool dithered = active_env->DTHE.DTHE && g_gs_active_options.dithering_ps2 != 0 && frame_fmt == 2 &&
                          (active_env->DIMX.U64 & 0x7777777777777777) != 0;
    if (!dithered && GSRects::Contains(r, rt->valid_rect))
    {
      uint32_t c = ClearDrawColor();
      const uint32_t a = c >> 24;
      const bool has_alpha = g_gs_format_table[rt->TEX0.PSM].trbpp != 24;
      const bool low_alpha = c < 0x81000000 && has_alpha;
      if (rt->alpha_corrected || low_alpha)
      {
        // The GPU holds alpha doubled, so that 0x80 reads back as full intensity.
        if (low_alpha)
        {
          c = (c & 0xFFFFFF) | std::min(2 * a, 255u) << 24;
          rt->alpha_corrected = true;
        }
        else
        {
          rt->alpha_corrected = false;
        }
      }
      device.QueueTargetClear(rt->texture, c);
      rt->dirty.clear();
      if (has_alpha)
      {
        rt->alpha_max = rt->alpha_min = static_cast<int32_t>(a);
        if (!rt->is_32bit_format)
        {
          rt->alpha_max &= 0x80;
          rt->alpha_min &= 0x80;
        }
      }
      rt->alpha_range = false;
      color_ok = true;
    }
  }

  if (ds && !skip_ds)
  {
    if (!GSRects::Contains(r, ds->valid_rect))
      return false;
    const uint32_t z = ClearDrawDepth();
    device.QueueDepthClear(ds->texture, static_cast<float>(z) * 0x1p-32f);
    ds->dirty.clear();
    int32_t top = static_cast<int32_t>(z >> 24);
    if (g_gs_format_table[ds->TEX0.PSM].bpp == 16)
      top &= ~0x7F;
    ds->alpha_max = ds->alpha_min = top;
    return color_ok;
  }
  return ds == nullptr && color_ok;
}
