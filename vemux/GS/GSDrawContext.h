#pragma once

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/GSRegisters.h"

#include <cstddef>
#include <cstdint>

// One drawing context: its twelve registers and what the vertex kick and the renderers need of
// them on every vertex, cached.
struct alignas(32) GSDrawContext
{
  GIFRegXYOFFSET XYOFFSET;
  GIFRegTEX0 TEX0;
  GIFRegTEX1 TEX1;
  GIFRegCLAMP CLAMP;
  GIFRegMIPTBP1 MIPTBP1;
  GIFRegMIPTBP2 MIPTBP2;
  GIFRegSCISSOR SCISSOR;
  GIFRegALPHA ALPHA;
  GIFRegTEST TEST;
  GIFRegFBA FBA;
  GIFRegFRAME FRAME;
  GIFRegZBUF ZBUF;

  // Pixel scissor with exclusive right and bottom, and the 12.4 scissor that culling uses: each
  // edge half a pixel outside the pixel rectangle.
  GSRect scissor;
  GSRect scissor_fixed;
  // OFX, OFY, OFX, OFY in 12.4.
  alignas(16) int32_t xyoffset_pair[4];
  GSSwizzleOffset frame_offset;
  GSSwizzleOffset depth_offset;
  // The local memory's cached offset table of FRAME and ZBUF; not owned.
  const GSFrameDepthOffsets* frame_depth_offsets;

  GSDrawContext();

  // The twelve registers become 0; the cached fields are left as they are.
  void Clear();
  // scissor, scissor_fixed and xyoffset_pair from SCISSOR and XYOFFSET.
  void RefreshScissorRects();
  // frame_offset, depth_offset and frame_depth_offsets from FRAME and ZBUF (the depth buffer
  // takes FRAME's width).
  void UpdateBufferOffsets(GSLocalMemory& mem);
  // TEX0 with TW and TH lowered to what a draw sampling `rect` (texels) reads under CLAMP.
  GIFRegTEX0 ShrinkTex0ToUsedArea(const GSRectF& rect, bool linear, bool mipmapping) const;
  // Appends the twelve registers as text to a dump file; a file that cannot be opened is skipped.
  void WriteDump(const char* path) const;
};

// The general drawing registers, the transfer registers and both contexts. The first eleven
// registers (PRIM to PABE) and the context registers are a draw's state.
struct alignas(32) GSDrawEnvironment
{
  GIFRegPRIM PRIM;
  GIFRegPRMODE PRMODE;  // never written: PRMODE writes go into PRIM
  GIFRegPRMODECONT PRMODECONT;
  GIFRegTEXCLUT TEXCLUT;
  GIFRegSCANMSK SCANMSK;
  GIFRegTEXA TEXA;
  GIFRegFOGCOL FOGCOL;
  GIFRegDIMX DIMX;
  GIFRegDTHE DTHE;
  GIFRegCOLCLAMP COLCLAMP;
  GIFRegPABE PABE;
  GIFRegBITBLTBUF BITBLTBUF;
  GIFRegTRXDIR TRXDIR;
  GIFRegTRXPOS TRXPOS;
  GIFRegTRXREG TRXREG;
  GSDrawContext CTXT[2];

  // All fifteen general registers and both contexts' registers become 0.
  void Clear();
  // Writes the general and transfer registers as text to a new dump file (skipped when it
  // cannot be created).
  void WriteDump(const char* path) const;
};

static_assert(sizeof(GSDrawContext) == 320);
static_assert(sizeof(GSDrawEnvironment) == 768);

// The general registers PRIM to PABE lie back to back from PRIM on; draw slots compare them as
// one block of bytes.
constexpr size_t kGSDrawGeneralRegsSize = 11 * sizeof(uint64_t);

// Copies the registers PRIM to PABE and the registers of both contexts.
void GSCopyDrawRegisters(GSDrawEnvironment& dst, const GSDrawEnvironment& src);
// Copies what a context derives from its registers: the scissor rectangles, the XYOFFSET pair
// and the buffer addressing.
void GSCopyContextDerived(GSDrawContext& dst, const GSDrawContext& src);
