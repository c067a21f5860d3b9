#pragma once

#include "vemux/GS/GSLocalMemory.h"
#include "vemux/GS/Renderers/SW/GSVertexSW.h"
#include "vemux/GS/Renderers/SW/SWDrawConstants.h"
#include "vemux/GS/Renderers/SW/SWScanlineLocals.h"

#include <cstdint>

namespace VEMUX_ISA {

// A draw as the rasterizer receives it: the converted vertices, the indices, the rectangles, the
// per-draw constants and the chosen drawing functions. Made on the GS owner thread in the
// renderer's ring heap and held by GSRingHeap::SharedPtr; read-only once queued, except pixels.
class alignas(32) GSRasterizerData
{
public:
  GSRasterizerData() = default;
  // Returns the vertex block to the ring heap.
  virtual ~GSRasterizerData();
  GSRasterizerData(const GSRasterizerData&) = delete;
  GSRasterizerData& operator=(const GSRasterizerData&) = delete;

  GSRect scissor{};  // pixels, right and bottom exclusive
  GSRect bbox{};     // pixels, right and bottom exclusive
  uint32_t primclass = 7;  // 0 point, 1 line, 2 triangle, 3 sprite; 7 until set
  void* buff = nullptr;    // ring-heap block of the vertices and indices
  GSVertexSW* vertex = nullptr;
  int32_t vertex_count = 0;
  uint16_t* index = nullptr;  // placed after the vertex count rounded up to even
  int32_t index_count = 0;
  uint64_t frame = 0;
  int32_t pixels = 0;   // drawn, written by the rasterizer
  int32_t counter = 0;  // the draw's packet number
  uint8_t scanmsk = 0;  // SCANMSK.MSK
  SWDrawConstants global;
  SWSetupPrimFn setup_prim = nullptr;
  SWDrawScanlineFn draw_scanline = nullptr;
  SWDrawScanlineFn draw_edge = nullptr;  // null without an antialiased edge pass
};

} // namespace VEMUX_ISA
