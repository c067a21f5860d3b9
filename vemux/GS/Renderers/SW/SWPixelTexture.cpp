#include "vemux/GS/Renderers/SW/SWPixelTexture.h"

#include "vemux/GS/Renderers/SW/SWConvert.h"

#include <algorithm>
#include <bit>
#include <cstring>

// The texture stage of the portable pipeline. Coordinates are 16.16 texel positions; the integer
// part is packed to signed 16 bits and wrapped per axis by clamping or by a region repeat, the
// fraction's top four bits weight the bilinear filter, and between levels the two samples are
// mixed by the level's fraction.

namespace VEMUX_ISA {

namespace {

int16_t Saturate16(int32_t v)
{
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

int32_t ShiftRightArithmetic(int32_t v, uint32_t n)
{
  return v >> std::min(n, 31u);
}

uint16_t ShiftRightLogical(uint16_t v, uint32_t n)
{
  return n > 15 ? 0 : static_cast<uint16_t>(v >> n);
}

// Per lane: the wrap limits and the choice of repeat (per byte, as a 16-bit mask) of each axis.
struct WrapLanes
{
  uint16_t umin[kSWStep], umax[kSWStep], vmin[kSWStep], vmax[kSWStep];
  uint16_t umask[kSWStep], vmask[kSWStep];
};

// The 16-bit value at position p of the u-then-v byte mask: bytes with bit 7 set choose repeat.
uint16_t RepeatMask(const SWDrawConstants& g, int p)
{
  uint8_t bytes[16];
  std::memcpy(bytes, g.t_mask, sizeof(bytes));
  return static_cast<uint16_t>((bytes[2 * p] & 0x80 ? 0x00FF : 0) | (bytes[2 * p + 1] & 0x80 ? 0xFF00 : 0));
}

int16_t WrapValue(int16_t x, uint16_t minimum, uint16_t maximum, uint16_t mask)
{
  const int16_t clamped = std::min(std::max(x, static_cast<int16_t>(minimum)), static_cast<int16_t>(maximum));
  const int16_t repeated = static_cast<int16_t>((x & minimum) | maximum);
  return static_cast<int16_t>((repeated & mask) | (clamped & ~mask));
}

// A step's wrapped integer coordinates, one sample's worth.
struct SampleLanes
{
  int32_t u[kSWStep], v[kSWStep];  // 16.16, level-shifted
  int32_t level[kSWStep];
};

uint32_t Fetch(const SWDrawConstants& g, int level, uint16_t u, uint16_t v)
{
  const int l = std::clamp(level, 0, 6);
  uint32_t index = (uint32_t{v} << (g.sel.tw + 3)) + u;
  index = std::min(index, g.tex_last[l]);
  const uint8_t* buffer = g.tex[l];
  if (g.sel.tlu)
    return g.clut[buffer[index]];
  uint32_t texel;
  std::memcpy(&texel, buffer + size_t{index} * 4, sizeof(texel));
  return texel;
}

// Bilinear weights, wrapping, fetch and filter of one sample.
void Sample(const SWDrawConstants& g, const SampleLanes& in, const WrapLanes& wrap, bool offset, bool keep_vf,
            int16_t sprite_vf, SWColourLanes& out)
{
  const SWDrawSelector sel = g.sel;
  for (int k = 0; k < kSWStep; k++)
  {
    int32_t u = in.u[k], v = in.v[k];
    // Half a texel up and left, wrapping as the vector units do.
    if (sel.ltf && offset)
    {
      u = static_cast<int32_t>(static_cast<uint32_t>(u) - 0x8000);
      v = static_cast<int32_t>(static_cast<uint32_t>(v) - 0x8000);
    }
    const int16_t u0 = Saturate16(u >> 16), v0 = Saturate16(v >> 16);
    const int16_t uw = WrapValue(u0, wrap.umin[k], wrap.umax[k], wrap.umask[k]);
    const int16_t vw = WrapValue(v0, wrap.vmin[k], wrap.vmax[k], wrap.vmask[k]);
    const uint32_t c00 = Fetch(g, in.level[k], static_cast<uint16_t>(uw), static_cast<uint16_t>(vw));
    if (!sel.ltf)
    {
      SWSplitTexel(c00, out, k);
      continue;
    }
    const int16_t uf = static_cast<int16_t>((u & 0xFFFF) >> 12);
    const int16_t vf = keep_vf ? sprite_vf : static_cast<int16_t>((v & 0xFFFF) >> 12);
    const int16_t u1 = WrapValue(SWWrap16(u0 + 1), wrap.umin[k], wrap.umax[k], wrap.umask[k]);
    const int16_t v1 = WrapValue(SWWrap16(v0 + 1), wrap.vmin[k], wrap.vmax[k], wrap.vmask[k]);
    const uint32_t c01 = Fetch(g, in.level[k], static_cast<uint16_t>(u1), static_cast<uint16_t>(vw));
    const uint32_t c10 = Fetch(g, in.level[k], static_cast<uint16_t>(uw), static_cast<uint16_t>(v1));
    const uint32_t c11 = Fetch(g, in.level[k], static_cast<uint16_t>(u1), static_cast<uint16_t>(v1));
    SWColourLanes p00, p01, p10, p11;
    SWSplitTexel(c00, p00, k);
    SWSplitTexel(c01, p01, k);
    SWSplitTexel(c10, p10, k);
    SWSplitTexel(c11, p11, k);
    const auto filter = [&](int16_t a00, int16_t a01, int16_t a10, int16_t a11) {
      const int16_t top = SWWrap16(a00 + (SWWrap16(uf * SWWrap16(a01 - a00)) >> 4));
      const int16_t delta = static_cast<int16_t>(SWWrap16(uf * SWWrap16(a11 - a10)) >> 4);
      const int16_t bottom = SWWrap16(a10 + delta);
      return SWWrap16(top + (SWWrap16(vf * SWWrap16(bottom - top)) >> 4));
    };
    for (int h = 2 * k; h < 2 * k + 2; h++)
    {
      out.rb[h] = filter(p00.rb[h], p01.rb[h], p10.rb[h], p11.rb[h]);
      out.ga[h] = filter(p00.ga[h], p01.ga[h], p10.ga[h], p11.ga[h]);
    }
  }
}

} // namespace

void SWSampleTexture(const SWScanlineLocals& local, const SWTexCoordLanes& in, SWColourLanes& texel)
{
  const SWDrawConstants& g = *local.global;
  const SWDrawSelector sel = g.sel;
  const bool sprite_row = sel.prim == 3 && sel.mmin == 0;

  SampleLanes first;
  uint16_t frac[kSWHalves] = {};
  WrapLanes wrap;
  for (int k = 0; k < kSWStep; k++)
  {
    if (sel.fst)
    {
      first.u[k] = in.si[k];
      first.v[k] = in.ti[k];
    }
    else
    {
      first.u[k] = SWTruncate(in.s[k] / in.q[k]);
      first.v[k] = SWTruncate(in.t[k] / in.q[k]);
    }
    first.level[k] = 0;
    wrap.umask[k] = RepeatMask(g, k % 4);
    wrap.vmask[k] = RepeatMask(g, 4 + k % 4);
    wrap.umin[k] = g.t_min[k % 4];
    wrap.vmin[k] = g.t_min[4 + k % 4];
    wrap.umax[k] = g.t_max[k % 4];
    wrap.vmax[k] = g.t_max[4 + k % 4];
  }

  if (sel.mmin)
  {
    for (int k = 0; k < kSWStep; k++)
    {
      uint32_t level;
      if (sel.lcm)
      {
        level = static_cast<uint32_t>(g.lod_i[k]);
        // Each 128-bit half holds u of its four lanes, then v.
        const int p = (k / 4) * 8 + k % 4;
        wrap.umin[k] = local.lod_uv_min[p];
        wrap.vmin[k] = local.lod_uv_min[p + 4];
        wrap.umax[k] = local.lod_uv_max[p];
        wrap.vmax[k] = local.lod_uv_max[p + 4];
        frac[2 * k] = g.lod_f[2 * k];
        frac[2 * k + 1] = g.lod_f[2 * k + 1];
      }
      else
      {
        // log2(q) from q's exponent and a polynomial of its mantissa.
        const uint32_t bits = std::bit_cast<uint32_t>(in.q[k]);
        const int32_t e = static_cast<int32_t>((bits >> 23) & 0xFF) - 127;
        const float m = std::bit_cast<float>((bits & 0x007FFFFF) | 0x3F800000);
        const float log2q = (m - 1.0f) * ((m * 0.204446f + -1.0491306f) * m + 2.2833028f) + static_cast<float>(e);
        float lod = log2q * g.l[k] + g.k[k];
        lod = std::min(std::max(lod, 0.0f), g.mxl[k]);
        int32_t ilod = SWRound(lod);
        if (sel.mmin == 1)
          ilod += 0x8000;
        level = static_cast<uint32_t>(ilod) >> 16;
        frac[2 * k] = frac[2 * k + 1] = static_cast<uint16_t>(ilod & 0xFFFF);
        wrap.umin[k] = ShiftRightLogical(wrap.umin[k], level);
        wrap.vmin[k] = ShiftRightLogical(wrap.vmin[k], level);
        wrap.umax[k] = ShiftRightLogical(wrap.umax[k], level);
        wrap.vmax[k] = ShiftRightLogical(wrap.vmax[k], level);
      }
      first.level[k] = static_cast<int32_t>(std::min(level, 7u));
      first.u[k] = ShiftRightArithmetic(first.u[k], level);
      first.v[k] = ShiftRightArithmetic(first.v[k], level);
    }
  }

  // Without mip levels integer coordinates were already moved by half a texel in the set-up.
  const bool offset = sel.mmin != 0 || !sel.fst;
  Sample(g, first, wrap, offset, sprite_row, in.sprite_vf, texel);
  if (sel.mmin != 2)
    return;

  // Between levels: the next level at half the coordinates and half the limits.
  SampleLanes second;
  WrapLanes wrap2 = wrap;
  for (int k = 0; k < kSWStep; k++)
  {
    second.u[k] = first.u[k] >> 1;
    second.v[k] = first.v[k] >> 1;
    second.level[k] = first.level[k] + 1;
    wrap2.umin[k] = static_cast<uint16_t>(wrap.umin[k] >> 1);
    wrap2.vmin[k] = static_cast<uint16_t>(wrap.vmin[k] >> 1);
    wrap2.umax[k] = static_cast<uint16_t>(wrap.umax[k] >> 1);
    wrap2.vmax[k] = static_cast<uint16_t>(wrap.vmax[k] >> 1);
  }
  SWColourLanes next;
  Sample(g, second, wrap2, true, false, 0, next);
  for (int h = 0; h < kSWHalves; h++)
  {
    const int16_t weight = static_cast<int16_t>(frac[h] >> 1);
    texel.rb[h] = SWWrap16(texel.rb[h] + SWMulHi(SWWrap16((next.rb[h] - texel.rb[h]) * 2), weight));
    texel.ga[h] = SWWrap16(texel.ga[h] + SWMulHi(SWWrap16((next.ga[h] - texel.ga[h]) * 2), weight));
  }
}

} // namespace VEMUX_ISA
