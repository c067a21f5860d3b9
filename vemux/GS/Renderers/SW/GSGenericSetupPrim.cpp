#include "vemux/GS/Renderers/SW/GSGenericFunctions.h"

#include "vemux/GS/Renderers/SW/SWConvert.h"

#include <bit>

// Per primitive, the gradients become what the draw-scanline adds instead of multiplying: for a
// span whose first pixel is lane i of its step, lane k gets gradient x (k - i), and a whole step
// adds gradient x the step width.

namespace VEMUX_ISA {

namespace {

constexpr float kStepWidth = static_cast<float>(kSWStep);

uint32_t Halves(int32_t low, int32_t high)
{
  return (static_cast<uint32_t>(low) & 0xFFFF) | (static_cast<uint32_t>(high) & 0xFFFF) << 16;
}

float IntBits(int32_t v)
{
  return std::bit_cast<float>(v);
}

} // namespace

void GenericSetupPrim(const GSVertexSW* vertex, const uint16_t* index, const GSVertexSW& dscan,
                      SWScanlineLocals& local)
{
  const SWDrawSelector sel = local.global->sel;
  const bool fb = sel.fwrite || sel.ftest;
  const bool fog = fb && sel.fge;
  const bool texture = fb && sel.tfx != 4;
  const bool colour = fb && !(sel.tfx == 1 && sel.tcc);
  const bool depth = sel.zwrite || sel.ztest;
  const bool sprite = sel.prim == 3;

  if (depth || fog)
  {
    if (!sprite)
    {
      if (fog)
      {
        const float df = dscan.t[3];
        local.step.f = SWTruncate(kStepWidth * df);
        for (int i = 0; i < kSWStep; i++)
          for (int k = 0; k < kSWStep; k++)
          {
            const int32_t v = SWTruncate(df * static_cast<float>(k - i));
            local.lanes[i].f[k] = Halves(v, v);
          }
      }
      if (depth && !sel.zequal)
      {
        const double dz = dscan.Depth();
        local.step.z = dz * static_cast<double>(kStepWidth);
        const float dzf = static_cast<float>(dz);
        for (int i = 0; i < kSWStep; i++)
          for (int k = 0; k < kSWStep; k++)
            local.lanes[i].z[k] = dzf * static_cast<float>(k - i);
      }
    }
    else
    {
      // A sprite's depth and fog are those of its second vertex.
      const GSVertexSW& v = vertex[index[1]];
      if (fog)
        local.sprite_f = SWTruncate(v.p[3]);
      if (depth)
        local.sprite_z = v.SpriteDepthBits();
    }
  }

  if (texture)
  {
    const float ds = dscan.t[0], dt = dscan.t[1], dq = dscan.t[2];
    if (!sel.fst)
    {
      for (int j = 0; j < 4; j++)
        local.step.stq[j] = kStepWidth * dscan.t[j];
      for (int i = 0; i < kSWStep; i++)
        for (int k = 0; k < kSWStep; k++)
        {
          const float m = static_cast<float>(k - i);
          local.lanes[i].s[k] = ds * m;
          local.lanes[i].t[k] = dt * m;
          local.lanes[i].q[k] = dq * m;
        }
    }
    else
    {
      for (int j = 0; j < 4; j++)
        local.step.stq[j] = IntBits(SWTruncate(kStepWidth * dscan.t[j]));
      for (int i = 0; i < kSWStep; i++)
        for (int k = 0; k < kSWStep; k++)
        {
          const float m = static_cast<float>(k - i);
          local.lanes[i].s[k] = IntBits(SWTruncate(ds * m));
          local.lanes[i].t[k] = IntBits(SWTruncate(dt * m));
        }
    }
  }

  if (colour)
  {
    if (sel.iip)
    {
      const float dr = dscan.c[0], dg = dscan.c[1], db = dscan.c[2], da = dscan.c[3];
      local.step.c_rb = Halves(SWTruncate(kStepWidth * dr), SWTruncate(kStepWidth * db));
      local.step.c_ga = Halves(SWTruncate(kStepWidth * dg), SWTruncate(kStepWidth * da));
      for (int i = 0; i < kSWStep; i++)
        for (int k = 0; k < kSWStep; k++)
        {
          const float m = static_cast<float>(k - i);
          local.lanes[i].rb[k] = Halves(SWTruncate(dr * m), SWTruncate(db * m));
          local.lanes[i].ga[k] = Halves(SWTruncate(dg * m), SWTruncate(da * m));
        }
    }
    else
    {
      // The provoking vertex: the only one of a point, the second of a line or sprite, the
      // third of a triangle.
      constexpr int kProvoking[4] = {0, 1, 2, 1};
      const GSVertexSW& v = vertex[index[kProvoking[sel.prim]]];
      uint32_t c[4];
      for (int j = 0; j < 4; j++)
      {
        c[j] = static_cast<uint32_t>(SWTruncate(v.c[j])) & 0xFFFF;
        if (sel.tfx == 4)
          c[j] >>= 7;
      }
      const uint32_t rb = c[0] | c[2] << 16, ga = c[1] | c[3] << 16;
      for (int k = 0; k < kSWStep; k++)
      {
        local.flat_rb[k] = rb;
        local.flat_ga[k] = ga;
      }
    }
  }
}

} // namespace VEMUX_ISA
