#pragma once

#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/Renderers/SW/GSVertexSW.h"

namespace VEMUX_ISA {

struct SWScanlineLocals;

// Writes the sprite's constant depth (the start record's depth word) and colour into the
// rectangle of the draw's depth and frame buffers through their swizzled addressing, depth
// first, under the draw's write masks and without the pixel pipeline: whole 8-row blocks with
// wide stores, the border pixel by pixel. The rectangle is clipped to the scissor already.
void FillSolidRect(const GSRect& rect, const GSVertexSW& scan, const SWScanlineLocals& local);

} // namespace VEMUX_ISA
