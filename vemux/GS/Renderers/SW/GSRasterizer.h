#pragma once

#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/Renderers/Common/GSAlignedClass.h"
#include "vemux/GS/Renderers/SW/GSVertexSW.h"
#include "vemux/GS/Renderers/SW/SWScanlineLocals.h"

#include <cstdint>

namespace VEMUX_ISA {

class GSDrawScanline;
class GSRasterizerData;

// One edge of a triangle as an integer half-plane in 12.4 units: E(X, Y) = a X + b Y + c at
// pixel (X, Y), the top-left bias included in c. Pixels with E > 0 lie inside. 64-bit, since the
// constant term of far-apart vertices leaves the 32-bit range.
struct SWEdgeEquation
{
  int64_t a, b, c;

  int64_t At(int32_t x, int32_t y) const { return a * x + b * y + c; }
};

// Scan-converts the primitives of one draw packet into calls of the packet's drawing functions:
// setup-primitive once per primitive, draw-scanline once per span, draw-edge once per edge pixel
// of an antialiased line or triangle. It keeps only the rows of its own bands (rows are dealt out
// to the threads in bands of 2^shift rows, in turn) and counts the pixels it hands on; only the
// drawing functions touch local memory. Used by one thread at a time.
class GSRasterizer : public GSAlignedClass<32>
{
public:
  // Records the edge walkers may append for one primitive: an antialiased line adds two per
  // column or row inside the scissor, an antialiased triangle one per column or row for each of
  // its three edges, and a scissor is at most 2048 pixels on a side.
  static constexpr int kEdgeCapacity = 3 * 2048 + 64;

  // thread_index 0 to thread_count - 1; the band height comes from the option
  // extrathreads_height.
  GSRasterizer(GSDrawScanline* ds, int32_t thread_index, int32_t thread_count);
  virtual ~GSRasterizer();
  GSRasterizer(const GSRasterizer&) = delete;
  GSRasterizer& operator=(const GSRasterizer&) = delete;

  // Draws one packet whose functions are chosen. A single rasterizer stores the draw's pixel
  // count in the packet; with several threads each only adds it to its own total.
  void Draw(GSRasterizerData& data);

  // Pixels counted since the last reset.
  int32_t GetPixels(bool reset);

  // True when row y belongs to this rasterizer's bands.
  bool IsOneOfMyScanlines(int32_t y) const
  {
    const uint32_t band = static_cast<uint32_t>(y) >> m_thread_height;
    return y >= 0 && band < m_band_count && m_myscanlines[band] != 0;
  }
  // The first row at or after y that belongs to this rasterizer (a large value when none does).
  int32_t FindMyNextScanline(int32_t y) const;
  // The row after y, skipping the bands of the other threads.
  int32_t NextScanline(int32_t y) const;

  int32_t ThreadIndex() const { return m_thread_id; }
  int32_t ThreadCount() const { return m_threads; }
  int32_t BandShift() const { return m_thread_height; }

  // Appends a record at the end of the edge buffer; a record past its capacity is dropped.
  void AppendEdge(const GSVertexSW& record)
  {
    if (m_edge.count < kEdgeCapacity)
      m_edge.buff[m_edge.count++] = record;
  }
  const GSRect& Scissor() const { return m_scissor; }
  const SWScanlineLocals& Locals() const { return m_local; }
  int32_t EdgeCount() const { return m_edge.count; }

  // The draw's row-parity test: SCANMSK 2 skips even rows, 3 odd ones.
  bool RowPassesScanmask(int32_t y) const { return (m_scanmsk_value & 2) == 0 || ((y ^ m_scanmsk_value) & 1) != 0; }

  void DrawPoint(const GSVertexSW* vertex, int32_t vertex_count, const uint16_t* index, int32_t index_count,
                 bool scissor_test);
  void DrawLine(const GSVertexSW* vertex, const uint16_t* index);
  void DrawTriangle(const GSVertexSW* vertex, const uint16_t* index);
  void DrawSprite(const GSVertexSW* vertex, const uint16_t* index);

  // The edge walkers, one instance per direction and rule (see the edge source for the table
  // indices); each appends its records to the edge buffer.
  using LineEdgeFn = void (*)(GSRasterizer& r, const GSVertexSW& v0, const GSVertexSW& v1, const GSVertexSW& dv);
  using TriangleEdgeFn = void (*)(GSRasterizer& r, const GSVertexSW& v0, const GSVertexSW& v1, const GSVertexSW& dv,
                                  const SWEdgeEquation& ea, const SWEdgeEquation& eb);
  static const LineEdgeFn s_draw_line_edge[16];
  static const TriangleEdgeFn s_draw_triangle_edge[32];

private:
  // Hands the records of the edge buffer to draw-scanline (or to draw-edge when to_edge) after
  // one setup-primitive call, then empties it.
  void FlushEdges(const GSVertexSW* vertex, const uint16_t* index, const GSVertexSW& dscan, bool to_edge);
  void DrawTriangleSection(int32_t top, int32_t bottom, float x_left, float x_right, float slope_left,
                           float slope_right, float y_origin, const GSVertexSW& origin, const GSVertexSW& dy,
                           const GSVertexSW& dx);
  // The antialiased fringe of a triangle whose vertices v are sorted by y.
  void DrawTriangleEdges(const GSVertexSW* const* v, float d);
  void FillRectBands(const GSRect& r, const GSVertexSW& scan);

  GSDrawScanline* m_ds;
  int32_t m_thread_id;
  int32_t m_threads;
  int32_t m_thread_height;
  uint32_t m_band_count;
  uint8_t* m_myscanlines;
  uint8_t m_scanmsk_value = 0;
  GSRect m_scissor{};
  alignas(16) float m_fscissor_x[4] = {};
  alignas(16) float m_fscissor_y[4] = {};
  struct
  {
    GSVertexSW* buff;
    int32_t count;
  } m_edge{};
  int32_t m_pixels_total = 0;
  int32_t m_pixels_draw = 0;
  SWScanlineLocals m_local{};
  SWSetupPrimFn m_setup_prim = nullptr;
  SWDrawScanlineFn m_draw_scanline = nullptr;
  SWDrawScanlineFn m_draw_edge = nullptr;
};

} // namespace VEMUX_ISA
