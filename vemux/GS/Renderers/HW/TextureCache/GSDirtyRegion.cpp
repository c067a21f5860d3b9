#include "vemux/GS/Renderers/HW/TextureCache/GSDirtyRegion.h"

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/Renderers/HW/GSRects.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCacheGeometry.h"

#include <algorithm>

namespace {

using GSTextureCacheGeometry::AlignToBlocks;

// A region widened to whole blocks and clamped into the target.
GSRect RegionInTarget(const GSDirtyRegion& region, const GIFRegTEX0& TEX0, const GSSize& size)
{
  return GSRects::ClampInto(AlignToBlocks(region.RectInFormat(TEX0.PSM, true), TEX0.PSM),
                            GSRect{0, 0, size.width, size.height});
}

} // namespace

GSDirtyRegion::GSDirtyRegion(const GSRect& rect_, uint32_t psm_, uint32_t bw_, uint32_t channels_, bool req_linear_)
  : rect(rect_), psm(psm_), bw(bw_), channels(channels_), req_linear(req_linear_)
{
}

GSRect GSDirtyRegion::RectInFormat(uint32_t to_psm, bool align) const
{
  GSRect r = rect;
  if (to_psm != psm)
  {
    const GSExtent& from = g_gs_format_table[psm & 63].block_size;
    const GSExtent& to = g_gs_format_table[to_psm & 63].block_size;
    const auto sx = [&](int32_t v) { return static_cast<int32_t>(int64_t{v} * to.x / from.x); };
    const auto sy = [&](int32_t v) { return static_cast<int32_t>(int64_t{v} * to.y / from.y); };
    r = {sx(rect.left), sy(rect.top), sx(rect.right), sy(rect.bottom)};
  }
  return align ? AlignToBlocks(r, psm) : r;
}

GSRect GSDirtyRegionList::GetClampedRect(size_t index, const GIFRegTEX0& TEX0, const GSRect& clamp, bool align) const
{
  GSRect r = (*this)[index].RectInFormat(TEX0.PSM, align);
  if (align)
    r = AlignToBlocks(r, TEX0.PSM);
  return GSRects::ClampInto(r, clamp);
}

GSRect GSDirtyRegionList::GetBoundingRect(const GIFRegTEX0& TEX0, const GSSize& size) const
{
  if (empty())
    return {0, 0, 0, 0};
  GSRect bounds = front().RectInFormat(TEX0.PSM, true);
  for (const GSDirtyRegion& region : *this)
    bounds = GSRects::Union(bounds, region.RectInFormat(TEX0.PSM, true));
  return GSRects::ClampInto(AlignToBlocks(bounds, TEX0.PSM), GSRect{0, 0, size.width, size.height});
}

std::vector<GSDirtyRegionList::Part> GSDirtyRegionList::PartsOf(const GSRect& rect, const GIFRegTEX0& TEX0,
                                                                 const GSSize& size) const
{
  std::vector<Part> parts;
  for (const GSDirtyRegion& region : *this)
  {
    const GSRect part = GSRects::Intersect(RegionInTarget(region, TEX0, size), rect);
    if (!GSRects::IsEmpty(part))
      parts.push_back({part, region.channels});
  }
  return parts;
}

bool GSDirtyRegionList::OneContains(const GSRect& rect, const GIFRegTEX0& TEX0, const GSSize& size) const
{
  return std::any_of(begin(), end(), [&](const GSDirtyRegion& region) {
    return GSRects::Contains(RegionInTarget(region, TEX0, size), rect);
  });
}

uint32_t GSDirtyRegionList::GetChannels() const
{
  uint32_t channels = 0;
  for (const GSDirtyRegion& region : *this)
    channels |= region.channels;
  return channels;
}
