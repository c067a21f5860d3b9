#include "vemux/GS/GSDrawContext.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// A zeroed addressing record: the format table may not be filled yet when a context is made.
GSSwizzleOffset EmptyOffset()
{
  return std::bit_cast<GSSwizzleOffset>(std::array<unsigned char, sizeof(GSSwizzleOffset)>{});
}

// The largest texel coordinate a draw reads along one axis, by its wrap mode.
int LargestCoordinate(uint32_t wrap, uint32_t size_log2, int lo, int hi, int minimum, int maximum)
{
  const int mask = size_log2 <= 10 ? (1 << size_log2) - 1 : 0;
  switch (wrap)
  {
    case 0: return lo >= 0 ? std::min(mask, hi) : mask;  // REPEAT
    case 1: return std::min(mask, hi);                    // CLAMP
    case 2: return std::min(std::max(minimum, hi), maximum);  // REGION_CLAMP
    default: return lo < 0 ? ((mask & minimum) | maximum) : (std::min(mask & minimum, hi) | maximum);
  }
}

// A whole texel coordinate from a bound of the drawn area. The bounds come from the guest's
// vertices and may lie far outside an int's range or be no number at all; only coordinates within
// a few texture sizes matter, so the bound is limited first.
int TexelCoordinate(float bound)
{
  constexpr float kLimit = 1 << 30;
  return std::isnan(bound) ? 0 : static_cast<int>(std::clamp(bound, -kLimit, kLimit));
}

uint32_t ShrunkSizeLog2(uint32_t size_log2, int largest)
{
  for (int n = static_cast<int>(size_log2); n >= 4; n--)
  {
    if ((1 << (n - 1)) < largest)
      return static_cast<uint32_t>(n);
  }
  return std::min(size_log2, 3u);
}

uint32_t RegionGrownSizeLog2(uint32_t size_log2, int largest)
{
  while (size_log2 <= 9 && (1 << size_log2) < largest)
    size_log2++;
  return size_log2;
}

} // namespace

GSDrawContext::GSDrawContext()
  : XYOFFSET{}, TEX0{}, TEX1{}, CLAMP{}, MIPTBP1{}, MIPTBP2{}, SCISSOR{}, ALPHA{}, TEST{}, FBA{}, FRAME{}, ZBUF{}
  , scissor{}, scissor_fixed{}, xyoffset_pair{}, frame_offset(EmptyOffset()), depth_offset(EmptyOffset())
  , frame_depth_offsets(nullptr)
{
}

void GSDrawContext::Clear()
{
  XYOFFSET.U64 = TEX0.U64 = TEX1.U64 = CLAMP.U64 = MIPTBP1.U64 = MIPTBP2.U64 = 0;
  SCISSOR.U64 = ALPHA.U64 = TEST.U64 = FBA.U64 = FRAME.U64 = ZBUF.U64 = 0;
}

void GSDrawContext::RefreshScissorRects()
{
  const int x0 = static_cast<int>(SCISSOR.SCAX0), y0 = static_cast<int>(SCISSOR.SCAY0);
  const int x1 = static_cast<int>(SCISSOR.SCAX1), y1 = static_cast<int>(SCISSOR.SCAY1);
  scissor = {x0, y0, x1 + 1, y1 + 1};
  scissor_fixed = {x0 * 16 - 8, y0 * 16 - 8, x1 * 16 + 8, y1 * 16 + 8};
  xyoffset_pair[0] = xyoffset_pair[2] = static_cast<int32_t>(XYOFFSET.U64 & 0xFFFFFFFF);
  xyoffset_pair[1] = xyoffset_pair[3] = static_cast<int32_t>(XYOFFSET.U64 >> 32);
}

void GSDrawContext::UpdateBufferOffsets(GSLocalMemory& mem)
{
  frame_offset = GSSwizzleOffset(static_cast<uint32_t>(FRAME.FBP) * 32, static_cast<uint32_t>(FRAME.FBW),
                                 static_cast<uint32_t>(FRAME.PSM));
  depth_offset = GSSwizzleOffset(static_cast<uint32_t>(ZBUF.ZBP) * 32, static_cast<uint32_t>(FRAME.FBW),
                                 static_cast<uint32_t>(ZBUF.PSM));
  frame_depth_offsets = mem.FrameDepthOffsetTable(FRAME, ZBUF);
}

GIFRegTEX0 GSDrawContext::ShrinkTex0ToUsedArea(const GSRectF& rect, bool linear, bool mipmapping) const
{
  if (mipmapping)
    return TEX0;

  GSRectF r = rect;
  if (linear)
    r = {r.left - 0.5f, r.top - 0.5f, r.right + 0.5f, r.bottom + 0.5f};
  const int u_lo = TexelCoordinate(std::floor(r.left)), v_lo = TexelCoordinate(std::floor(r.top));
  const int u_hi = TexelCoordinate(std::ceil(r.right)), v_hi = TexelCoordinate(std::ceil(r.bottom));

  const uint32_t tw = static_cast<uint32_t>(TEX0.TW), th = static_cast<uint32_t>(TEX0.TH);
  const int largest_u = LargestCoordinate(static_cast<uint32_t>(CLAMP.WMS), tw, u_lo, u_hi,
                                          static_cast<int>(CLAMP.MINU), static_cast<int>(CLAMP.MAXU));
  const int largest_v = LargestCoordinate(static_cast<uint32_t>(CLAMP.WMT), th, v_lo, v_hi,
                                          static_cast<int>(CLAMP.MINV), static_cast<int>(CLAMP.MAXV));

  uint32_t new_tw = tw, new_th = th;
  // Only very large declared textures are worth shrinking.
  if (tw + th >= 19)
  {
    new_tw = ShrunkSizeLog2(tw, largest_u);
    new_th = ShrunkSizeLog2(th, largest_v);
  }
  if (CLAMP.WMS >= 2)
    new_tw = RegionGrownSizeLog2(new_tw, largest_u);
  if (CLAMP.WMT >= 2)
    new_th = RegionGrownSizeLog2(new_th, largest_v);

  GIFRegTEX0 result = TEX0;
  result.TW = new_tw > 10 ? 0 : new_tw;
  result.TH = new_th > 10 ? 0 : new_th;
  return result;
}

void GSDrawEnvironment::Clear()
{
  PRIM.U64 = PRMODE.U64 = PRMODECONT.U64 = TEXCLUT.U64 = SCANMSK.U64 = TEXA.U64 = FOGCOL.U64 = 0;
  DIMX.U64 = DTHE.U64 = COLCLAMP.U64 = PABE.U64 = 0;
  BITBLTBUF.U64 = TRXDIR.U64 = TRXPOS.U64 = TRXREG.U64 = 0;
  CTXT[0].Clear();
  CTXT[1].Clear();
}

void GSCopyDrawRegisters(GSDrawEnvironment& dst, const GSDrawEnvironment& src)
{
  std::memcpy(&dst.PRIM, &src.PRIM, kGSDrawGeneralRegsSize);
  for (int i = 0; i < 2; i++)
  {
    GSDrawContext& d = dst.CTXT[i];
    const GSDrawContext& s = src.CTXT[i];
    d.XYOFFSET = s.XYOFFSET;
    d.TEX0 = s.TEX0;
    d.TEX1 = s.TEX1;
    d.CLAMP = s.CLAMP;
    d.MIPTBP1 = s.MIPTBP1;
    d.MIPTBP2 = s.MIPTBP2;
    d.SCISSOR = s.SCISSOR;
    d.ALPHA = s.ALPHA;
    d.TEST = s.TEST;
    d.FBA = s.FBA;
    d.FRAME = s.FRAME;
    d.ZBUF = s.ZBUF;
  }
}

void GSCopyContextDerived(GSDrawContext& dst, const GSDrawContext& src)
{
  dst.scissor = src.scissor;
  dst.scissor_fixed = src.scissor_fixed;
  std::memcpy(dst.xyoffset_pair, src.xyoffset_pair, sizeof(dst.xyoffset_pair));
  dst.frame_offset = src.frame_offset;
  dst.depth_offset = src.depth_offset;
  dst.frame_depth_offsets = src.frame_depth_offsets;
}
