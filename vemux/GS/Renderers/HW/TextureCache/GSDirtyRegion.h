#pragma once

#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/GSRegisters.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A rectangle of local memory written after a target's GPU copy was made, in the pixels of the
// format and buffer width it was written with.
struct GSDirtyRegion
{
  GSDirtyRegion(const GSRect& rect, uint32_t psm, uint32_t bw, uint32_t channels, bool req_linear);

  // The rectangle in pixels of format `psm`: scaled by the ratio of the two formats' block sizes;
  // with `align` widened outward to whole blocks of the region's own format.
  GSRect RectInFormat(uint32_t psm, bool align) const;

  GSRect rect;
  uint32_t psm;
  uint32_t bw;
  uint32_t channels; // bit 0 red, 1 green, 2 blue, 3 alpha
  bool req_linear;   // the region must be loaded with linear filtering
};

// A target's dirty regions, oldest first.
class GSDirtyRegionList : public std::vector<GSDirtyRegion>
{
public:
  // Region `index` in the pixels of TEX0's format (with `align`, widened to whole blocks of both
  // formats), each coordinate clamped into `clamp`.
  GSRect GetClampedRect(size_t index, const GIFRegTEX0& TEX0, const GSRect& clamp, bool align) const;
  // The union of all regions in TEX0's format, widened to whole blocks and clamped to (0, 0,
  // size); (0, 0, 0, 0) for an empty list.
  GSRect GetBoundingRect(const GIFRegTEX0& TEX0, const GSSize& size) const;
  // The parts of `rect` the regions cover, with the channels each was written in; each region is
  // taken as GetBoundingRect takes it alone: regions that meet nothing of `rect` say nothing
  // about it, even where their bounding rectangle does.
  struct Part
  {
    GSRect rect;
    uint32_t channels;
  };
  std::vector<Part> PartsOf(const GSRect& rect, const GIFRegTEX0& TEX0, const GSSize& size) const;
  // Whether one of the regions, taken as above, contains `rect` whole.
  bool OneContains(const GSRect& rect, const GIFRegTEX0& TEX0, const GSSize& size) const;
  // The channels of all regions together.
  uint32_t GetChannels() const;
};
