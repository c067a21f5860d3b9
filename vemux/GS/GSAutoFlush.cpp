// The auto-flush test of points, lines and triangles: a primitive whose texture reads what the
// queued draw writes makes the draw flush before the primitive joins it.
#include "vemux/GS/GSAutoFlush.h"

#include "vemux/GS/GSInfo.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace GSAutoFlush {

bool TextureSharesWrittenChannels(const GSDrawContext& ctx)
{
  const uint32_t frame_psm = static_cast<uint32_t>(ctx.FRAME.PSM);
  const uint32_t fbmsk = static_cast<uint32_t>(ctx.FRAME.FBMSK);
  const uint32_t written = GSInfo::PsmWrittenChannelMask(frame_psm, ~g_gs_format_table[frame_psm].channel_mask | fbmsk);
  return (GSInfo::PsmChannelMask(static_cast<uint32_t>(ctx.TEX0.PSM)) & written) != 0;
}

int32_t TruncateToInt(float value)
{
  if (!(value >= -2147483648.0f && value < 2147483648.0f))
    return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t RoundToInt(float value)
{
  return TruncateToInt(value + std::copysign(std::bit_cast<float>(0x3EFFFFFFu), value));
}

Texel TexelOf(const GSDrawVertex& v, const GIFRegTEX0& tex0, bool fst, uint32_t level, bool round)
{
  if (fst)
    return {static_cast<int32_t>((uint32_t{v.U} >> 4) >> level), static_cast<int32_t>((uint32_t{v.V} >> 4) >> level)};
  // A NaN coordinate stays NaN through the clamp.
  const float s = v.S / v.Q, t = v.T / v.Q;
  const float su = static_cast<float>(1u << tex0.TW) * (s > 1.0f ? 1.0f : s);
  const float tv = static_cast<float>(1u << tex0.TH) * (t > 1.0f ? 1.0f : t);
  const int32_t u = round ? RoundToInt(su) : TruncateToInt(su);
  const int32_t w = round ? RoundToInt(tv) : TruncateToInt(tv);
  return {u >> level, w >> level};
}

int32_t LodBias(const GIFRegTEX1& tex1)
{
  return static_cast<int32_t>(static_cast<uint32_t>(tex1.K) << 20) >> 20;
}

LevelRange MipLevelRange(const GIFRegTEX1& tex1)
{
  const bool mipmapping = tex1.MXL != 0 && tex1.MMIN >= 2 && tex1.MMIN <= 5;
  if (!mipmapping)
    return {0, 0, false};
  const int32_t mxl = static_cast<int32_t>(tex1.MXL);
  if (!tex1.LCM)
    return {0, mxl, true};
  const int32_t k = LodBias(tex1);
  return {std::clamp(k >> 4, 0, mxl), std::clamp((k + 15) >> 4, 0, mxl), true};
}

float LevelOfDetail(const GIFRegTEX1& tex1, float q)
{
  return static_cast<float>(LodBias(tex1)) * 0.0625f - static_cast<float>(1u << tex1.L) * std::log2(std::fabs(q));
}

bool FindWrittenTarget(const GSState& gs, const LevelRange& range, Target* target)
{
  const GSDrawContext& ctx = *gs.context;
  const GIFRegTEST test = ctx.TEST;
  const bool alpha_never = test.ATE && test.ATST == GSTestCode::AtstNever;
  for (int32_t level = range.first; level <= range.last; level++)
  {
    const GIFRegTEX0 t = gs.MipLevelTex0(level);
    uint32_t base, psm;
    if (t.TBP0 == ctx.FRAME.FBP * 32)
    {
      const bool written = !(alpha_never && test.AFAIL == GSTestCode::AfailZbOnly) &&
                           (g_gs_format_table[ctx.FRAME.PSM].channel_mask & ~static_cast<uint32_t>(ctx.FRAME.FBMSK));
      if (!written)
        return false;
      base = static_cast<uint32_t>(ctx.FRAME.FBP) * 32;
      psm = static_cast<uint32_t>(ctx.FRAME.PSM);
    }
    else if (t.TBP0 == ctx.ZBUF.ZBP * 32)
    {
      const bool written = !(alpha_never && test.AFAIL != GSTestCode::AfailZbOnly) && !ctx.ZBUF.ZMSK;
      if (!written)
        return false;
      base = static_cast<uint32_t>(ctx.ZBUF.ZBP) * 32;
      psm = static_cast<uint32_t>(ctx.ZBUF.PSM);
    }
    else
    {
      continue;
    }
    if (!GSInfo::SameBaseAndShareChannels(base, psm, static_cast<uint32_t>(t.TBP0), static_cast<uint32_t>(t.PSM)))
      return false;
    *target = {static_cast<uint32_t>(level), t};
    return true;
  }
  return false;
}

namespace {

// Signed lower bound, unsigned upper bound.
int32_t ClampRegion(int32_t v, int32_t lo, int32_t hi)
{
  v = std::max(v, lo);
  return static_cast<uint32_t>(v) > static_cast<uint32_t>(hi) ? hi : v;
}

void ClampAxis(uint32_t mode, uint32_t min, uint32_t max, uint32_t level, int32_t& a0, int32_t& a1, int32_t& last)
{
  const int32_t lo = static_cast<int32_t>(min >> level), hi = static_cast<int32_t>(max >> level);
  int32_t bound_lo, bound_hi;
  if (mode == 2)  // region clamp
  {
    bound_lo = lo;
    bound_hi = hi;
  }
  else if (mode == 3)  // region repeat
  {
    bound_lo = hi;
    bound_hi = lo | hi;
  }
  else
  {
    return;
  }
  a0 = ClampRegion(a0, bound_lo, bound_hi);
  a1 = ClampRegion(a1, bound_lo, bound_hi);
  last = ClampRegion(last, bound_lo, bound_hi);
}

// Texel or pixel rectangle in pages of w x h.
GSRect InPages(const GSRect& r, int32_t w, int32_t h)
{
  return {(r.left & -w) / w, (r.top & -h) / h, ((r.right + w - 1) & -w) / w, ((r.bottom + h - 1) & -h) / h};
}

} // namespace

void ApplyRegionModes(const GIFRegCLAMP& clamp, uint32_t level, GSRect& texels, Texel& last)
{
  ClampAxis(static_cast<uint32_t>(clamp.WMS), static_cast<uint32_t>(clamp.MINU), static_cast<uint32_t>(clamp.MAXU),
            level, texels.left, texels.right, last.u);
  ClampAxis(static_cast<uint32_t>(clamp.WMT), static_cast<uint32_t>(clamp.MINV), static_cast<uint32_t>(clamp.MAXV),
            level, texels.top, texels.bottom, last.v);
}

bool InLastTexelPage(const GSRect& texels, const Texel& last, const GSFormatInfo& tex_format)
{
  const int32_t pw = static_cast<int32_t>(tex_format.page_size.x), ph = static_cast<int32_t>(tex_format.page_size.y);
  return ((texels.left ^ last.u) & -pw) == 0 && ((texels.top ^ last.v) & -ph) == 0;
}

bool PagesOverlap(const GSRect& texels, const GSRect& draw, const GSDrawContext& ctx)
{
  const GSFormatInfo& tex = g_gs_format_table[ctx.TEX0.PSM];
  const GSFormatInfo& frame = g_gs_format_table[ctx.FRAME.PSM];
  const int32_t pw = static_cast<int32_t>(tex.page_size.x), ph = static_cast<int32_t>(tex.page_size.y);
  const int32_t fpw = static_cast<int32_t>(frame.page_size.x), fph = static_cast<int32_t>(frame.page_size.y);
  const int32_t frame_pages = static_cast<int32_t>(ctx.FRAME.FBW) * 64 / fpw;
  const int32_t tex_pages = static_cast<int32_t>(ctx.TEX0.TBW) * 64 / pw;
  // Rows of different widths in pages can meet anywhere once the texture is the wider one or
  // spans more than two page rows.
  if (frame_pages != tex_pages && (frame_pages < tex_pages || texels.bottom / ph > 1))
    return true;
  return NonEmpty(ClampInto(InPages(draw, fpw, fph), InPages(texels, pw, ph)));
}

GSRect PixelBox(const int32_t* x, const int32_t* y, uint32_t count)
{
  GSRect r = {x[0], y[0], x[0], y[0]};
  for (uint32_t k = 1; k < count; k++)
  {
    r.left = std::min(r.left, x[k]);
    r.top = std::min(r.top, y[k]);
    r.right = std::max(r.right, x[k]);
    r.bottom = std::max(r.bottom, y[k]);
  }
  if (r.left == r.right)
    r.right++;
  if (r.top == r.bottom)
    r.bottom++;
  return r;
}

GSRect ClampInto(const GSRect& r, const GSRect& into)
{
  auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return std::min(hi, std::max(lo, v)); };
  return {clamp(r.left, into.left, into.right), clamp(r.top, into.top, into.bottom),
          clamp(r.right, into.left, into.right), clamp(r.bottom, into.top, into.bottom)};
}

bool NonEmpty(const GSRect& r)
{
  return r.left < r.right && r.top < r.bottom;
}

TexelVerdict JudgeTexels(const GSState& gs, uint32_t level, bool fst, GSRect& texels, Texel* half_page)
{
  const GSDrawContext& ctx = *gs.context;
  const GSFormatInfo& frame_format = g_gs_format_table[ctx.FRAME.PSM];
  const GSFormatInfo& tex_format = g_gs_format_table[ctx.TEX0.PSM];
  const GSIndexQueue& iq = *gs.index_queue;
  Texel last = TexelOf(gs.vertex_queue->buffer[iq.buffer[iq.count - 1]], ctx.TEX0, fst, level, true);
  ApplyRegionModes(ctx.CLAMP, level, texels, last);

  const bool same_kind = tex_format.depth == frame_format.depth;
  if (same_kind && !NonEmpty(ClampInto(texels, gs.draw_rect)))
    return TexelVerdict::kKeep;
  if (gs.texflush_seen)
    return TexelVerdict::kFlush;
  if (InLastTexelPage(texels, last, tex_format))
    return TexelVerdict::kKeep;
  if (tex_format.bpp != frame_format.bpp || ctx.TEX0.TBW != ctx.FRAME.FBW)
    return PagesOverlap(texels, gs.draw_rect, ctx) ? TexelVerdict::kFlush : TexelVerdict::kKeep;
  // A depth texture over a colour frame sees its pixels half a page away.
  *half_page = same_kind ? Texel{0, 0}
                         : Texel{static_cast<int32_t>(frame_format.page_size.x / 2),
                                 static_cast<int32_t>(frame_format.page_size.y / 2)};
  return TexelVerdict::kCompareQueued;
}

} // namespace GSAutoFlush

using namespace GSAutoFlush;

bool GSState::AutoFlushOverlap(uint32_t n, const GSDrawVertex* const* others)
{
  const GSDrawContext& ctx = *context;
  if (!TextureSharesWrittenChannels(ctx))
    return false;

  const LevelRange range = MipLevelRange(ctx.TEX1);
  Target target;
  if (!FindWrittenTarget(*this, range, &target))
    return false;
  const uint32_t level = target.level;

  // The new primitive: the current vertex, truncated, and the queued ones it joins, rounded.
  const GSDrawVertex* corner[3] = {&vertex, n > 1 ? others[0] : nullptr, n > 2 ? others[1] : nullptr};
  const bool fst = prim->FST;
  Texel texel[3];
  for (uint32_t k = 0; k < n; k++)
    texel[k] = TexelOf(*corner[k], ctx.TEX0, fst, level, k != 0);

  // The level found must lie within the levels of detail of the primitive's vertices.
  if (range.mipmapping)
  {
    const bool per_vertex = !ctx.TEX1.LCM && !fst;
    const float lod = per_vertex ? LevelOfDetail(ctx.TEX1, vertex.Q) : static_cast<float>(LodBias(ctx.TEX1)) * 0.0625f;
    float lod_min = std::floor(lod), lod_max = std::ceil(lod);
    for (uint32_t k = 1; per_vertex && k < n; k++)
    {
      const float other = LevelOfDetail(ctx.TEX1, corner[k]->Q);
      if (std::floor(other) < lod_min)
        lod_min = std::floor(other);
      if (std::ceil(other) > lod_max)
        lod_max = std::ceil(other);
    }
    if (lod_min > static_cast<float>(level) || static_cast<float>(level) > lod_max)
      return false;
  }

  int32_t x[3], y[3], u[3], v[3];
  for (uint32_t k = 0; k < n; k++)
  {
    x[k] = (corner[k]->X - xyoffset_pair[0]) >> 4;
    y[k] = (corner[k]->Y - xyoffset_pair[1]) >> 4;
    u[k] = texel[k].u;
    v[k] = texel[k].v;
  }
  if (!NonEmpty(ClampInto(PixelBox(x, y, n), ctx.scissor)))
    return false;

  GSRect texels = PixelBox(u, v, n);
  Texel half_page;
  const TexelVerdict verdict = JudgeTexels(*this, level, fst, texels, &half_page);
  if (verdict != TexelVerdict::kCompareQueued)
    return verdict == TexelVerdict::kFlush;

  // Does any queued primitive, newest first, cover a texel the new one reads?
  const GSIndexQueue& iq = *index_queue;
  const GSDrawVertex* buffer = vertex_queue->buffer.get();
  for (uint32_t end = iq.count; end >= n; end -= n)
  {
    for (uint32_t k = 0; k < n; k++)
    {
      const GSDrawVertex& q = buffer[iq.buffer[end - n + k]];
      x[k] = ((q.X - xyoffset_pair[0]) >> 4) ^ half_page.u;
      y[k] = ((q.Y - xyoffset_pair[1]) >> 4) ^ half_page.v;
    }
    if (NonEmpty(ClampInto(ClampInto(texels, PixelBox(x, y, n)), ctx.scissor)))
      return true;
  }
  return false;
}
