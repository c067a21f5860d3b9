// Frame-mask and channel-shuffle emulation: FBMSK becomes the device's colour write mask and,
// where it splits a channel, the shader's frame mask; a channel shuffle (narrow quads moving the
// bytes of 32-bit pixels through a 16-bit view) becomes one rectangle over the whole shuffled
// area of the 32-bit target, whose shader moves the channels.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>
#include <cmath>

namespace {

// A rectangle rounded to the 8-column halves of the 16-pixel groups a shuffle works in: kind 8
// (2x2 quads) narrower than 8 keeps its pixels, right and bottom being exclusive edges already.
GSRect RoundToHalves(float x0, float y0, float x1, float y1, uint32_t kind)
{
  // Coordinates far outside any buffer (large ST over a small Q) stay representable.
  const auto fit = [](float v) { return std::clamp(v, -65536.0f, 65536.0f); };
  x0 = fit(x0), y0 = fit(y0), x1 = fit(x1), y1 = fit(y1);
  if (kind != 8 || x1 - x0 >= 8.0f)
  {
    const auto n = [](float v) { return std::nearbyint(v / 8.0f) * 8.0f; };
    const float nx0 = n(x0), ny0 = n(y0), nx1 = n(x1), ny1 = n(y1);
    return {static_cast<int32_t>(nx0), static_cast<int32_t>(ny0 + std::trunc(y0 - ny0)), static_cast<int32_t>(nx1),
            static_cast<int32_t>(ny1 + std::trunc(y1 - ny1))};
  }
  return {static_cast<int32_t>(std::floor(x0)), static_cast<int32_t>(std::floor(y0)),
          static_cast<int32_t>(std::ceil(x1)), static_cast<int32_t>(std::ceil(y1))};
}

// Whole 16-pixel groups: an odd number of halves covers its group, an even one moves onto the
// half pair it starts in.
void FixColumns(GSRect& r)
{
  const int32_t w = r.right - r.left;
  if (w < 8 || (w & 8) == 0)
  {
    if (r.left & 8)
    {
      r.left -= 8;
      r.right -= 8;
    }
    else if (r.right & 8)
    {
      r.left |= 8;
      r.right += 8;
    }
  }
  else
  {
    r.left &= ~15;
    r.right = (r.right + 15) & ~15;
  }
}

GSRect ShuffleRect(float x0, float y0, float x1, float y1, uint32_t kind)
{
  GSRect r = RoundToHalves(x0, y0, x1, y1, kind);
  FixColumns(r);
  return r;
}

void HalveX(GSRect& r)
{
  r.left /= 2;
  r.right /= 2;
}

void HalveY(GSRect& r)
{
  r.top /= 2;
  r.bottom /= 2;
}

// The 16-bit view of FBMSK: R, G, B in 5 bits each and the alpha bit, as a 16-bit pixel holds them.
uint32_t Mask16(uint32_t fbmsk)
{
  return ((fbmsk >> 3) & 0x1F) | ((fbmsk >> 11) & 0x1F) << 5 | ((fbmsk >> 19) & 0x1F) << 10 | ((fbmsk >> 31) & 1)
                                                                                                  << 15;
}

} // namespace

// The rectangles a shuffle draw becomes: where it draws, what it reads and its scissor.
struct GSRendererHW::ShuffleGeometry
{
  GSRect draw, tex, scissor;
};

void GSRendererHW::ApplyShuffleOrWriteMask(GSTextureCache::Target* rt, const GSTextureCache::Source* src)
{
  GSHWDrawDesc& desc = m_draw_desc;
  GSHWDrawDesc::PixelShaderKey& ps = desc.ps;
  const uint8_t level = g_gs_active_options.accurate_blending_unit;
  if (m_shuffle_kind == 0)
  {
    const GSFormatInfo& f = g_gs_format_table[m_draw_regs.FRAME.PSM];
    ps.dst_fmt = f.fmt;
    const uint32_t masked = f.channel_mask & static_cast<uint32_t>(m_draw_regs.FRAME.FBMSK);
    bool partial = false, partial_rgb = false;
    for (int c = 0; c < 4; c++)
    {
      const uint32_t byte = (masked >> (8 * c)) & 0xFF;
      const uint32_t all = (f.channel_mask >> (8 * c)) & 0xFF;
      if (byte != all)
        desc.colormask |= 1 << c;
      const bool split = byte != 0 && byte != all;
      partial |= split;
      partial_rgb |= split && c < 3;
    }
    ps.fbmask = partial && level != 0;
    if (!ps.fbmask)
      return;
    for (int c = 0; c < 4; c++)
      desc.cb_ps.FbMask[c] = static_cast<int32_t>((masked >> (8 * c)) & 0xFF);
    const GSDevice::FeatureSupport& features = g_active_gs_device->Features();
    if (prim->ABE && partial_rgb && (features.texture_barrier || features.copy_barrier))
      desc.require_full_barrier = true;
    else
      desc.require_one_barrier = true;
    return;
  }

  if (vertex_trace.prim_class == 2 || vertex_trace.prim_class == 3)
    RewriteShuffleGeometry(rt, src);

  const uint32_t route = m_shuffle_channels;
  ps.dst_fmt = 0;
  ps.shuffle = 1;
  ps.shuffle_same = (route & 0x100) != 0;
  ps.real16src = m_shuffle_extra;
  ps.process_ba = ((route & 0x1CA) ? 1 : 0) | ((route & 0x1C5) ? 2 : 0);
  ps.process_rg = ((route & 0x35) ? 1 : 0) | ((route & 0x3A) ? 2 : 0);
  ps.shuffle_across = (route & 0x10F) != 0;
  ps.write_rg = (route & 0x3A) != 0 && m_draw_regs.TEST.DATE;

  // The mask byte of each destination channel: the low byte of the 16-bit mask for red and blue,
  // the high byte for green and alpha; 255 for a channel no route writes.
  const uint32_t m = Mask16(static_cast<uint32_t>(m_draw_regs.FRAME.FBMSK));
  const uint32_t lo = m & 0xFF, hi = m >> 8;
  const uint32_t bytes[4] = {(route & 0x012) ? lo : 255, (route & 0x028) ? hi : 255, (route & 0x041) ? lo : 255,
                             (route & 0x184) ? hi : 255};
  bool partial = false;
  for (int c = 0; c < 4; c++)
  {
    if (bytes[c] != 255)
      desc.colormask |= 1 << c;
    partial |= bytes[c] != 0 && bytes[c] != 255;
  }
  ps.fbmask = partial && level != 0;
  if (ps.fbmask)
  {
    for (int c = 0; c < 4; c++)
      desc.cb_ps.FbMask[c] = static_cast<int32_t>(bytes[c]);
    desc.require_one_barrier = true;
  }
  if (bytes[3] != 255)
    rt->valid_alpha_low = rt->valid_alpha_high = true;

  m_page_shuffle_pages = m_page_shuffle_rows = m_page_shuffle_fbp = m_page_shuffle_tbp = 0;
  GIFRegCLAMP& clamp = m_draw_regs.CLAMP;
  const auto plain = [](uint32_t mode) {
    return mode == GSWrapMode::RegionClamp ? GSWrapMode::Clamp : mode == GSWrapMode::RegionRepeat ? GSWrapMode::Repeat : mode;
  };
  clamp.WMS = plain(static_cast<uint32_t>(clamp.WMS));
  clamp.WMT = plain(static_cast<uint32_t>(clamp.WMT));
  const GSRect& v = rt->valid_rect;
  const GSRect& r = renderer_rect;
  const bool covers = r.left <= v.left && r.top <= v.top && v.right <= r.right && v.bottom <= r.bottom;
  prim_overlap = covers ? kGSPrimOverlapNone : kGSPrimOverlapSome;
}

bool GSRendererHW::DrawFitsOnePage() const
{
  const GSExtent page = g_gs_format_table[m_draw_regs.FRAME.PSM].page_size;
  return renderer_rect.right - renderer_rect.left <= static_cast<int32_t>(page.x) &&
         renderer_rect.bottom - renderer_rect.top <= static_cast<int32_t>(page.y);
}

void GSRendererHW::RewriteShuffleGeometry(GSTextureCache::Target* rt, const GSTextureCache::Source* src)
{
  const uint32_t kind = m_shuffle_kind;
  GSVertexRangeTracker& vt = vertex_trace;
  GSRect& sc = context->scissor;
  ShuffleGeometry g = {ShuffleRect(vt.min.p[0], vt.min.p[1], vt.max.p[0], vt.max.p[1], kind),
                       ShuffleRect(vt.min.t[0], vt.min.t[1], vt.max.t[0], vt.max.t[1], kind),
                       ShuffleRect(static_cast<float>(sc.left), static_cast<float>(sc.top),
                                   static_cast<float>(sc.right), static_cast<float>(sc.bottom), kind)};
  // A merged page-by-page shuffle covers its pages in the 16-bit frame's units too: it is mapped
  // onto the 32-bit target as any shuffle, or it would draw twice its rows.
  if (m_page_shuffle_pages == 0 || kind != 9)
    MapShuffleToTarget(g, rt, src);

  vt.min.p[0] = static_cast<float>(g.draw.left), vt.min.p[1] = static_cast<float>(g.draw.top);
  vt.max.p[0] = static_cast<float>(g.draw.right), vt.max.p[1] = static_cast<float>(g.draw.bottom);
  vt.min.t[0] = static_cast<float>(g.tex.left), vt.min.t[1] = static_cast<float>(g.tex.top);
  vt.max.t[0] = static_cast<float>(g.tex.right), vt.max.t[1] = static_cast<float>(g.tex.bottom);
  sc = g.scissor;
  renderer_rect = g.draw;
  EmitShuffleRectangle(g, rt->scale);
}

void GSRendererHW::MapShuffleToTarget(ShuffleGeometry& g, const GSTextureCache::Target* rt,
                                      const GSTextureCache::Source* src)
{
  const uint32_t kind = m_shuffle_kind;
  const GIFRegFRAME& frame = m_draw_regs.FRAME;
  const GIFRegTEX0& tex0 = m_draw_regs.TEX0;
  const int32_t fbw = static_cast<int32_t>(frame.FBW);
  const int32_t tbw = static_cast<int32_t>(tex0.TBW);
  const int32_t rt_tbw = static_cast<int32_t>(rt->TEX0.TBW);
  // The 16-bit view lays the blocks of a 32-bit page out transposed. A walk of 8 x 8 quads that
  // steps down the screen while its texels step across undoes that for 32-bit texels (kind 7),
  // so one rectangle draws it exactly. Over 16-bit texels (kinds 6 and 9) the same walk moves
  // whole blocks across the 32-bit page and alternates the half each quad reads: the rectangle
  // keeps every pixel on its own block and half, so those pixels may differ in any byte.
  if (kind == 6 || kind == 7)
  {
    const auto halve = fbw == 2 * rt_tbw ? HalveX : HalveY;
    halve(g.draw);
    halve(g.scissor);
    return;
  }
  if (kind == 8 || kind == 10)
    return;
  if (kind == 9)
  {
    g.draw = g.scissor = {0, 0, rt->unscaled_size.width, rt->unscaled_size.height};
    g.tex = {0, 0, src ? src->unscaled_size.width : 0, src ? src->unscaled_size.height : 0};
    return;
  }

  const bool tex = !m_shuffle_extra;
  const GSTextureCache::Target* t = src && src->from_target_flag ? src->from_target : nullptr;
  const auto halve_x = [&] {
    HalveX(g.draw);
    HalveX(g.scissor);
    if (tex)
      HalveX(g.tex);
  };
  const auto halve_y = [&] {
    const ShuffleGeometry before = g;
    HalveY(g.draw);
    HalveY(g.scissor);
    if (!tex)
      return;
    HalveY(g.tex);
    // A source twice as wide as the frame, drawn at its full width past its valid rows, holds
    // the frame's rows four to one with its columns doubled.
    if (t && tbw == fbw && static_cast<int32_t>(t->TEX0.TBW) == 2 * tbw && tbw * 64 == before.draw.right &&
        g.draw.bottom > t->valid_rect.bottom)
    {
      for (GSRect* r : {&g.draw, &g.scissor, &g.tex})
      {
        const GSRect& b = r == &g.draw ? before.draw : r == &g.scissor ? before.scissor : before.tex;
        *r = {b.left * 2, b.top / 4, b.right * 2, b.bottom / 4};
      }
    }
  };

  const GSRect d = g.draw;
  const GSRect& valid = rt->valid_rect;
  if (tex0.TBP0 == frame.FBP * 32)
  {
    const int32_t page_w = static_cast<int32_t>(g_gs_format_table[frame.PSM].page_size.x);
    if ((d.right - d.left) / page_w != 1 && d.bottom <= valid.bottom && (fbw * 64 < d.right || rt_tbw < fbw))
      halve_x();
    else
      halve_y();
    return;
  }

  const bool wide = t && static_cast<int32_t>(t->TEX0.TBW) * 64 < t->valid_rect.right / 2;
  const int32_t pages = std::max(1, d.right / 64);
  bool fits = true;
  if ((d.bottom > valid.bottom) != (d.right <= valid.right))
    fits = DrawFitsOnePage() && d.bottom - d.top > 32;
  if (!wide && !fits && rt_tbw % pages != 0)
    return;

  const GIFRegCLAMP& clamp = context->CLAMP;
  int32_t lim = std::min(d.right, 1 << tex0.TW);
  if (clamp.WMS == GSWrapMode::RegionRepeat)
    lim = std::min(lim, static_cast<int32_t>((clamp.MAXU | clamp.MINU) & 0x3FF));
  else if (clamp.WMS == GSWrapMode::RegionClamp)
    lim = std::min(lim, static_cast<int32_t>(clamp.MAXU));

  // The next draw reading this frame as a 32-bit texture tells how wide the 32-bit data lies.
  const GSDrawContext& live = env.CTXT[env.PRIM.CTXT];
  if (env.PRIM.TME && live.TEX0.TBP0 == frame.FBP * 32 && g_gs_format_table[live.TEX0.PSM].bpp == 32)
  {
    const int32_t otw = static_cast<int32_t>(live.TEX0.TBW), half = (fbw + 1) / 2;
    if (half <= otw)
    {
      if ((fbw != 1 && otw == half && fbw * 64 <= lim) || (fits && 2 * valid.right <= d.right))
        halve_x();
      else
        halve_y();
      return;
    }
  }

  if (wide)
    lim = t->valid_rect.right;
  else if (t)
    lim = static_cast<int32_t>(t->TEX0.TBW) * 64;
  const int32_t src_tbw = static_cast<int32_t>(t ? t->TEX0.TBW : src ? src->TEX0.TBW : tex0.TBW);
  if (lim * 2 <= tbw * 64 && src_tbw != tbw)
    halve_x();
  else
    halve_y();
}

void GSRendererHW::EmitShuffleRectangle(const ShuffleGeometry& g, float rt_scale)
{
  GSDrawVertex* vertices = vertex_queue->buffer.get();
  uint16_t* indices = index_queue->buffer.get();
  const bool quads = vertex_trace.prim_class == 2;
  const GSDrawVertex tmpl = vertices[indices[quads ? 2 : 1]];
  const int32_t ofx = static_cast<int32_t>(context->XYOFFSET.OFX);
  const int32_t ofy = static_cast<int32_t>(context->XYOFFSET.OFY);
  const float half = vertex_trace.filter.lod_linear ? 0.5f / rt_scale : 0.0f;
  const float tw = static_cast<float>(1 << m_draw_regs.TEX0.TW), th = static_cast<float>(1 << m_draw_regs.TEX0.TH);
  const auto corner = [&](int32_t x, int32_t y, int32_t u, int32_t v) {
    GSDrawVertex out = tmpl;
    out.X = static_cast<uint16_t>(x * 16 + ofx);
    out.Y = static_cast<uint16_t>(y * 16 + ofy);
    const float fu = static_cast<float>(u) + half, fv = static_cast<float>(v) + half;
    if (prim->FST)
    {
      out.U = static_cast<uint16_t>(std::clamp(fu * 16.0f, 0.0f, 65535.0f));
      out.V = static_cast<uint16_t>(std::clamp(fv * 16.0f, 0.0f, 65535.0f));
    }
    else
    {
      out.S = fu / tw;
      out.T = fv / th;
      out.Q = 1.0f;
    }
    return out;
  };
  const GSRect& r = g.draw;
  const GSRect& t = g.tex;
  if (quads)
  {
    vertices[0] = corner(r.left, r.top, t.left, t.top);
    vertices[1] = corner(r.right, r.top, t.right, t.top);
    vertices[2] = corner(r.left, r.bottom, t.left, t.bottom);
    vertices[3] = corner(r.right, r.bottom, t.right, t.bottom);
    static constexpr uint16_t kQuad[6] = {0, 1, 2, 1, 2, 3};
    std::copy(kQuad, kQuad + 6, indices);
  }
  else
  {
    vertices[0] = corner(r.left, r.top, t.left, t.top);
    vertices[1] = corner(r.right, r.bottom, t.right, t.bottom);
    indices[0] = 0;
    indices[1] = 1;
  }
  const uint32_t count = quads ? 4 : 2;
  vertex_queue->head = vertex_queue->tail = vertex_queue->next = count;
  index_queue->count = quads ? 6 : 2;
  batch_sizes.clear();
  batch_rects.clear();
}
