// The draw context brought back in line with its own registers after a draw, and the tests that
// look at the draw that follows.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

void GSRendererHW::SyncContextAddressing(bool abort)
{
  if (abort)
    m_texture_cache->DropTemporarySource();
  context->RefreshScissorRects();
  if (((context->FRAME.U64 ^ m_draw_regs.FRAME.U64) & 0x3F3F01FF) != 0)
  {
    context->frame_offset = GSSwizzleOffset(static_cast<uint32_t>(context->FRAME.FBP) * 32,
                                            static_cast<uint32_t>(context->FRAME.FBW),
                                            static_cast<uint32_t>(context->FRAME.PSM));
  }
  if (((context->ZBUF.U64 ^ m_draw_regs.ZBUF.U64) & 0x3F0001FF) != 0)
  {
    context->depth_offset = GSSwizzleOffset(static_cast<uint32_t>(context->ZBUF.ZBP) * 32,
                                            static_cast<uint32_t>(context->FRAME.FBW),
                                            static_cast<uint32_t>(context->ZBUF.PSM));
  }
}

const GSDrawContext& GSRendererHW::NextContext() const
{
  const uint32_t index = flush_reason == GSFlushReason::CONTEXTCHANGE ? static_cast<uint32_t>(env.PRIM.CTXT)
                                                                       : static_cast<uint32_t>(draw_context & 1);
  return env.CTXT[index];
}

bool GSRendererHW::NextContextSameSetup() const
{
  const GSDrawContext& next = NextContext();
  return ((next.TEX0.U64 ^ context->TEX0.U64) & ~uint64_t{0x3FFF}) == 0 && next.TEX1.U64 == context->TEX1.U64 &&
         next.CLAMP.U64 == context->CLAMP.U64 && next.TEST.U64 == context->TEST.U64 &&
         ((next.FRAME.U64 ^ context->FRAME.U64) & ~uint64_t{0x1FF}) == 0 && next.ZBUF.ZMSK == context->ZBUF.ZMSK;
}

bool GSRendererHW::NextDrawContinuesShuffle() const
{
  if (!prim->TME)
    return false;
  const GSDrawContext& next = NextContext();
  return next.TEX0.TBP0 == m_draw_regs.TEX0.TBP0 + 32 && next.FRAME.FBP == m_draw_regs.FRAME.FBP + 1 &&
         NextContextSameSetup();
}
