// The texture a draw samples: the texel rectangle it reads and the source the texture cache
// gives for it.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "common/Logger.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"
#include "vemux/GS/Renderers/HW/GSTextureCache.h"

bool GSRendererHW::SelectSource(GSHWDrawState& d)
{
  d.src = nullptr;
  d.possible_shuffle = false;
  m_mip_range = {0, 0};
  if (!m_texture_in_use)
    return true;
  if (MipmappingInEffect())
  {
    // Without a source the draw is not drawn (render-state assembly logs it).
    static bool logged;
    if (!logged)
    {
      logged = true;
      LogWarning("HW: Mipmapped draws are not supported yet; such draws are skipped.");
    }
    return true;
  }

  GSTexCoverage coverage;
  ComputeTextureCoverage(coverage, m_draw_regs.TEX0, m_draw_regs.CLAMP, vertex_trace.filter.linear, false);
  m_texture_coverage = coverage;
  const uint32_t psm = m_draw_regs.TEX0.PSM;
  const bool alpha_hint = m_draw_regs.TEX0.TCC && g_gs_format_table[psm].trbpp != 24;
  if ((psm & 0x30) == 0x30)
  {
    d.src = m_texture_cache->FindDepthSource(true, m_draw_regs.TEX0, m_draw_regs.TEXA, m_draw_regs.CLAMP,
                                             coverage.rect, false, vertex_trace.filter.linear, m_draw_regs.FRAME, true,
                                             alpha_hint, true);
  }
  else
  {
    d.src = m_texture_cache->FindOrCreateSource(true, m_draw_regs.TEX0, m_draw_regs.TEXA, m_draw_regs.CLAMP,
                                                coverage.rect, nullptr, false, vertex_trace.filter.linear,
                                                m_draw_regs.FRAME, true, alpha_hint);
  }
  return d.src != nullptr;
}
