// Per-game fixes chosen by index and the draw skipping that the getSkipCount fixes and the
// "UserHacks_SkipDraw" options share.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/HW/Fixes/GSRendererHWGameFixes.h"

namespace {

bool IsDepthFormat(uint32_t psm)
{
  return psm == GSPsm::Z_32 || psm == GSPsm::Z_24 || psm == GSPsm::Z_16 || psm == GSPsm::Z_16S;
}

} // namespace

void GSRendererHW::ApplyGameFixes()
{
  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  native_scale = o.upscale_multiplier == 1.0f;
  m_skip_count_fn = nullptr;
  m_before_draw_fn = nullptr;
  m_move_handler_fn = nullptr;
  if (o.UserHacks_DisableRenderFixes)
    return;
  m_skip_count_fn = GSGameFixes::SkipCountFix(o.GetSkipCountFunctionId);
  m_before_draw_fn = GSGameFixes::BeforeDrawFix(o.BeforeDrawFunctionId);
  m_move_handler_fn = GSGameFixes::MoveHandlerFix(o.MoveHandlerFunctionId);
}

bool GSRendererHW::ShouldSkipDraw()
{
  if (m_skip_count_fn && !m_skip_count_fn(*this, &m_skip_remaining))
    return false;

  const VemuxConfig::GraphicsOptions& o = g_gs_active_options;
  if (m_skip_remaining == 0 && o.UserHacks_SkipDraw_End > 0)
  {
    if (!prim->TME)
      return false;
    // A run starts at a draw that samples depth or its own frame.
    const GIFRegTEX0& tex0 = context->TEX0;
    const GIFRegFRAME& frame = context->FRAME;
    if (!IsDepthFormat(tex0.PSM) &&
        !GSInfo::SameBaseAndShareChannels(frame.FBP * 32, frame.PSM, static_cast<uint32_t>(tex0.TBP0), tex0.PSM))
    {
      return false;
    }
    m_skip_delay = o.UserHacks_SkipDraw_Start;
    m_skip_remaining = o.UserHacks_SkipDraw_End;
  }
  if (m_skip_remaining > 0)
  {
    m_skip_remaining--;
    if (m_skip_delay < 2)
      return true;
    m_skip_delay--;
  }
  return false;
}
