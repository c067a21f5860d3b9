// The end of a hardware draw: the device draw, and the bookkeeping that keeps the texture cache's
// idea of what each target holds in step with what was drawn.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"

void GSRendererHW::SubmitDraw(GSTextureCache::Target* rt)
{
  if (m_shuffle_run_width != 0)
  {
    // The run keeps the draw and issues it once the run is complete.
    m_shuffle_run_target = rt;
    return;
  }
  GSDevice& device = *g_active_gs_device;
  device.ExecuteHWDraw(m_draw_desc);
}

void GSRendererHW::RecordDrawnAreas(GSHWDrawState& d)
{
  m_texture_cache->DropTemporarySource();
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
    if (!m_temporary_depth && zwrite)
    {
      d.ds->ExtendValidRect(drawn, !zmsk || (special && fits));
      d.ds->ExtendDrawnRect(drawn, !zmsk);
    }
  }

  if (d.rt)
    d.rt->last_draw = g_gs_draw_number;
  if (d.ds)
    d.ds->last_draw = g_gs_draw_number;
}
