#include "vemux/GS/GSLocalMemoryFunctions.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSSwizzleIsa.h"

// Local-to-host reads. They return exactly what reading pixel by pixel in transfer order gives;
// whole rows read their block-aligned middle a column at a time, the formats that own only some
// bits of 32-bit elements packing those bits as the host side holds them.

namespace VEMUX_ISA::GSLocalMemoryFunctions {

namespace {

using namespace GSSwizzle;

using BandReader = void (*)(const uint8_t* storage, const GSSwizzleGeometry& f, uint32_t bp, uint32_t bw, int x0,
                            int x1, int y, int rows, uint8_t* dst, int pitch);

struct BlockReader
{
  BandReader read_band;
  int block_w;
};

bool BlockReaderFor(uint32_t psm, BlockReader* reader)
{
  switch (psm)
  {
    case GSPsm::C_32:
    case GSPsm::Z_32: *reader = {ReadBand<Codec32>, Codec32::kBlockW}; return true;
    case GSPsm::C_16:
    case GSPsm::C_16S:
    case GSPsm::Z_16:
    case GSPsm::Z_16S: *reader = {ReadBand<Codec16>, Codec16::kBlockW}; return true;
    case GSPsm::P_8: *reader = {ReadBand<Codec8>, Codec8::kBlockW}; return true;
    case GSPsm::P_4: *reader = {ReadBand<Codec4>, Codec4::kBlockW}; return true;
    case GSPsm::C_24:
    case GSPsm::Z_24: *reader = {ReadBand<CodecOwned<PixelKind::k24>>, 8}; return true;
    case GSPsm::P_8H: *reader = {ReadBand<CodecOwned<PixelKind::k8H>>, 8}; return true;
    case GSPsm::P_4HL: *reader = {ReadBand<CodecOwned<PixelKind::k4HL>>, 8}; return true;
    case GSPsm::P_4HH: *reader = {ReadBand<CodecOwned<PixelKind::k4HH>>, 8}; return true;
    default: return false;
  }
}

} // namespace

void ReadImage(const GSLocalMemory& mem, int& tx, int& ty, uint8_t* dst, int len, const GIFRegBITBLTBUF& blit,
               const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg)
{
  PixelKind kind;
  if (len < 1 || blit.SPSM > 0x3A || !TransferPixelKind(blit.SPSM, &kind) || reg.RRW == 0)
    return;
  const uint32_t psm = blit.SPSM, bp = blit.SBP, bw = blit.SBW;
  const TransferArea area = AreaOf(pos.SSAX, pos.SSAY, reg);
  const int width = area.width, left = area.left, right = area.right;
  const int bits = HostBits(kind);
  auto read_pixels = [&](int bytes) {
    WalkRectangle(tx, ty, PixelsInBytes(kind, bytes), area, [&](int x, int n, int y, int index) {
      ReadPixelSpan(mem.storage, psm, kind, x, n, y, bp, bw, dst, index);
    });
  };

  BlockReader reader;
  // A 4-bit row that does not start on a whole byte has no byte-aligned middle.
  if (BlockReaderFor(psm, &reader) && (bits != 4 || ((left | width) & 1) == 0))
  {
    if (tx != left)
    {
      const int n = Min(len, Max(right - tx, 0) * bits / 8);
      read_pixels(n);
      dst += n;
      len -= n;
    }
    const int rowbytes = width * bits / 8;
    const int a0 = (left + reader.block_w - 1) & ~(reader.block_w - 1), a1 = right & ~(reader.block_w - 1);
    const int rows = Min(len / rowbytes, area.bottom - ty);
    if (tx == left && a1 - a0 >= reader.block_w && rows > 0)
    {
      for (int i = 0; i < rows; i++)
      {
        uint8_t* row = dst + i * rowbytes;
        if (left < a0)
          ReadPixelSpan(mem.storage, psm, kind, left, a0 - left, ty + i, bp, bw, row, 0);
        if (a1 < right)
          ReadPixelSpan(mem.storage, psm, kind, a1, right - a1, ty + i, bp, bw, row, a1 - left);
      }
      reader.read_band(mem.storage, g_gs_format_table[psm], bp, bw, a0, a1, ty, rows,
                       dst + (a0 - left) * bits / 8, rowbytes);
      ty += rows;
      dst += rows * rowbytes;
      len -= rows * rowbytes;
    }
  }
  if (len > 0)
    read_pixels(len);
}

} // namespace VEMUX_ISA::GSLocalMemoryFunctions
