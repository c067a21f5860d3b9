#pragma once

// What the two auto-flush tests (sprites and the other primitive types) share: texel
// coordinates of vertices, the mip levels a draw can read, the buffer the texture lies on, the
// wrap-mode clamps and the page comparisons.

#include "vemux/GS/GSState.h"

#include <cstdint>

namespace GSAutoFlush {

struct Texel
{
  int32_t u, v;
};

// The texture's format holds a channel that the frame writes.
bool TextureSharesWrittenChannels(const GSDrawContext& ctx);

// Float to integer as the vector conversion does it: toward zero, and -2^31 for NaN or a value
// outside the 32-bit range.
int32_t TruncateToInt(float value);
// Half away from zero: the value plus the largest float below one half, with its sign, truncated.
int32_t RoundToInt(float value);

// The texel a vertex addresses at a mip level, from UV (fst) or from S/Q and T/Q clamped to 1
// over the size of the context's texture; round picks rounding over truncation.
Texel TexelOf(const GSDrawVertex& v, const GIFRegTEX0& tex0, bool fst, uint32_t level, bool round);

// The mip levels the draw can read: [0, 0] without mipmapping, else [0, MXL] or the levels
// around a fixed K.
struct LevelRange
{
  int32_t first, last;
  bool mipmapping;
};
LevelRange MipLevelRange(const GIFRegTEX1& tex1);

// K of TEX1 in sixteenths, sign-extended from 12 bits.
int32_t LodBias(const GIFRegTEX1& tex1);
// K - 2^L x log2 |q|, the level of detail at a vertex's Q.
float LevelOfDetail(const GIFRegTEX1& tex1, float q);

// The first level in the range whose texture base is the frame or the depth base, when the draw
// writes that buffer and the two formats share channels.
struct Target
{
  uint32_t level;
  GIFRegTEX0 tex0;
};
bool FindWrittenTarget(const GSState& gs, const LevelRange& range, Target* target);

// The region wrap modes clamp the texel rectangle's horizontal (vertical) ends and the last
// queued texel into the region of the level.
void ApplyRegionModes(const GIFRegCLAMP& clamp, uint32_t level, GSRect& texels, Texel& last);

// The rectangle's first texel lies in the page of the last queued texel.
bool InLastTexelPage(const GSRect& texels, const Texel& last, const GSFormatInfo& tex_format);

// Texture and frame laid out differently: compares the pages the texels and the draw cover.
bool PagesOverlap(const GSRect& texels, const GSRect& draw, const GSDrawContext& ctx);

// What the texel rectangle of a new primitive says once its mip level is known: the region modes
// clamp it and the last queued texel; the draw rectangle, TEXFLUSH, the page of the last queued
// texel and the layouts of texture and frame may decide at once; otherwise the queued
// primitives must be compared with it, at pixel positions XORed with `half_page`.
enum class TexelVerdict
{
  kKeep,
  kFlush,
  kCompareQueued,
};
TexelVerdict JudgeTexels(const GSState& gs, uint32_t level, bool fst, GSRect& texels, Texel* half_page);

// The box of pixel positions with one pixel added on an axis where it has no extent.
GSRect PixelBox(const int32_t* x, const int32_t* y, uint32_t count);
GSRect ClampInto(const GSRect& r, const GSRect& into);
bool NonEmpty(const GSRect& r);

} // namespace GSAutoFlush
