#include "vemux/GS/GSLocalMemoryFunctions.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSSwizzleIsa.h"

// Host-to-local image writers. A call continues the transfer at (tx, ty). The rest of a row left
// open by the previous call goes pixel by pixel, whole rows store their block-aligned middle
// through the block row writers and their edges pixel by pixel, and what is left of the data
// (the start of the next row) goes pixel by pixel again.

namespace VEMUX_ISA::GSLocalMemoryFunctions {

namespace {

using namespace GSSwizzle;

using BlockRowWriter = void (*)(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
                                const GIFRegBITBLTBUF& blit);

int AlignUp(int v, int a)
{
  return (v + a - 1) & ~(a - 1);
}

// psm is the writer's own format, whose layout every whole row takes; the pixel paths follow
// DPSM and write nothing for a format that cannot be transferred.
template <class C>
void WriteImageBlocked(uint32_t psm, BlockRowWriter write_rows, GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src,
                       int len, const GIFRegBITBLTBUF& blit, const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg)
{
  const TransferArea area = AreaOf(pos.DSAX, pos.DSAY, reg);
  const int width = area.width, left = area.left, right = area.right;
  if (width == 0)
    return;
  // A 4-bit row that does not start on a whole byte has no byte-aligned middle.
  if (C::kBits == 4 && ((left | width) & 1))
  {
    WriteImagePixels(mem, tx, ty, src, len, blit, pos, reg);
    return;
  }
  if (tx != left)
  {
    const int n = Min(len, Max(right - tx, 0) * C::kBits / 8);
    WriteImagePixels(mem, tx, ty, src, n, blit, pos, reg);
    src += n;
    len -= n;
  }

  const int rowbytes = width * C::kBits / 8;
  const int a0 = AlignUp(left, C::kBlockW), a1 = right & ~(C::kBlockW - 1);
  int rows = Min(len / rowbytes, area.bottom - ty);
  if (tx == left && a1 - a0 >= C::kBlockW && rows > 0)
  {
    PixelKind kind;
    TransferPixelKind(psm, &kind);
    const uint32_t bp = blit.DBP, bw = blit.DBW;
    const int page_h = static_cast<int>(g_gs_format_table[psm].page_size.y);
    // A rectangle wider than its buffer (or than the 2048-pixel row) meets its own pixels, and
    // the pixel later in the stream must keep the memory. Rows of one page row meet only within
    // a row, where x grows with the stream, so each page row is stored left edges, middle, right
    // edges; the page rows follow one another.
    while (rows > 0)
    {
      const int band_rows = Min(rows, page_h - ty % page_h);
      for (int i = 0; i < band_rows && left < a0; i++)
        WritePixelSpan(mem.storage, psm, kind, left, a0 - left, ty + i, bp, bw, src + i * rowbytes, 0);
      // Pixel x of the first row lies at x * bits / 8 from here.
      write_rows(mem, a0, a1, ty, band_rows, src - left * C::kBits / 8, rowbytes, blit);
      for (int i = 0; i < band_rows && a1 < right; i++)
        WritePixelSpan(mem.storage, psm, kind, a1, right - a1, ty + i, bp, bw, src + i * rowbytes, a1 - left);
      ty += band_rows;
      rows -= band_rows;
      src += band_rows * rowbytes;
      len -= band_rows * rowbytes;
    }
  }
  if (len > 0)
    WriteImagePixels(mem, tx, ty, src, len, blit, pos, reg);
}

// Block row writers of the formats that own only some bits of 32-bit elements, in the layout of
// their own format Psm: whole columns merge the owned bits with memory, partly written columns
// first take the owned bits of their other rows from it.
template <PixelKind K, uint32_t Psm>
void WriteOwnedRows(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
                    const GIFRegBITBLTBUF& blit)
{
  using C = CodecOwned<K>;
  WriteBand<C>(mem.storage, g_gs_format_table[Psm], blit.DBP, blit.DBW, x0, x1, y, rows, src + x0 * C::kBits / 8,
               pitch);
}

} // namespace

#define VEMUX_IMAGE_ARGS                                                                                             \
  GSLocalMemory &mem, int &tx, int &ty, const uint8_t *src, int len, const GIFRegBITBLTBUF &blit,                   \
    const GIFRegTRXPOS &pos, const GIFRegTRXREG &reg
#define VEMUX_IMAGE_CALL mem, tx, ty, src, len, blit, pos, reg

void WriteImage32(VEMUX_IMAGE_ARGS) { WriteImageBlocked<Codec32>(GSPsm::C_32, WriteBlockRows32, VEMUX_IMAGE_CALL); }
void WriteImage32Z(VEMUX_IMAGE_ARGS) { WriteImageBlocked<Codec32>(GSPsm::Z_32, WriteBlockRows32Z, VEMUX_IMAGE_CALL); }
void WriteImage16(VEMUX_IMAGE_ARGS) { WriteImageBlocked<Codec16>(GSPsm::C_16, WriteBlockRows16, VEMUX_IMAGE_CALL); }
void WriteImage16S(VEMUX_IMAGE_ARGS) { WriteImageBlocked<Codec16>(GSPsm::C_16S, WriteBlockRows16S, VEMUX_IMAGE_CALL); }
void WriteImage16Z(VEMUX_IMAGE_ARGS) { WriteImageBlocked<Codec16>(GSPsm::Z_16, WriteBlockRows16Z, VEMUX_IMAGE_CALL); }
void WriteImage16SZ(VEMUX_IMAGE_ARGS) { WriteImageBlocked<Codec16>(GSPsm::Z_16S, WriteBlockRows16SZ, VEMUX_IMAGE_CALL); }
void WriteImage8(VEMUX_IMAGE_ARGS) { WriteImageBlocked<Codec8>(GSPsm::P_8, WriteBlockRows8, VEMUX_IMAGE_CALL); }
void WriteImage4(VEMUX_IMAGE_ARGS) { WriteImageBlocked<Codec4>(GSPsm::P_4, WriteBlockRows4, VEMUX_IMAGE_CALL); }

#define VEMUX_OWNED_IMAGE(name, kind, psm)                                                                         \
  void name(VEMUX_IMAGE_ARGS)                                                                                      \
  {                                                                                                                \
    WriteImageBlocked<CodecOwned<kind>>(psm, WriteOwnedRows<kind, psm>, VEMUX_IMAGE_CALL);                         \
  }

VEMUX_OWNED_IMAGE(WriteImage24, PixelKind::k24, GSPsm::C_24)
VEMUX_OWNED_IMAGE(WriteImage24Z, PixelKind::k24, GSPsm::Z_24)
VEMUX_OWNED_IMAGE(WriteImage8H, PixelKind::k8H, GSPsm::P_8H)
VEMUX_OWNED_IMAGE(WriteImage4HL, PixelKind::k4HL, GSPsm::P_4HL)
VEMUX_OWNED_IMAGE(WriteImage4HH, PixelKind::k4HH, GSPsm::P_4HH)

#undef VEMUX_OWNED_IMAGE

#undef VEMUX_IMAGE_CALL
#undef VEMUX_IMAGE_ARGS

} // namespace VEMUX_ISA::GSLocalMemoryFunctions
