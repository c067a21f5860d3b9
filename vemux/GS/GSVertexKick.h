#pragma once

// The bodies of the vertex handler family: every position write decodes its input, passes the
// state-change test, runs the kick (draw-buffering check, auto-flush test, depth limit, store)
// and assembles the primitive of its PRIM type. Included only by the units that instantiate
// the members of some PRIM types and fill their table rows.

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSState.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace GSVertexKick {

// What differs between the PRIM types.
template <uint32_t Prim>
struct Traits
{
  static constexpr uint32_t n = Prim == GSPrimType::Point ? 1
                                : Prim == GSPrimType::Line || Prim == GSPrimType::LineStrip || Prim == GSPrimType::Sprite
                                  ? 2
                                  : 3;
  // Queued vertices at which the draw is flushed, so that 16-bit indices never run out.
  static constexpr uint32_t limit = Prim == GSPrimType::Sprite ? 0x7FFD : n == 3 ? 0xFFFC : 0x3FFB;
  static constexpr bool strip = Prim == GSPrimType::LineStrip || Prim == GSPrimType::TriangleStrip;
  static constexpr bool fan = Prim == GSPrimType::TriangleFan;
  // Triangles and sprites round their box to whole pixels and may widen it for edge
  // antialiasing; triangles also drop when two corners coincide.
  static constexpr bool rounded = n == 3 || Prim == GSPrimType::Sprite;
  static constexpr bool degenerate_test = n == 3;
};

// Each decoder rewrites the position half of the vertex (X, Y, Z, UV, FOG) with one 16-byte
// store, so that the kick's loads of the whole vertex come straight from it.
inline void StorePositionHalf(GSDrawVertex& v, uint32_t xy, uint32_t z, uint32_t fog)
{
  uint32_t uv;
  std::memcpy(&uv, &v.U, sizeof(uv));
  _mm_store_si128(reinterpret_cast<__m128i*>(&v.X), _mm_setr_epi32(static_cast<int32_t>(xy), static_cast<int32_t>(z),
                                                                   static_cast<int32_t>(uv), static_cast<int32_t>(fog)));
}

inline void DecodePackedXYZF(GSDrawVertex& v, const uint64_t* d)
{
  const uint32_t xy = static_cast<uint32_t>(d[0] & 0xFFFF) | static_cast<uint32_t>((d[0] >> 16) & 0xFFFF0000);
  StorePositionHalf(v, xy, static_cast<uint32_t>(d[1] >> 4) & 0xFFFFFF, static_cast<uint32_t>(d[1] >> 36) & 0xFF);
}

inline void DecodePackedXYZ(GSDrawVertex& v, const uint64_t* d)
{
  const uint32_t xy = static_cast<uint32_t>(d[0] & 0xFFFF) | static_cast<uint32_t>((d[0] >> 16) & 0xFFFF0000);
  StorePositionHalf(v, xy, static_cast<uint32_t>(d[1]), v.FOG);
}

inline void DecodeRegXYZF(GSDrawVertex& v, const uint64_t* d)
{
  StorePositionHalf(v, static_cast<uint32_t>(d[0]), static_cast<uint32_t>(d[0] >> 32) & 0xFFFFFF,
                    static_cast<uint32_t>(d[0] >> 56));
}

inline void DecodeRegXYZ(GSDrawVertex& v, const uint64_t* d)
{
  StorePositionHalf(v, static_cast<uint32_t>(d[0]), static_cast<uint32_t>(d[0] >> 32), v.FOG);
}

// The ADC bit (111) of a PACKED position: the vertex is stored but draws nothing.
inline bool AdcBit(const uint64_t* d)
{
  return (d[1] >> 47) & 1;
}

// One STQ and RGBA pair of a run into the other half of the current vertex (S, T, RGBA, Q), with
// one store; returns the Q stored, taken as a single STQ write takes it.
inline uint32_t DecodeRunColour(GSDrawVertex& v, const uint64_t* p)
{
  const uint32_t q = GSPendingQBits(static_cast<uint32_t>(p[1]));
  const uint32_t rgba = static_cast<uint32_t>(p[2] & 0xFF) | static_cast<uint32_t>((p[2] >> 24) & 0xFF00) |
                        static_cast<uint32_t>((p[3] & 0xFF) << 16) | static_cast<uint32_t>((p[3] >> 8) & 0xFF000000);
  const uint64_t high = rgba | uint64_t{q} << 32;
  _mm_store_si128(reinterpret_cast<__m128i*>(&v.S),
                  _mm_set_epi64x(static_cast<int64_t>(high), static_cast<int64_t>(p[0])));
  return q;
}

// Rectangles and positions are four signed 32-bit lanes: (x0, y0, x1, y1) or (x, y, x, y).
inline __m128i Load(const GSRect& r)
{
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&r));
}

inline __m128i Load(const int32_t (&v)[4])
{
  return _mm_load_si128(reinterpret_cast<const __m128i*>(v));
}

// x0 and y0 from lo, x1 and y1 from hi.
inline __m128i Corners(__m128i lo, __m128i hi)
{
  return _mm_blend_epi16(lo, hi, 0xF0);
}

// Every lane of r clamped into the matching axis of `into`.
inline __m128i ClampInto(__m128i r, __m128i into)
{
  const __m128i lo = _mm_shuffle_epi32(into, _MM_SHUFFLE(1, 0, 1, 0));
  const __m128i hi = _mm_shuffle_epi32(into, _MM_SHUFFLE(3, 2, 3, 2));
  return _mm_min_epi32(hi, _mm_max_epi32(lo, r));
}

// x0 < x1 and y0 < y1.
inline bool NonEmpty(__m128i r)
{
  const __m128i lt = _mm_cmplt_epi32(r, _mm_shuffle_epi32(r, _MM_SHUFFLE(3, 2, 3, 2)));
  return (_mm_movemask_ps(_mm_castsi128_ps(lt)) & 3) == 3;
}

inline bool SamePosition(__m128i a, __m128i b)
{
  return _mm_cvtsi128_si64(a) == _mm_cvtsi128_si64(b);
}

// The ring entry of the vertex stored `age` stores ago (1: the newest).
inline __m128i Ring(const GSVertexQueue& vq, uint32_t age)
{
  return Load(vq.ring[(vq.ring_counter - age) & 3]);
}

// The positions of the primitive the newest vertex completes.
template <uint32_t Prim>
inline void PrimitivePositions(const GSVertexQueue& vq, __m128i (&p)[3])
{
  p[0] = Ring(vq, 1);
  if constexpr (Traits<Prim>::n >= 2)
    p[1] = Ring(vq, 2);
  if constexpr (Traits<Prim>::fan)
    p[2] = Load(vq.centre);
  else if constexpr (Traits<Prim>::n == 3)
    p[2] = Ring(vq, 3);
}

// What is left of a primitive that is not drawn. Lists lose its vertices. Strips keep the
// vertices the next primitive shares and fans every vertex they still use; both move them down
// to the first vertex no index names, so that a long run of dropped primitives cannot grow the
// buffer. A fan also flushes at the vertex-count limit, keeping its indices within 16 bits.
template <uint32_t Prim>
void Drop(GSState& gs)
{
  GSVertexQueue& vq = *gs.vertex_queue;
  if constexpr (Traits<Prim>::strip)
  {
    vq.head++;
    if (vq.next < vq.head)
    {
      const uint32_t kept = vq.tail - vq.head;
      std::memmove(&vq.buffer[vq.next], &vq.buffer[vq.head], kept * sizeof(GSDrawVertex));
      vq.head = vq.next;
      vq.tail = vq.next + kept;
    }
  }
  else if constexpr (Traits<Prim>::fan)
  {
    const uint32_t edge = std::max(vq.head + 1, vq.next);
    if (edge < vq.tail - 1)
    {
      vq.buffer[edge] = vq.buffer[vq.tail - 1];
      vq.tail = edge + 1;
    }
  }
  else
  {
    vq.tail = vq.head;
    return;
  }
  if (vq.tail >= gs.vertex_limit)
    gs.GrowVertexStorage();
  if constexpr (Traits<Prim>::fan)
  {
    if (vq.tail >= Traits<Prim>::limit)
      gs.FlushPending(GSFlushReason::VERTEXCOUNT);
  }
}

// Appends the indices of an accepted primitive and moves head and next.
template <uint32_t Prim>
void WriteIndices(GSState& gs)
{
  GSVertexQueue& vq = *gs.vertex_queue;
  GSIndexQueue& iq = *gs.index_queue;
  uint16_t* out = &iq.buffer[iq.count];
  const uint32_t h = vq.head;
  if constexpr (Prim == GSPrimType::Point)
  {
    out[0] = static_cast<uint16_t>(h);
    vq.head = vq.next = h + 1;
  }
  else if constexpr (Prim == GSPrimType::Line || Prim == GSPrimType::Sprite)
  {
    out[0] = static_cast<uint16_t>(h);
    out[1] = static_cast<uint16_t>(h + 1);
    // A sprite is drawn with the Q of its second corner.
    if constexpr (Prim == GSPrimType::Sprite)
    {
      if (!gs.prim->FST)
        vq.buffer[h].Q = vq.buffer[h + 1].Q;
    }
    vq.head = vq.next = h + 2;
  }
  else if constexpr (Prim == GSPrimType::Triangle)
  {
    out[0] = static_cast<uint16_t>(h);
    out[1] = static_cast<uint16_t>(h + 1);
    out[2] = static_cast<uint16_t>(h + 2);
    vq.head = vq.next = h + 3;
  }
  else if constexpr (Traits<Prim>::strip)
  {
    // A dropped primitive has already moved the shared vertices down to next.
    for (uint32_t k = 0; k < Traits<Prim>::n; k++)
      out[k] = static_cast<uint16_t>(h + k);
    vq.head = h + 1;
    vq.next = h + Traits<Prim>::n;
  }
  else
  {
    out[0] = static_cast<uint16_t>(h);
    out[1] = static_cast<uint16_t>(vq.tail - 2);
    out[2] = static_cast<uint16_t>(vq.tail - 1);
    vq.next = vq.tail;
  }
  iq.count += Traits<Prim>::n;
}

// The pixel rectangle of the primitive (its 12.4 box shifted to pixels, ends exclusive), united
// with the draw's unless it is the draw's first, clamped to the pixel scissor.
inline void WidenDrawRect(GSState& gs, __m128i box, bool first)
{
  __m128i r = _mm_add_epi32(_mm_srai_epi32(box, 4), _mm_setr_epi32(0, 0, 1, 1));
  if (!first)
  {
    const __m128i d = Load(gs.draw_rect);
    r = Corners(_mm_min_epi32(r, d), _mm_max_epi32(r, d));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&gs.draw_rect), ClampInto(r, Load(gs.context->scissor)));
}

// The class's assembly after a vertex was stored: completion, skip, culling, then the indices,
// the draw rectangle and the vertex-count flush of an accepted primitive.
template <uint32_t Prim>
void Assemble(GSState& gs, bool skip)
{
  using K = Traits<Prim>;
  GSVertexQueue& vq = *gs.vertex_queue;
  if (vq.tail - vq.head < K::n)
    return;
  if (skip || gs.scissor_empty)
  {
    Drop<Prim>(gs);
    return;
  }

  __m128i p[3];
  PrimitivePositions<Prim>(vq, p);
  __m128i lo = p[0], hi = p[0];
  for (uint32_t k = 1; k < K::n; k++)
  {
    lo = _mm_min_epi32(lo, p[k]);
    hi = _mm_max_epi32(hi, p[k]);
  }
  __m128i box = Corners(lo, hi);

  if constexpr (K::rounded)
  {
    if (gs.native_scale)
    {
      // Whole pixel coordinates inside the box: x0 and y0 up to a multiple of 16, x1 and y1 to
      // one past the last multiple of 16 below them.
      box = _mm_or_si128(_mm_and_si128(_mm_add_epi32(box, _mm_setr_epi32(15, 15, -1, -1)), _mm_set1_epi32(-16)),
                         _mm_setr_epi32(0, 0, 1, 1));
    }
    else
    {
      // An end on a pixel coordinate does not cover that pixel.
      const __m128i on_pixel = _mm_cmpeq_epi32(_mm_and_si128(box, _mm_set1_epi32(15)), _mm_setzero_si128());
      box = _mm_add_epi32(box, _mm_and_si128(on_pixel, _mm_setr_epi32(0, 0, -1, -1)));
    }
    if (gs.prim->AA1 && gs.IsCoverageAlphaSupported())
      box = _mm_add_epi32(box, _mm_setr_epi32(-16, -16, 16, 16));
    if constexpr (K::degenerate_test)
    {
      if (SamePosition(p[0], p[1]) || SamePosition(p[0], p[2]) || SamePosition(p[1], p[2]))
      {
        Drop<Prim>(gs);
        return;
      }
    }
    if (!NonEmpty(box))
    {
      Drop<Prim>(gs);
      return;
    }
  }
  const __m128i tested = _mm_add_epi32(box, _mm_setr_epi32(0, 0, 1, 1));
  if (!NonEmpty(ClampInto(tested, Load(gs.context->scissor_fixed))))
  {
    Drop<Prim>(gs);
    return;
  }

  const bool first = gs.index_queue->count == 0;
  if (first)
    gs.TakeDrawSnapshot();
  if (vq.tail >= gs.vertex_limit)
    gs.GrowVertexStorage();
  WriteIndices<Prim>(gs);
  WidenDrawRect(gs, box, first);
  if (vq.tail >= K::limit)
    gs.FlushPending(GSFlushReason::VERTEXCOUNT);
}

// XYZF3 and XYZ3: a vertex that would complete a primitive drops it instead.
template <uint32_t Prim>
void NoKickRule(GSState& gs)
{
  const GSVertexQueue& vq = *gs.vertex_queue;
  if (vq.tail - vq.head >= Traits<Prim>::n)
    Drop<Prim>(gs);
}

// The 24-bit depth limit of the hardware renderers for 32-bit depth buffers.
inline void LimitDepth(GSState& gs)
{
  const uint8_t mode = g_gs_active_options.UserHacks_Limit24BitDepth;
  if ((mode != 1 && mode != 2) || !GSRendererIsHardware() || g_gs_format_table[gs.context->ZBUF.PSM].bpp != 32)
    return;
  uint32_t& z = gs.vertex.Z;
  z = mode == 1 ? (z & 0xFF) | ((z >> 8) & 0xFFFF00) : z & 0xFFFFFF;
}

// Copies the current vertex to the tail and its position relative to XYOFFSET into the ring
// (and, for the first vertex of a fan, into the centre).
template <bool Fan>
void StoreVertex(GSState& gs)
{
  GSVertexQueue& vq = *gs.vertex_queue;
  const __m128i* from = reinterpret_cast<const __m128i*>(&gs.vertex);
  const __m128i half = _mm_load_si128(from + 1);
  __m128i* to = reinterpret_cast<__m128i*>(&vq.buffer[vq.tail]);
  _mm_store_si128(to, _mm_load_si128(from));
  _mm_store_si128(to + 1, half);
  const __m128i p = _mm_sub_epi32(_mm_shuffle_epi32(_mm_cvtepu16_epi32(half), _MM_SHUFFLE(1, 0, 1, 0)),
                                  Load(gs.xyoffset_pair));
  _mm_store_si128(reinterpret_cast<__m128i*>(vq.ring[vq.ring_counter & 3]), p);
  if constexpr (Fan)
  {
    if (vq.tail == vq.head)
      _mm_store_si128(reinterpret_cast<__m128i*>(vq.centre), p);
  }
  vq.tail++;
  vq.ring_counter++;
}

} // namespace GSVertexKick

template <uint32_t Prim>
bool GSState::AutoFlushTest()
{
  using K = GSVertexKick::Traits<Prim>;
  const GSVertexQueue& vq = *vertex_queue;
  const uint32_t count = index_queue->count;
  // The first primitive of a draw, and a vertex that completes none, never flush.
  if (count == 0 || vq.tail - vq.head + 1 < K::n || !prim->TME)
    return false;
  if constexpr (Prim == GSPrimType::Sprite)
  {
    return SpriteAutoFlushOverlap();
  }
  else
  {
    // Without TEXFLUSH a strip or fan is tested only at every second triangle.
    if constexpr (K::strip || K::fan)
    {
      if ((count & 1) && texflush_seen != 1)
        return false;
    }
    if (g_gs_active_options.UserHacks_AutoFlushLevel == 1)
      return false;
    const GSDrawVertex* others[2] = {};
    if constexpr (K::fan)
    {
      others[0] = &vq.buffer[vq.head];
      others[1] = &vq.buffer[vq.tail - 1];
    }
    else
    {
      for (uint32_t k = 1; k < K::n; k++)
        others[k - 1] = &vq.buffer[vq.tail - K::n + k];
    }
    return AutoFlushOverlap(K::n, others);
  }
}

template <uint32_t Prim, bool NoKick, bool AutoFlush>
void GSState::QueueVertex(bool skip)
{
  using K = GSVertexKick::Traits<Prim>;
  if constexpr (Prim == GSPrimType::Invalid)
  {
    // No primitive has this type: nothing is kept.
    vertex_queue->tail = vertex_queue->head;
  }
  else
  {
    if (g_gs_active_options.UserHacks_DrawBuffering && PrimitiveNeedsNewDrawSlot(K::n))
      FlushPending(GSFlushReason::CONTEXTCHANGE);
    if constexpr (AutoFlush && !NoKick)
    {
      if (!skip && AutoFlushTest<Prim>())
        FlushPending(GSFlushReason::AUTOFLUSH);
    }
    // From here on the queue is that of the slot current after any flush.
    GSVertexKick::LimitDepth(*this);
    GSVertexKick::StoreVertex<K::fan>(*this);
    if constexpr (NoKick)
      GSVertexKick::NoKickRule<Prim>(*this);
    else
      GSVertexKick::Assemble<Prim>(*this, skip);
  }
}

namespace GSVertexKick {

// A PACKED position: the ADC bit chooses the narrow state-change test, since the vertex draws
// nothing.
template <uint32_t Prim, bool NoKick, bool AutoFlush, void (*Decode)(GSDrawVertex&, const uint64_t*)>
void QueuePacked(GSState& gs, const uint64_t* data)
{
  const bool adc = !NoKick && AdcBit(data);
  gs.CheckStateChange(NoKick || adc);
  Decode(gs.vertex, data);
  gs.QueueVertex<Prim, NoKick, AutoFlush>(adc);
}

// A register position (A+D or REGLIST) has no ADC bit: it always kicks.
template <uint32_t Prim, bool NoKick, bool AutoFlush, void (*Decode)(GSDrawVertex&, const uint64_t*)>
void QueueRegister(GSState& gs, const uint64_t* data)
{
  gs.CheckStateChange(NoKick);
  Decode(gs.vertex, data);
  gs.QueueVertex<Prim, NoKick, AutoFlush>(false);
}

// A whole tag of STQ, RGBA, XYZ triplets, with the state-change test once before the first.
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

} // namespace GSVertexKick

template <uint32_t Prim, bool NoKick, bool AutoFlush>
void GSState::PackedXYZFHandler(GSState& gs, const uint64_t* data)
{
  GSVertexKick::QueuePacked<Prim, NoKick, AutoFlush, GSVertexKick::DecodePackedXYZF>(gs, data);
}

template <uint32_t Prim, bool NoKick, bool AutoFlush>
void GSState::PackedXYZHandler(GSState& gs, const uint64_t* data)
{
  GSVertexKick::QueuePacked<Prim, NoKick, AutoFlush, GSVertexKick::DecodePackedXYZ>(gs, data);
}

template <uint32_t Prim, bool NoKick, bool AutoFlush>
void GSState::RegXYZFHandler(GSState& gs, const uint64_t* data)
{
  GSVertexKick::QueueRegister<Prim, NoKick, AutoFlush, GSVertexKick::DecodeRegXYZF>(gs, data);
}

template <uint32_t Prim, bool NoKick, bool AutoFlush>
void GSState::RegXYZHandler(GSState& gs, const uint64_t* data)
{
  GSVertexKick::QueueRegister<Prim, NoKick, AutoFlush, GSVertexKick::DecodeRegXYZ>(gs, data);
}

template <uint32_t Prim, bool AutoFlush>
void GSState::PackedRunXYZFHandler(GSState& gs, const uint64_t* data, uint32_t qwords)
{
  GSVertexKick::QueueRun<Prim, AutoFlush, GSVertexKick::DecodePackedXYZF>(gs, data, qwords);
}

template <uint32_t Prim, bool AutoFlush>
void GSState::PackedRunXYZHandler(GSState& gs, const uint64_t* data, uint32_t qwords)
{
  GSVertexKick::QueueRun<Prim, AutoFlush, GSVertexKick::DecodePackedXYZ>(gs, data, qwords);
}

namespace GSVertexKick {

// The ten members of one PRIM type in its table rows. The no-kick members never run the
// auto-flush test; SPRITE's are LINE's (two vertices per primitive, never drawn).
template <uint32_t Prim, bool AutoFlush>
void FillRow(GSState& gs)
{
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

// Both flush modes of a PRIM type, chosen at run time only here.
template <uint32_t Prim>
void FillRow(GSState& gs, bool auto_flush)
{
  if (auto_flush)
    FillRow<Prim, true>(gs);
  else
    FillRow<Prim, false>(gs);
}

// Rows of the points and lines (POINT, LINE, LINESTRIP), the triangles (TRIANGLE,
// TRIANGLESTRIP, TRIANGLEFAN) and the rest (SPRITE and the invalid type), each compiled in a
// unit of its own.
void FillPointAndLineRows(GSState& gs, bool auto_flush);
void FillTriangleRows(GSState& gs, bool auto_flush);
void FillSpriteAndInvalidRows(GSState& gs, bool auto_flush);

} // namespace GSVertexKick
