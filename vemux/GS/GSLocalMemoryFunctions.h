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
VEMUX_DECLARE_PER_ISA(
  namespace GSLocalMemoryFunctions {
    // Writes the write_image and read_image slots of all 64 format records and g_gs_read_image.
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
  }
)
