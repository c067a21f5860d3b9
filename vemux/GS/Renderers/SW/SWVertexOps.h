#pragma once

#include "vemux/GS/Renderers/SW/GSVertexSW.h"

// Whole-record arithmetic of the rasterizer on position (x, y single, depth double), texture and
// colour; the count lanes stay zero.

namespace VEMUX_ISA {

// to - from.
inline GSVertexSW SWVertexDifference(const GSVertexSW& from, const GSVertexSW& to)
{
  GSVertexSW d{};
  d.p[0] = to.p[0] - from.p[0];
  d.p[1] = to.p[1] - from.p[1];
  d.SetDepth(to.Depth() - from.Depth());
  for (int k = 0; k < 4; k++)
  {
    d.t[k] = to.t[k] - from.t[k];
    d.c[k] = to.c[k] - from.c[k];
  }
  return d;
}

// qa x a - qb x b per field, the depth in double precision with the factors widened.
inline GSVertexSW SWVertexPlaneStep(const GSVertexSW& a, float qa, const GSVertexSW& b, float qb)
{
  GSVertexSW g{};
  g.p[0] = qa * a.p[0] - qb * b.p[0];
  g.p[1] = qa * a.p[1] - qb * b.p[1];
  g.SetDepth(static_cast<double>(qa) * a.Depth() - static_cast<double>(qb) * b.Depth());
  for (int k = 0; k < 4; k++)
  {
    g.t[k] = qa * a.t[k] - qb * b.t[k];
    g.c[k] = qa * a.c[k] - qb * b.c[k];
  }
  return g;
}

// from + k x step for the walkers' start values, and the per-step add.
inline void SWVertexAddScaled(GSVertexSW& v, const GSVertexSW& step, float k)
{
  v.p[0] += k * step.p[0];
  v.p[1] += k * step.p[1];
  v.SetDepth(v.Depth() + static_cast<double>(k) * step.Depth());
  for (int i = 0; i < 4; i++)
  {
    v.t[i] += k * step.t[i];
    v.c[i] += k * step.c[i];
  }
}

inline void SWVertexAdd(GSVertexSW& v, const GSVertexSW& step)
{
  v.p[0] += step.p[0];
  v.p[1] += step.p[1];
  v.SetDepth(v.Depth() + step.Depth());
  for (int i = 0; i < 4; i++)
  {
    v.t[i] += step.t[i];
    v.c[i] += step.c[i];
  }
}

} // namespace VEMUX_ISA
