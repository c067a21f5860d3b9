#include "vemux/GS/Renderers/SW/GSGenericFunctions.h"

// The portable pixel pipeline is not part of this build yet: these draw nothing.

namespace VEMUX_ISA {

void GenericDrawScanline(int32_t, int32_t, int32_t, const GSVertexSW&, SWScanlineLocals&)
{
}

void GenericDrawEdge(int32_t, int32_t, int32_t, const GSVertexSW&, SWScanlineLocals&)
{
}

void GenericSetupPrim(const GSVertexSW*, const uint16_t*, const GSVertexSW&, SWScanlineLocals&)
{
}

} // namespace VEMUX_ISA
