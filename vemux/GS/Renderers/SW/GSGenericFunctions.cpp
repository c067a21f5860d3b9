#include "vemux/GS/Renderers/SW/GSGenericFunctions.h"

#include "vemux/GS/Renderers/SW/SWConvert.h"
#include "vemux/GS/Renderers/SW/SWPixelColour.h"
#include "vemux/GS/Renderers/SW/SWPixelTexture.h"

#include <algorithm>
#include <bit>
#include <cstring>

// The portable pixel pipeline: one step of adjacent pixels at a time, every choice read from the
// draw's selector. Depth test, texture, texture function, alpha test, fog, destination alpha
// test, depth write, blend, dither, colour clamp and frame write, in the GS's order.

namespace VEMUX_ISA {

namespace {

constexpr uint32_t kAll = 0xFFFFFFFF;

// Byte offsets of the lanes' 32-bit slots from a step's address: pairs of adjacent pixels lie
// 16 bytes apart in the swizzled column layout.
constexpr uint32_t kSlot[8] = {0, 4, 16, 20, 32, 36, 48, 52};

// Addresses are in 16-bit units, already inside the 4 MiB; the slots reach up to 56 bytes past
// them, into the local memory's mirror.
uint32_t ReadSlot(const uint8_t* vm, uint32_t a, int k)
{
  uint32_t v;
  std::memcpy(&v, vm + 2 * size_t{a} + kSlot[k], sizeof(v));
  return v;
}

void WriteSlot(uint8_t* vm, uint32_t a, int k, uint32_t v)
{
  std::memcpy(vm + 2 * size_t{a} + kSlot[k], &v, sizeof(v));
}

// A pixel of format class psm: 32 bits, the low 24 bits keeping the slot's top byte, the low 16
// bits, or nothing.
void WriteByFormat(uint8_t* vm, uint32_t a, int k, uint32_t v, uint32_t psm)
{
  uint8_t* p = vm + 2 * size_t{a} + kSlot[k];
  switch (psm)
  {
    case 0: std::memcpy(p, &v, 4); break;
    case 1: std::memcpy(p, &v, 3); break;
    case 2: std::memcpy(p, &v, 2); break;
    default: break;
  }
}

// Writes every lane (all) or those whose mask is not all ones: as whole pairs, both lanes of a
// pair with one to write, or lane by lane in format class psm.
void WriteLanes(uint8_t* vm, uint32_t a, const uint32_t (&v)[kSWStep], const uint32_t (&mask)[kSWStep], bool all, bool pairs,
                uint32_t psm)
{
  for (int p = 0; p < kSWStep; p += 2)
  {
    const bool first = all || mask[p] != kAll, second = all || mask[p + 1] != kAll;
    if (pairs && (first || second))
    {
      WriteSlot(vm, a, p, v[p]);
      WriteSlot(vm, a, p + 1, v[p + 1]);
    }
    else if (!pairs)
    {
      if (first)
        WriteByFormat(vm, a, p, v[p], psm);
      if (second)
        WriteByFormat(vm, a, p + 1, v[p + 1], psm);
    }
  }
}

bool AllOut(const bool (&out)[kSWStep])
{
  return std::all_of(std::begin(out), std::end(out), [](bool o) { return o; });
}

bool AlphaFails(uint32_t atst, int32_t alpha, int32_t aref)
{
  switch (atst)
  {
    case 0: return true;
    case 1: return false;
    case 2:
    case 3: return alpha > aref;
    case 4: return alpha != aref;
    case 5:
    case 6: return alpha < aref;
    default: return alpha == aref;
  }
}

// kEdge: the antialiased edge form, one step around `left`, never writing depth, with the
// coverage of scan's first word as the antialiased alpha.
template <bool kEdge>
void DrawPixels(int32_t pixels, int32_t left, int32_t top, const GSVertexSW& scan, SWScanlineLocals& local)
{
  const SWDrawConstants& g = *local.global;
  const SWDrawSelector sel = g.sel;
  const bool fb = sel.fwrite || sel.ftest;
  const bool zwrite = !kEdge && sel.zwrite;
  const bool edge = kEdge || sel.edge;
  const bool sprite = sel.prim == 3;
  const bool depth = zwrite || sel.ztest;
  const bool textured = fb && sel.tfx != 4;
  const bool coloured = fb && !(sel.tfx == 1 && sel.tcc);
  const bool fog = sel.fge && sel.fwrite;
  const bool notest = sel.notest;

  // Group set-up.
  int skip = 0;
  int32_t steps;
  if (notest)
  {
    steps = pixels - kSWStep;
  }
  else
  {
    skip = left & (kSWStep - 1);
    steps = pixels + skip - kSWStep;
    left &= ~(kSWStep - 1);
  }
  const int32_t* row = g.fzbr[top];
  int32_t column = left / 4;
  const SWLaneOffsets& off = local.lanes[skip];

  // Start values.
  double z[kSWStep] = {};
  uint32_t z_equal = 0;
  if (depth && !sprite)
  {
    if (sel.zequal)
      z_equal = static_cast<uint32_t>(SWTruncate64(scan.Depth()));
    else
      for (int k = 0; k < kSWStep; k++)
        z[k] = scan.Depth() + static_cast<double>(off.z[k]);
  }
  uint16_t f[kSWStep] = {};
  if (sprite)
    std::fill(std::begin(f), std::end(f), static_cast<uint16_t>(local.sprite_f));
  else if (fog)
    for (int k = 0; k < kSWStep; k++)
      f[k] = static_cast<uint16_t>(SWTruncateLow16(scan.t[3]) + off.f[k]);
  int16_t coverage = 0x80;
  if (fb && edge)
    coverage = static_cast<int16_t>((std::bit_cast<uint32_t>(scan.p[0]) & 0xFFFF) >> 9);
  SWTexCoordLanes tc{};
  const bool sprite_row = sprite && sel.mmin == 0;
  if (textured)
  {
    for (int k = 0; k < kSWStep; k++)
    {
      if (sel.fst)
      {
        tc.si[k] = static_cast<int32_t>(static_cast<uint32_t>(SWTruncate(scan.t[0])) +
                                        std::bit_cast<uint32_t>(off.s[k]));
        tc.ti[k] = SWTruncate(scan.t[1]);
        if (!sprite_row)
          tc.ti[k] = static_cast<int32_t>(static_cast<uint32_t>(tc.ti[k]) + std::bit_cast<uint32_t>(off.t[k]));
      }
      else
      {
        tc.s[k] = scan.t[0] + off.s[k];
        tc.t[k] = scan.t[1] + off.t[k];
        tc.q[k] = scan.t[2] + off.q[k];
      }
    }
    if (sel.fst && sprite_row && sel.ltf)
      tc.sprite_vf = static_cast<int16_t>((tc.ti[0] & 0xFFFF) >> 12);
  }
  SWColourLanes vertex{};
  if (coloured)
  {
    for (int k = 0; k < kSWStep; k++)
    {
      if (sel.iip)
      {
        vertex.rb[2 * k] = SWWrap16(SWTruncateLow16(scan.c[0]) + SWLow(off.rb[k]));
        vertex.rb[2 * k + 1] = SWWrap16(SWTruncateLow16(scan.c[2]) + SWHigh(off.rb[k]));
        vertex.ga[2 * k] = SWWrap16(SWTruncateLow16(scan.c[1]) + SWLow(off.ga[k]));
        vertex.ga[2 * k + 1] = SWWrap16(SWTruncateLow16(scan.c[3]) + SWHigh(off.ga[k]));
      }
      else
      {
        vertex.rb[2 * k] = SWLow(local.flat_rb[k]);
        vertex.rb[2 * k + 1] = SWHigh(local.flat_rb[k]);
        vertex.ga[2 * k] = SWLow(local.flat_ga[k]);
        vertex.ga[2 * k + 1] = SWHigh(local.flat_ga[k]);
      }
    }
  }

  const bool skip_alpha_test = (sel.afail == 1 && !sel.zwrite) || (sel.afail == 2 && !sel.fwrite) ||
                               (sel.afail == 3 && sel.fpsm == 1 && !sel.zwrite);
  uint8_t* const vm = g.vm;

  for (bool first = true;; first = false)
  {
    bool out[kSWStep] = {};
    if (!notest)
    {
      for (int k = 0; k < kSWStep; k++)
        out[k] = (first && k < skip) || (steps < 0 && k >= kSWStep + steps);
    }
    const uint32_t fa = static_cast<uint32_t>(g.fzbc[column][0] + row[0]) & 0x1FFFFF;
    const uint32_t za = static_cast<uint32_t>(g.fzbc[column][1] + row[1]) & 0x1FFFFF;

    do
    {
      // Depth read and test.
      uint32_t zs[kSWStep] = {}, zd[kSWStep] = {};
      if (depth)
      {
        const uint32_t z_max = kAll >> (8 * sel.zpsm);
        for (int k = 0; k < kSWStep; k++)
        {
          if (sprite)
            zs[k] = local.sprite_z;
          else if (sel.zequal)
            zs[k] = z_equal;
          else if (sel.zoverflow)
            zs[k] = static_cast<uint32_t>(SWRound(z[k] - 2147483648.4999995)) ^ 0x80000000;
          else
            zs[k] = static_cast<uint32_t>(SWTruncate(z[k]));
          if (sel.zclamp && !sprite)
            zs[k] = std::min(zs[k], z_max);
        }
        if (sel.ztest)
        {
          for (int k = 0; k < kSWStep; k++)
          {
            zd[k] = ReadSlot(vm, za, k);
            uint32_t a = zs[k], b = zd[k];
            switch (sel.zpsm)
            {
              case 0: a ^= 0x80000000; b ^= 0x80000000; break;
              case 1: b &= 0x00FFFFFF; break;
              case 2: b &= 0x0000FFFF; break;
              default: break;
            }
            const int32_t sa = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
            if ((sel.ztst == 3 && sa <= sb) || (sel.ztst == 2 && sa < sb))
              out[k] = true;
          }
          if (AllOut(out))
            break;
        }
      }

      // Texture, texture function and antialiased alpha.
      SWColourLanes texel{}, colour{};
      if (textured)
        SWSampleTexture(local, tc, texel);
      if (fb)
        SWTextureFunctionGA(g, vertex, texel, colour);
      if (fb && sel.aa1)
        SWCoverageAlpha(g, coverage, colour);

      // Alpha test.
      uint32_t fm[kSWStep], zm[kSWStep];
      std::fill(std::begin(fm), std::end(fm), sel.fwrite ? g.fm : kAll);
      std::fill(std::begin(zm), std::end(zm), zwrite ? g.zm : kAll);
      if (!skip_alpha_test && sel.atst != 1)
      {
        for (int k = 0; k < kSWStep; k++)
        {
          const int32_t alpha = static_cast<uint16_t>(colour.ga[2 * k + 1]);
          if (!AlphaFails(sel.atst, alpha, g.aref[k % 4]))
            continue;
          switch (sel.afail)
          {
            case 0: out[k] = true; break;
            case 1: zm[k] = kAll; break;
            case 2: fm[k] = kAll; break;
            default:
              zm[k] = kAll;
              fm[k] |= 0xFF000000;
              break;
          }
        }
        if (AllOut(out))
          break;
      }

      if (sel.fwrite)
        SWCombineColour(g, vertex, texel, f, colour);

      // Frame read and destination alpha test.
      uint32_t fd[kSWStep] = {};
      if (fb)
      {
        if (sel.rfb)
          for (int k = 0; k < kSWStep; k++)
            fd[k] = ReadSlot(vm, fa, k);
        if (sel.date && (sel.fpsm == 0 || sel.fpsm == 2))
        {
          const uint32_t bit = sel.fpsm == 0 ? 0x80000000 : 0x8000;
          for (int k = 0; k < kSWStep; k++)
          {
            if (((fd[k] & bit) != 0) != static_cast<bool>(sel.datm))
              out[k] = true;
          }
          if (AllOut(out))
            break;
        }
      }
      if (!notest)
      {
        for (int k = 0; k < kSWStep; k++)
        {
          if (out[k])
            fm[k] = zm[k] = kAll;
        }
      }

      // Depth write: whole pairs where the read depth was merged in, lane by lane otherwise.
      if (zwrite)
      {
        if (sel.ztest && sel.zpsm <= 1)
        {
          uint32_t merged[kSWStep];
          for (int k = 0; k < kSWStep; k++)
          {
            uint32_t keep = 0;
            for (int byte = 0; byte < 4; byte++)
              keep |= (zm[k] >> (8 * byte + 7) & 1) ? 0xFFu << (8 * byte) : 0;
            merged[k] = (zd[k] & keep) | (zs[k] & ~keep);
          }
          WriteLanes(vm, za, merged, zm, notest, true, sel.zpsm);
        }
        else
        {
          WriteLanes(vm, za, zs, zm, notest, false, sel.zpsm);
        }
      }

      if (!sel.fwrite)
        break;
      if (sel.abe || sel.aa1)
        SWBlend(g, fd, colour);
      if (sel.dthe && sel.fpsm == 2)
        SWDither(g, top, colour);
      uint32_t c[kSWStep];
      SWPackColour(g, colour, c);
      if (sel.rfb)
        for (int k = 0; k < kSWStep; k++)
          c[k] = (fd[k] & fm[k]) | (c[k] & ~fm[k]);

      // Frame write: whole pairs when the read frame was merged in (or nothing can be masked).
      const bool pairs = (sel.rfb && sel.fpsm <= 1) || (!sel.rfb && sel.fpsm == 0 && notest);
      WriteLanes(vm, fa, c, fm, notest, pairs, sel.fpsm);
    } while (false);

    if (edge || steps <= 0)
      return;

    // Next group.
    if (!sprite)
    {
      if (depth && !sel.zequal)
        for (int k = 0; k < kSWStep; k++)
          z[k] += local.step.z;
      if (fog)
        for (int k = 0; k < kSWStep; k++)
          f[k] = static_cast<uint16_t>(f[k] + static_cast<uint32_t>(local.step.f));
    }
    if (textured)
    {
      for (int k = 0; k < kSWStep; k++)
      {
        if (sel.fst)
        {
          tc.si[k] = static_cast<int32_t>(static_cast<uint32_t>(tc.si[k]) + std::bit_cast<uint32_t>(local.step.stq[0]));
          if (!sprite_row)
            tc.ti[k] =
              static_cast<int32_t>(static_cast<uint32_t>(tc.ti[k]) + std::bit_cast<uint32_t>(local.step.stq[1]));
        }
        else
        {
          tc.s[k] += local.step.stq[0];
          tc.t[k] += local.step.stq[1];
          tc.q[k] += local.step.stq[2];
        }
      }
    }
    if (coloured && sel.iip)
    {
      // Interpolated colours never go below 0.
      for (int k = 0; k < kSWStep; k++)
      {
        vertex.rb[2 * k] = std::max<int16_t>(SWWrap16(vertex.rb[2 * k] + SWLow(local.step.c_rb)), 0);
        vertex.rb[2 * k + 1] = std::max<int16_t>(SWWrap16(vertex.rb[2 * k + 1] + SWHigh(local.step.c_rb)), 0);
        vertex.ga[2 * k] = std::max<int16_t>(SWWrap16(vertex.ga[2 * k] + SWLow(local.step.c_ga)), 0);
        vertex.ga[2 * k + 1] = std::max<int16_t>(SWWrap16(vertex.ga[2 * k + 1] + SWHigh(local.step.c_ga)), 0);
      }
    }
    steps -= kSWStep;
    column += kSWStep / 4;
  }
}

} // namespace

void GenericDrawScanline(int32_t pixels, int32_t left, int32_t top, const GSVertexSW& scan, SWScanlineLocals& local)
{
  DrawPixels<false>(pixels, left, top, scan, local);
}

void GenericDrawEdge(int32_t pixels, int32_t left, int32_t top, const GSVertexSW& scan, SWScanlineLocals& local)
{
  DrawPixels<true>(pixels, left, top, scan, local);
}

} // namespace VEMUX_ISA
