// The questions every position write asks about the draw being collected before its vertex
// joins it: whether registers written since the draw began matter to it, whether draw buffering
// must draw the queue first, and the snapshot a draw takes with its first primitive.
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSAutoFlush.h"
#include "vemux/GS/GSRectMath.h"
#include "vemux/GS/GSState.h"

#include <algorithm>
#include <cstring>

bool GSState::DrawStateChanged()
{
  using namespace GSDirtyRegs;
  const GIFRegPRIM queued = draw_env.PRIM;
  if (dirty & PRIM)
  {
    // A new type of the same class with the same attributes goes on in the same draw.
    if (kGSPrimClass[queued.PRIM] != kGSPrimClass[env.PRIM.PRIM] || ((queued.U64 ^ env.PRIM.U64) & 0x7F8))
      return true;
    dirty &= ~PRIM;
    if (!dirty)
      return false;
  }
  if (dirty & (DTHE | SCANMSK | SCISSOR | TEST | XYOFFSET))
    return true;

  const GSDrawContext& ctx = draw_env.CTXT[queued.CTXT];
  const GIFRegTEST test = ctx.TEST;
  const bool alpha_never = test.ATE && test.ATST == GSTestCode::AtstNever;
  if ((dirty & DIMX) && draw_env.DTHE.DTHE)
    return true;
  if ((dirty & (ALPHA | PABE)) && queued.ABE)
    return true;
  if ((dirty & FOGCOL) && queued.FGE)
    return true;
  // An alpha test that always fails and keeps the frame (or only writes depth) draws no colour.
  if ((dirty & (COLCLAMP | FBA | FRAME)) && !(alpha_never && !(test.AFAIL & 1) && !test.DATE))
    return true;
  if ((dirty & ZBUF) && !(alpha_never && test.AFAIL != GSTestCode::AfailZbOnly))
    return true;
  if (queued.TME)
  {
    if (dirty & (CLAMP | TEX0 | TEX1 | TEXA))
      return true;
    if ((dirty & (MIPTBP1 | MIPTBP2)) && ctx.TEX1.MXL != 0)
      return true;
  }
  // Nothing written matters to this draw: it is forgotten, so it cannot flush later either.
  dirty = 0;
  return false;
}

void GSState::CheckStateChange(bool narrow)
{
  uint32_t gate = dirty;
  if (narrow && kGSPrimClass[draw_env.PRIM.PRIM] == kGSPrimClass[env.PRIM.PRIM])
    gate &= GSDirtyRegs::XYOFFSET;
  if (!gate || index_queue->count == 0 || !DrawStateChanged())
    return;
  slots[current_slot].dirty = dirty;
  slots[current_slot].rect = draw_rect;
  if (ReuseMatchingDrawSlot())
    return;
  FlushQueuedDraws(false, false, GSFlushReason::CONTEXTCHANGE);
  CompactDrawQueue();
}

bool GSState::PrimitiveNeedsNewDrawSlot(uint32_t n)
{
  const GSVertexQueue& vq = *vertex_queue;
  if (!slot_opened || vq.tail - vq.head + 1 != n)
    return false;
  slot_opened = 0;
  if (slot_count < 2)
    return false;

  // The new vertex and the others of its primitive: a fan's are its centre and last vertex.
  const GSDrawVertex* v = vq.buffer.get();
  const GSDrawVertex* corners[3] = {&vertex, nullptr, nullptr};
  if (n == 3 && env.PRIM.PRIM == GSPrimType::TriangleFan)
  {
    corners[1] = &v[vq.tail - 1];
    corners[2] = &v[vq.head];
  }
  else
  {
    for (uint32_t k = 1; k < n; k++)
      corners[k] = &v[vq.tail - k];
  }

  // A primitive that shares all but one vertex with the last queued one continues it.
  const GSIndexQueue& iq = *index_queue;
  if (iq.count >= n)
  {
    uint32_t shared = 0;
    for (uint32_t i = iq.count - n; i < iq.count; i++)
    {
      for (uint32_t k = 0; k < n; k++)
        shared += v[iq.buffer[i]].X == corners[k]->X && v[iq.buffer[i]].Y == corners[k]->Y;
    }
    if (shared == n - 1)
      return false;
  }

  GSRect box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (uint32_t k = 0; k < n; k++)
  {
    const int32_t x = (corners[k]->X - xyoffset_pair[0]) >> 4, y = (corners[k]->Y - xyoffset_pair[1]) >> 4;
    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
  }
  box = GSAutoFlush::ClampInto(box, context->scissor);

  // Inside what this slot had drawn when it was left: it must be drawn after that.
  if (GSRectsEqual(GSAutoFlush::ClampInto(box, slots[current_slot].rect), box))
    return true;
  if (current_slot >= slot_count - 1)
    return false;
  const GSDrawSlot& following = slots[current_slot + 1];
  const GIFRegTEST test = following.env.CTXT[following.env.PRIM.CTXT].TEST;
  // A later slot whose alpha test passes some pixels and fails others must draw before an
  // overlapping primitive.
  if (!test.ATE || (test.ATST & 6) == 0)
    return false;
  const GSRect inside = GSAutoFlush::ClampInto(box, following.rect);
  return inside.left < inside.right && inside.top < inside.bottom;
}

void GSState::TakeDrawSnapshot()
{
  std::memcpy(&draw_env.PRIM, &env.PRIM, kGSDrawGeneralRegsSize);
  const int ctxt = static_cast<int>(env.PRIM.CTXT);
  draw_env.CTXT[ctxt] = env.CTXT[ctxt];
  dirty = 0;
  draw_context = ctxt;
  if (g_gs_active_options.UserHacks_DrawBuffering)
  {
    slots[current_slot].env = env;
    slots[current_slot].context = ctxt;
  }
}
