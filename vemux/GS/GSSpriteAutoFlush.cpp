// The auto-flush test of sprites: before a textured sprite joins a draw that already holds
// sprites, the draw is flushed when the sprite reads what the queued sprites write.
#include "vemux/GS/GSAutoFlush.h"

#include "vemux/GS/GSInfo.h"
#include "vemux/GS/GSPsm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace GSAutoFlush;

namespace {

// Texture coordinates of a vertex in sixteenths of a texel, with S and T divided by q.
struct SubTexel
{
  int64_t u, v;
};

SubTexel SubTexelOf(const GSDrawVertex& x, float q, bool fst, const GIFRegTEX0& tex0)
{
  if (fst)
    return {x.U, x.V};
  if (q == 0.0f)
    q = 1.1754944e-38f;
  return {TruncateToInt(x.S / q * static_cast<float>(1u << tex0.TW) * 16.0f),
          TruncateToInt(x.T / q * static_cast<float>(1u << tex0.TH) * 16.0f)};
}

bool Is128(int64_t d)
{
  return d == 128 || d == -128;
}

// Copies between formats of different sizes that move 8 x 8 blocks, and sprites of an 8-bit
// texture over narrow draws, read only what earlier sprites have finished with. The first
// queued sprite tells what the draw does.
bool SpriteCopyIsExempt(const GSState& gs)
{
  const GSDrawContext& ctx = *gs.context;
  const uint32_t frame_psm = static_cast<uint32_t>(ctx.FRAME.PSM);
  const uint32_t fbmsk = static_cast<uint32_t>(ctx.FRAME.FBMSK);
  const uint32_t bf = g_gs_format_table[frame_psm].bpp, bt = g_gs_format_table[ctx.TEX0.PSM].bpp;
  const GSDrawVertex* buffer = gs.vertex_queue->buffer.get();
  const GSDrawVertex& q0 = buffer[gs.index_queue->buffer[0]];
  const GSDrawVertex& q1 = buffer[gs.index_queue->buffer[1]];
  const GSDrawVertex& cur = gs.vertex;
  const bool fst = gs.prim->FST;
  const int64_t ofx = gs.xyoffset_pair[0];
  if (bf == 32 && bt == 16)
  {
    if (GSInfo::PsmWrittenChannelMask(frame_psm, fbmsk) != 8)
      return false;
    const SubTexel t0 = SubTexelOf(q0, q1.Q, fst, ctx.TEX0), t1 = SubTexelOf(q1, q1.Q, fst, ctx.TEX0);
    return Is128(q1.X - q0.X) && Is128(q1.Y - q0.Y) && Is128(t1.u - t0.u) && Is128(t1.v - t0.v) &&
           (std::min(t0.u, t1.u) & 128) == 0;
  }
  if (bf == 16 && bt == 32)
  {
    if (GSInfo::PsmWrittenChannelMask(frame_psm, fbmsk) != 12)
      return false;
    const SubTexel t0 = SubTexelOf(q0, q1.Q, fst, ctx.TEX0), t1 = SubTexelOf(q1, q1.Q, fst, ctx.TEX0);
    return Is128((q1.X - ofx) - (q0.X - ofx)) && Is128(q1.Y - q0.Y) && Is128(t1.u - t0.u) && Is128(t1.v - t0.v) &&
           (std::min(q0.X - ofx, q1.X - ofx) & 128) != 0;
  }
  if (bf == 16 && bt == 16)
  {
    const int64_t queued = SubTexelOf(q0, q0.Q, fst, ctx.TEX0).u - (q0.X - ofx);
    const int64_t current = SubTexelOf(cur, cur.Q, fst, ctx.TEX0).u - (cur.X - ofx);
    return std::llabs(queued) == std::llabs(current);
  }
  if (ctx.TEX0.PSM != GSPsm::P_8)
    return false;
  const GSRect& d = gs.draw_rect;
  const int32_t w = d.right - d.left, h = d.bottom - d.top;
  return gs.AutoFlushT8SpriteExempt() &&
         ((w <= 64 && h <= 64) ||
          (w <= 64 && ctx.TEX0.TBW == 2 * ctx.FRAME.FBW && GSLocalMemory::RectIsPageAligned(frame_psm, d)));
}

} // namespace

bool GSState::AutoFlushT8SpriteExempt() const
{
  const GSDrawVertex* v = vertex_queue->buffer.get();
  const int32_t dx = std::abs(static_cast<int32_t>(v[1].X) - static_cast<int32_t>(v[0].X));
  const int32_t dy = std::abs(static_cast<int32_t>(v[1].Y) - static_cast<int32_t>(v[0].Y));
  const GIFRegCLAMP clamp = context->CLAMP;
  return (dx & 0x7FFFFFF0) == 128 || (dy & 0x7FFFFFF0) == 32 || clamp.WMS >= 2 || clamp.WMT >= 2;
}

bool GSState::SpriteAutoFlushOverlap()
{
  const GSDrawContext& ctx = *context;
  if (!TextureSharesWrittenChannels(ctx))
    return false;

  const GSVertexQueue& vq = *vertex_queue;
  const GSIndexQueue& iq = *index_queue;
  const GSDrawVertex* buffer = vq.buffer.get();
  const bool fst = prim->FST;

  if (SpriteCopyIsExempt(*this))
    return false;

  const LevelRange range = MipLevelRange(ctx.TEX1);
  if (range.first > range.last)
    return false;
  Target target;
  if (!FindWrittenTarget(*this, range, &target))
    return false;
  const uint32_t level = target.level;

  const GSDrawVertex& first = buffer[vq.tail - 1];
  if (range.mipmapping && !ctx.TEX1.LCM)
  {
    const float a = LevelOfDetail(ctx.TEX1, vertex.Q), b = LevelOfDetail(ctx.TEX1, first.Q);
    const float m = static_cast<float>(level);
    if (m < std::min(std::floor(a), std::floor(b)) || m > std::max(std::ceil(a), std::ceil(b)))
      return false;
  }

  const int32_t px[2] = {(first.X - xyoffset_pair[0]) >> 4, (vertex.X - xyoffset_pair[0]) >> 4};
  const int32_t py[2] = {(first.Y - xyoffset_pair[1]) >> 4, (vertex.Y - xyoffset_pair[1]) >> 4};
  if (!NonEmpty(ClampInto(PixelBox(px, py, 2), ctx.scissor)))
    return false;

  const Texel a = TexelOf(first, ctx.TEX0, fst, level, true), b = TexelOf(vertex, ctx.TEX0, fst, level, false);
  const int32_t tu[2] = {a.u, b.u}, tv[2] = {a.v, b.v};
  GSRect texels = PixelBox(tu, tv, 2);
  Texel half_page;
  const TexelVerdict verdict = JudgeTexels(*this, level, fst, texels, &half_page);
  if (verdict != TexelVerdict::kCompareQueued)
    return verdict == TexelVerdict::kFlush;

  // Does any queued sprite, newest first, cover a texel this one reads?
  const int32_t hx = half_page.u, hy = half_page.v;
  for (uint32_t end = iq.count; end >= 2; end -= 2)
  {
    const GSDrawVertex& second = buffer[iq.buffer[end - 1]];
    const GSDrawVertex& corner = buffer[iq.buffer[end - 2]];
    const int32_t ax = (second.X - xyoffset_pair[0]) >> 4, ay = (second.Y - xyoffset_pair[1]) >> 4;
    const int32_t bx = (corner.X - xyoffset_pair[0]) >> 4, by = (corner.Y - xyoffset_pair[1]) >> 4;
    const int32_t x[2] = {((ax - 1) ^ hx) + 1, bx ^ hx}, y[2] = {((ay - 1) ^ hy) + 1, by ^ hy};
    if (NonEmpty(ClampInto(ClampInto(texels, PixelBox(x, y, 2)), ctx.scissor)))
      return true;
  }
  return false;
}
