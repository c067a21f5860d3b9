#include "vemux/GS/Renderers/SW/GSRasterizer.h"
#include "vemux/GS/Renderers/SW/SWFloatConvert.h"
#include "vemux/GS/Renderers/SW/SWVertexOps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

// The edge walkers. Each follows the exact crossing of an edge with every pixel line of its
// major axis in integer form: L / F is the crossing's offset from the current minor pixel, kept
// within [-1/2, 1/2) by moving that pixel. Instances differ only in their directions and rules,
// fixed at compile time; the rasterizer picks them by index:
// triangle edges 16 M + 8 X + 4 Y + 2 B + F, lines 8 M + 4 X + 2 Y + AA, where M is set for an
// x-major edge, X and Y for deltas >= 0, B for an edge carrying the top-left bias, F for a fringe
// before the crossing, and AA for an antialiased line.

namespace VEMUX_ISA {

namespace {

constexpr float kColourMax = 32640.0f;  // 255 x 128
constexpr int32_t kCoverageMax = 65535;

// The crossing of the edge with the pixel lines of the major axis.
struct MinorWalk
{
  int32_t f;     // 512 x |major delta|
  int32_t s;     // 512 x minor delta, added per step
  int32_t half;  // f / 2
  int32_t l;
  int32_t pixel;

  void Normalise()
  {
    while (l >= half)
    {
      l -= f;
      pixel++;
    }
    while (l < -half)
    {
      l += f;
      pixel--;
    }
  }

  template <int Sb>
  void Step()
  {
    l += s;
    if constexpr (Sb < 0)
    {
      if (l < -half)
      {
        l += f;
        pixel--;
      }
    }
    else
    {
      if (l >= half)
      {
        l -= f;
        pixel++;
      }
    }
  }
};

// The walk state after k steps from the start vertex (k may be fractional), the minor pixel
// starting at bs. False when the major delta is too small for a step of the walk.
bool StartWalk(MinorWalk& w, float b, int32_t bs, float abs_da, float db, float k)
{
  w.f = SWTrunc(512.0f * abs_da);
  w.s = SWTrunc(512.0f * db);
  if (w.f <= 0)
    return false;
  w.half = w.f / 2;
  w.l = SWTrunc((b - static_cast<float>(bs)) * static_cast<float>(w.f)) + SWTrunc(static_cast<float>(w.s) * k);
  w.pixel = bs;
  w.Normalise();
  return true;
}

uint32_t CoverageBits(int32_t c)
{
  const int32_t v = c < 0 ? 0 : c > kCoverageMax ? kCoverageMax : c;
  return static_cast<uint32_t>(v);
}

// A record of pixel (x, y) with the walk's current attributes, clamped to what the pipeline
// takes; with_coverage puts the coverage in place of the position's x.
void Emit(GSRasterizer& r, const GSVertexSW& at, int32_t x, int32_t y, bool with_coverage, int32_t coverage)
{
  GSVertexSW rec;
  rec.p[0] = at.p[0];
  rec.p[1] = at.p[1];
  if (with_coverage)
  {
    const uint32_t bits = CoverageBits(coverage);
    std::memcpy(&rec.p[0], &bits, sizeof(bits));
  }
  const double zmax = r.Locals().global->sel.zpsm == 0 ? 4294967295.0 : 16777215.0;
  rec.SetDepth(SWMin(SWMax(at.Depth(), 0.0), zmax));
  rec.w[0] = 1;
  rec.w[1] = static_cast<uint32_t>(x);
  rec.w[2] = static_cast<uint32_t>(y);
  rec.w[3] = 0;
  rec.t[0] = at.t[0];
  rec.t[1] = at.t[1];
  rec.t[2] = at.t[2];
  rec.t[3] = SWMin(SWMax(at.t[3], 0.0f), kColourMax);
  for (int k = 0; k < 4; k++)
    rec.c[k] = SWMin(SWMax(at.c[k], 0.0f), kColourMax);
  r.AppendEdge(rec);
}

// Per-step increments of every attribute: its delta over |major delta|, depth in double.
GSVertexSW StepOf(const GSVertexSW& dv, float abs_da)
{
  GSVertexSW step{};
  step.p[0] = dv.p[0] / abs_da;
  step.p[1] = dv.p[1] / abs_da;
  step.SetDepth(dv.Depth() / static_cast<double>(abs_da));
  for (int k = 0; k < 4; k++)
  {
    step.t[k] = dv.t[k] / abs_da;
    step.c[k] = dv.c[k] / abs_da;
  }
  return step;
}

template <int M, int X, int Y, int B, int Fr>
void DrawTriangleEdgeT(GSRasterizer& r, const GSVertexSW& v0, const GSVertexSW& v1, const GSVertexSW& dv,
                       const SWEdgeEquation& ea, const SWEdgeEquation& eb)
{
  constexpr int kMajor = M ? 0 : 1;
  constexpr int kMinor = 1 - kMajor;
  constexpr int sa = (M ? X : Y) ? 1 : -1;
  constexpr int sb = (M ? Y : X) ? 1 : -1;

  if (dv.p[0] == 0.0f && dv.p[1] == 0.0f)
    return;
  const float a = v0.p[kMajor], b = v0.p[kMinor], a1 = v1.p[kMajor];
  const float abs_da = std::fabs(dv.p[kMajor]);

  // One pixel line beyond each vertex, both ends inclusive.
  const int32_t first = sa < 0 ? SWFloor(a + 1.0f) : SWCeil(a - 1.0f);
  const int32_t last = sa < 0 ? SWCeil(a1 - 1.0f) : SWFloor(a1 + 1.0f);
  const int32_t bs = sb < 0 ? SWFloor(b + 1.0f) : SWCeil(b - 1.0f);
  if ((last - first) * sa < 0)
    return;
  const float k = (static_cast<float>(first) - a) * static_cast<float>(sa);
  MinorWalk w;
  if (!StartWalk(w, b, bs, abs_da, dv.p[kMinor], k))
    return;

  const GSRect& sc = r.Scissor();
  const float x0 = v0.p[0], x1 = v1.p[0], y0 = v0.p[1], y1 = v1.p[1];
  const int32_t xlo = std::max(SWFloor(std::min(x0, x1)), sc.left);
  const int32_t xhi = std::min(sc.right - 1, SWCeil(std::max(x0, x1)));
  const int32_t ylo = std::max(SWCeil(std::min(y0, y1) - 1.0f), sc.top);
  const int32_t yhi = std::min(sc.bottom - 1, SWFloor(std::max(y0, y1) + 1.0f));

  const GSVertexSW step = StepOf(dv, abs_da);
  GSVertexSW at = v0;
  SWVertexAddScaled(at, step, k);

  for (int32_t m = first;; m += sa)
  {
    const float f = static_cast<float>(w.l) / static_cast<float>(w.f);
    const double fd = f;
    int32_t q;
    int32_t c;
    if (f > 0.0f)
    {
      q = Fr ? w.pixel : w.pixel + 1;
      c = SWTrunc(Fr ? (1.0 - fd) * 65535.0 : fd * 65535.0);
    }
    else if (f < 0.0f)
    {
      q = Fr ? w.pixel - 1 : w.pixel;
      c = SWTrunc(Fr ? -fd * 65535.0 : (fd + 1.0) * 65535.0);
    }
    else if (!B)
    {
      q = w.pixel;
      c = kCoverageMax;
    }
    else
    {
      q = Fr ? w.pixel - 1 : w.pixel + 1;
      c = 0;
    }
    const int32_t x = M ? m : q;
    const int32_t y = M ? q : m;
    if (x >= xlo && x <= xhi && y >= ylo && y <= yhi && ea.At(x, y) > 0 && eb.At(x, y) > 0 &&
        r.IsOneOfMyScanlines(y))
      Emit(r, at, x, y, true, c);
    if (m == last)
      break;
    w.Step<sb>();
    SWVertexAdd(at, step);
  }
}

template <int M, int X, int Y, int AA>
void DrawLineEdgeT(GSRasterizer& r, const GSVertexSW& v0, const GSVertexSW& v1, const GSVertexSW& dv)
{
  constexpr int kMajor = M ? 0 : 1;
  constexpr int kMinor = 1 - kMajor;
  constexpr int sa = (M ? X : Y) ? 1 : -1;
  constexpr int sb = (M ? Y : X) ? 1 : -1;

  if (M && dv.p[1] == 0.0f && !r.IsOneOfMyScanlines(SWFloor(v0.p[1] + 0.5f)))
    return;

  // Diamond rule: a vertex outside its nearest pixel's diamond and past the centre in the
  // direction of travel moves the first pixel on, or keeps the last one.
  const auto past_centre = [](float a, float b, int32_t& ca, int32_t& cb) {
    ca = SWFloor(a + 0.5f);
    cb = SWFloor(b + 0.5f);
    const float e = std::fabs(a - static_cast<float>(ca)) + std::fabs(b - static_cast<float>(cb));
    return e >= 0.5f && (e > 0.5f || b >= static_cast<float>(cb)) && (a - static_cast<float>(ca)) * sa > 0.0f;
  };
  const float a = v0.p[kMajor], b = v0.p[kMinor];
  int32_t ca0, cb0, ca1, cb1;
  const int32_t first = past_centre(a, b, ca0, cb0) ? ca0 + sa : ca0;
  const int32_t last = past_centre(v1.p[kMajor], v1.p[kMinor], ca1, cb1) ? ca1 : ca1 - sa;
  if ((last - first) * sa < 0)
    return;

  const float abs_da = std::fabs(dv.p[kMajor]);
  const float k = (static_cast<float>(first) - a) * static_cast<float>(sa);
  MinorWalk w;
  if (!StartWalk(w, b, cb0, abs_da, dv.p[kMinor], k))
    return;

  const GSVertexSW step = StepOf(dv, abs_da);
  GSVertexSW at = v0;
  SWVertexAddScaled(at, step, k);

  const GSRect& sc = r.Scissor();
  const auto inside = [&](int32_t x, int32_t y) {
    return x >= sc.left && x < sc.right && y >= sc.top && y < sc.bottom && r.IsOneOfMyScanlines(y);
  };
  for (int32_t m = first;; m += sa)
  {
    if constexpr (AA)
    {
      const float f = std::fabs(static_cast<float>(w.l) / static_cast<float>(w.f));
      const int32_t u = static_cast<int32_t>(CoverageBits(SWTrunc(f * 65535.0f)));
      const int32_t n = w.l >= 0 ? w.pixel + 1 : w.pixel - 1;
      const int32_t x = M ? m : w.pixel, y = M ? w.pixel : m;
      if (inside(x, y))
        Emit(r, at, x, y, true, kCoverageMax - u);
      const int32_t nx = M ? m : n, ny = M ? n : m;
      if (inside(nx, ny))
        Emit(r, at, nx, ny, true, u);
    }
    else
    {
      const int32_t x = M ? m : w.pixel, y = M ? w.pixel : m;
      if (inside(x, y))
        Emit(r, at, x, y, false, 0);
    }
    if (m == last)
      break;
    w.Step<sb>();
    SWVertexAdd(at, step);
  }
}

template <size_t... I>
constexpr auto MakeTriangleEdgeTable(std::index_sequence<I...>)
{
  return std::array<GSRasterizer::TriangleEdgeFn, sizeof...(I)>{
    &DrawTriangleEdgeT<(I >> 4) & 1, (I >> 3) & 1, (I >> 2) & 1, (I >> 1) & 1, I & 1>...};
}

template <size_t... I>
constexpr auto MakeLineEdgeTable(std::index_sequence<I...>)
{
  return std::array<GSRasterizer::LineEdgeFn, sizeof...(I)>{
    &DrawLineEdgeT<(I >> 3) & 1, (I >> 2) & 1, (I >> 1) & 1, I & 1>...};
}

constexpr auto kTriangleEdges = MakeTriangleEdgeTable(std::make_index_sequence<32>());
constexpr auto kLineEdges = MakeLineEdgeTable(std::make_index_sequence<16>());

} // namespace

const GSRasterizer::TriangleEdgeFn GSRasterizer::s_draw_triangle_edge[32] = {
  kTriangleEdges[0],  kTriangleEdges[1],  kTriangleEdges[2],  kTriangleEdges[3],  kTriangleEdges[4],
  kTriangleEdges[5],  kTriangleEdges[6],  kTriangleEdges[7],  kTriangleEdges[8],  kTriangleEdges[9],
  kTriangleEdges[10], kTriangleEdges[11], kTriangleEdges[12], kTriangleEdges[13], kTriangleEdges[14],
  kTriangleEdges[15], kTriangleEdges[16], kTriangleEdges[17], kTriangleEdges[18], kTriangleEdges[19],
  kTriangleEdges[20], kTriangleEdges[21], kTriangleEdges[22], kTriangleEdges[23], kTriangleEdges[24],
  kTriangleEdges[25], kTriangleEdges[26], kTriangleEdges[27], kTriangleEdges[28], kTriangleEdges[29],
  kTriangleEdges[30], kTriangleEdges[31]};

const GSRasterizer::LineEdgeFn GSRasterizer::s_draw_line_edge[16] = {
  kLineEdges[0],  kLineEdges[1],  kLineEdges[2],  kLineEdges[3],  kLineEdges[4],  kLineEdges[5],
  kLineEdges[6],  kLineEdges[7],  kLineEdges[8],  kLineEdges[9],  kLineEdges[10], kLineEdges[11],
  kLineEdges[12], kLineEdges[13], kLineEdges[14], kLineEdges[15]};

} // namespace VEMUX_ISA
