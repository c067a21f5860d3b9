// Turns the primitives queued in the current slot into one renderer draw, then empties the queue
// while keeping the vertices of an unfinished primitive.
#include "vemux/GS/GSState.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSPerfCounters.h"
#include "vemux/GS/GSPrivilegedRegs.h"

#include <algorithm>
#include <bit>

namespace {

// The invalid type divides by the largest count, so its draws add no primitives.
constexpr uint32_t kVerticesPerPrimitive[8] = {1, 2, 2, 3, 3, 3, 2, 0xFFFFFFFF};

uint32_t Exponent(uint32_t bits)
{
  return (bits >> 23) & 0xFF;
}

float TrimMantissa(float value, uint32_t keep_mask)
{
  return std::bit_cast<float>(std::bit_cast<uint32_t>(value) & keep_mask);
}

// Drops the low mantissa bits of S and T that the texture unit cannot resolve against Q, so
// that renderers see the coordinates the hardware samples; the tracker's lower texture bounds
// follow the trimmed coordinates.
void TrimTextureCoordinates(GSDrawVertex* vertices, const uint16_t* indices, uint32_t count, bool sprite,
                            const GIFRegTEX0& tex0, GSVertexBounds& lower)
{
  const float tw = static_cast<float>(1u << tex0.TW), th = static_cast<float>(1u << tex0.TH);
  for (uint32_t i = count; i-- > 0;)
  {
    GSDrawVertex& v = vertices[indices[i]];
    const bool sprite_start = sprite && (i % 2) == 0;
    if (sprite_start)
      v.Q = vertices[indices[i + 1]].Q;
    const uint32_t eq = Exponent(std::bit_cast<uint32_t>(v.Q));
    const uint32_t es = Exponent(std::bit_cast<uint32_t>(v.S)), et = Exponent(std::bit_cast<uint32_t>(v.T));
    const uint32_t ds = std::min<uint32_t>(eq > es ? eq - es : 0, 14);
    const uint32_t dt = std::min<uint32_t>(eq > et ? eq - et : 0, 14);
    v.S = TrimMantissa(v.S, 0xFFFFFE00u << ds);
    v.T = TrimMantissa(v.T, 0xFFFFFE00u << dt);
    if (!sprite_start)
      v.Q = TrimMantissa(v.Q, 0xFFFFFF00u);
    lower.t[0] = std::min(lower.t[0], tw * (v.S / v.Q));
    lower.t[1] = std::min(lower.t[1], th * (v.T / v.Q));
  }
}

} // namespace

void GSState::EmitDraw()
{
  GSVertexQueue& vq = *vertex_queue;
  GSIndexQueue& iq = *index_queue;
  if (iq.count == 0)
    return;

  if (prim->TME)
    texflush_seen = 0;
  if (regs)
  {
    const GSRegPMODE pmode{.U64 = regs->PMODE};
    const uint32_t fbp = static_cast<uint32_t>(context->FRAME.FBP);
    if ((pmode.EN1 && fbp == GSRegDISPFB{.U64 = regs->DISPFB1}.FBP) ||
        (pmode.EN2 && fbp == GSRegDISPFB{.U64 = regs->DISPFB2}.FBP))
    {
      g_gs_perf_counters.display_draws++;
    }
  }
  g_gs_draw_number++;

  // Vertices of the primitive the live PRIM type is still assembling.
  uint32_t keep[2];
  uint32_t kept = 0;
  if (vq.tail > vq.head)
  {
    switch (static_cast<uint32_t>(env.PRIM.PRIM))
    {
      case GSPrimType::Line:
      case GSPrimType::LineStrip:
      case GSPrimType::Sprite:
        keep[kept++] = vq.tail - 1;
        break;
      case GSPrimType::Triangle:
      case GSPrimType::TriangleStrip:
        for (uint32_t k = std::min<uint32_t>(vq.tail - vq.head, 2); k > 0; k--)
          keep[kept++] = vq.tail - k;
        break;
      case GSPrimType::TriangleFan:
        keep[kept++] = vq.head;
        if (vq.tail - 1 > vq.head)
          keep[kept++] = vq.tail - 1;
        break;
      default:
        break;
    }
  }
  const uint32_t head = vq.head, next = vq.next;

  env.CTXT[prim->CTXT].RefreshScissorRects();

  const uint32_t type = static_cast<uint32_t>(prim->PRIM);
  vertex_trace.Update(vq.buffer.get(), iq.buffer.get(), static_cast<int32_t>(vq.tail), iq.count, kGSPrimClass[type]);
  if (prim->TME && !prim->FST && (type == GSPrimType::Sprite || (vertex_trace.eq & GSVertexRangeEq::kZ)))
  {
    TrimTextureCoordinates(vq.buffer.get(), iq.buffer.get(), iq.count, type == GSPrimType::Sprite, context->TEX0,
                           vertex_trace.min);
  }
  // The kept vertices are taken before the renderer draws: it may rewrite the buffer in place
  // or swap it for another (the large-ST rewrite).
  GSDrawVertex carried[2] = {};
  for (uint32_t k = 0; k < kept; k++)
    carried[k] = vq.buffer[keep[k]];

  // A depth test that never passes draws nothing.
  const bool never = ((context->TEST.U64 >> 16) & 7) == 1;

  quads_checked = quads_checked_strict = 0;
  batch_sizes.clear();
  batch_rects.clear();

  const VemuxConfig::GraphicsOptions& options = g_gs_active_options;
  const bool dump = DumpSelected();
  if (dump && options.SaveInfo)
    WriteDrawDumpText(!never, !never, true);
  if (dump && options.SaveTransferImages)
    DumpTransferImages();

  if (!never)
    Draw();

  g_gs_perf_counters.counters[GSPerfCounters::kDraw] += 1;
  g_gs_perf_counters.counters[GSPerfCounters::kPrim] += iq.count / kVerticesPerPrimitive[type];

  if (dump && options.SaveDrawStats)
  {
    // The counters since the last dumped statistics.
    perf[1] = g_gs_perf_counters.Difference(perf[1]);
    GSPerfCounters::WriteToFile(perf[1].counters,
                                MakeDumpPath("%05lld_draw_stats.txt", static_cast<long long>(g_gs_draw_number)).c_str(),
                                GSRendererIsHardware());
    perf[1] = g_gs_perf_counters;
  }

  iq.count = 0;
  vq.head = 0;
  if (kept == 0)
  {
    vq.tail = vq.next = 0;
    return;
  }
  for (uint32_t k = 0; k < kept; k++)
    vq.buffer[k] = carried[k];
  vq.tail = kept;
  // Only the kept vertices were carried: next never points past them.
  vq.next = std::min(next > head ? next - head : 0, kept);
  if (env.PRIM.PRIM == GSPrimType::TriangleFan)
  {
    vq.ring_counter = kept;
    for (uint32_t k = 0; k < kept; k++)
    {
      const int32_t x = static_cast<int32_t>(carried[k].X) - xyoffset_pair[0];
      const int32_t y = static_cast<int32_t>(carried[k].Y) - xyoffset_pair[1];
      vq.ring[k][0] = vq.ring[k][2] = x;
      vq.ring[k][1] = vq.ring[k][3] = y;
    }
  }
}
