#pragma once

#include "vemux/GS/GSGeometry.h"

#include <cstdint>

// Where a picture goes inside a window that is larger in one direction.
enum class GSPresentAlign : uint8_t
{
  Center = 0,
  LeftOrTop = 1,
  RightOrBottom = 2,
};

// The output texture (texture_width x texture_height) without the configured borders. The crop
// options count output pixels at scale 1; they are scaled to the texture by the renderer's
// display size and, on hardware renderers, by the upscale multiplier.
GSRect ComputeCropRect(int32_t texture_width, int32_t texture_height, GSSize display_size);
// The rectangle divided by the texture size.
GSRectF NormalizeRect(const GSRect& rect, int32_t texture_width, int32_t texture_height);

// The picture's place in a window of width x height: the source rectangle of a texture is sized
// by the current aspect ratio, stretched vertically by "StretchY", reduced to whole multiples by
// "IntegerScaling", and aligned. A picture wider or taller than the window is centred on that
// axis whatever the alignment. flip mirrors top and bottom for devices whose origin is at the
// lower left; progressive tells a 480p picture (automatic aspect ratio 3:2). A window without
// area gives an empty rectangle.
GSRectF ComputePresentRect(int32_t window_width, int32_t window_height, const GSRect& source, int32_t texture_width,
                           int32_t texture_height, GSPresentAlign align, bool flip, bool progressive);
