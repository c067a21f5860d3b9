// What a renderer asks about the draw it is converting: the texels it can read, its alpha range
// and alpha-test outcome, and whether blending, colour and mip levels matter.
#include "vemux/GS/GSState.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSRegisterCodes.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>

namespace {

// Alpha test codes beyond NEVER and ALWAYS, and the blend inputs.
constexpr uint32_t kLess = 2, kLequal = 3, kEqual = 4, kGequal = 5, kGreater = 6, kNotequal = 7;
constexpr uint32_t kCs = 0, kAs = 0, kAd = 1, kFix = 2;
constexpr uint32_t kModulate = 0, kHighlight = 2;

// Alpha-test outcome on a range: every pixel passes, every pixel fails, or mixed.
enum Outcome
{
  kMixed = 0,
  kPass = 1,
  kFail = 2,
};

// Float to integer as the vector conversions do it: truncated, and INT32_MIN for NaN or a value
// outside the 32-bit range (which a plain cast leaves undefined).
int32_t TruncToInt(float f)
{
  return f >= -2147483648.0f && f < 2147483648.0f ? static_cast<int32_t>(f) : INT32_MIN;
}

int32_t FloorToInt(float f)
{
  return TruncToInt(std::floor(f));
}

int32_t ClampInto(int32_t v, int32_t lo, int32_t hi)
{
  return std::min(std::max(v, lo), hi);
}

// Clamps each end of r into [lo, hi] of the other rectangle's same axis.
GSRect ClampRect(const GSRect& r, const GSRect& into)
{
  return {ClampInto(r.left, into.left, into.right), ClampInto(r.top, into.top, into.bottom),
          ClampInto(r.right, into.left, into.right), ClampInto(r.bottom, into.top, into.bottom)};
}

// The smallest and largest of (u & m) over u in [lo, hi] (unsigned, lo <= hi). Below the highest
// bit where lo and hi differ, the interval holds both "that bit clear, every lower bit set" and
// "that bit set, every lower bit clear", which decides each step.
uint32_t SmallestMasked(uint32_t lo, uint32_t hi, uint32_t m)
{
  while (lo != hi)
  {
    const int h = 31 - std::countl_zero(lo ^ hi);
    const uint32_t below = (1u << h) - 1;
    const uint32_t prefix = lo & ~(below | (1u << h));
    if (!(m & (1u << h)))
      return prefix & m;
    hi = prefix | below;
  }
  return lo & m;
}

uint32_t LargestMasked(uint32_t lo, uint32_t hi, uint32_t m)
{
  while (lo != hi)
  {
    const int h = 31 - std::countl_zero(lo ^ hi);
    const uint32_t below = (1u << h) - 1;
    const uint32_t prefix = lo & ~(below | (1u << h));
    if (!(m & (1u << h)))
      return (prefix | below) & m;
    lo = prefix | (1u << h);
  }
  return lo & m;
}

Outcome TestOutcome(uint32_t atst, int32_t aref, int32_t m, int32_t big)
{
  auto pick = [](bool pass, bool fail) { return pass ? kPass : fail ? kFail : kMixed; };
  switch (atst)
  {
    case GSTestCode::AtstNever: return kFail;
    case GSTestCode::AtstAlways: return kPass;
    case kLess: return pick(big < aref, m >= aref);
    case kLequal: return pick(big <= aref, m > aref);
    case kEqual: return pick(m == aref && big == aref, m > aref || big < aref);
    case kGequal: return pick(m >= aref, big < aref);
    case kGreater: return pick(m > aref, big <= aref);
    default: return pick(aref < m || aref > big, m == aref && big == aref);  // NOTEQUAL
  }
}

// The texels one axis may read by its wrap mode, narrowing [lo, hi) of the texture size: a region
// clamp reads MIN to MAX, a region repeat MAX to (MAX | MIN).
void AllowedRange(uint32_t wrap, uint32_t minimum, uint32_t maximum, int32_t& lo, int32_t& hi)
{
  if (wrap == GSWrapMode::RegionClamp)
  {
    lo = static_cast<int32_t>(minimum);
    hi = static_cast<int32_t>(maximum) + 1;
  }
  else if (wrap == GSWrapMode::RegionRepeat)
  {
    lo = static_cast<int32_t>(maximum);
    hi = static_cast<int32_t>(maximum | minimum) + 1;
  }
}

// The first primitive's orientation on one axis: mirrored when the texture coordinate and the
// position grow in opposite directions from its first vertex.
struct AxisVertices
{
  float tex_a, tex_b, tex_c;  // first, second (and third) vertex
  int32_t pos_a, pos_b, pos_c;
};

bool Mirrored(const AxisVertices& v, bool triangle)
{
  const bool tex_grows = v.tex_b > v.tex_a || (triangle && v.tex_c > v.tex_a);
  const bool pos_grows = v.pos_a < v.pos_b || (triangle && v.pos_a < v.pos_c);
  return tex_grows != pos_grows;
}

} // namespace

bool GSState::RegionRepeatRange(uint32_t fix, uint32_t mask, int32_t u0, int32_t u1, int32_t& first, int32_t& end)
{
  if ((u0 < 0) != (u1 < 0))
  {
    // The interval holds 0 and -1.
    first = static_cast<int32_t>(fix);
    end = static_cast<int32_t>((mask | fix) + 1);
    return true;
  }
  if (u0 > u1)
    std::swap(u0, u1);
  const uint32_t lo = static_cast<uint32_t>(u0), hi = static_cast<uint32_t>(u1);
  // (u & mask) | fix = (u & (mask without fix)) | fix.
  const uint32_t m = mask & ~fix;
  first = static_cast<int32_t>(SmallestMasked(lo, hi, m) | fix);
  end = static_cast<int32_t>((LargestMasked(lo, hi, m) | fix) + 1);
  // Every u maps to itself exactly when every u holds the bits of fix and no bit outside
  // mask | fix: the bits common to the interval and the bits any of it has decide that.
  const uint32_t varying = lo == hi ? 0 : (2u << (31 - std::countl_zero(lo ^ hi))) - 1;
  const uint32_t common = lo & ~varying, any = lo | varying;
  return (fix & ~common) != 0 || (any & ~(mask | fix)) != 0;
}

void GSState::ComputeTextureCoverage(GSTexCoverage& out, GIFRegTEX0 tex0, GIFRegCLAMP clamp, bool linear,
                                     bool clamp_to_size)
{
  const int32_t tw = 1 << tex0.TW, th = 1 << tex0.TH;
  const GSRect size = {0, 0, tw, th};

  GSRect s = size;
  AllowedRange(static_cast<uint32_t>(clamp.WMS), static_cast<uint32_t>(clamp.MINU), static_cast<uint32_t>(clamp.MAXU),
               s.left, s.right);
  AllowedRange(static_cast<uint32_t>(clamp.WMT), static_cast<uint32_t>(clamp.MINV), static_cast<uint32_t>(clamp.MAXV),
               s.top, s.bottom);

  GSRect bounds = size;
  if (clamp_to_size)
    s = ClampRect(s, size);
  else
    bounds = {std::min(0, s.left), std::min(0, s.top), std::max(tw, s.right), std::max(th, s.bottom)};

  uint8_t edges = 0xF;
  GSRect r = s;
  const GSVertexBounds& lo = vertex_trace.min;
  const GSVertexBounds& hi = vertex_trace.max;
  // A bound at or past the float limits is unbounded, or is where the tracker leaves a lane whose
  // every value was NaN (minimum +FLT_MAX, maximum -FLT_MAX): the whole region.
  auto at_limit = [](float v) { return std::fabs(v) >= FLT_MAX; };
  const bool unbounded = at_limit(lo.t[0]) || at_limit(lo.t[1]) || at_limit(hi.t[0]) || at_limit(hi.t[1]);
  if (!unbounded)
  {
    float uv[4] = {lo.t[0], lo.t[1], hi.t[0], hi.t[1]};
    if (linear)
    {
      uv[0] -= 0.5f;
      uv[1] -= 0.5f;
      uv[2] += 0.5f;
      uv[3] += 0.5f;
      if (!clamp_to_size)
      {
        // A bilinear footprint does not reach left of texel 0 for a draw that starts there.
        if (std::floor(lo.t[0]) == 0)
          uv[0] = std::max(uv[0], 0.0f);
        if (std::floor(lo.t[1]) == 0)
          uv[1] = std::max(uv[1], 0.0f);
      }
    }
    const float gx = (hi.t[0] - lo.t[0]) / std::max(1.0f, hi.p[0] - lo.p[0]);
    const float gy = (hi.t[1] - lo.t[1]) / std::max(1.0f, hi.p[1] - lo.p[1]);

    // Texels of the part of a rectangle the scissor cuts away are never read.
    const uint32_t cls = vertex_trace.prim_class;
    if (coverage_kind != kGSCoverageGaps &&
        (cls == GSPrimClass::Sprite || (cls == GSPrimClass::Triangle && gx == 1.0f && gy == 1.0f && TrianglesFormQuads(false))))
    {
      const GSRect px = {TruncToInt(std::ceil(lo.p[0])), TruncToInt(std::ceil(lo.p[1])), FloorToInt(hi.p[0]),
                         FloorToInt(hi.p[1])};
      const GSRect cut = ClampRect(px, context->scissor);
      if (cut.left != px.left || cut.top != px.top || cut.right != px.right || cut.bottom != px.bottom)
      {
        const GSDrawVertex* v = vertex_queue->buffer.get();
        const uint16_t* idx = index_queue->buffer.get();
        const GSDrawVertex& a = v[idx[0]];
        const GSDrawVertex& b = v[idx[1]];
        const GSDrawVertex& c = cls == GSPrimClass::Triangle ? v[idx[2]] : b;
        const bool tri = cls == GSPrimClass::Triangle;
        AxisVertices x, y;
        if (prim->FST)
        {
          x = {static_cast<float>(a.U), static_cast<float>(b.U), static_cast<float>(c.U), a.X, b.X, c.X};
          y = {static_cast<float>(a.V), static_cast<float>(b.V), static_cast<float>(c.V), a.Y, b.Y, c.Y};
        }
        else
        {
          x = {a.S / a.Q, b.S / a.Q, c.S / c.Q, a.X, b.X, c.X};
          y = {a.T / a.Q, b.T / a.Q, c.T / c.Q, a.Y, b.Y, c.Y};
        }
        // Takes the cut pixels off the texel range of one axis, from the end the cut side maps to.
        auto trim = [](float& t0, float& t1, int32_t cut_low, int32_t cut_high, float g, bool mirrored,
                       uint32_t wrap, uint32_t size_log2) {
          float n0 = t0, n1 = t1;
          const int32_t from_low = mirrored ? cut_high : cut_low, from_high = mirrored ? cut_low : cut_high;
          if (from_low > 0)
            n0 += std::floor(static_cast<float>(from_low) * g);
          if (from_high > 0)
            n1 -= std::floor(static_cast<float>(from_high) * g);
          if (wrap == GSWrapMode::RegionRepeat)
            return;
          if (wrap == GSWrapMode::Repeat &&
              ((TruncToInt(n0) ^ TruncToInt(n1 - 1)) >> size_log2) != 0)
            return;
          t0 = n0;
          t1 = n1;
        };
        trim(uv[0], uv[2], cut.left - px.left, px.right - cut.right, gx, Mirrored(x, tri),
             static_cast<uint32_t>(clamp.WMS), static_cast<uint32_t>(tex0.TW));
        trim(uv[1], uv[3], cut.top - px.top, px.bottom - cut.bottom, gy, Mirrored(y, tri),
             static_cast<uint32_t>(clamp.WMT), static_cast<uint32_t>(tex0.TH));
      }
    }

    const int32_t u[4] = {FloorToInt(uv[0]), FloorToInt(uv[1]), FloorToInt(uv[2]), FloorToInt(uv[3])};
    edges = static_cast<uint8_t>((s.left > u[0] ? 1 : 0) | (s.top > u[1] ? 2 : 0) | (u[2] >= s.right ? 4 : 0) |
                                 (u[3] >= s.bottom ? 8 : 0));

    // Whether the last texel read along an axis is the one the end coordinate names: a
    // hardware renderer samples a magnified or exact rectangle up to but not including it.
    auto inclusive_end = [&](float g, float end_position) -> int32_t {
      if (!GSRendererIsHardware() || (cls != GSPrimClass::Triangle && cls != GSPrimClass::Sprite))
        return 1;
      if (std::isnan(g))
        return 0;
      if (!(g >= 1.0f))
        return 1;
      if (g > 1.0f)
        return 0;
      return end_position != std::floor(end_position) ? 1 : 0;
    };
    const int32_t ex = inclusive_end(gx, hi.p[0]), ey = inclusive_end(gy, hi.p[1]);

    // One axis of the result by its wrap mode: low and high are the axis's lanes of r and s.
    auto axis = [&](uint32_t wrap, uint32_t minimum, uint32_t maximum, uint32_t size_log2, int32_t extent,
                    int32_t ulo, int32_t uhi, int32_t e, int32_t s_lo, int32_t s_hi, int32_t& r_lo, int32_t& r_hi,
                    uint8_t edge_bits) {
      switch (wrap)
      {
        case GSWrapMode::Clamp:
        case GSWrapMode::RegionClamp:
          if (s_lo < ulo)
            r_lo = std::min(ulo, s_hi - 1);
          if (s_hi > uhi + 1)
            r_hi = std::max(uhi, r_lo) + e;
          break;
        case GSWrapMode::RegionRepeat:
          if (RegionRepeatRange(maximum, minimum, ulo, uhi, r_lo, r_hi) || maximum >= size_log2)
            edges |= edge_bits;
          break;
        default:  // REPEAT: inside one repetition only
          if (((ulo ^ uhi) >> size_log2) == 0)
          {
            r_lo = std::max(s_lo, ulo & (extent - 1));
            r_hi = std::min((uhi & (extent - 1)) + e, s_hi);
          }
          break;
      }
    };
    axis(static_cast<uint32_t>(clamp.WMS), static_cast<uint32_t>(clamp.MINU), static_cast<uint32_t>(clamp.MAXU),
         static_cast<uint32_t>(tex0.TW), tw, u[0], u[2], ex, s.left, s.right, r.left, r.right, 1 | 4);
    axis(static_cast<uint32_t>(clamp.WMT), static_cast<uint32_t>(clamp.MINV), static_cast<uint32_t>(clamp.MAXV),
         static_cast<uint32_t>(tex0.TH), th, u[1], u[3], ey, s.top, s.bottom, r.top, r.bottom, 2 | 8);
  }

  r = ClampRect(r, bounds);
  if (r.right <= r.left || r.bottom <= r.top)
  {
    // An empty result still names one texel next to where the draw reads.
    if (r.left >= bounds.right)
      r.left--;
    else
      r.right++;
    if (r.top >= bounds.bottom)
      r.top--;
    else
      r.bottom++;
    r = ClampRect(r, bounds);
  }
  out.rect = r;
  out.edges = edges;
}

void GSState::UpdateAlphaRange(int32_t tex_min, int32_t tex_max)
{
  if (tex_min == 0 && tex_max == 255 && vertex_trace.alpha_valid)
    return;

  const uint32_t cls = vertex_trace.prim_class;
  int32_t a0, a1;
  if (prim->AA1 && !prim->ABE && (cls == GSPrimClass::Line || cls == GSPrimClass::Triangle) && !IsCoverageAlphaSupported())
  {
    a0 = a1 = 128;
  }
  else
  {
    const int32_t va0 = vertex_trace.min.c[3], va1 = vertex_trace.max.c[3];
    const GIFRegTEX0 tex0 = context->TEX0;
    if (!prim->TME || !tex0.TCC)
    {
      a0 = va0;
      a1 = va1;
    }
    else
    {
      int32_t t0 = tex_min, t1 = std::min(tex_max, 255);
      const GIFRegTEXA texa = active_env->TEXA;
      const int32_t ta0 = static_cast<int32_t>(texa.TA0), ta1 = static_cast<int32_t>(texa.TA1);
      const uint32_t fmt = g_gs_format_table[tex0.PSM].fmt;
      if (fmt != 0 && tex_max >= 500)
      {
        switch (fmt)
        {
          case 1:  // 24-bit: the expanded alpha
            t0 = texa.AEM ? 0 : ta0;
            t1 = ta0;
            break;
          case 2:  // 16-bit: TA0 or TA1 by the alpha bit
            t0 = texa.AEM ? 0 : std::min(ta0, ta1);
            t1 = std::max(ta0, ta1);
            break;
          default:
          {
            uint32_t lo_alpha, hi_alpha;
            mem.clut.AlphaRange(lo_alpha, hi_alpha);
            t0 = static_cast<int32_t>(lo_alpha);
            t1 = static_cast<int32_t>(hi_alpha);
            break;
          }
        }
      }
      switch (static_cast<uint32_t>(tex0.TFX))
      {
        case kModulate:
          a0 = std::min(255, (va0 * t0) >> 7);
          a1 = std::min(255, (va1 * t1) >> 7);
          break;
        case kHighlight:
          a0 = std::min(255, va0 + t0);
          a1 = std::min(255, va1 + t1);
          break;
        default:  // DECAL and HIGHLIGHT2 take the texture's alpha
          a0 = t0;
          a1 = t1;
          break;
      }
    }
  }

  GSAlphaRange& alpha = vertex_trace.alpha;
  alpha = {a0, a1, a0, a1};
  vertex_trace.alpha_valid = true;
  if (IsCoverageAlphaSupported())
  {
    if (!prim->ABE)
      alpha = {0, 128, 128, 128};
    else if (a0 <= 128 && a1 >= 128)
      alpha.min = 0;
  }
}

void GSState::AlphaRangeAfterTest(uint32_t atst, int32_t aref)
{
  if (!vertex_trace.alpha_valid)
    UpdateAlphaRange(0, 500);
  GSAlphaRange& a = vertex_trace.alpha;
  switch (atst)
  {
    case kLess: a.max = ClampInto(aref - 1, a.min, a.max); break;
    case kLequal: a.max = ClampInto(aref, a.min, a.max); break;
    case kEqual: a.min = a.max = aref; break;
    case kGequal: a.min = ClampInto(aref, a.min, a.max); break;
    case kGreater: a.min = ClampInto(aref + 1, a.min, a.max); break;
    default: break;
  }
}

bool GSState::SimplifyAlphaTest(uint32_t& fbmask, uint32_t& zmask)
{
  const GIFRegTEST test = context->TEST;
  const uint32_t atst = static_cast<uint32_t>(test.ATST);
  if (atst == GSTestCode::AtstAlways)
    return true;

  const GIFRegFRAME frame = context->FRAME;
  uint32_t afail = static_cast<uint32_t>(test.AFAIL);
  // Without a separate alpha byte, keeping RGB is keeping the whole frame.
  if (afail == GSTestCode::AfailRgbOnly && (frame.PSM & 0xF) != 0)
    afail = GSTestCode::AfailFbOnly;
  const uint32_t fm = g_gs_format_table[frame.PSM].channel_mask;
  const uint32_t fm_alpha = fm & 0xFF000000;
  if ((afail == GSTestCode::AfailFbOnly && zmask == 0xFFFFFFFF) ||
      (afail == GSTestCode::AfailZbOnly && (fbmask & fm) == fm) ||
      (afail == GSTestCode::AfailRgbOnly && zmask == 0xFFFFFFFF && (fbmask & fm_alpha) == fm_alpha))
  {
    return true;
  }

  if (!vertex_trace.alpha_valid)
    UpdateAlphaRange(0, 500);
  const GSAlphaRange& a = vertex_trace.alpha;
  const int32_t aref = static_cast<int32_t>(test.AREF);
  // The frame follows the narrowed range; depth follows the range before the test narrowed it.
  const Outcome p = TestOutcome(atst, aref, a.min, a.max);
  const Outcome q = p != kMixed ? p : TestOutcome(atst, aref, a.min_before_test, a.max_before_test);
  const uint32_t f = p == kFail ? 0xFFFFFFFF : 0, z = q == kFail ? 0xFFFFFFFF : 0;
  switch (afail)
  {
    case GSTestCode::AfailKeep:
      fbmask |= f;
      zmask |= z;
      break;
    case GSTestCode::AfailFbOnly: zmask |= z; break;
    case GSTestCode::AfailZbOnly: fbmask |= f; break;
    default:
      fbmask |= f & 0xFF000000;
      zmask |= z;
      break;
  }
  return p != kMixed;
}

bool GSState::NeedsCoverageFallback()
{
  const uint32_t cls = vertex_trace.prim_class;
  return prim->AA1 && !prim->ABE && (cls == GSPrimClass::Line || cls == GSPrimClass::Triangle) && !IsCoverageAlphaSupported();
}

bool GSState::ColorIsUniform() const
{
  const uint32_t cls = vertex_trace.prim_class;
  return (vertex_trace.eq & 0xFFFF) == 0xFFFF || cls == 0 || cls == GSPrimClass::Sprite || !prim->IIP;
}

bool GSState::DrawIsOpaque()
{
  if (prim->AA1)
    return false;
  if (!prim->ABE)
    return true;
  const GIFRegFRAME frame = context->FRAME;
  const uint32_t fm = g_gs_format_table[frame.PSM].channel_mask;
  if ((fm & (static_cast<uint32_t>(frame.FBMSK) ^ 0x00FFFFFF)) == 0)
    return true;

  const GIFRegALPHA alpha = context->ALPHA;
  if (alpha.A == alpha.B)
    return alpha.D == kCs;

  // The blend factor's range, when known.
  bool known = false;
  int32_t c0 = 0, c1 = 0;
  switch (static_cast<uint32_t>(alpha.C))
  {
    case kAs:
      if (!vertex_trace.alpha_valid)
        UpdateAlphaRange(0, 500);
      c0 = vertex_trace.alpha.min;
      c1 = vertex_trace.alpha.max;
      known = true;
      break;
    case kAd:
      // Formats without stored alpha read 128 as destination alpha.
      known = frame.PSM == 0x01 || frame.PSM == 0x31;
      c0 = c1 = 128;
      break;
    case kFix:
      c0 = c1 = static_cast<int32_t>(alpha.FIX);
      known = true;
      break;
    default: break;
  }
  if (alpha.D == kCs)
    return known && c1 == 0;
  return alpha.A == kCs && alpha.B == alpha.D && known && c0 == 128 && c1 == 128;
}

bool GSState::DrawUsesMipLevels() const
{
  const GIFRegTEX1 tex1 = context->TEX1;
  return tex1.MXL != 0 && tex1.MMIN >= 2 && tex1.MMIN <= 5 && vertex_trace.lod_max > 0;
}

bool GSState::MipmappingInEffect() const
{
  return mipmap == 1 && DrawUsesMipLevels();
}
