#pragma once

#include "vemux/GS/GSSwizzleOffset.h"
#include "vemux/GS/Renderers/SW/SWDrawSelector.h"

#include <array>
#include <bit>
#include <cstdint>

namespace VEMUX_ISA {

// A zeroed addressing record: it may be made before the format table is filled.
inline GSSwizzleOffset SWEmptySwizzleOffset()
{
  return std::bit_cast<GSSwizzleOffset>(std::array<unsigned char, sizeof(GSSwizzleOffset)>{});
}

// Pixels per step of the pipeline: eight lanes in the AVX2 build, four in the others.
constexpr int kSWStep = VEMUX_ISA_LEVEL == 2 ? 8 : 4;

// The per-draw constants of the drawing functions (the scanline global data), filled on the GS
// owner thread before the draw is queued and only read by the rasterizers afterwards. Fields a
// draw's selector does not use keep the values the packet was made with.
struct alignas(32) SWDrawConstants
{
  SWDrawSelector sel{};
  uint8_t* vm = nullptr;
  // Pixel buffers of texture levels 0-6 (32-bit texels, or 8-bit indices with tlu).
  const uint8_t* tex[7] = {};
  // The highest texel (or index) number inside each level's buffer: a wrapped coordinate never
  // reads past it, even where a region repeat reaches beyond a small level.
  uint32_t tex_last[7] = {};
  // Ring-heap copies of the expanded 32-bit palette and of the dither table, or null.
  uint32_t* clut = nullptr;
  uint8_t* dimx = nullptr;
  GSSwizzleOffset fbo = SWEmptySwizzleOffset();
  GSSwizzleOffset zbo = SWEmptySwizzleOffset();
  // The row and column parts of the frame/depth offset table of the draw's buffers.
  const int32_t (*fzbr)[2] = nullptr;
  const int32_t (*fzbc)[2] = nullptr;
  alignas(16) int32_t aref[4];
  alignas(16) uint16_t afix[8];
  // Wrap constants: lanes 0-3 horizontal, 4-7 vertical.
  alignas(16) uint16_t t_min[8];
  alignas(16) uint16_t t_max[8];
  // Horizontal minimum, vertical minimum, horizontal maximum, vertical maximum.
  alignas(16) uint16_t t_minmax[8];
  // Horizontal, horizontal, vertical, vertical: all ones for the repeating modes.
  alignas(16) uint32_t t_mask[4];
  alignas(16) uint32_t t_invmask[4];
  uint32_t fm;   // frame bits kept
  uint32_t zm;   // depth bits kept
  uint32_t frb;  // fog colour red and blue
  uint32_t fga;  // fog colour green
  // Level of detail, in 16.16 level units: the highest usable level, K and -(0x10000 << L) for a
  // level computed per pixel; the constant level and its fraction otherwise.
  alignas(32) float mxl[kSWStep];
  alignas(32) float k[kSWStep];
  alignas(32) float l[kSWStep];
  alignas(32) int32_t lod_i[kSWStep];
  alignas(32) uint16_t lod_f[2 * kSWStep];
};

} // namespace VEMUX_ISA
