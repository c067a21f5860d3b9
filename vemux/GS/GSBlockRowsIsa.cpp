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

void WriteBlockRows32(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
                      const GIFRegBITBLTBUF& blit)
{
  BlockRows<Codec32>(mem, GSPsm::C_32, x0, x1, y, rows, src, pitch, blit);
}

void WriteBlockRows32Z(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
                       const GIFRegBITBLTBUF& blit)
{
  BlockRows<Codec32>(mem, GSPsm::Z_32, x0, x1, y, rows, src, pitch, blit);
}

void WriteBlockRows16(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
                      const GIFRegBITBLTBUF& blit)
{
  BlockRows<Codec16>(mem, GSPsm::C_16, x0, x1, y, rows, src, pitch, blit);
}

void WriteBlockRows16S(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
                       const GIFRegBITBLTBUF& blit)
{
  BlockRows<Codec16>(mem, GSPsm::C_16S, x0, x1, y, rows, src, pitch, blit);
}

void WriteBlockRows16Z(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
                       const GIFRegBITBLTBUF& blit)
{
  BlockRows<Codec16>(mem, GSPsm::Z_16, x0, x1, y, rows, src, pitch, blit);
}

void WriteBlockRows16SZ(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
                        const GIFRegBITBLTBUF& blit)
{
  BlockRows<Codec16>(mem, GSPsm::Z_16S, x0, x1, y, rows, src, pitch, blit);
}

void WriteBlockRows8(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
                     const GIFRegBITBLTBUF& blit)
{
  BlockRows<Codec8>(mem, GSPsm::P_8, x0, x1, y, rows, src, pitch, blit);
}

void WriteBlockRows4(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
                     const GIFRegBITBLTBUF& blit)
{
  BlockRows<Codec4>(mem, GSPsm::P_4, x0, x1, y, rows, src, pitch, blit);
}

} // namespace VEMUX_ISA::GSLocalMemoryFunctions
