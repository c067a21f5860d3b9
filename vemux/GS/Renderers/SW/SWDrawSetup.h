#pragma once

#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/GSRegisters.h"
#include "vemux/GS/Renderers/SW/GSTextureCacheSW.h"

#include <cstdint>

class GSState;

namespace VEMUX_ISA {

class GSRasterizerData;
struct GSVertexSW;

// Where the per-draw set-up of a software draw gets what the draw reads beside local memory. The
// software renderer takes its textures from its cache and copies palette and dither table into
// the packet; the hardware renderer's CPU draws use buffers of their own and draw at once.
class SWDrawSetupSources
{
public:
  virtual ~SWDrawSetupSources() = default;
  // The texture of mip level `level` (0 the base level) of TEX0, with rows of 2^tw0 texels (0 its
  // own width), that the draw reads over `rect`. Null refuses the draw.
  virtual GSTextureCacheSW::Texture* TextureLevel(uint32_t level, const GIFRegTEX0& tex0, const GIFRegTEXA& texa,
                                                  uint32_t tw0, const GSRect& rect) = 0;
  // Where the draw reads the expanded 32-bit palette (`palette`, `entries` of them) and the
  // 128-byte dither table; null refuses the draw.
  virtual uint32_t* PaletteFor(const uint32_t* palette, uint32_t entries) = 0;
  virtual uint8_t* DitherTableFor(const uint8_t* table) = 0;
};

// The dither table of the last DIMX it was built from; rebuilt only when DIMX changes.
struct SWDitherTable
{
  uint64_t dimx = 0;
  alignas(32) uint8_t table[128] = {};

  const uint8_t* For(uint64_t new_dimx);
};

// The queued vertices of the state's current draw converted into `dst` (room for the count
// rounded up to even), dividing by Q where the draw allows it.
void ConvertDrawVertices(GSState& gs, GSVertexSW* dst);

// The pixels the current draw can touch: points and lines round their positions to the nearest
// pixel, triangles and sprites cover the pixel centres inside, edge antialiasing one pixel more.
GSRect SoftwareDrawBoundingBox(const GSState& gs);

// Fills the selector and the scanline constants of `data` (whose vertices, box and scissor are
// set) from the state's current draw. False when the draw cannot change memory or a source
// refused it.
bool BuildSoftwareDrawConstants(GSState& gs, GSRasterizerData& data, SWDrawSetupSources& sources,
                                SWDitherTable& dither);

} // namespace VEMUX_ISA
