// Channel-shuffle runs: the draws of a series of PSMT8 page shuffles that continue the run are
// absorbed into the one kept draw, which is executed, widened over all of them, by the first
// draw that does not continue it.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/HW/GSTextureCache.h"

#include <algorithm>

uint32_t g_shuffle_run_merged = 0;

bool GSRendererHW::ContinueChannelShuffleRun()
{
  if (!m_shuffle_run_open)
  {
    m_shuffle_run_frame_block = m_shuffle_run_tex_block = m_shuffle_run_end_block = 0xFFFF;
    ResetKeptShuffleDraw();
    return false;
  }

  const uint32_t fbw = static_cast<uint32_t>(context->FRAME.FBW);
  const uint32_t w = m_shuffle_run_end_now || m_shuffle_run_width == 0 ? std::max(1u, fbw) : m_shuffle_run_width;
  const uint32_t fbp = static_cast<uint32_t>(m_draw_regs.FRAME.FBP) * 32;
  const uint32_t tbp = static_cast<uint32_t>(m_draw_regs.TEX0.TBP0);
  const bool loose = IsT8SpriteShuffle() && static_cast<uint32_t>(context->FRAME.FBMSK) == m_shuffle_run_fbmsk &&
                     m_shuffle_run_frame_block <= fbp && fbp < m_shuffle_run_end_block &&
                     m_shuffle_run_tex_block <= tbp;
  const bool tight = loose && fbp <= m_shuffle_run_frame_block + w * 32 && tbp <= m_shuffle_run_tex_block + w * 32;
  const bool hle = m_draw_desc.ps.urban_chaos_hle || m_draw_desc.ps.tales_of_abyss_hle;

  if (!m_shuffle_run_end_now && (hle ? loose : tight))
  {
    // The kept draw covers this one; a following draw with the same setup that is no next page
    // step means the kept area must not be widened at the flush.
    if (!NextDrawContinuesShuffle() && NextContextSameSetup())
      m_shuffle_run_area_covered = true;
    if (!hle)
    {
      m_shuffle_run_frame_block = fbp;
      m_shuffle_run_tex_block = tbp;
    }
    g_shuffle_run_merged++;
    return true;
  }

  if (m_shuffle_run_width != 0 && m_shuffle_run_target)
    FlushKeptShuffleDraw();
  if (!tight)
    m_shuffle_run_frame_block = m_shuffle_run_tex_block = m_shuffle_run_end_block = 0xFFFF;
  g_shuffle_run_merged = 0;
  m_shuffle_run_open = false;
  ResetKeptShuffleDraw();
  return false;
}

void GSRendererHW::ResetKeptShuffleDraw()
{
  m_shuffle_run_target = nullptr;
  m_shuffle_run_end_now = false;
  m_shuffle_run_width = 0;
  m_shuffle_run_area_covered = false;
  m_shuffle_run_rect = {};
}

void GSRendererHW::FlushKeptShuffleDraw()
{
  GSTextureCache::Target* t = m_shuffle_run_target;
  const uint32_t tbw = static_cast<uint32_t>(t->TEX0.TBW);
  const int32_t p = tbw == 0 ? 64 : static_cast<int32_t>(tbw) * 64;
  const int32_t wp = p / 64;
  const int32_t n = static_cast<int32_t>(g_shuffle_run_merged);
  const int32_t h = 32 * ((wp + (wp == 1 ? 1 : 0) + n) / wp);
  const int32_t w = std::min(p, (n + 1) * 64);
  const int32_t k = static_cast<int32_t>((m_shuffle_run_frame_block - t->TEX0.TBP0 + 32) / 32) - n - 1;
  GSRect rect = {0, 0, w, h};
  if (k != 0)
  {
    const int32_t dy = 32 * (k / static_cast<int32_t>(m_shuffle_run_width));
    rect.top += dy;
    rect.bottom += dy;
  }
  if (!m_shuffle_run_area_covered)
  {
    const float s = m_draw_desc.cb_ps.ScaleFactor[2];
    GSRect& sc = m_draw_desc.scissor_rect;
    sc.bottom = static_cast<int32_t>(static_cast<float>(h) * s + static_cast<float>(sc.top));
    sc.right = static_cast<int32_t>(static_cast<float>(w) * s + static_cast<float>(sc.left));
  }
  t->ExtendValidRect(rect, true);
  g_active_gs_device->ExecuteHWDraw(m_draw_desc);
  m_texture_cache->DropTemporarySource();
  SyncContextAddressing(false);
}
