// The alpha range a frame target holds before and after a draw, and whether the draw may keep
// the target's alpha in corrected form (alpha up to 128 stored over the device's whole range).
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"

#include <algorithm>
#include <bit>

using namespace GSBlendSel;

namespace {

bool Inside(const GSRect& inner, const GSRect& outer)
{
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

} // namespace

const GSAlphaRange& GSRendererHW::SourceAlphaRange()
{
  if (!vertex_trace.alpha_valid)
    UpdateAlphaRange(0, 500);
  return vertex_trace.alpha;
}

void GSRendererHW::UpdateTargetAlphaRange(GSTextureCache::Target* rt, GSTextureCache::Target* ds,
                                          const uint8_t* date_on, int32_t* dst_min, int32_t* dst_max,
                                          int32_t* new_min, int32_t* new_max)
{
  const GSHWDrawDesc& desc = m_draw_desc;
  const GIFRegTEST test = m_draw_regs.TEST;
  const GSVertexRangeTracker& vt = vertex_trace;
  if (rt)
  {
    *dst_min = *new_min = rt->alpha_min;
    *dst_max = *new_max = rt->alpha_max;
    if (g_gs_format_table[rt->TEX0.PSM].trbpp == 24)
      *dst_min = *dst_max = 128;
    const int32_t fba = context->FBA.FBA ? 0x80 : 0;
    const GSFormatInfo& frame_fmt = g_gs_format_table[m_draw_regs.FRAME.PSM];

    if (m_shuffle_kind != 0)
    {
      if (desc.colormask & 8)
      {
        const GIFRegTEXA texa = m_draw_regs.TEXA;
        const int32_t hi = static_cast<int32_t>(texa.TA0 | texa.TA1 | 0x7F);
        const int32_t lo = static_cast<int32_t>(texa.TA0 & texa.TA1 & 0x80);
        const GSRect box = {static_cast<int32_t>(vt.min.p[0]), static_cast<int32_t>(vt.min.p[1]),
                            static_cast<int32_t>(vt.max.p[0]), static_cast<int32_t>(vt.max.p[1])};
        if (Inside(rt->valid_rect, box) && m_draw_regs.FRAME.FBMSK < 0x40000)
        {
          *new_max = hi | fba;
          *new_min = lo | fba;
        }
        else
        {
          *new_max = std::max(*new_max, hi) | fba;
          *new_min = std::min(*new_min, lo);
        }
        rt->alpha_range = true;
      }
    }
    else if ((frame_fmt.channel_mask & 0xFF000000) != 0)
    {
      const GSAlphaRange& as = SourceAlphaRange();
      const int32_t wmax = as.max | fba, wmin = as.min | fba;
      const bool test_cannot_reject =
        !test.ATE || test.ATST == GSTestCode::AtstAlways || test.AFAIL == GSTestCode::AfailFbOnly ||
        (test.AFAIL == GSTestCode::AfailRgbOnly && frame_fmt.trbpp != 32);
      const bool full = DrawCoversTargetWithoutOverlap(rt) && test_cannot_reject && !*date_on && DepthTestIsTrivial();
      const int32_t kept = !(desc.colormask & 8) ? 0xFF : (desc.ps.fbmask ? desc.cb_ps.FbMask[3] & 0xFF : 0);
      const int32_t fa = static_cast<int32_t>(g_gs_format_table[rt->TEX0.PSM].channel_mask >> 24);
      const int32_t km = fa & kept;
      if (km == 0)
      {
        *new_max = full ? wmax : std::max(*new_max, wmax);
        *new_min = full ? wmin : std::min(*new_min, wmin);
      }
      else if (km != fa)
      {
        const int32_t old = (*new_max != *new_min && rt->alpha_range)
                              ? (1 << std::bit_width(static_cast<uint32_t>(*new_max))) - 1
                              : (*new_min | *new_max);
        const int32_t cand = (old & kept) | (wmax & ~kept & 0xFF);
        *new_max = full ? cand : std::max(*new_max, cand);
        *new_min = std::min(*new_min, wmin);
      }
      if (km != fa)
      {
        if (km == 0 && full)
          rt->alpha_range = wmax != wmin;
        else if (((wmin ^ wmax) & ~kept & 0xFF) != 0)
          rt->alpha_range = true;
      }
    }

    if (prim_overlap != kGSPrimOverlapNone)
    {
      *dst_min = std::min(*dst_min, *new_min);
      *dst_max = std::max(*dst_max, *new_max);
    }
    if (!rt->is_32bit_format)
    {
      *new_max &= 0x80;
      *new_min &= 0x80;
      if (*new_max == *new_min)
        rt->alpha_range = false;
    }
  }

  if (ds)
  {
    const uint32_t zmax = static_cast<uint32_t>(vt.max.p[2]), zmin = static_cast<uint32_t>(vt.min.p[2]);
    ds->alpha_max = std::max<int32_t>(ds->alpha_max, static_cast<int32_t>(zmax >> 24));
    ds->alpha_min = std::min<int32_t>(ds->alpha_min, static_cast<int32_t>(zmin >> 24));
    if (g_gs_format_table[ds->TEX0.PSM].bpp == 16)
    {
      ds->alpha_max &= 0x80;
      ds->alpha_min &= 0x80;
    }
  }
}

void GSRendererHW::DecideTargetAlphaCorrection(GSTextureCache::Target* rt, GSTextureCache::Source* src,
                                               bool src_is_rt, int32_t alpha_max, bool* rta_allowed,
                                               bool* rt_alpha_corrected)
{
  if (!rt)
    return;
  GSHWDrawDesc& desc = m_draw_desc;
  const bool has_alpha = (g_gs_format_table[m_draw_regs.FRAME.PSM].channel_mask & 0xFF000000) != 0;
  *rta_allowed = has_alpha && alpha_max <= 128 &&
                 !(context->ALPHA.C == Ad && rt->alpha_min != rt->alpha_max && rt->alpha_max > 128);
  const int32_t fbmask_alpha = desc.cb_ps.FbMask[3] & 0xFF;
  const bool partial = desc.ps.fbmask && fbmask_alpha != 0 && fbmask_alpha != 255;
  const bool breaks = alpha_max > 128 || partial;
  const bool writes_alpha = desc.colormask & 8;
  const auto remove = [&]() {
    *rta_allowed = false;
    rt->RemoveAlphaCorrection();
    desc.render_target = rt->texture;
    if (src_is_rt && src)
      desc.source_texture = rt->texture;
  };
  if (m_shuffle_run_open && m_shuffle_kind == 0)
  {
    const bool reads_alpha_view = src && src->from_target == rt && desc.ps.channel == 4;
    if (desc.ps.tales_of_abyss_hle || breaks || reads_alpha_view)
      remove();
  }
  else if (m_shuffle_kind != 0)
  {
    if (desc.ps.process_ba & 1)
      remove();
    else if (writes_alpha)
    {
      *rta_allowed = false;
      if (m_draw_regs.FRAME.FBMSK <= 0x3FFFF)
        rt->alpha_corrected = false;
      else
        remove();
    }
  }
  else if (writes_alpha && breaks)
  {
    *rta_allowed = false;
    if (rt->last_draw == g_gs_draw_number)
      rt->alpha_corrected = false;
    else
      remove();
  }
  *rt_alpha_corrected = rt->alpha_corrected;
}
