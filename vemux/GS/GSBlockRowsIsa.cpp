#include "vemux/GS/GSLocalMemoryFunctions.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSSwizzleIsa.h"

namespace VEMUX_ISA::GSLocalMemoryFunctions {

namespace {

using namespace GSSwizzle;

template <class C>
void BlockRows(GSLocalMemory& mem, uint32_t psm, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
               const GIFRegBITBLTBUF& blit)
{
  WriteBand<C>(mem.storage, g_gs_format_table[psm], blit.DBP, blit.DBW, x0, x1, y, rows, src + x0 * C::kBits / 8,
               pitch);
}

} // namespace

#define VEMUX_BLOCK_ROWS(name, codec, psm)                                                                       \
  void name(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,                    \
            const GIFRegBITBLTBUF& blit)                                                                           \
  {                                                                                                                \
    BlockRows<codec>(mem, psm, x0, x1, y, rows, src, pitch, blit);                                                 \
  }

VEMUX_BLOCK_ROWS(WriteBlockRows32, Codec32, GSPsm::C_32)
VEMUX_BLOCK_ROWS(WriteBlockRows32Z, Codec32, GSPsm::Z_32)
VEMUX_BLOCK_ROWS(WriteBlockRows16, Codec16, GSPsm::C_16)
VEMUX_BLOCK_ROWS(WriteBlockRows16S, Codec16, GSPsm::C_16S)
VEMUX_BLOCK_ROWS(WriteBlockRows16Z, Codec16, GSPsm::Z_16)
VEMUX_BLOCK_ROWS(WriteBlockRows16SZ, Codec16, GSPsm::Z_16S)
VEMUX_BLOCK_ROWS(WriteBlockRows8, Codec8, GSPsm::P_8)
VEMUX_BLOCK_ROWS(WriteBlockRows4, Codec4, GSPsm::P_4)

#undef VEMUX_BLOCK_ROWS

} // namespace VEMUX_ISA::GSLocalMemoryFunctions
