// A draw that samples a target it also renders into: the shader reads the frame buffer at its own
// pixel where it can, the target stays bound (with a barrier) where the texels read lie outside
// what the draw writes, otherwise the draw reads a copy of the texels taken before it starts.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSRegisterCodes.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <algorithm>
#include <cmath>

using Target = GSTextureCache::Target;

namespace {

struct PageColumnRow
{
  int32_t x, y;
};

// The first texel's page, with the offsets a REGION_REPEAT adds, in pages of the texture format.
PageColumnRow FirstTexelPage(const GSVertexRangeTracker& vt, const GIFRegCLAMP& clamp, const GSFormatInfo& tf)
{
  const int32_t u = static_cast<int32_t>(vt.min.t[0]) + (clamp.WMS == GSWrapMode::RegionRepeat ? clamp.MAXU : 0);
  const int32_t v = static_cast<int32_t>(vt.min.t[1]) + (clamp.WMT == GSWrapMode::RegionRepeat ? clamp.MAXV : 0);
  return {u / static_cast<int32_t>(tf.page_size.x), v / static_cast<int32_t>(tf.page_size.y)};
}

GSRect Widened(const GSRect& r, int32_t by)
{
  return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

// `r` at scale `s` in units of a texture of w x h texels.
GSRectF NormalizedAtScale(const GSRect& r, float s, float w, float h)
{
  const GSRectF f = GSRects::Scaled(r, s);
  return {f.left / w, f.top / h, f.right / w, f.bottom / h};
}

} // namespace

GSRect GSRendererHW::TexelsReadRect(const GSTextureCache::Source& src) const
{
  const GSVertexRangeTracker& vt = vertex_trace;
  GSRect c = {static_cast<int32_t>(std::floor(vt.min.t[0])), static_cast<int32_t>(std::floor(vt.min.t[1])),
              static_cast<int32_t>(std::ceil(vt.max.t[0])), static_cast<int32_t>(std::ceil(vt.max.t[1]))};
  const GIFRegTEX0& tex0 = m_draw_regs.TEX0;
  const GSRect region = src.region.ToRect(1 << tex0.TW, 1 << tex0.TH);
  return GSRects::Offset(c, region.left, region.top);
}

GSRendererHW::HazardOutcome GSRendererHW::ResolveSourceHazard(const GSHWDrawState& d, float* bound_scale)
{
  const GSTextureCache::Source& src = *d.src;
  GSHWDrawDesc& desc = m_draw_desc;
  Target* origin = src.from_target;
  const GIFRegTEX0& tex0 = m_draw_regs.TEX0;
  const bool run = m_shuffle_run_open;
  const int32_t tex_off = origin ? static_cast<int32_t>(tex0.TBP0) - static_cast<int32_t>(src.from_target_TEX0.TBP0)
                                 : 0;
  const int32_t frame_off =
    d.rt ? static_cast<int32_t>(m_draw_regs.FRAME.FBP * 32) - static_cast<int32_t>(d.rt->TEX0.TBP0) : 0;
  // The texels read, where they would meet what the draw writes.
  const bool reads_drawn_area = !GSRects::IsEmpty(GSRects::ClampInto(TexelsReadRect(src), renderer_rect));

  if (origin && m_native_scale_draw)
    return CopyHazardSource(d, *origin, bound_scale);

  if (d.rt && desc.source_texture == d.rt->texture)
  {
    const GSRect& c = m_texture_coverage.rect;
    const int32_t rect[4] = {c.left, c.top, c.right, c.bottom};
    if (CanSampleTargetDirectly(d.rt, &src, rect) && (!run || RunTextureAtFramePage(d)))
    {
      // The shader reads the frame buffer at its own pixel.
      desc.source_texture = nullptr;
      desc.ps.tex_is_fb = 1;
      const GSDevice::FeatureSupport& features = g_active_gs_device->Features();
      if (prim_overlap == kGSPrimOverlapNone || (!features.texture_barrier && !features.copy_barrier))
        desc.require_one_barrier = true;
      else
        desc.require_full_barrier = true;
      return HazardOutcome::Bound;
    }
    if (run || reads_drawn_area || !TrySampleTargetInPlace(true))
      return CopyHazardSource(d, *d.rt, bound_scale);
    *bound_scale = d.rt->scale;
    return HazardOutcome::Bound;
  }

  if (d.ds && desc.source_texture == desc.depth_target)
  {
    if (!run || tex_off == frame_off)
    {
      const GIFRegTEST& test = m_draw_regs.TEST;
      const bool no_depth_write =
        (test.ZTE && test.ZTST == GSTestCode::ZtstNever) ||
        (test.ATE && test.ATST == GSTestCode::AtstNever && test.AFAIL != GSTestCode::AfailZbOnly) || !test.ZTE ||
        m_draw_regs.ZBUF.ZMSK;
      if ((no_depth_write || (!run && !reads_drawn_area)) && TrySampleTargetInPlace(true))
      {
        *bound_scale = d.ds->scale;
        return HazardOutcome::Bound;
      }
    }
    return CopyHazardSource(d, *d.ds, bound_scale);
  }

  if (origin && run)
  {
    // A run reading the page the frame sits on needs nothing more.
    if (RunTextureAtFramePage(d))
      return HazardOutcome::Bound;
    return CopyHazardSource(d, *origin, bound_scale);
  }
  return HazardOutcome::Bound;
}

bool GSRendererHW::RunTextureAtFramePage(const GSHWDrawState& d) const
{
  const GSTextureCache::Source& src = *d.src;
  if (!src.from_target)
    return false;
  const int32_t tex_off =
    static_cast<int32_t>(m_draw_regs.TEX0.TBP0) - static_cast<int32_t>(src.from_target_TEX0.TBP0);
  const int32_t frame_off =
    d.rt ? static_cast<int32_t>(m_draw_regs.FRAME.FBP * 32) - static_cast<int32_t>(d.rt->TEX0.TBP0) : 0;
  const GSFormatInfo& ff = g_gs_format_table[m_draw_regs.FRAME.PSM];
  const PageColumnRow first = FirstTexelPage(vertex_trace, m_draw_regs.CLAMP, g_gs_format_table[m_draw_regs.TEX0.PSM]);
  return tex_off == frame_off && renderer_rect.left / static_cast<int32_t>(ff.page_size.x) == first.x &&
         renderer_rect.top / static_cast<int32_t>(ff.page_size.y) == first.y;
}

GSRendererHW::PageOffset GSRendererHW::RunTexturePageOffset(const Target& t) const
{
  // The texture's pages counted from the target's base: its own distance in blocks, then the
  // first texel's page in rows of the texture's width.
  const GIFRegTEX0& tex0 = m_draw_regs.TEX0;
  const GSFormatInfo& tf = g_gs_format_table[tex0.PSM];
  const int32_t tex_pages_per_row =
    std::max<int32_t>(1, static_cast<int32_t>(tex0.TBW) * 64 / static_cast<int32_t>(tf.page_size.x));
  const PageColumnRow first = FirstTexelPage(vertex_trace, m_draw_regs.CLAMP, tf);
  const int32_t tex_off = static_cast<int32_t>(tex0.TBP0) - static_cast<int32_t>(t.TEX0.TBP0);
  const int32_t page = tex_off / 32 + first.y * tex_pages_per_row + first.x;
  // The same page in the target's rows.
  const int32_t tbw = std::max<int32_t>(1, static_cast<int32_t>(t.TEX0.TBW));
  const GSExtent tpage = g_gs_format_table[t.TEX0.PSM].page_size;
  const int32_t row = page >= 0 ? page / tbw : -((-page + tbw - 1) / tbw);
  return {(page - row * tbw) * static_cast<int32_t>(tpage.x), row * static_cast<int32_t>(tpage.y)};
}

GSRendererHW::HazardOutcome GSRendererHW::CopyHazardSource(const GSHWDrawState& d, const Target& t,
                                                           float* bound_scale)
{
  const GSTextureCache::Source& src = *d.src;
  GSHWDrawDesc& desc = m_draw_desc;
  GSDevice& device = *g_active_gs_device;
  GSTexture* from = desc.source_texture;
  const GSRect whole = {0, 0, t.unscaled_size.width, t.unscaled_size.height};
  const bool native = m_native_scale_draw;
  const bool depth = from->IsDepthStencil();

  GSRect area;
  PageOffset o;
  if (m_shuffle_run_open)
  {
    area = GSRects::ClampInto({renderer_rect.left, renderer_rect.top, renderer_rect.right + 1, renderer_rect.bottom + 1},
                              whole);
    if (!RunTextureAtFramePage(d))
    {
      // The run's texture starts on another page of `t`: read there, in place when the target
      // can be read while drawn or is no target of the draw, else from a copy of that page.
      // The draw's texture coordinates follow its rectangle: its origin reads the page's.
      const PageOffset page = RunTexturePageOffset(t);
      o = {page.x - renderer_rect.left, page.y - renderer_rect.top};
      // Pages the draw also writes are read from the copy: one draw does not see its own writes.
      const bool reads_written = src.from_target == d.rt &&
                                 !GSRects::IsEmpty(GSRects::Intersect(GSRects::Offset(area, o.x, o.y), renderer_rect));
      if (!reads_written && (TrySampleTargetInPlace(false) || (src.from_target != d.rt && src.from_target != d.ds)))
      {
        desc.cb_ps.ChannelShuffleOffset[0] = src.scale * static_cast<float>(o.x);
        desc.cb_ps.ChannelShuffleOffset[1] = src.scale * static_cast<float>(o.y);
        *bound_scale = t.scale;
        return HazardOutcome::Bound;
      }
      area = GSRects::ClampInto(GSRects::Offset(area, o.x, o.y), whole);
    }
  }
  else if (native || depth)
  {
    area = whole;
  }
  else
  {
    const GIFRegTEX0& tex0 = m_draw_regs.TEX0;
    const GIFRegCLAMP& clamp = m_draw_regs.CLAMP;
    const int32_t tw = 1 << tex0.TW, th = 1 << tex0.TH;
    area = m_shuffle_kind != 0 ? GSRect{0, 0, tw, th} : m_texture_coverage.rect;
    // A region wrap whose bounds lie past the texture reads up to the target's edge.
    const auto beyond = [](uint32_t mode, uint32_t min, uint32_t max, int32_t size) {
      return (mode == GSWrapMode::RegionClamp && static_cast<int32_t>(max) >= size) ||
             (mode == GSWrapMode::RegionRepeat && static_cast<int32_t>(min | max) >= size);
    };
    if (beyond(clamp.WMS, clamp.MINU, clamp.MAXU, tw))
      area.right = whole.right;
    if (beyond(clamp.WMT, clamp.MINV, clamp.MAXV, th))
      area.bottom = whole.bottom;
    area = GSRects::ClampInto(area, whole);
    if (src.from_target && (src.region.HasX() || src.region.HasY()))
    {
      const GSRect region = src.region.ToRect(t.unscaled_size.width, t.unscaled_size.height);
      area = GSRects::ClampInto(GSRects::Offset(area, region.left, region.top), region);
    }
  }

  if (GSRects::IsEmpty(area))
    return HazardOutcome::Untextured;

  // The copy keeps the target's layout, so the draw's texture coordinates stay as they are.
  const float scale = native ? 1.0f : t.scale;
  const GSSize size = {static_cast<int32_t>(std::ceil(t.unscaled_size.width * scale)),
                       static_cast<int32_t>(std::ceil(t.unscaled_size.height * scale))};
  GSTexture* copy = device.GetTextureLikeWithSizeVector(from, size, false, true);
  if (!copy)
  {
    // Drawing on untextured would write wrong pixels: the draw gives up as without a source.
    LogError("HW: Failed to allocate %dx%d texture for hazard copy", size.width, size.height);
    return HazardOutcome::Failed;
  }

  const float fw = static_cast<float>(from->GetWidth()), fh = static_cast<float>(from->GetHeight());
  const GSRect widened = GSRects::ClampInto(Widened(area, 1), whole);
  if (native && !depth && t.scale == std::floor(t.scale))
  {
    const int32_t offset = g_gs_active_options.UserHacks_HalfPixelOffset == 4 ? static_cast<int32_t>(t.scale) : 0;
    device.DownsampleFiltered(from, copy, static_cast<uint32_t>(t.scale), offset, offset, GSRects::Scaled(widened, 1.0f));
  }
  else
  {
    // The page a run reads lands where the draw's coordinates look for it.
    const GSRect copied = native ? area : widened;
    device.StretchRectBetweenFormats(from, NormalizedAtScale(copied, t.scale, fw, fh), copy,
                                     GSRects::Scaled(GSRects::Offset(copied, -o.x, -o.y), scale), false, 32, 32);
  }
  desc.source_texture = copy;
  m_hazard_copy = copy;
  *bound_scale = scale;
  return HazardOutcome::Copied;
}

void GSRendererHW::ReleaseHazardCopy()
{
  if (m_hazard_copy)
    g_active_gs_device->ReturnToPool(m_hazard_copy);
  m_hazard_copy = nullptr;
}
