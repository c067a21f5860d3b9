#include "vemux/GS/Renderers/SW/GSRasterizer.h"

#include "common/Assertions.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/SW/GSDrawScanline.h"
#include "vemux/GS/Renderers/SW/GSRasterizerData.h"
#include "vemux/GS/Renderers/SW/GSSolidRectFill.h"
#include "vemux/GS/Renderers/SW/SWConvert.h"
#include "vemux/GS/Renderers/SW/SWVertexOps.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#define SW_STRINGIFY_(x) #x
#define SW_STRINGIFY(x) SW_STRINGIFY_(x)

namespace VEMUX_ISA {

namespace {

constexpr uint16_t kPrimitiveIndices[3] = {0, 1, 2};
constexpr uint16_t kPointIndex[1] = {0};

// A sprite needs no per-pixel work when it is untextured and flat, without fog, blending,
// destination alpha test or depth comparison, and its alpha test always passes; and it is not
// dithered, which a 16-bit frame is wherever DTHE is on.
constexpr uint32_t kSolidFillMask = 0x003879A0;
constexpr uint32_t kSolidFillBits = 0x00004000;

bool NeedsNoPixelWork(SWDrawSelector sel)
{
  return (static_cast<uint32_t>(sel.key) & kSolidFillMask) == kSolidFillBits && !(sel.dthe && sel.fpsm == 2);
}

int32_t BandShiftOption()
{
  const uint16_t h = g_gs_active_options.extrathreads_height;
  return h >= 1 && h <= 8 ? h : 4;
}

} // namespace

GSRasterizer::GSRasterizer(GSDrawScanline* ds, int32_t thread_index, int32_t thread_count)
  : m_ds(ds)
  , m_thread_id(thread_index)
  , m_threads(thread_count < 1 ? 1 : thread_count)
  , m_thread_height(BandShiftOption())
  , m_band_count((2048u >> m_thread_height) + 16)
{
  m_edge.buff = static_cast<GSVertexSW*>(std::aligned_alloc(32, sizeof(GSVertexSW) * kEdgeCapacity));
  m_edge.count = 0;
  if (!m_edge.buff)
    ReportAssertionFailure(__FILE__, __LINE__, SW_STRINGIFY(VEMUX_ISA) "::GSRasterizer::GSRasterizer",
                           "failed to allocate storage for m_edge.buff");
  m_myscanlines = static_cast<uint8_t*>(std::aligned_alloc(64, (m_band_count + 63) & ~63u));
  if (m_myscanlines)
  {
    for (uint32_t k = 0; k < m_band_count; k++)
      m_myscanlines[k] = static_cast<int32_t>(k % static_cast<uint32_t>(m_threads)) == m_thread_id ? 1 : 0;
  }
  else
  {
    m_band_count = 0;
  }
}

GSRasterizer::~GSRasterizer()
{
  std::free(m_myscanlines);
  std::free(m_edge.buff);
}

int32_t GSRasterizer::GetPixels(bool reset)
{
  const int32_t pixels = m_pixels_total;
  if (reset)
    m_pixels_total = 0;
  return pixels;
}

int32_t GSRasterizer::FindMyNextScanline(int32_t y) const
{
  if (y < 0)
    y = 0;
  uint32_t band = static_cast<uint32_t>(y) >> m_thread_height;
  if (band < m_band_count && m_myscanlines[band])
    return y;
  while (band < m_band_count && !m_myscanlines[band])
    band++;
  return band < m_band_count ? static_cast<int32_t>(band << m_thread_height) : INT32_MAX;
}

int32_t GSRasterizer::NextScanline(int32_t y) const
{
  return IsOneOfMyScanlines(y + 1) ? y + 1 : FindMyNextScanline(y + 1);
}

void GSRasterizer::Draw(GSRasterizerData& data)
{
  if ((data.vertex && data.vertex_count == 0) || (data.index && data.index_count == 0))
    return;
  if (!m_edge.buff || !data.setup_prim || !data.draw_scanline)
    return;

  m_pixels_draw = 0;
  m_setup_prim = data.setup_prim;
  m_draw_scanline = data.draw_scanline;
  m_draw_edge = data.draw_edge;
  m_ds->PrepareLocalData(data, m_local);

  m_scissor = data.scissor;
  const float l = static_cast<float>(m_scissor.left), t = static_cast<float>(m_scissor.top);
  const float r = static_cast<float>(m_scissor.right), b = static_cast<float>(m_scissor.bottom);
  m_fscissor_x[0] = m_fscissor_x[2] = l;
  m_fscissor_x[1] = m_fscissor_x[3] = r;
  m_fscissor_y[0] = m_fscissor_y[2] = t;
  m_fscissor_y[1] = m_fscissor_y[3] = b;
  m_scanmsk_value = data.scanmsk;

  const GSVertexSW* vertex = data.vertex;
  const uint16_t* index = data.index;
  const int32_t vertex_count = data.vertex_count;
  const int32_t index_count = data.index_count;

  switch (data.primclass)
  {
    case 0:
    {
      const GSRect& box = data.bbox;
      const bool inside = box.left >= m_scissor.left && box.top >= m_scissor.top && box.right <= m_scissor.right &&
                          box.bottom <= m_scissor.bottom;
      DrawPoint(vertex, vertex_count, index, index_count, !inside);
      break;
    }
    case 1:
    case 3:
    {
      const bool sprite = data.primclass == 3;
      if (index)
      {
        for (int32_t i = 0; i + 1 < index_count; i += 2)
          sprite ? DrawSprite(vertex, &index[i]) : DrawLine(vertex, &index[i]);
      }
      else
      {
        for (int32_t i = 0; i + 1 < vertex_count; i += 2)
          sprite ? DrawSprite(&vertex[i], kPrimitiveIndices) : DrawLine(&vertex[i], kPrimitiveIndices);
      }
      break;
    }
    case 2:
      if (index)
      {
        for (int32_t i = 0; i + 2 < index_count; i += 3)
          DrawTriangle(vertex, &index[i]);
      }
      else
      {
        for (int32_t i = 0; i + 2 < vertex_count; i += 3)
          DrawTriangle(&vertex[i], kPrimitiveIndices);
      }
      break;
    default:
      break;
  }

  // Workers of one packet would race on the packet's count; only a single rasterizer keeps it.
  if (m_threads == 1)
    data.pixels = m_pixels_draw;
  m_pixels_total += m_pixels_draw;
}

void GSRasterizer::FlushEdges(const GSVertexSW* vertex, const uint16_t* index, const GSVertexSW& dscan, bool to_edge)
{
  if (m_edge.count <= 0)
    return;
  m_setup_prim(vertex, index, dscan, m_local);
  for (int32_t i = 0; i < m_edge.count; i++)
  {
    const GSVertexSW& rec = m_edge.buff[i];
    const int32_t pixels = static_cast<int32_t>(rec.w[0]);
    const int32_t left = static_cast<int32_t>(rec.w[1]);
    const int32_t y = static_cast<int32_t>(rec.w[2]);
    if (!RowPassesScanmask(y))
      continue;
    if (to_edge)
    {
      m_pixels_draw += 1;
      m_draw_edge(1, left, y, rec, m_local);
    }
    else
    {
      m_pixels_draw += pixels;
      m_draw_scanline(pixels, left, y, rec, m_local);
    }
  }
  m_edge.count = 0;
}

void GSRasterizer::DrawPoint(const GSVertexSW* vertex, int32_t vertex_count, const uint16_t* index,
                             int32_t index_count, bool scissor_test)
{
  const GSVertexSW zero{};
  const int32_t count = index ? index_count : vertex_count;
  for (int32_t i = 0; i < count; i++)
  {
    const GSVertexSW* base = index ? vertex : &vertex[i];
    const uint16_t* idx = index ? &index[i] : kPointIndex;
    const GSVertexSW& v = base[idx[0]];
    const int32_t px = SWTruncate(v.p[0] + 0.5f);
    const int32_t py = SWTruncate(v.p[1] + 0.5f);
    if (scissor_test &&
        !(px >= m_scissor.left && px < m_scissor.right && py >= m_scissor.top && py < m_scissor.bottom))
      continue;
    if (!IsOneOfMyScanlines(py))
      continue;
    m_setup_prim(base, idx, zero, m_local);
    if (RowPassesScanmask(py))
    {
      m_pixels_draw += 1;
      m_draw_scanline(1, px, py, v, m_local);
    }
  }
}

void GSRasterizer::DrawLine(const GSVertexSW* vertex, const uint16_t* index)
{
  const GSVertexSW& v0 = vertex[index[0]];
  const GSVertexSW& v1 = vertex[index[1]];
  const GSVertexSW dv = SWVertexDifference(v0, v1);
  const float dx = dv.p[0], dy = dv.p[1];
  const int i = (std::fabs(dx) >= std::fabs(dy) ? 8 : 0) | (dx >= 0.0f ? 4 : 0) | (dy >= 0.0f ? 2 : 0) |
                (m_draw_edge ? 1 : 0);
  s_draw_line_edge[i](*this, v0, v1, dv);
  FlushEdges(vertex, index, GSVertexSW{}, m_draw_edge != nullptr);
}

void GSRasterizer::DrawTriangleSection(int32_t top, int32_t bottom, float x_left, float x_right, float slope_left,
                                       float slope_right, float y_origin, const GSVertexSW& origin,
                                       const GSVertexSW& dy, const GSVertexSW& dx)
{
  for (int32_t y = FindMyNextScanline(top); y < bottom; y = NextScanline(y))
  {
    const float row = static_cast<float>(y) - y_origin;
    const float xl = x_left + row * slope_left;
    const float xr = x_right + row * slope_right;
    const int32_t left = SWTruncate(SWMax(std::ceil(xl), m_fscissor_x[0]));
    const int32_t right = SWTruncate(SWMin(std::ceil(xr), m_fscissor_x[1]));
    const int32_t pixels = right - left;
    if (pixels <= 0)
      continue;
    GSVertexSW rec{};
    rec.w[0] = static_cast<uint32_t>(pixels);
    rec.w[1] = static_cast<uint32_t>(left);
    rec.w[2] = static_cast<uint32_t>(y);
    const float dxl = static_cast<float>(left) - origin.p[0];
    rec.SetDepth(std::fma(static_cast<double>(dxl), dx.Depth(),
                          std::fma(static_cast<double>(row), dy.Depth(), origin.Depth())));
    for (int k = 0; k < 4; k++)
    {
      rec.t[k] = (row * dy.t[k] + origin.t[k]) + dxl * dx.t[k];
      rec.c[k] = (row * dy.c[k] + origin.c[k]) + dxl * dx.c[k];
    }
    AppendEdge(rec);
  }
}

void GSRasterizer::DrawTriangle(const GSVertexSW* vertex, const uint16_t* index)
{
  // Sort by y; ties keep index order. Masks 2 and 5 cannot occur.
  static constexpr uint8_t kOrder[8][3] = {{0, 1, 2}, {1, 0, 2}, {0, 1, 2}, {1, 2, 0},
                                           {0, 2, 1}, {0, 1, 2}, {2, 0, 1}, {2, 1, 0}};
  const GSVertexSW* in[3] = {&vertex[index[0]], &vertex[index[1]], &vertex[index[2]]};
  const int mask = (in[1]->p[1] < in[0]->p[1] ? 1 : 0) | (in[2]->p[1] < in[0]->p[1] ? 2 : 0) |
                   (in[2]->p[1] < in[1]->p[1] ? 4 : 0);
  const GSVertexSW* v[3] = {in[kOrder[mask][0]], in[kOrder[mask][1]], in[kOrder[mask][2]]};
  const float y0 = v[0]->p[1], y1 = v[1]->p[1], y2 = v[2]->p[1];
  if (y0 == y1 && y1 == y2)
    return;
  // Every worker sees every triangle of a packet: one that has no row in this worker's bands is
  // left before its planes are worked out. Edge pixels and unordered (NaN) heights take the full
  // path.
  if (m_threads > 1 && !m_draw_edge && y0 <= y1 && y1 <= y2)
  {
    const int32_t top = SWTruncate(SWMax(std::ceil(y0), m_fscissor_y[0]));
    const int32_t bottom = SWTruncate(SWMin(std::ceil(y2), m_fscissor_y[1]));
    if (FindMyNextScanline(top) >= bottom)
      return;
  }

  const GSVertexSW d01 = SWVertexDifference(*v[0], *v[1]);
  const GSVertexSW d02 = SWVertexDifference(*v[0], *v[2]);
  const GSVertexSW d12 = SWVertexDifference(*v[1], *v[2]);
  const float d = d01.p[1] * d02.p[0] - d01.p[0] * d02.p[1];
  if (d == 0.0f)
    return;

  const float slope01 = d01.p[0] / d01.p[1];
  const float slope02 = d02.p[0] / d02.p[1];
  const float slope12 = d12.p[0] / d12.p[1];

  // The plane through the three vertices: change per pixel in x and per row in y.
  const float qdy01 = d01.p[1] / d, qdy02 = d02.p[1] / d;
  const float qdx01 = d01.p[0] / d, qdx02 = d02.p[0] / d;
  const GSVertexSW dscan = SWVertexPlaneStep(d02, qdy01, d01, qdy02);
  const GSVertexSW dedge = SWVertexPlaneStep(d01, qdx02, d02, qdx01);

  // With d > 0 the middle vertex lies left of the long edge.
  const bool middle_left = d > 0.0f;
  if (y0 != y1)
  {
    const int32_t top = SWTruncate(SWMax(std::ceil(y0), m_fscissor_y[0]));
    const int32_t bottom = SWTruncate(SWMin(std::ceil(y1), m_fscissor_y[1]));
    const float sl = middle_left ? slope01 : slope02;
    const float sr = middle_left ? slope02 : slope01;
    DrawTriangleSection(top, bottom, v[0]->p[0], v[0]->p[0], sl, sr, y0, *v[0], dedge, dscan);
  }
  {
    const int32_t top = SWTruncate(SWMax(std::ceil(y1), m_fscissor_y[0]));
    const int32_t bottom = SWTruncate(SWMin(std::ceil(y2), m_fscissor_y[1]));
    if (y0 == y1)
    {
      const GSVertexSW& k = middle_left ? *v[1] : *v[0];
      const GSVertexSW& o = middle_left ? *v[0] : *v[1];
      const float sl = middle_left ? slope12 : slope02;
      const float sr = middle_left ? slope02 : slope12;
      DrawTriangleSection(top, bottom, k.p[0], o.p[0], sl, sr, k.p[1], k, dedge, dscan);
    }
    else
    {
      const float x0 = v[0]->p[0];
      const float at_short = x0 + d01.p[1] * slope01;
      const float at_long = x0 + d01.p[1] * slope02;
      const float xl = middle_left ? at_short : at_long;
      const float xr = middle_left ? at_long : at_short;
      const float sl = middle_left ? slope12 : slope02;
      const float sr = middle_left ? slope02 : slope12;
      DrawTriangleSection(top, bottom, xl, xr, sl, sr, y1, *v[1], dedge, dscan);
    }
  }
  FlushEdges(vertex, index, dscan, false);

  if (m_draw_edge)
  {
    DrawTriangleEdges(v, d);
    FlushEdges(vertex, index, GSVertexSW{}, true);
  }
}

void GSRasterizer::DrawTriangleEdges(const GSVertexSW* const* v, float d)
{
  // Positions in 12.4 fixed point.
  int64_t x[3], y[3];
  for (int k = 0; k < 3; k++)
  {
    x[k] = SWTruncate(v[k]->p[0] * 16.0f);
    y[k] = SWTruncate(v[k]->p[1] * 16.0f);
  }
  SWEdgeEquation e01{16 * (y[1] - y[0]), 16 * (x[0] - x[1]), x[1] * y[0] - x[0] * y[1]};
  SWEdgeEquation e02{16 * (y[0] - y[2]), 16 * (x[2] - x[0]), x[0] * y[2] - y[0] * x[2]};
  SWEdgeEquation e12{16 * (y[2] - y[1]), 16 * (x[1] - x[2]), x[2] * y[1] - x[1] * y[2]};
  if (d < 0.0f)
  {
    for (SWEdgeEquation* e : {&e01, &e02, &e12})
      *e = {-e->a, -e->b, -e->c};
  }
  // Top-left rule: a pixel centre on a left or top edge belongs to the triangle.
  const bool bias01 = v[0]->p[1] == v[1]->p[1] || d > 0.0f;
  const bool bias02 = d < 0.0f;
  const bool bias12 = v[1]->p[1] != v[2]->p[1] && d > 0.0f;
  e01.c += bias01 ? 1 : 0;
  e02.c += bias02 ? 1 : 0;
  e12.c += bias12 ? 1 : 0;

  struct Edge
  {
    const GSVertexSW* from;
    const GSVertexSW* to;
    bool bias;
    const SWEdgeEquation* ea;
    const SWEdgeEquation* eb;
  };
  const Edge edges[3] = {{v[0], v[1], bias01, &e02, &e12},
                         {v[0], v[2], bias02, &e12, &e01},
                         {v[1], v[2], bias12, &e01, &e02}};
  for (const Edge& e : edges)
  {
    const GSVertexSW dv = SWVertexDifference(*e.from, *e.to);
    const float dx = dv.p[0], dy = dv.p[1];
    const bool xmajor = std::fabs(dx) >= std::fabs(dy);
    const bool sloped_down = (dx >= 0.0f) == (dy >= 0.0f) && dy != 0.0f && xmajor;
    const int i = (xmajor ? 16 : 0) | (dx >= 0.0f ? 8 : 0) | (dy >= 0.0f ? 4 : 0) | (e.bias ? 2 : 0) |
                  (sloped_down != e.bias ? 1 : 0);
    s_draw_triangle_edge[i](*this, *e.from, *e.to, dv, *e.ea, *e.eb);
  }
}

void GSRasterizer::DrawSprite(const GSVertexSW* vertex, const uint16_t* index)
{
  const GSVertexSW& v0 = vertex[index[0]];
  const GSVertexSW& v1 = vertex[index[1]];
  // Per axis the smaller coordinate gives the minimum corner, the second vertex on ties.
  const bool x0_min = v0.p[0] < v1.p[0];
  const bool y0_min = v0.p[1] < v1.p[1];
  const GSVertexSW& xmin = x0_min ? v0 : v1;
  const GSVertexSW& xmax = x0_min ? v1 : v0;
  const GSVertexSW& ymin = y0_min ? v0 : v1;
  const GSVertexSW& ymax = y0_min ? v1 : v0;

  GSRect r;
  r.left = SWTruncate(SWMax(std::ceil(xmin.p[0]), m_fscissor_x[0]));
  r.top = SWTruncate(SWMax(std::ceil(ymin.p[1]), m_fscissor_y[0]));
  r.right = SWTruncate(SWMin(std::ceil(xmax.p[0]), m_fscissor_x[1]));
  r.bottom = SWTruncate(SWMin(std::ceil(ymax.p[1]), m_fscissor_y[1]));
  if (!(r.right > r.left && r.bottom > r.top))
    return;

  GSVertexSW scan = v1;
  scan.p[0] = xmin.p[0];
  scan.p[1] = ymin.p[1];
  scan.t[0] = xmin.t[0];
  scan.t[1] = ymin.t[1];
  std::memset(scan.w, 0, sizeof(scan.w));

  const SWDrawSelector sel = m_local.global->sel;
  if ((m_scanmsk_value & 2) == 0 && sel.prim == 3 && NeedsNoPixelWork(sel))
  {
    FillRectBands(r, scan);
    return;
  }

  const float dsdx = (xmax.t[0] - xmin.t[0]) / (xmax.p[0] - xmin.p[0]);
  const float dtdy = (ymax.t[1] - ymin.t[1]) / (ymax.p[1] - ymin.p[1]);
  scan.t[0] += dsdx * (static_cast<float>(r.left) - xmin.p[0]);
  scan.t[1] += dtdy * (static_cast<float>(r.top) - ymin.p[1]);
  GSVertexSW dscan{};
  dscan.t[0] = dsdx;
  m_setup_prim(vertex, index, dscan, m_local);

  // t advances over every row, drawn or not, so each thread steps it alike. Rows are owned by
  // whole bands, so a band of other threads only steps t.
  const int32_t width = r.right - r.left;
  for (int32_t y = r.top; y < r.bottom;)
  {
    const int32_t band_end = std::min(((y >> m_thread_height) + 1) << m_thread_height, r.bottom);
    if (!IsOneOfMyScanlines(y))
    {
      for (; y < band_end; y++)
        scan.t[1] += dtdy;
      continue;
    }
    for (; y < band_end; y++)
    {
      if (RowPassesScanmask(y))
      {
        m_pixels_draw += width;
        m_draw_scanline(width, r.left, y, scan, m_local);
      }
      scan.t[1] += dtdy;
    }
  }
}

void GSRasterizer::FillRectBands(const GSRect& r, const GSVertexSW& scan)
{
  const int32_t width = r.right - r.left;
  if (m_threads == 1)
  {
    FillSolidRect(r, scan, m_local);
    m_pixels_draw += width * (r.bottom - r.top);
    return;
  }
  for (int32_t y = FindMyNextScanline(r.top); y < r.bottom;)
  {
    const int32_t band_end = ((y >> m_thread_height) + 1) << m_thread_height;
    const int32_t rows_end = band_end < r.bottom ? band_end : r.bottom;
    FillSolidRect({r.left, y, r.right, rows_end}, scan, m_local);
    m_pixels_draw += width * (rows_end - y);
    y = band_end + ((m_threads - 1) << m_thread_height);
  }
}

} // namespace VEMUX_ISA
