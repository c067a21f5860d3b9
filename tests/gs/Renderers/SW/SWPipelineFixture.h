#pragma once

// Spans drawn by the portable functions into a small frame and depth buffer of a real local
// memory, with the draw's selector and constants made from GS registers as the draw set-up makes
// them, and every pixel compared with the plain pixel model.

#include "GSPixelReference.h"
#include "SWTestLevel.h"
#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/Renderers/SW/SWScanlineLocals.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace VEMUX_ISA {

// One span and its attributes at its first pixel, with their change per pixel. Colours and fog
// are 128 x the 8-bit value, texture coordinates texels x 65536.
struct SWTestSpan
{
  int y, left, pixels;
  float colour[4] = {128 * 128.0f, 128 * 128.0f, 128 * 128.0f, 128 * 128.0f};
  float dcolour[4] = {};
  double z = 0, dz = 0;
  float fog = 0, dfog = 0;
  float s = 0, t = 0, q = 1, ds = 0, dt = 0, dq = 0;
};

class SWPipelineTest : public SWLevelTest
{
public:
  static constexpr int kWidth = 64, kHeight = 8;
  static constexpr uint32_t kFrameBlock = 0, kDepthBlock = 32 * 32;
  static constexpr int kTexSize = 16;

  void SetUp() override;

  // The selector and constants of a draw of primitive class prim with registers s; iip is taken
  // for lines and triangles, fst for textures. The texture is texture (kTexSize square, sampled
  // point by point unless ltf).
  void Configure(const gsref::PixelState& s, uint32_t prim = 2, bool iip = true, bool ltf = false);
  // Frame and depth pixels from a seed, alpha bits and all.
  void Seed(uint32_t seed);
  uint32_t Frame(int x, int y) const;
  uint32_t Depth(int x, int y) const;
  // The raw 32-bit word under a depth pixel (to see the byte a 24-bit depth keeps).
  uint32_t DepthWord(int x, int y) const;

  // Runs the setup-primitive function with span's gradients, then the draw-scanline or the
  // draw-edge function (with coverage in the first word) on it.
  void Draw(const SWTestSpan& span);
  // The same with another draw-scanline function.
  void DrawWith(const SWTestSpan& span, SWDrawScanlineFn fn);
  void DrawEdge(const SWTestSpan& span, uint32_t coverage);
  // What the model says the buffers hold after the spans, from the contents before them.
  void ExpectModel(const std::vector<SWTestSpan>& spans, const std::vector<uint32_t>& frame_before,
                   const std::vector<uint32_t>& depth_before, uint32_t coverage = 0, bool edge = false);
  std::vector<uint32_t> Pixels(uint32_t psm, uint32_t block) const;
  std::vector<uint32_t> FramePixels() const;
  std::vector<uint32_t> DepthPixels() const;
  uint32_t Texel(int u, int v) const;

  std::unique_ptr<GSLocalMemory> mem;
  gsref::PixelState state;
  alignas(32) SWDrawConstants global;
  alignas(32) SWScanlineLocals local{};
  alignas(32) uint32_t texture[kTexSize * kTexSize];
  GSVertexSW vertex[3]{};
  uint16_t index[3] = {0, 1, 2};
};

} // namespace VEMUX_ISA
