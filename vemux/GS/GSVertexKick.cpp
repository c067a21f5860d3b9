// The plain vertex handler set: decodes position writes, stores the vertex and assembles points,
// lines, strips, fans and sprites with the scissor test, closing the queued draw when its state
// changed. It has no auto-flush test and no per-class rounding or degenerate tests; the register
// handler family replaces this file with its own members behind the same declarations.
#include "vemux/GS/GSState.h"

#include "vemux/GS/GSActiveOptions.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kVerticesPerPrimitive[8] = {1, 2, 2, 3, 3, 3, 2, 1};
// Queued vertices at which a draw is flushed ("VERTEX COUNT"), so 16-bit indices never run out.
constexpr uint32_t kVertexCountLimit[8] = {0x3FFB, 0x3FFB, 0x3FFB, 0xFFFC, 0xFFFC, 0xFFFC, 0x7FFD, 0};

void DecodePackedXYZF(GSDrawVertex& v, const uint64_t* d)
{
  v.X = static_cast<uint16_t>(d[0]);
  v.Y = static_cast<uint16_t>(d[0] >> 32);
  v.Z = static_cast<uint32_t>(d[1] >> 4) & 0xFFFFFF;
  v.FOG = static_cast<uint32_t>(d[1] >> 36) & 0xFF;
}

void DecodePackedXYZ(GSDrawVertex& v, const uint64_t* d)
{
  v.X = static_cast<uint16_t>(d[0]);
  v.Y = static_cast<uint16_t>(d[0] >> 32);
  v.Z = static_cast<uint32_t>(d[1]);
}

void DecodeRegXYZF(GSDrawVertex& v, uint64_t r)
{
  v.X = static_cast<uint16_t>(r);
  v.Y = static_cast<uint16_t>(r >> 16);
  v.Z = static_cast<uint32_t>(r >> 32) & 0xFFFFFF;
  v.FOG = static_cast<uint32_t>(r >> 56);
}

void DecodeRegXYZ(GSDrawVertex& v, uint64_t r)
{
  v.X = static_cast<uint16_t>(r);
  v.Y = static_cast<uint16_t>(r >> 16);
  v.Z = static_cast<uint32_t>(r >> 32);
}

bool AdcBit(const uint64_t* d)
{
  return (d[1] >> 47) & 1;
}

GSRect Clamp(const GSRect& r, const GSRect& into)
{
  return {std::clamp(r.left, into.left, into.right), std::clamp(r.top, into.top, into.bottom),
          std::clamp(r.right, into.left, into.right), std::clamp(r.bottom, into.top, into.bottom)};
}

} // namespace

bool GSState::DirtyStateNeedsFlush()
{
  const GIFRegPRIM queued = draw_env.PRIM;
  if (dirty & GSDirtyRegs::PRIM)
  {
    if (kGSPrimClass[queued.PRIM] != kGSPrimClass[env.PRIM.PRIM] || ((queued.U64 ^ env.PRIM.U64) & 0x7F8))
      return true;
    dirty &= ~GSDirtyRegs::PRIM;
    if (!dirty)
      return false;
  }
  using namespace GSDirtyRegs;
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
  dirty = 0;
  return false;
}

bool GSState::ResumeNeedsFlush(uint32_t n)
{
  const GSVertexQueue& vq = *vertex_queue;
  if (slot_opened != 1 || vq.tail - vq.head + 1 != n)
    return false;
  slot_opened = 0;
  if (slot_count < 2)
    return false;

  // The new vertex and the n - 1 before it that make its primitive.
  const GSDrawVertex* v = vq.buffer.get();
  const GSDrawVertex* gathered[3] = {&vertex, nullptr, nullptr};
  if (env.PRIM.PRIM == GSPrimType::TriangleFan)
  {
    gathered[1] = &v[vq.head];
    gathered[2] = &v[vq.tail - 1];
  }
  else
  {
    for (uint32_t k = 1; k < n; k++)
      gathered[k] = &v[vq.tail - k];
  }
  GSRect box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (uint32_t k = 0; k < n; k++)
  {
    const int32_t x = gathered[k]->X - xyoffset_pair[0], y = gathered[k]->Y - xyoffset_pair[1];
    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
  }

  const GSIndexQueue& iq = *index_queue;
  if (iq.count >= n)
  {
    // A strip or fan that goes on from the queued primitive shares n - 1 vertices with it.
    uint32_t shared = 0;
    for (uint32_t i = iq.count - n; i < iq.count; i++)
    {
      for (uint32_t k = 0; k < n; k++)
        shared += v[iq.buffer[i]].X == gathered[k]->X && v[iq.buffer[i]].Y == gathered[k]->Y;
    }
    if (shared == n - 1)
      return false;
  }

  const GSRect pixels = Clamp({box.left >> 4, box.top >> 4, box.right >> 4, box.bottom >> 4}, context->scissor);
  const GSRect& saved = slots[current_slot].rect;
  if (pixels.left >= saved.left && pixels.top >= saved.top && pixels.right <= saved.right &&
      pixels.bottom <= saved.bottom)
  {
    return true;
  }
  if (current_slot + 1 >= slot_count)
    return false;
  const GSDrawSlot& following = slots[current_slot + 1];
  const GIFRegTEST test = following.env.CTXT[following.context].TEST;
  if (!test.ATE || test.ATST == GSTestCode::AtstNever || test.ATST == GSTestCode::AtstAlways)
    return false;
  const GSRect inside = Clamp(pixels, following.rect);
  return inside.left < inside.right && inside.top < inside.bottom;
}

void GSState::CheckStateChange(bool narrow)
{
  uint32_t gate = dirty;
  if (narrow && kGSPrimClass[draw_env.PRIM.PRIM] == kGSPrimClass[env.PRIM.PRIM])
    gate &= GSDirtyRegs::XYOFFSET;
  if (!gate || index_queue->count == 0 || !DirtyStateNeedsFlush())
    return;
  slots[current_slot].dirty = dirty;
  slots[current_slot].rect = draw_rect;
  if (ReuseMatchingDrawSlot())
    return;
  FlushQueuedDraws(false, false, GSFlushReason::CONTEXTCHANGE);
  CompactDrawQueue();
}

template <uint32_t Prim>
bool GSState::AutoFlushTest()
{
  return false;
}

template <uint32_t Prim, bool NoKick, bool AutoFlush>
void GSState::QueueVertex(bool skip)
{
  constexpr uint32_t n = kVerticesPerPrimitive[Prim];
  if constexpr (Prim == GSPrimType::Invalid)
  {
    vertex_queue->tail = vertex_queue->head;
    return;
  }

  if (g_gs_active_options.UserHacks_DrawBuffering && n >= 2 && ResumeNeedsFlush(n))
    FlushPending(GSFlushReason::CONTEXTCHANGE);
  if constexpr (AutoFlush && !NoKick)
  {
    if (!skip && AutoFlushTest<Prim>())
      FlushPending(GSFlushReason::AUTOFLUSH);
  }

  // 24-bit depth limit of the hardware renderers for 32-bit depth buffers.
  if (GSRendererIsHardware() && g_gs_format_table[context->ZBUF.PSM].bpp == 32)
  {
    if (g_gs_active_options.UserHacks_Limit24BitDepth == 1)
      vertex.Z = (vertex.Z & 0xFF) | ((vertex.Z >> 8) & 0xFFFF00);
    else if (g_gs_active_options.UserHacks_Limit24BitDepth == 2)
      vertex.Z &= 0xFFFFFF;
  }

  GSVertexQueue& vq = *vertex_queue;
  vq.buffer[vq.tail] = vertex;
  int32_t* ring = vq.ring[vq.ring_counter % 4];
  ring[0] = ring[2] = static_cast<int32_t>(vertex.X) - xyoffset_pair[0];
  ring[1] = ring[3] = static_cast<int32_t>(vertex.Y) - xyoffset_pair[1];
  vq.tail++;
  vq.ring_counter++;

  if (vq.tail - vq.head < n)
    return;

  // A primitive that is not drawn: lists drop their vertices, strips keep the vertices the next
  // primitive shares (a fan its centre). Vertices below next belong to queued primitives.
  auto drop = [&]() {
    if constexpr (Prim == GSPrimType::LineStrip || Prim == GSPrimType::TriangleStrip)
    {
      std::memmove(&vq.buffer[vq.next], &vq.buffer[vq.tail - (n - 1)], (n - 1) * sizeof(GSDrawVertex));
      vq.head = vq.next;
      vq.tail = vq.next + (n - 1);
    }
    else if constexpr (Prim == GSPrimType::TriangleFan)
    {
      // The last vertex becomes the fan's next edge, past every vertex an index uses.
      const uint32_t edge = std::max(vq.head + 1, vq.next);
      vq.buffer[edge] = vq.buffer[vq.tail - 1];
      vq.tail = edge + 1;
    }
    else
    {
      vq.tail = vq.head;
    }
  };
  if (NoKick || skip || scissor_empty)
  {
    drop();
    return;
  }

  // The primitive's vertices and their bounding box in 12.4 relative to XYOFFSET.
  uint32_t index[3];
  if constexpr (Prim == GSPrimType::TriangleFan)
  {
    index[0] = vq.head;
    index[1] = vq.tail - 2;
    index[2] = vq.tail - 1;
  }
  else
  {
    for (uint32_t k = 0; k < n; k++)
      index[k] = vq.tail - n + k;
  }
  GSRect box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (uint32_t k = 0; k < n; k++)
  {
    const int32_t x = vq.buffer[index[k]].X - xyoffset_pair[0], y = vq.buffer[index[k]].Y - xyoffset_pair[1];
    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
  }
  const GSRect tested = Clamp({box.left, box.top, box.right + 1, box.bottom + 1}, context->scissor_fixed);
  if (!(tested.left < tested.right && tested.top < tested.bottom))
  {
    drop();
    return;
  }

  GSIndexQueue& iq = *index_queue;
  const bool first = iq.count == 0;
  if (first)
  {
    // The draw's state is taken with its first primitive.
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
  if (vq.tail >= vertex_limit)
    GrowVertexStorage();

  for (uint32_t k = 0; k < n; k++)
    iq.buffer[iq.count + k] = static_cast<uint16_t>(index[k]);
  iq.count += n;
  if constexpr (Prim == GSPrimType::LineStrip || Prim == GSPrimType::TriangleStrip)
    vq.head = vq.tail - (n - 1);
  else if constexpr (Prim != GSPrimType::TriangleFan)
    vq.head = vq.tail;
  vq.next = vq.tail;

  GSRect r = {box.left >> 4, box.top >> 4, (box.right >> 4) + 1, (box.bottom >> 4) + 1};
  if (!first)
  {
    r = {std::min(r.left, draw_rect.left), std::min(r.top, draw_rect.top), std::max(r.right, draw_rect.right),
         std::max(r.bottom, draw_rect.bottom)};
  }
  draw_rect = Clamp(r, context->scissor);

  if (vq.tail >= kVertexCountLimit[Prim])
    FlushPending(GSFlushReason::VERTEXCOUNT);
}

namespace {

// A PACKED position: the ADC bit chooses the narrow state-change test (the vertex will not draw).
template <uint32_t Prim, bool NoKick, bool AutoFlush, void (*Decode)(GSDrawVertex&, const uint64_t*)>
void QueuePacked(GSState& gs, const uint64_t* data)
{
  const bool adc = !NoKick && AdcBit(data);
  gs.CheckStateChange(NoKick || adc);
  Decode(gs.vertex, data);
  gs.QueueVertex<Prim, NoKick, AutoFlush>(adc);
}

// A register position (A+D or REGLIST) always kicks: it has no ADC bit.
template <uint32_t Prim, bool NoKick, bool AutoFlush, void (*Decode)(GSDrawVertex&, uint64_t)>
void QueueRegister(GSState& gs, const uint64_t* data)
{
  gs.CheckStateChange(NoKick);
  Decode(gs.vertex, data[0]);
  gs.QueueVertex<Prim, NoKick, AutoFlush>(false);
}

} // namespace

template <uint32_t Prim, bool NoKick, bool AutoFlush>
void GSState::PackedXYZFHandler(GSState& gs, const uint64_t* data)
{
  QueuePacked<Prim, NoKick, AutoFlush, DecodePackedXYZF>(gs, data);
}

template <uint32_t Prim, bool NoKick, bool AutoFlush>
void GSState::PackedXYZHandler(GSState& gs, const uint64_t* data)
{
  QueuePacked<Prim, NoKick, AutoFlush, DecodePackedXYZ>(gs, data);
}

template <uint32_t Prim, bool NoKick, bool AutoFlush>
void GSState::RegXYZFHandler(GSState& gs, const uint64_t* data)
{
  QueueRegister<Prim, NoKick, AutoFlush, DecodeRegXYZF>(gs, data);
}

template <uint32_t Prim, bool NoKick, bool AutoFlush>
void GSState::RegXYZHandler(GSState& gs, const uint64_t* data)
{
  QueueRegister<Prim, NoKick, AutoFlush, DecodeRegXYZ>(gs, data);
}

namespace {

// One STQ, RGBA, XYZ triplet of a run into the current vertex; returns the raw Q bits.
uint32_t DecodeRunColour(GSDrawVertex& v, const uint64_t* p)
{
  v.S = std::bit_cast<float>(static_cast<uint32_t>(p[0]));
  v.T = std::bit_cast<float>(static_cast<uint32_t>(p[0] >> 32));
  const uint32_t q = static_cast<uint32_t>(p[1]);
  v.Q = std::bit_cast<float>(q ? q : 0x00800000u);
  v.R = static_cast<uint8_t>(p[2]);
  v.G = static_cast<uint8_t>(p[2] >> 32);
  v.B = static_cast<uint8_t>(p[3]);
  v.A = static_cast<uint8_t>(p[3] >> 32);
  return q;
}

// A whole tag of triplets, with the state-change test once before the first.
template <uint32_t Prim, bool AutoFlush, void (*DecodePosition)(GSDrawVertex&, const uint64_t*)>
void QueueRun(GSState& gs, const uint64_t* data, uint32_t qwords)
{
  gs.CheckStateChange(false);
  uint32_t q = 0;
  for (const uint64_t* p = data; p < data + size_t{qwords} * 2; p += 6)
  {
    q = DecodeRunColour(gs.vertex, p);
    DecodePosition(gs.vertex, p + 4);
    gs.QueueVertex<Prim, false, AutoFlush>(AdcBit(p + 4));
  }
  gs.q = std::bit_cast<float>(q);
}

} // namespace

template <uint32_t Prim, bool AutoFlush>
void GSState::PackedRunXYZFHandler(GSState& gs, const uint64_t* data, uint32_t qwords)
{
  QueueRun<Prim, AutoFlush, DecodePackedXYZF>(gs, data, qwords);
}

template <uint32_t Prim, bool AutoFlush>
void GSState::PackedRunXYZHandler(GSState& gs, const uint64_t* data, uint32_t qwords)
{
  QueueRun<Prim, AutoFlush, DecodePackedXYZ>(gs, data, qwords);
}

namespace {

template <uint32_t Prim, bool AutoFlush>
void FillPrim(GSState& gs)
{
  // SPRITE's no-kick writes behave as LINE's: two vertices per primitive, never drawn.
  constexpr uint32_t NoKickPrim = Prim == GSPrimType::Sprite ? GSPrimType::Line : Prim;
  gs.packed_vertex_handlers[Prim][0] = GSState::PackedXYZFHandler<Prim, false, AutoFlush>;
  gs.packed_vertex_handlers[Prim][1] = GSState::PackedXYZFHandler<NoKickPrim, true, false>;
  gs.packed_vertex_handlers[Prim][2] = GSState::PackedXYZHandler<Prim, false, AutoFlush>;
  gs.packed_vertex_handlers[Prim][3] = GSState::PackedXYZHandler<NoKickPrim, true, false>;
  gs.reg_vertex_handlers[Prim][0] = GSState::RegXYZFHandler<Prim, false, AutoFlush>;
  gs.reg_vertex_handlers[Prim][1] = GSState::RegXYZFHandler<NoKickPrim, true, false>;
  gs.reg_vertex_handlers[Prim][2] = GSState::RegXYZHandler<Prim, false, AutoFlush>;
  gs.reg_vertex_handlers[Prim][3] = GSState::RegXYZHandler<NoKickPrim, true, false>;
  gs.packed_run_xyzf_handlers[Prim] = GSState::PackedRunXYZFHandler<Prim, AutoFlush>;
  gs.packed_run_xyz_handlers[Prim] = GSState::PackedRunXYZHandler<Prim, AutoFlush>;
}

template <bool AutoFlush>
void FillAll(GSState& gs)
{
  FillPrim<GSPrimType::Point, true>(gs);
  FillPrim<GSPrimType::Line, AutoFlush>(gs);
  FillPrim<GSPrimType::LineStrip, AutoFlush>(gs);
  FillPrim<GSPrimType::Triangle, AutoFlush>(gs);
  FillPrim<GSPrimType::TriangleStrip, AutoFlush>(gs);
  FillPrim<GSPrimType::TriangleFan, AutoFlush>(gs);
  FillPrim<GSPrimType::Sprite, AutoFlush>(gs);
  FillPrim<GSPrimType::Invalid, false>(gs);
}

} // namespace

void GSState::InstallVertexHandlers(bool auto_flush)
{
  if (auto_flush)
    FillAll<true>(*this);
  else
    FillAll<false>(*this);
}
