#pragma once

#include "vemux/GS/GSClut.h"
#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/GSRegisters.h"
#include "vemux/GS/GSSwizzleOffset.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class GSLocalMemory;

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

// The offsets of a frame and depth buffer pair, in 16-bit units for the 32- and 16-bit formats
// (the element address times 2 for 32-bit formats) and in elements otherwise. The offset of
// pixel (x, y), x a multiple of 4, is rows[y][i] + columns[x / 4][i]: i = 0 for the frame, 1
// for the depth buffer.
struct alignas(32) GSFrameDepthOffsets
{
  int32_t rows[2048][2];
  int32_t columns[512][2];
  uint32_t key;
  uint32_t frame_block;
  uint32_t depth_block;
  uint32_t frame_psm;
  uint32_t depth_psm;
  uint32_t frame_width;
};

// For each memory page, the blocks of a texture that lie in it: entries sorted by their low 32
// bits, a word index w, with the complement of a mask m in the high 32 bits. Texture block
// (row i, column j) is position p = i x columns + j; it lies in the page when bit p mod 32 of
// the mask of word p / 32 is set. A page that the texture does not touch has no entries. The
// texture is mapped in columns x rows blocks; a bitmap of one bit per position has at most 65536
// bits (0x400000 texels of the smallest block).
struct GSTexturePageBlocks
{
  std::vector<uint64_t> pages[512];
  uint32_t columns = 0;
  uint32_t rows = 0;
};

// Indexed by PSM. Written only by the GSLocalMemory constructor; read-only afterwards.
extern GSFormatInfo g_gs_format_table[64];

// The read-image function of the vector level in use (the same as every record's read_image).
extern GSReadImageFn g_gs_read_image;

constexpr uint32_t kGSLocalMemorySize = 0x400000;

// Pixel columns wrap at 2048 in every buffer: pixel (x + 2048, y) is pixel (x, y).
constexpr int32_t kGSRowWrap = 2048;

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

  // Cached tables, built on first use and kept for the life of the object. GS owner thread only;
  // the tables returned are immutable.
  const GSFrameDepthOffsets* FrameDepthOffsetTable(const GIFRegFRAME& frame, const GIFRegZBUF& zbuf);
  const GSTexturePageBlocks* TexturePageBlockMap(const GIFRegTEX0& tex0);

  // Block arithmetic on buffer rectangles (right and bottom exclusive). Bits 0-3 of the mask are
  // set when left is a multiple of the page width, 4-7 for top, 8-11 for right, 12-15 for bottom.
  static uint32_t RectPageAlignMask(uint32_t psm, const GSRect& rect);
  static bool RectIsPageAligned(uint32_t psm, const GSRect& rect);
  // The rectangle as x wrapping at 2048 places it, in parts that do not wrap: one, or two when it
  // crosses x = 2048; one part of the whole width when it is 2048 pixels wide or more. Returns
  // the number of parts.
  static int RowWrapParts(const GSRect& rect, GSRect (&parts)[2]);
  // The 14-bit block holding pixel (x, y) of buffer (bp, bw) in format psm, never rounded to its
  // page.
  static uint32_t BlockOfPixel(uint32_t bp, uint32_t bw, uint32_t psm, int x, int y);
  // The block of the top-left pixel; its page's first block when left and top are page edges.
  static uint32_t FirstBlockOfRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect);
  // The block of the bottom-right pixel; its page's last block when right and bottom are page
  // edges.
  static uint32_t LastBlockOfRect(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect);
  // As LastBlockOfRect, plus 0x4000 when that lies below bp, so that first and last compare
  // across the end of memory.
  static uint32_t LastBlockOfRectUnwrapped(uint32_t bp, uint32_t bw, uint32_t psm, const GSRect& rect);
  // The rectangle of the page holding block bp in a buffer starting at block base.
  static GSRect PageRectAtBlock(uint32_t base, uint32_t bp, uint32_t width_in_pages, uint32_t psm);
  static bool RegionsSharePages(uint32_t bp1, uint32_t bw1, uint32_t psm1, const GSRect& rect1, uint32_t bp2,
                                uint32_t bw2, uint32_t psm2, const GSRect& rect2);

  // Writes the rectangle's texels as RGBA8 (4 bytes each, rows pitch bytes apart) at dst, the
  // place of its top-left texel: whole blocks through the format's texture reader, any border
  // texel by texel.
  void ReadTexture(const GSSwizzleOffset& off, const GSRect& rect, uint8_t* dst, int pitch, const GIFRegTEXA& texa);

  // Saves the w x h pixels from (x, y) of a buffer, as the format's read_pixel gives them, as a PNG
  // dump (with a separate alpha image when the "SaveAlpha" option is on). Failures are silent.
  void DumpRegionToImage(const char* path, uint32_t bp, uint32_t bw, uint32_t psm, int w, int h, int x, int y) const;

  uint8_t* storage = nullptr;
  GSClut clut;

private:
  // RegionsSharePages for rectangles that do not cross x = 2048.
  static bool PartsSharePages(uint32_t bp1, uint32_t bw1, uint32_t psm1, const GSRect& rect1, uint32_t bp2,
                              uint32_t bw2, uint32_t psm2, const GSRect& rect2);

  std::unordered_map<uint32_t, std::unique_ptr<GSFrameDepthOffsets>> frame_depth_offset_cache;
  std::unordered_map<uint64_t, std::unique_ptr<GSTexturePageBlocks>> texture_page_block_cache;
};
