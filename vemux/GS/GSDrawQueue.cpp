// The draw queue: up to three draw slots (more than one only with draw buffering), their flush,
// compaction and reuse, and the growth of the vertex and index storage.
#include "vemux/GS/GSState.h"

#include "common/Assertions.h"
#include "common/Logger.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSRectMath.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kInitialVertexCapacity = 10000;

// Vertices of each PRIM type that can wait without forming a primitive.
constexpr uint32_t kPendingVertices[8] = {0, 1, 1, 2, 2, 2, 1, 0};

template <typename T>
GSAlignedArray<T> AllocateAligned(size_t bytes)
{
  return GSAlignedArray<T>(static_cast<T*>(std::aligned_alloc(32, (bytes + 31) & ~size_t{31})));
}

// Copies the last `count` ring positions of one queue to the next entries of another.
void CarryRing(GSVertexQueue& to, const GSVertexQueue& from, uint32_t count)
{
  for (uint32_t k = 0; k < count; k++)
  {
    std::memcpy(to.ring[to.ring_counter % 4], from.ring[(from.ring_counter - count + k) % 4], sizeof(to.ring[0]));
    to.ring_counter++;
  }
}

void EmptyQueue(GSVertexQueue& vq, GSIndexQueue& iq)
{
  vq.head = vq.tail = vq.next = vq.ring_counter = 0;
  iq.count = 0;
}

} // namespace

void GSState::FlushPending(uint32_t reason)
{
  slots[current_slot].dirty = dirty;
  slots[current_slot].rect = draw_rect;
  FlushPendingWrite();
  FlushQueuedDraws(false, true, reason);
  CompactDrawQueue();
}

void GSState::TakeSlotState(int slot)
{
  const GSDrawSlot& s = slots[slot];
  GSCopyDrawRegisters(draw_env, s.env);
  const int ctx = s.env.PRIM.CTXT;
  GSCopyContextDerived(draw_env.CTXT[ctx], s.env.CTXT[ctx]);
}

void GSState::FlushQueuedDraws(bool first_only, bool pass_reason, uint32_t reason)
{
  if (slot_count < 2)
  {
    DrawSlot(pass_reason || reason == GSFlushReason::VSYNC ? reason : GSFlushReason::CONTEXTCHANGE);
    return;
  }

  const int s0 = current_slot;
  const int count = slot_count;
  backup_env = env;
  for (int i = 0; i < count; i++)
  {
    current_slot = i;
    vertex_queue = &vertex_queues[i];
    index_queue = &index_queues[i];
    dirty = slots[i].dirty;
    draw_context = slots[i].context;
    draw_rect = slots[i].rect;
    TakeSlotState(i);

    // The renderer sees the state that follows this draw as the live one.
    const bool last = i == count - 1;
    if (last)
      env = backup_env;
    else
      GSCopyDrawRegisters(env, slots[i + 1].env);

    DrawSlot(pass_reason && (i == s0 || reason == GSFlushReason::VSYNC) ? reason : GSFlushReason::CONTEXTCHANGE);
    if (first_only && !last)
    {
      // Only the first slot was drawn: the live registers go back to what the game wrote.
      env = backup_env;
      break;
    }
  }

  current_slot = s0;
  vertex_queue = &vertex_queues[s0];
  index_queue = &index_queues[s0];
  TakeSlotState(s0);
  // Drawing the other slots left draw_context at -1 or at theirs; a slot still queued keeps its
  // own, which the transfer overlap test indexes the contexts with.
  draw_context = index_queue->count != 0 ? slots[s0].context : -1;
}

bool GSState::DrawOverlapsDisplay() const
{
  const GSDrawContext& ctx = draw_env.CTXT[draw_env.PRIM.CTXT];
  const uint32_t bp = static_cast<uint32_t>(ctx.FRAME.FBP) * 32, bw = static_cast<uint32_t>(ctx.FRAME.FBW);
  const uint32_t psm = static_cast<uint32_t>(ctx.FRAME.PSM);
  const uint32_t first = GSLocalMemory::FirstBlockOfRect(bp, bw, psm, draw_rect);
  const uint32_t last = GSLocalMemory::LastBlockOfRect(bp, bw, psm, draw_rect);
  for (const GSDisplayCircuit& c : display.circuit)
  {
    if (!c.enabled)
      continue;
    // A displayed area past x = 2048 reads its wrapped part from the start of the rows.
    GSRect parts[2];
    for (int i = 0, n = GSLocalMemory::RowWrapParts(c.read_rect, parts); i < n; i++)
    {
      const uint32_t cfirst = GSLocalMemory::FirstBlockOfRect(c.fbp * 32, c.fbw, c.psm, parts[i]);
      const uint32_t clast = GSLocalMemory::LastBlockOfRect(c.fbp * 32, c.fbw, c.psm, parts[i]);
      if (cfirst <= last && clast >= first)
        return true;
    }
  }
  return false;
}

void GSState::DrawSlot(uint32_t reason)
{
  FlushPendingWrite();
  if (index_queue->count == 0)
  {
    flush_reason = GSFlushReason::UNKNOWN;
    return;
  }
  // At vsync only draws into a displayed buffer must be seen now; the others stay queued.
  if (reason == GSFlushReason::VSYNC && !DrawOverlapsDisplay())
    return;

  flush_reason = reason;
  if (!(mem.clut.DirtyFlags() & 2))
    ClutDrawDirtyScan();

  active_env = &draw_env;
  prim = &draw_env.PRIM;
  SelectContext();
  EmitDraw();
  active_env = &env;
  prim = &env.PRIM;
  SelectContext();
  dirty = 0;
  draw_context = -1;
  draw_rect = {};
  flush_reason = GSFlushReason::UNKNOWN;
}

void GSState::ClutDrawDirtyScan()
{
  const uint32_t type = static_cast<uint32_t>(draw_env.PRIM.PRIM);
  const uint32_t pending = kPendingVertices[type];
  const uint32_t clut_bpp = g_gs_format_table[mem.clut.LoadedCpsm() & 63].bpp;
  for (int i = 0; i < slot_count; i++)
  {
    const bool current = i == current_slot;
    const GSDrawEnvironment& e = current ? draw_env : slots[i].env;
    const GSIndexQueue& iq = index_queues[i];
    if (iq.count == 0 && vertex_queues[i].tail != pending)
      continue;

    const GSDrawContext& ctx = e.CTXT[e.PRIM.CTXT];
    const GSFormatInfo& frame = g_gs_format_table[ctx.FRAME.PSM];
    if (e.PRIM.TME && g_gs_format_table[ctx.TEX0.PSM].pal != 0)
      continue;
    // Alpha test that never passes and writes depth only.
    if ((ctx.TEST.U64 & 0x300F) == 0x2001)
      continue;
    if ((frame.channel_mask & ~static_cast<uint32_t>(ctx.FRAME.FBMSK)) == 0)
      continue;
    if (frame.bpp != clut_bpp)
      continue;

    const GSRect& r = current ? draw_rect : slots[i].rect;
    const uint32_t bp = static_cast<uint32_t>(ctx.FRAME.FBP) * 32, bw = static_cast<uint32_t>(ctx.FRAME.FBW);
    const uint32_t psm = static_cast<uint32_t>(ctx.FRAME.PSM);
    const uint32_t first = GSLocalMemory::BlockOfPixel(bp, bw, psm, r.left, r.top);
    const uint32_t last = (type == GSPrimType::Point && iq.count < 2)
                            ? first
                            : GSLocalMemory::BlockOfPixel(bp, bw, psm, r.right - 1, r.bottom - 1);
    if (mem.clut.MarkDirtyIfRangeOverlaps(first, last, true))
      break;
  }
}

void GSState::CompactDrawQueue()
{
  if (!g_gs_active_options.UserHacks_DrawBuffering || slot_count < 2)
  {
    slot_count = 1;
    current_slot = 0;
  }
  else
  {
    int d = 0;
    for (int i = 0; i < slot_count; i++)
    {
      const bool stays = index_queues[i].count != 0 || i == current_slot;
      if (!stays)
      {
        EmptyQueue(vertex_queues[i], index_queues[i]);
        slots[i] = {};
        continue;
      }
      if (index_queues[i].count == 0)
        slots[i].rect = {};
      if (i > d)
      {
        // Slot d is empty: take over i's buffers and counters, leave i empty.
        std::swap(vertex_queues[d], vertex_queues[i]);
        std::swap(index_queues[d], index_queues[i]);
        if (vertex_queues[d].tail == 0)
          vertex_queues[d].ring_counter = 0;
        slots[d] = slots[i];
        slots[i] = {};
        EmptyQueue(vertex_queues[i], index_queues[i]);
        if (i == current_slot)
          current_slot = d;
      }
      d++;
    }
    slot_count = std::max(d, 1);
  }

  vertex_queue = &vertex_queues[current_slot];
  index_queue = &index_queues[current_slot];
  if (index_queue->count != 0)
  {
    dirty = slots[current_slot].dirty;
    draw_rect = slots[current_slot].rect;
  }
  else
  {
    dirty = 0;
    draw_context = -1;
  }
}

void GSState::OpenNextDrawSlot()
{
  if (slot_count == 3)
  {
    FlushQueuedDraws(false, false, GSFlushReason::CONTEXTCHANGE);
    CompactDrawQueue();
    return;
  }

  const int n = slot_count;
  GSVertexQueue& from = vertex_queues[current_slot];
  GSVertexQueue& to = vertex_queues[n];
  to.head = to.next = to.tail = to.ring_counter = 0;
  // The unfinished primitive goes on in the new slot when the primitive type is the same.
  const uint32_t c = from.tail - from.head;
  if (c > 0 && slots[current_slot].env.PRIM.PRIM == env.PRIM.PRIM)
  {
    std::memcpy(to.buffer.get(), from.buffer.get() + from.head, c * sizeof(GSDrawVertex));
    to.tail = c;
    CarryRing(to, from, c);
  }
  vertex_queue = &to;
  index_queue = &index_queues[n];
  current_slot = n;
  draw_rect = {};
  dirty = 0;
  slot_count = n + 1;
  slot_opened = 1;
}

void GSState::SwitchToSlot(int slot)
{
  GSVertexQueue& from = vertex_queues[current_slot];
  GSVertexQueue& to = vertex_queues[slot];
  const GSIndexQueue& iq = index_queues[slot];
  uint32_t used = 0;
  if (iq.count > 0)
  {
    uint32_t top = iq.buffer[iq.count - 1];
    if (iq.count > 1)
      top = std::max<uint32_t>(top, iq.buffer[iq.count - 2]);
    used = top + 1;
  }
  to.head = to.tail = to.next = used;

  const uint32_t c = from.tail - from.head;
  bool carried = false;
  if (slots[slot].env.PRIM.PRIM == slots[current_slot].env.PRIM.PRIM)
  {
    if (c > 0)
    {
      std::memmove(to.buffer.get() + to.tail, from.buffer.get() + from.head, c * sizeof(GSDrawVertex));
      to.tail += c;
      CarryRing(to, from, c);
      carried = true;
    }
  }
  else
  {
    to.ring_counter = 0;
  }
  slot_opened = carried ? 0 : 1;

  vertex_queue = &to;
  index_queue = &index_queues[slot];
  draw_context = slots[slot].context;
  draw_rect = slots[slot].rect;
  slots[slot].dirty = 0;
  TakeSlotState(slot);
  SelectContext();
  current_slot = slot;
}

bool GSState::SlotMatchesLiveState(int slot) const
{
  const GSDrawEnvironment& se = slots[slot].env;
  const uint32_t ctxt = static_cast<uint32_t>(env.PRIM.CTXT);
  const GSDrawContext& ci = se.CTXT[ctxt];
  const GSDrawContext& live = env.CTXT[ctxt];

  if (ci.SCISSOR.U64 != live.SCISSOR.U64)
    return false;
  if (env.PRIM.TME)
  {
    const uint64_t tex0_mask = (live.TEX0.PSM & 7) >= 3 ? 0x1F78001FFFFFFFFF : 0x1FFFFFFFFF;
    if ((ci.TEX0.U64 ^ live.TEX0.U64) & tex0_mask)
      return false;
    uint64_t clamp_mask = 0xF;
    if (ci.CLAMP.WMS >= 2)
      clamp_mask |= 0xFFFFF0;
    if (ci.CLAMP.WMT >= 2)
      clamp_mask |= 0xFFFFF000000;
    if ((ci.CLAMP.U64 ^ live.CLAMP.U64) & clamp_mask)
      return false;
    if (static_cast<uint32_t>(ci.TEX1.U64) != static_cast<uint32_t>(live.TEX1.U64))
      return false;
    if (live.TEX1.MXL != 0 && ((ci.TEX1.U64 >> 32) != (live.TEX1.U64 >> 32) || ci.MIPTBP1.U64 != live.MIPTBP1.U64))
      return false;
    if (live.TEX1.MXL >= 4 && ci.MIPTBP2.U64 != live.MIPTBP2.U64)
      return false;
  }
  if (ci.FRAME.U64 != live.FRAME.U64 || ci.XYOFFSET.U64 != live.XYOFFSET.U64 || ci.ZBUF.U64 != live.ZBUF.U64)
    return false;
  if (se.PRIM.ABE && ci.ALPHA.U64 != live.ALPHA.U64)
    return false;
  if (ci.FBA.FBA != live.FBA.FBA)
    return false;
  return static_cast<uint32_t>(ci.TEST.U64) == static_cast<uint32_t>(live.TEST.U64);
}

// Blended triangles that only draw where depth allows may go to a new slot instead of drawing
// the queue, unless the blend could see the colour they overlap.
bool GSState::BlendedTrianglesMayOpenSlot() const
{
  const GSDrawEnvironment& s0 = slots[0].env;
  const GSDrawContext& c0 = s0.CTXT[s0.PRIM.CTXT];
  const GSDrawContext& live = env.CTXT[env.PRIM.CTXT];
  if (slot_count > 2)
    return false;
  const uint32_t type = static_cast<uint32_t>(env.PRIM.PRIM);
  if (type != s0.PRIM.PRIM || type < GSPrimType::Triangle || type > GSPrimType::TriangleFan)
    return false;
  if (slot_count == 2 && current_slot != 1)
    return false;
  if (env.PRIM.TME && s0.PRIM.TME && c0.TEX0.TBP0 == live.TEX0.TBP0)
    return false;
  if (!env.PRIM.ABE)
    return false;
  if (((live.TEST.U64 >> 16) & 7) != 5)  // ZTE with GEQUAL
    return false;

  const GIFRegALPHA alpha = live.ALPHA;
  if ((alpha.U64 & 0xFF) == 0x44 && ((live.TEX0.TFX & 3) != 0 || vertex.A > 0x78))
    return false;
  if (alpha.A == alpha.B && alpha.D == 0)
    return false;
  if (alpha.C == 2 && alpha.D == 0 && alpha.FIX == 0)
    return false;
  if (alpha.A == 0 && alpha.C == 2 && alpha.D == alpha.B && alpha.FIX == 0x80)
    return false;
  if (alpha.C == 2 && alpha.FIX > 0x78)
    return false;
  return true;
}

bool GSState::ReuseMatchingDrawSlot()
{
  if (!g_gs_active_options.UserHacks_DrawBuffering)
    return false;
  {
    const GSDrawEnvironment& s0 = slots[0].env;
    const GSDrawContext& c0 = s0.CTXT[s0.PRIM.CTXT];
    const GSDrawContext& live = env.CTXT[env.PRIM.CTXT];
    if (c0.ZBUF.ZMSK || c0.FRAME.FBP != live.FRAME.FBP || c0.ZBUF.ZBP != live.ZBUF.ZBP)
      return false;
    if (s0.PRIM.TME)
    {
      if (c0.TEX0.TFX >= 2)
        return false;
      if (s0.PRIM.ABE && c0.TEX0.TCC == 0 && vertex.A != 0x80)
        return false;
    }
    if (c0.TEST.ATE && (c0.TEST.ATST & 6) && c0.TEST.AREF != 0 && !(c0.TEST.AFAIL & 1))
      return false;
    if (s0.PRIM.ABE && c0.ALPHA.C == 1)
      return false;
  }

  bool rescan = true;
  while (rescan)
  {
    rescan = false;
    for (int i = 0; i < slot_count; i++)
    {
      const GSDrawEnvironment& se = slots[i].env;
      if (se.PRIM.CTXT != env.PRIM.CTXT || std::memcmp(&se.PRIM, &env.PRIM, kGSDrawGeneralRegsSize) != 0)
        continue;
      if (index_queues[i].count > index_queues[0].count)
        return false;
      if (!SlotMatchesLiveState(i))
        continue;

      if (i == current_slot)
      {
        dirty = 0;
        return true;
      }
      if (i == (current_slot + 1) % slot_count)
      {
        SwitchToSlot(i);
        dirty = 0;
        return true;
      }
      if (i != 1 || GSRectsEqual(slots[1].rect, slots[0].rect))
        return false;

      FlushPendingWrite();
      if (!GSRectsIntersect(slots[0].rect, slots[1].rect))
      {
        // Slot 0 cannot be covered by slot 1: draw it alone and look again.
        FlushQueuedDraws(true, false, GSFlushReason::CONTEXTCHANGE);
        CompactDrawQueue();
        rescan = true;
      }
      else
      {
        FlushQueuedDraws(false, false, GSFlushReason::CONTEXTCHANGE);
        CompactDrawQueue();
      }
      break;
    }
  }

  if (!BlendedTrianglesMayOpenSlot())
    return false;
  OpenNextDrawSlot();
  return true;
}

void GSState::GrowVertexStorage()
{
  const uint32_t capacity = std::max(kInitialVertexCapacity, (vertex_limit * 3) / 2);
  const size_t vertex_bytes = size_t{capacity} * sizeof(GSDrawVertex);
  const size_t index_bytes = size_t{capacity} * 6 * sizeof(uint16_t);

  // The GS cannot go on without its buffers: a failure ends the process even when the
  // assertion is ignored.
  auto grow = [&](GSVertexQueue& vq, GSIndexQueue& iq, uint32_t vertices, uint32_t indices) {
    GSAlignedArray<GSDrawVertex> buffer = AllocateAligned<GSDrawVertex>(vertex_bytes);
    GSAlignedArray<GSDrawVertex> second = AllocateAligned<GSDrawVertex>(vertex_bytes);
    GSAlignedArray<uint16_t> index_buffer = AllocateAligned<uint16_t>(index_bytes);
    if (!buffer || !second || !index_buffer)
    {
      const bool vertices_failed = !buffer || !second;
      LogError("GS: failed to allocate %zu bytes for %s.", vertices_failed ? vertex_bytes : index_bytes,
               vertices_failed ? "vertices" : "indices");
      ReportAssertionFailure("\\vemux\\vemux\\GS\\GSState", __LINE__, "GrowBuffer", "Memory allocation failed");
      std::abort();
    }
    if (vq.buffer && vertices)
      std::memcpy(buffer.get(), vq.buffer.get(), vertices * sizeof(GSDrawVertex));
    if (iq.buffer && indices)
      std::memcpy(index_buffer.get(), iq.buffer.get(), indices * sizeof(uint16_t));
    vq.buffer = std::move(buffer);
    vq.second = std::move(second);
    iq.buffer = std::move(index_buffer);
  };

  for (int i = 0; i < 3; i++)
    grow(vertex_queues[i], index_queues[i], vertex_queues[i].tail, index_queues[i].count);
  grow(scratch_vertices, scratch_indices, vertex_queue->tail, index_queue->count);
  vertex_limit = capacity - 3;
}
