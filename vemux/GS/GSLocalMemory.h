#pragma once

#include "vemux/GS/GSClut.h"
#include "vemux/GS/GSRegisters.h"

#include <cstdint>

class GSLocalMemory;
struct GSSwizzleOffset;

// A pixel rectangle: right and bottom are exclusive.
struct GSRect
{
  int32_t left, top, right, bottom;
};

// A width and height pair (sizes, or sizes minus one as masks).
struct GSExtent
{
  uint32_t x, y;
};

// Per-pixel access. x and y are pixel coordinates inside the buffer (x below 4096), bp the base
// block and bw the width in units of 64 pixels; an element address already includes the
// format's element XOR. Colours are RGBA8 with red in bits 0-7.
using GSReadPixelFn = uint32_t (*)(const GSLocalMemory& mem, int x, int y, uint32_t bp, uint32_t bw);
using GSReadPixelAtFn = uint32_t (*)(const GSLocalMemory& mem, uint32_t element);
using GSWritePixelFn = void (*)(GSLocalMemory& mem, int x, int y, uint32_t value, uint32_t bp, uint32_t bw);
using GSWritePixelAtFn = void (*)(GSLocalMemory& mem, uint32_t element, uint32_t value);
using GSReadTexelFn = uint32_t (*)(const GSLocalMemory& mem, int x, int y, const GIFRegTEX0& tex0,
                                   const GIFRegTEXA& texa);
using GSReadTexelAtFn = uint32_t (*)(const GSLocalMemory& mem, uint32_t element, const GIFRegTEXA& texa);
using GSWriteFrameAtFn = void (*)(GSLocalMemory& mem, uint32_t element, uint32_t rgba);

// Image transfers: (tx, ty) is the next pixel of the transfer, advanced in place.
using GSWriteImageFn = void (*)(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len,
                                const GIFRegBITBLTBUF& blit, const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg);
using GSReadImageFn = void (*)(const GSLocalMemory& mem, int& tx, int& ty, uint8_t* dst, int len,
                               const GIFRegBITBLTBUF& blit, const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg);

// Texture reads of a block-aligned rectangle or of one block into linear rows.
using GSReadTextureFn = void (*)(const GSLocalMemory& mem, const GSSwizzleOffset& off, const GSRect& rect,
                                 uint8_t* dst, int pitch, const GIFRegTEXA& texa);
using GSReadTextureBlockFn = void (*)(const GSLocalMemory& mem, uint32_t bp, uint8_t* dst, int pitch,
                                      const GIFRegTEXA& texa);

// How a format lays its pixels out: the part of a format record that a buffer's addressing
// copies.
struct GSSwizzleGeometry
{
  const uint8_t (*block_table)[8];
  const uint32_t* row_offsets;
  const uint32_t* const* column_offsets;
  GSExtent page_mask;
  GSExtent block_mask;
  uint32_t column_row_mask;
  uint8_t page_shift_x, page_shift_y, block_shift_x, block_shift_y;
  uint32_t block_xor;
  uint32_t element_xor;
};

// The per-pixel functions of a format.
struct GSPixelFunctions
{
  GSReadPixelFn read_pixel;
  GSReadPixelAtFn read_pixel_at;
  GSWritePixelFn write_pixel;
  GSWritePixelAtFn write_pixel_at;
  GSReadTexelFn read_texel;
  GSReadTexelAtFn read_texel_at;
  GSWriteFrameAtFn write_frame_at;
};

// Everything the GS knows about one pixel storage format.
struct GSFormatInfo : GSSwizzleGeometry, GSPixelFunctions
{
  GSWriteImageFn write_image;
  GSReadImageFn read_image;
  GSReadTextureFn read_texture;
  GSReadTextureFn read_texture_indexed;
  GSReadTextureBlockFn read_texture_block;
  GSReadTextureBlockFn read_texture_block_indexed;
  uint16_t bpp;
  uint16_t trbpp;
  uint16_t pal;
  uint16_t fmt;
  GSExtent block_size;
  GSExtent page_size;
  uint8_t depth;
  uint32_t channel_mask;
};

// The addressing of one buffer: the format's geometry, its base block, its width in pages and
// its format.
struct GSSwizzleOffset : GSSwizzleGeometry
{
  GSSwizzleOffset(uint32_t bp, uint32_t bw, uint32_t psm);

  uint32_t bp;
  uint32_t width_in_pages;
  uint32_t psm;
};

// Indexed by PSM. Written only by the GSLocalMemory constructor; read-only afterwards.
extern GSFormatInfo g_gs_format_table[64];

// The read-image function of the vector level in use (the same as every record's read_image).
extern GSReadImageFn g_gs_read_image;

constexpr uint32_t kGSLocalMemorySize = 0x400000;

// The 4 MiB local memory of the GS. The storage is mapped four times in a row, so an access that
// runs up to one mirror past the end reaches the start of the same memory.
class GSLocalMemory
{
public:
  // Refills g_gs_format_table. On allocation failure storage stays null and the object cannot
  // be used.
  GSLocalMemory();
  ~GSLocalMemory();
  GSLocalMemory(const GSLocalMemory&) = delete;
  GSLocalMemory& operator=(const GSLocalMemory&) = delete;

  uint8_t* storage = nullptr;
  GSClut clut;
};
