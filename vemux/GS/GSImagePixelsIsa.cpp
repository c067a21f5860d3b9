#include "vemux/GS/GSLocalMemoryFunctions.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSSwizzleIsa.h"

// The pixel-by-pixel transfer paths: every pixel is stored at or read from its element address.

namespace VEMUX_ISA::GSSwizzle {

namespace {

// Element address of the pixels of one row: a base from the page row, reduced modulo the memory,
// plus the row's offset, plus a column offset per pixel; then the format's element XOR.
struct RowAddressing
{
  uint32_t base;
  const uint32_t* columns;
  uint32_t element_xor;

  uint32_t At(int x) const { return (base + columns[x & 2047]) ^ element_xor; }
};

RowAddressing AddressRow(const GSFormatInfo& f, int y, uint32_t bp, uint32_t bw)
{
  // Elements per block and per memory, as powers of two.
  const uint32_t block_shift = f.bpp == 32 ? 6 : f.bpp == 16 ? 7 : f.bpp == 8 ? 8 : 9;
  const uint32_t memory_mask = (1u << (block_shift + 14)) - 1;
  const uint32_t page_row = (static_cast<uint32_t>(y) >> f.page_shift_y) & 511;
  const uint32_t base = ((page_row * PagesPerRow(f, bw) * 32 + bp) << block_shift) & memory_mask;
  return {base + f.row_offsets[y & f.page_mask.y], f.column_offsets[y & f.column_row_mask], f.element_xor};
}

uint32_t Load32(const uint8_t* p)
{
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint32_t SourceNibble(const uint8_t* src, int index)
{
  return (src[index >> 1] >> ((index & 1) * 4)) & 0xF;
}

void StoreBits(uint32_t* words, uint32_t element, uint32_t value, uint32_t owned)
{
  words[element] = (words[element] & ~owned) | (value & owned);
}

} // namespace

bool TransferPixelKind(uint32_t psm, PixelKind* kind)
{
  switch (psm)
  {
    case GSPsm::C_32:
    case GSPsm::Z_32: *kind = PixelKind::k32; return true;
    case GSPsm::C_24:
    case GSPsm::Z_24: *kind = PixelKind::k24; return true;
    case GSPsm::C_16:
    case GSPsm::C_16S:
    case GSPsm::Z_16:
    case GSPsm::Z_16S: *kind = PixelKind::k16; return true;
    case GSPsm::P_8: *kind = PixelKind::k8; return true;
    case GSPsm::P_8H: *kind = PixelKind::k8H; return true;
    case GSPsm::P_4: *kind = PixelKind::k4; return true;
    case GSPsm::P_4HL: *kind = PixelKind::k4HL; return true;
    case GSPsm::P_4HH: *kind = PixelKind::k4HH; return true;
    default: return false;
  }
}

int PixelsInBytes(PixelKind kind, int len)
{
  return static_cast<int>(static_cast<int64_t>(len) * 8 / HostBits(kind));
}

void WritePixelSpan(uint8_t* storage, uint32_t psm, PixelKind kind, int x, int n, int y, uint32_t bp, uint32_t bw,
                    const uint8_t* src, int first)
{
  const RowAddressing row = AddressRow(g_gs_format_table[psm], y, bp, bw);
  uint32_t* words = reinterpret_cast<uint32_t*>(storage);
  if (HostBits(kind) >= 8)
    src += first * (HostBits(kind) / 8);
  switch (kind)
  {
    case PixelKind::k32:
      for (int i = 0; i < n; i++)
        words[row.At(x + i)] = Load32(src + 4 * i);
      break;
    case PixelKind::k24:
      for (int i = 0; i < n; i++)
      {
        const uint8_t* p = src + 3 * i;
        StoreBits(words, row.At(x + i), p[0] | p[1] << 8 | p[2] << 16, 0x00FFFFFF);
      }
      break;
    case PixelKind::k16:
      for (int i = 0; i < n; i++)
        std::memcpy(storage + 2 * row.At(x + i), src + 2 * i, 2);
      break;
    case PixelKind::k8:
      for (int i = 0; i < n; i++)
        storage[row.At(x + i)] = src[i];
      break;
    case PixelKind::k8H:
      for (int i = 0; i < n; i++)
        StoreBits(words, row.At(x + i), static_cast<uint32_t>(src[i]) << 24, 0xFF000000);
      break;
    case PixelKind::k4:
      for (int i = 0; i < n; i++)
      {
        const uint32_t e = row.At(x + i);
        const int shift = (e & 1) * 4;
        uint8_t& byte = storage[e >> 1];
        byte = static_cast<uint8_t>((byte & ~(0xF << shift)) | (SourceNibble(src, first + i) << shift));
      }
      break;
    case PixelKind::k4HL:
      for (int i = 0; i < n; i++)
        StoreBits(words, row.At(x + i), SourceNibble(src, first + i) << 24, 0x0F000000);
      break;
    case PixelKind::k4HH:
      for (int i = 0; i < n; i++)
        StoreBits(words, row.At(x + i), SourceNibble(src, first + i) << 28, 0xF0000000);
      break;
  }
}

void ReadPixelSpan(const uint8_t* storage, uint32_t psm, PixelKind kind, int x, int n, int y, uint32_t bp,
                   uint32_t bw, uint8_t* dst, int first)
{
  const RowAddressing row = AddressRow(g_gs_format_table[psm], y, bp, bw);
  const uint32_t* words = reinterpret_cast<const uint32_t*>(storage);
  if (HostBits(kind) >= 8)
    dst += first * (HostBits(kind) / 8);
  // Packs nibble i of the host stream; the stream starts on a whole byte, so an even index
  // begins a fresh byte.
  auto put_nibble = [dst](int index, uint32_t value) {
    uint8_t& byte = dst[index >> 1];
    byte = (index & 1) ? static_cast<uint8_t>(byte | value << 4) : static_cast<uint8_t>(value);
  };
  switch (kind)
  {
    case PixelKind::k32:
    {
      int i = 0;
      // Eight pixels of one block row are four pairs of neighbouring words.
      for (; i < n && ((x + i) & 7) != 0; i++)
        std::memcpy(dst + 4 * i, &words[row.At(x + i)], 4);
      for (; i + 8 <= n; i += 8)
      {
        const uint32_t e = row.At(x + i);
        std::memcpy(dst + 4 * i, &words[e], 8);
        std::memcpy(dst + 4 * i + 8, &words[e + 4], 8);
        std::memcpy(dst + 4 * i + 16, &words[e + 8], 8);
        std::memcpy(dst + 4 * i + 24, &words[e + 12], 8);
      }
      for (; i < n; i++)
        std::memcpy(dst + 4 * i, &words[row.At(x + i)], 4);
      break;
    }
    case PixelKind::k24:
      for (int i = 0; i < n; i++)
        std::memcpy(dst + 3 * i, &words[row.At(x + i)], 3);
      break;
    case PixelKind::k16:
      for (int i = 0; i < n; i++)
        std::memcpy(dst + 2 * i, storage + 2 * row.At(x + i), 2);
      break;
    case PixelKind::k8:
      for (int i = 0; i < n; i++)
        dst[i] = storage[row.At(x + i)];
      break;
    case PixelKind::k8H:
      for (int i = 0; i < n; i++)
        dst[i] = static_cast<uint8_t>(words[row.At(x + i)] >> 24);
      break;
    case PixelKind::k4:
      for (int i = 0; i < n; i++)
      {
        const uint32_t e = row.At(x + i);
        put_nibble(first + i, (storage[e >> 1] >> ((e & 1) * 4)) & 0xF);
      }
      break;
    case PixelKind::k4HL:
      for (int i = 0; i < n; i++)
        put_nibble(first + i, (words[row.At(x + i)] >> 24) & 0xF);
      break;
    case PixelKind::k4HH:
      for (int i = 0; i < n; i++)
        put_nibble(first + i, words[row.At(x + i)] >> 28);
      break;
  }
}

} // namespace VEMUX_ISA::GSSwizzle

namespace VEMUX_ISA::GSLocalMemoryFunctions {

using namespace GSSwizzle;

// The 4-bit formats take one continuous stream of nibbles across row ends, so a rectangle of odd
// width needs no re-alignment and data split at any byte lands where one call puts it. Pixels
// past the rectangle's last row (the spare nibble of an odd pixel count) are not written.
void WriteImagePixels(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len, const GIFRegBITBLTBUF& blit,
                      const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg)
{
  PixelKind kind;
  if (len < 1 || !TransferPixelKind(blit.DPSM, &kind))
    return;
  const uint32_t psm = blit.DPSM, bp = blit.DBP, bw = blit.DBW;
  WalkRectangle(tx, ty, PixelsInBytes(kind, len), AreaOf(pos.DSAX, pos.DSAY, reg),
                [&](int x, int n, int y, int index) {
                  WritePixelSpan(mem.storage, psm, kind, x, n, y, bp, bw, src, index);
                });
}

} // namespace VEMUX_ISA::GSLocalMemoryFunctions
