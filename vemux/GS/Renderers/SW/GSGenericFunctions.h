#pragma once

#include "vemux/GS/Renderers/SW/SWScanlineLocals.h"

#include <cstdint>

namespace VEMUX_ISA {

// The portable drawing functions, which read every choice from the draw's selector at run time.
// They draw every selector the specialised tables lack.
void GenericDrawScanline(int32_t pixels, int32_t left, int32_t top, const GSVertexSW& scan, SWScanlineLocals& local);
// The pipeline on one antialiased edge pixel, without depth writes.
void GenericDrawEdge(int32_t pixels, int32_t left, int32_t top, const GSVertexSW& scan, SWScanlineLocals& local);
void GenericSetupPrim(const GSVertexSW* vertex, const uint16_t* index, const GSVertexSW& dscan,
                      SWScanlineLocals& local);

} // namespace VEMUX_ISA
