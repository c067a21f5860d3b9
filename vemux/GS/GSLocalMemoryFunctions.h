#pragma once

#include "common/VectorIsa.h"
#include "vemux/GS/GSLocalMemory.h"

// The local-memory functions compiled once per vector level. All levels store and return
// exactly the same bytes.
//
// Block row writers store a band of rows spanning whole blocks, x0 to x1 (multiples of the block
// width), from linear rows: src is positioned so that pixel x of the band's first row lies at
// src + x * bits per pixel / 8, and rows are pitch bytes apart. They use DBP and DBW of blit.
// The image functions move host data in transfer order; (tx, ty) is the next pixel.

// A rectangle reader and a block reader of one conversion.
#define VEMUX_DECLARE_TEXTURE_READERS(name)                                                                          \
  void ReadTexture##name(const GSLocalMemory& mem, const GSSwizzleOffset& off, const GSRect& rect, uint8_t* dst,     \
                         int pitch, const GIFRegTEXA& texa);                                                         \
  void ReadTextureBlock##name(const GSLocalMemory& mem, uint32_t bp, uint8_t* dst, int pitch, const GIFRegTEXA& texa);

VEMUX_DECLARE_PER_ISA(
  namespace GSLocalMemoryFunctions {
    // Writes the six per-level slots of all 64 format records and g_gs_read_image.
    void InstallFormatFunctions();

    // Any number of rows from any row: partly written columns are merged with memory, whole
    // columns and whole blocks are stored without reading it.
    void WriteBlockRows32(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
                          const GIFRegBITBLTBUF& blit);
    void WriteBlockRows32Z(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
                           const GIFRegBITBLTBUF& blit);
    void WriteBlockRows16(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
                          const GIFRegBITBLTBUF& blit);
    void WriteBlockRows16S(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
                           const GIFRegBITBLTBUF& blit);
    void WriteBlockRows16Z(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
                           const GIFRegBITBLTBUF& blit);
    void WriteBlockRows16SZ(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
                            const GIFRegBITBLTBUF& blit);
    void WriteBlockRows8(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
                         const GIFRegBITBLTBUF& blit);
    void WriteBlockRows4(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src, int pitch,
                         const GIFRegBITBLTBUF& blit);

    void WriteImage32(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len, const GIFRegBITBLTBUF& blit,
                      const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg);
    void WriteImage32Z(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len, const GIFRegBITBLTBUF& blit,
                       const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg);
    void WriteImage16(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len, const GIFRegBITBLTBUF& blit,
                      const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg);
    void WriteImage16S(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len, const GIFRegBITBLTBUF& blit,
                       const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg);
    void WriteImage16Z(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len, const GIFRegBITBLTBUF& blit,
                       const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg);
    void WriteImage16SZ(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len, const GIFRegBITBLTBUF& blit,
                        const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg);
    void WriteImage8(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len, const GIFRegBITBLTBUF& blit,
                     const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg);
    void WriteImage4(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len, const GIFRegBITBLTBUF& blit,
                     const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg);
    void WriteImage24(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len, const GIFRegBITBLTBUF& blit,
                      const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg);
    void WriteImage24Z(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len, const GIFRegBITBLTBUF& blit,
                       const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg);
    void WriteImage8H(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len, const GIFRegBITBLTBUF& blit,
                      const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg);
    void WriteImage4HL(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len, const GIFRegBITBLTBUF& blit,
                       const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg);
    void WriteImage4HH(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len, const GIFRegBITBLTBUF& blit,
                       const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg);
    // Pixel by pixel, for any of the 13 transferable formats (DPSM); others write nothing.
    void WriteImagePixels(GSLocalMemory& mem, int& tx, int& ty, const uint8_t* src, int len,
                          const GIFRegBITBLTBUF& blit, const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg);

    // Local to host, for any of the 13 transferable formats (SPSM); others read nothing.
    void ReadImage(const GSLocalMemory& mem, int& tx, int& ty, uint8_t* dst, int len, const GIFRegBITBLTBUF& blit,
                   const GIFRegTRXPOS& pos, const GIFRegTRXREG& reg);

    // Texture readers. A rectangle reader reads the whole blocks of rect (edges truncated to the
    // block size) and writes texel (x, y) at dst + (y - top) * pitch + (x - left) * bytes per
    // output texel; a block reader reads block bp & 0x3FFF (no XOR applied) with texel (x, y) at
    // dst + y * pitch + x * bytes per texel. Colours are RGBA8 (4 bytes); indexed readers write
    // one index byte per texel. Palette readers use the CLUT's palette32 as last expanded.
    VEMUX_DECLARE_TEXTURE_READERS(32)
    VEMUX_DECLARE_TEXTURE_READERS(24)
    VEMUX_DECLARE_TEXTURE_READERS(16)
    VEMUX_DECLARE_TEXTURE_READERS(P8)
    VEMUX_DECLARE_TEXTURE_READERS(P8NoGather)
    VEMUX_DECLARE_TEXTURE_READERS(P4)
    VEMUX_DECLARE_TEXTURE_READERS(P8H)
    VEMUX_DECLARE_TEXTURE_READERS(P8HNoGather)
    VEMUX_DECLARE_TEXTURE_READERS(P4HL)
    VEMUX_DECLARE_TEXTURE_READERS(P4HH)
    VEMUX_DECLARE_TEXTURE_READERS(P8Indexed)
    VEMUX_DECLARE_TEXTURE_READERS(P4Indexed)
    VEMUX_DECLARE_TEXTURE_READERS(P8HIndexed)
    VEMUX_DECLARE_TEXTURE_READERS(P4HLIndexed)
    VEMUX_DECLARE_TEXTURE_READERS(P4HHIndexed)
    // PS24 (24-bit colours packed in 16-bit storage): the rectangle's rows as 16-bit texels, each
    // row then widened to 32-bit colours with alpha 0, 2 x width / 3 of them.
    void ReadTexturePS24(const GSLocalMemory& mem, const GSSwizzleOffset& off, const GSRect& rect, uint8_t* dst,
                         int pitch, const GIFRegTEXA& texa);
  }
)

#undef VEMUX_DECLARE_TEXTURE_READERS
