#include "GSPixelReference.h"

#include <algorithm>

namespace gsref {

namespace {

enum FrameKind
{
  k32,
  k24,
  k16
};

FrameKind FrameKindOf(uint32_t psm)
{
  return psm == 0x00 ? k32 : psm == 0x01 ? k24 : k16;
}

uint32_t DepthMax(uint32_t zpsm)
{
  return zpsm == 0x30 ? 0xFFFFFFFF : zpsm == 0x31 ? 0xFFFFFF : 0xFFFF;
}

// An 8-bit colour as the frame format stores it.
uint32_t Pack(FrameKind kind, const int (&c)[4])
{
  if (kind == k16)
    return (c[0] >> 3) | (c[1] >> 3) << 5 | (c[2] >> 3) << 10 | (c[3] >> 7) << 15;
  const uint32_t v = c[0] | c[1] << 8 | c[2] << 16 | static_cast<uint32_t>(c[3]) << 24;
  return kind == k24 ? v & 0xFFFFFF : v;
}

// The frame's pixel as 8-bit channels; a 24-bit frame's alpha counts as 1.0 (0x80).
void Unpack(FrameKind kind, uint32_t v, int (&c)[4])
{
  if (kind == k16)
  {
    c[0] = (v & 0x1F) << 3;
    c[1] = ((v >> 5) & 0x1F) << 3;
    c[2] = ((v >> 10) & 0x1F) << 3;
    c[3] = v & 0x8000 ? 0x80 : 0;
    return;
  }
  for (int i = 0; i < 4; i++)
    c[i] = (v >> (8 * i)) & 0xFF;
  if (kind == k24)
    c[3] = 0x80;
}

// FBMSK in the frame format's bits: the top five bits of each channel and the alpha bit of a
// 16-bit frame.
uint32_t FrameMask(FrameKind kind, uint32_t fbmsk)
{
  if (kind == k24)
    return fbmsk & 0xFFFFFF;
  if (kind == k16)
    return ((fbmsk >> 3) & 0x1F) | ((fbmsk >> 11) & 0x1F) << 5 | ((fbmsk >> 19) & 0x1F) << 10 |
           ((fbmsk >> 31) & 1) << 15;
  return fbmsk;
}

bool AlphaPasses(uint32_t atst, int a, int aref)
{
  switch (atst)
  {
    case 0: return false;
    case 1: return true;
    case 2: return a < aref;
    case 3: return a <= aref;
    case 4: return a == aref;
    case 5: return a >= aref;
    case 6: return a > aref;
    default: return a != aref;
  }
}

} // namespace

int DitherValue(uint64_t dimx, int x, int y)
{
  const int field = static_cast<int>((dimx >> (16 * (y & 3) + 4 * (x & 3))) & 7);
  return field >= 4 ? field - 8 : field;
}

void ShadePixel(const PixelState& s, const PixelInput& in, uint32_t& frame, uint32_t& depth)
{
  const FrameKind kind = FrameKindOf(s.fpsm);

  // Depth test, on the depth format's range.
  const uint32_t zmax = DepthMax(s.zpsm);
  const uint32_t zs = std::min(in.z, zmax), zd = depth & zmax;
  if (s.zte && ((s.ztst == 2 && zs < zd) || (s.ztst == 3 && zs <= zd)))
    return;

  // Texture function.
  int c[4];
  const int vertex_alpha = in.colour[3] >> 7;
  if (!s.tme)
  {
    for (int i = 0; i < 4; i++)
      c[i] = in.colour[i] >> 7;
  }
  else
  {
    int t[4];
    for (int i = 0; i < 4; i++)
      t[i] = (in.texel >> (8 * i)) & 0xFF;
    for (int i = 0; i < 3; i++)
    {
      const int modulated = std::min(255, (in.colour[i] * t[i]) >> 14);
      c[i] = s.tfx == 0 ? modulated : s.tfx == 1 ? t[i] : std::min(255, modulated + vertex_alpha);
    }
    if (!s.tcc)
      c[3] = vertex_alpha;
    else if (s.tfx == 0)
      c[3] = std::min(255, (in.colour[3] * t[3]) >> 14);
    else if (s.tfx == 2)
      c[3] = std::min(255, t[3] + vertex_alpha);
    else
      c[3] = t[3];
  }

  // Antialiased alpha: the coverage, 0..127, where alpha is replaced.
  if (s.aa1)
  {
    const int coverage = in.edge ? static_cast<int>((in.coverage & 0xFFFF) >> 9) : 0x80;
    if (!s.abe || c[3] == 0x80)
      c[3] = coverage;
  }

  bool write_frame = true, write_depth = !s.zmsk && !in.edge, keep_alpha = false;
  if (s.ate && !AlphaPasses(s.atst, c[3], static_cast<int>(s.aref)))
  {
    switch (s.afail)
    {
      case 0: return;
      case 1: write_depth = false; break;
      case 2: write_frame = false; break;
      default:
        write_depth = false;
        keep_alpha = true;
        break;
    }
  }

  if (s.fge)
  {
    for (int i = 0; i < 3; i++)
    {
      const int fog_colour = static_cast<int>((s.fogcol >> (8 * i)) & 0xFF);
      c[i] = fog_colour + (((c[i] - fog_colour) * in.fog) >> 15);
    }
  }

  // Destination alpha test.
  if (s.date && kind != k24)
  {
    const bool bit = kind == k32 ? (frame >> 31) & 1 : (frame >> 15) & 1;
    if (bit != s.datm)
      return;
  }

  if (write_depth)
    depth = zmax == 0xFFFFFFFF ? zs : (depth & ~zmax) | zs;
  if (!write_frame)
    return;

  if (s.abe || s.aa1)
  {
    int dst[4];
    Unpack(kind, frame, dst);
    // (A - B) x C >> 7 + D, per colour channel; alpha is never blended.
    if (!(s.pabe && !(c[3] & 0x80)))
    {
      const int alpha_c = s.c == 0 ? c[3] : s.c == 1 ? dst[3] : static_cast<int>(s.fix);
      for (int i = 0; i < 3; i++)
      {
        const auto pick = [&](uint32_t which) { return which == 0 ? c[i] : which == 1 ? dst[i] : 0; };
        c[i] = (((pick(s.a) - pick(s.b)) * alpha_c) >> 7) + pick(s.d);
      }
    }
  }

  if (s.dthe && kind == k16)
  {
    for (int i = 0; i < 3; i++)
      c[i] += DitherValue(s.dimx, in.x, in.y);
  }

  for (int& v : c)
    v = s.colclamp ? std::clamp(v, 0, 255) : v & 0xFF;
  if (s.fba && kind != k24)
    c[3] |= 0x80;

  uint32_t mask = FrameMask(kind, s.fbmsk);
  if (keep_alpha)
    mask |= 0xFF000000;
  frame = (frame & mask) | (Pack(kind, c) & ~mask);
}

} // namespace gsref
