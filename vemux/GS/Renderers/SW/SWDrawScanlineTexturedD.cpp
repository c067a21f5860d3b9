#include "vemux/GS/Renderers/SW/SWDrawScanlineFrame.h"

// One share of the textured specialised draw-scanline functions.

namespace VEMUX_ISA {

#define SW_INSTANTIATE_DRAW(key)                                                                   \
  template void SWSpecialisedDrawScanline<SWDrawCodeKey(key)>(int32_t, int32_t, int32_t, const GSVertexSW&, \
                                                              SWScanlineLocals&);
SW_DRAW_FUNCTIONS_D(SW_INSTANTIATE_DRAW)
#undef SW_INSTANTIATE_DRAW

} // namespace VEMUX_ISA
