// Scan conversion: which spans and edge pixels the rasterizer hands to the drawing functions,
// with which values, for points, lines, triangles and sprites, under the scissor, SCANMSK and
// the row bands of several threads.
#include "SWTestLevel.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/SW/GSDrawScanline.h"
#include "vemux/GS/Renderers/SW/GSRasterizer.h"
#include "vemux/GS/Renderers/SW/GSRasterizerData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace VEMUX_ISA {
namespace {

// What the drawing functions were handed.
struct Call
{
  enum Kind
  {
    kSetup,
    kScan,
    kEdge
  } kind;
  int32_t pixels, left, top;
  GSVertexSW v;  // the span record, or the x-gradient record of a setup call
};

std::vector<Call>* g_calls = nullptr;

void RecordSetup(const GSVertexSW*, const uint16_t*, const GSVertexSW& dscan, SWScanlineLocals&)
{
  g_calls->push_back({Call::kSetup, 0, 0, 0, dscan});
}

void RecordScan(int32_t pixels, int32_t left, int32_t top, const GSVertexSW& scan, SWScanlineLocals&)
{
  g_calls->push_back({Call::kScan, pixels, left, top, scan});
}

void RecordEdge(int32_t pixels, int32_t left, int32_t top, const GSVertexSW& scan, SWScanlineLocals&)
{
  g_calls->push_back({Call::kEdge, pixels, left, top, scan});
}

uint32_t Coverage(const Call& c)
{
  uint32_t bits;
  std::memcpy(&bits, &c.v.p[0], sizeof(bits));
  return bits;
}

// A vertex whose attributes are affine in the position, so any interpolated value can be
// checked against the plane: depth 1000 x + 7 y + 5, red 2 x + 3 y + 100, s 4 x - y.
GSVertexSW Vert(float x, float y)
{
  GSVertexSW v{};
  v.p[0] = x;
  v.p[1] = y;
  v.SetDepth(1000.0 * x + 7.0 * y + 5.0);
  v.c[0] = 2.0f * x + 3.0f * y + 100.0f;
  v.t[0] = 4.0f * x - y;
  return v;
}

struct Options
{
  GSRect scissor{0, 0, 640, 448};
  uint8_t scanmsk = 0;
  bool aa1 = false;
  int32_t threads = 1;
  int32_t thread = 0;
  uint64_t selector = 0;
  bool indexed = true;
};

using SW_SUITE(Rasterizer) = SWLevelTest;

class Scene
{
public:
  Scene(uint32_t primclass, std::vector<GSVertexSW> vertices, Options o = {})
    : m_vertices(std::move(vertices))
    , m_o(o)
  {
    m_data = std::make_unique<GSRasterizerData>();
    m_data->primclass = primclass;
    m_data->scissor = o.scissor;
    m_data->scanmsk = o.scanmsk;
    m_data->global.sel.key = o.selector;
    m_data->global.sel.prim = primclass;
    m_data->global.fm = m_data->global.zm = 0xFFFFFFFF;
    m_data->setup_prim = RecordSetup;
    m_data->draw_scanline = RecordScan;
    m_data->draw_edge = o.aa1 ? RecordEdge : nullptr;
    m_data->vertex = m_vertices.data();
    m_data->vertex_count = static_cast<int32_t>(m_vertices.size());
    for (size_t i = 0; i < m_vertices.size(); i++)
      m_indices.push_back(static_cast<uint16_t>(i));
    if (o.indexed)
    {
      m_data->index = m_indices.data();
      m_data->index_count = static_cast<int32_t>(m_indices.size());
    }
    GSRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const GSVertexSW& v : m_vertices)
    {
      const int32_t x = static_cast<int32_t>(std::floor(v.p[0] + 0.5f)), y = static_cast<int32_t>(std::floor(v.p[1] + 0.5f));
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    }
    m_data->bbox = box;
  }

  GSRasterizerData& Data() { return *m_data; }

  // Draws on the rasterizer of thread o.thread of o.threads, and returns the calls.
  std::vector<Call> Draw()
  {
    std::vector<Call> calls;
    g_calls = &calls;
    GSRasterizer r(&m_ds, m_o.thread, m_o.threads);
    r.Draw(*m_data);
    m_pixels = r.GetPixels(true);
    g_calls = nullptr;
    return calls;
  }

  int32_t pixels() const { return m_pixels; }

private:
  std::vector<GSVertexSW> m_vertices;
  std::vector<uint16_t> m_indices;
  Options m_o;
  std::unique_ptr<GSRasterizerData> m_data;
  GSDrawScanline m_ds;
  int32_t m_pixels = 0;
};

using PixelSet = std::set<std::pair<int32_t, int32_t>>;

PixelSet SpanPixels(const std::vector<Call>& calls)
{
  PixelSet s;
  for (const Call& c : calls)
  {
    if (c.kind == Call::kScan)
    {
      for (int32_t x = c.left; x < c.left + c.pixels; x++)
        EXPECT_TRUE(s.insert({x, c.top}).second) << "pixel handed over twice";
    }
  }
  return s;
}

// How many of a triangle's three edges have pixel centre (X, Y) on their inner side under the
// top-left rule, from exact integer cross products of positions given in sixteenths: a centre on
// a left edge or on a flat top edge is inside it, one on a right or flat bottom edge is not.
int EdgesHolding(const float (&px)[3][2], int32_t cx, int32_t cy)
{
  int64_t x[3], y[3];
  for (int k = 0; k < 3; k++)
  {
    x[k] = std::lround(px[k][0] * 16.0f);
    y[k] = std::lround(px[k][1] * 16.0f);
  }
  const int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
  int holding = 0;
  for (int e = 0; e < 3; e++)
  {
    const int a = e, b = (e + 1) % 3;
    // Oriented so that the interior is positive.
    int64_t w = (x[b] - x[a]) * (cy * 16 - y[a]) - (y[b] - y[a]) * (cx * 16 - x[a]);
    int64_t ex = x[b] - x[a], ey = y[b] - y[a];
    if (area < 0)
    {
      w = -w;
      ex = -ex;
      ey = -ey;
    }
    // Walking the boundary with the interior on the positive side, a left edge goes up and a
    // top edge goes right; those own the centres on them.
    const bool owns = ey < 0 || (ey == 0 && ex > 0);
    holding += w > 0 || (w == 0 && owns) ? 1 : 0;
  }
  return area == 0 ? 0 : holding;
}

PixelSet ReferenceTriangle(const float (&px)[3][2], const GSRect& scissor)
{
  PixelSet s;
  for (int32_t y = scissor.top; y < scissor.bottom; y++)
  {
    for (int32_t x = scissor.left; x < scissor.right; x++)
    {
      if (EdgesHolding(px, x, y) == 3)
        s.insert({x, y});
    }
  }
  return s;
}

TEST_F(SW_SUITE(Rasterizer), TenPixelTriangleGivesFourSpansFromColumnZero)
{
  Scene scene(2, {Vert(0, 0), Vert(4, 0), Vert(0, 4)});
  const std::vector<Call> calls = scene.Draw();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].kind, Call::kSetup);
  for (int row = 0; row < 4; row++)
  {
    SCOPED_TRACE(row);
    EXPECT_EQ(calls[1 + row].kind, Call::kScan);
    EXPECT_EQ(calls[1 + row].top, row);
    EXPECT_EQ(calls[1 + row].left, 0);
    EXPECT_EQ(calls[1 + row].pixels, 4 - row);
  }
  EXPECT_EQ(scene.pixels(), 10);
  EXPECT_EQ(scene.Data().pixels, 10);
}

TEST_F(SW_SUITE(Rasterizer), TrianglesCoverThePixelCentresOfTheTopLeftRule)
{
  struct Case
  {
    const char* name;
    float v[3][2];
    GSRect scissor;
  };
  const GSRect full{0, 0, 640, 448};
  const Case cases[] = {
    {"flat top", {{2, 1}, {9, 1}, {5, 7}}, full},
    {"flat bottom", {{5, 1}, {1, 7}, {9, 7}}, full},
    {"middle vertex left", {{4, 0}, {0, 5}, {8, 8}}, full},
    {"middle vertex right", {{4, 0}, {9, 5}, {1, 9}}, full},
    {"centres on slopes of one and two", {{0, 0}, {8, 8}, {0, 4}}, full},
    {"fractional positions", {{1.3125f, 0.5625f}, {11.75f, 4.1875f}, {3.0625f, 12.4375f}}, full},
    {"negative positions", {{-3.5f, -2.25f}, {6.125f, 3.5f}, {-1.0f, 8.0f}}, full},
    {"cut by the scissor", {{1, 1}, {30, 4}, {6, 28}}, GSRect{5, 6, 20, 17}},
    {"wholly outside the scissor", {{1, 1}, {4, 1}, {1, 4}}, GSRect{10, 10, 20, 20}},
    {"degenerate: three equal rows", {{1, 3}, {5, 3}, {9, 3}}, full},
    {"degenerate: collinear", {{0, 0}, {2, 2}, {4, 4}}, full},
  };
  for (const Case& c : cases)
  {
    // Every order of the three vertices gives the same pixels.
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& o : orders)
    {
      SCOPED_TRACE(testing::Message() << c.name << " order " << o[0] << o[1] << o[2]);
      Options opt;
      opt.scissor = c.scissor;
      Scene scene(2, {Vert(c.v[o[0]][0], c.v[o[0]][1]), Vert(c.v[o[1]][0], c.v[o[1]][1]),
                      Vert(c.v[o[2]][0], c.v[o[2]][1])},
                  opt);
      const std::vector<Call> calls = scene.Draw();
      const PixelSet got = SpanPixels(calls);
      EXPECT_EQ(got, ReferenceTriangle(c.v, c.scissor));
      EXPECT_EQ(scene.pixels(), static_cast<int32_t>(got.size()));
    }
  }
}

TEST_F(SW_SUITE(Rasterizer), TriangleSpansCarryThePlaneValuesAtTheirFirstPixel)
{
  Scene scene(2, {Vert(1.3125f, 0.5625f), Vert(11.75f, 4.1875f), Vert(3.0625f, 12.4375f)});
  const std::vector<Call> calls = scene.Draw();
  ASSERT_GT(calls.size(), 1u);
  ASSERT_EQ(calls[0].kind, Call::kSetup);
  // The x-gradient record given to the setup.
  EXPECT_NEAR(calls[0].v.Depth(), 1000.0, 1e-3);
  EXPECT_NEAR(calls[0].v.c[0], 2.0f, 1e-4f);
  EXPECT_NEAR(calls[0].v.t[0], 4.0f, 1e-4f);
  EXPECT_NEAR(calls[0].v.p[0], 1.0f, 1e-5f);
  for (size_t i = 1; i < calls.size(); i++)
  {
    const Call& c = calls[i];
    const double x = c.left, y = c.top;
    EXPECT_NEAR(c.v.Depth(), 1000.0 * x + 7.0 * y + 5.0, 1e-2);
    EXPECT_NEAR(c.v.c[0], 2.0 * x + 3.0 * y + 100.0, 1e-3);
    EXPECT_NEAR(c.v.t[0], 4.0 * x - y, 1e-3);
    EXPECT_EQ(c.v.w[0], static_cast<uint32_t>(c.pixels));
    EXPECT_EQ(c.v.w[1], static_cast<uint32_t>(c.left));
    EXPECT_EQ(c.v.w[2], static_cast<uint32_t>(c.top));
  }
}

TEST_F(SW_SUITE(Rasterizer), PointsLandOnTheNearestPixelInsideTheScissor)
{
  struct Case
  {
    float x, y;
    GSRect scissor;
    bool drawn;
    int32_t px, py;
  };
  const Case cases[] = {
    {9.5f, 3.0f, {0, 0, 640, 448}, true, 10, 3},
    {9.4375f, 3.4375f, {0, 0, 640, 448}, true, 9, 3},
    {20.0f, 5.0f, {0, 0, 20, 448}, false, 0, 0},  // the scissor's right column
    {19.0f, 5.0f, {0, 0, 20, 448}, true, 19, 5},
    {5.0f, 2.0f, {0, 3, 640, 448}, false, 0, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    Options o;
    o.scissor = c.scissor;
    Scene scene(0, {Vert(c.x, c.y)}, o);
    const std::vector<Call> calls = scene.Draw();
    if (!c.drawn)
    {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, Call::kSetup);
    EXPECT_EQ(calls[1].kind, Call::kScan);
    EXPECT_EQ(calls[1].pixels, 1);
    EXPECT_EQ(calls[1].left, c.px);
    EXPECT_EQ(calls[1].top, c.py);
    EXPECT_EQ(calls[1].v.p[0], c.x);
  }
}

TEST_F(SW_SUITE(Rasterizer), SpritesCoverCeiledCornersWithSteppedTextureCoordinates)
{
  struct Case
  {
    float x0, y0, x1, y1;
    GSRect covered;
  };
  const Case cases[] = {
    {0.5f, 0.5f, 4.5f, 2.5f, {1, 1, 5, 3}},
    {0, 0, 4, 2, {0, 0, 4, 2}},
    {4, 2, 0, 0, {0, 0, 4, 2}},  // corners in either order
    {3.25f, 1.0f, 3.75f, 6.0f, {0, 0, 0, 0}},  // no pixel centre in x
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1);
    GSVertexSW a = Vert(c.x0, c.y0), b = Vert(c.x1, c.y1);
    a.t[0] = 4.0f * c.x0;
    b.t[0] = 4.0f * c.x1;
    a.t[1] = 8.0f * c.y0;
    b.t[1] = 8.0f * c.y1;
    Scene scene(3, {a, b});
    const std::vector<Call> calls = scene.Draw();
    const int32_t w = c.covered.right - c.covered.left, h = c.covered.bottom - c.covered.top;
    if (w <= 0)
    {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), static_cast<size_t>(1 + h));
    EXPECT_EQ(calls[0].v.t[0], 4.0f);  // ds/dx
    for (int32_t row = 0; row < h; row++)
    {
      const Call& s = calls[1 + row];
      EXPECT_EQ(s.top, c.covered.top + row);
      EXPECT_EQ(s.left, c.covered.left);
      EXPECT_EQ(s.pixels, w);
      // s and t at the span's first pixel; the colour is the second vertex's.
      EXPECT_EQ(s.v.t[0], 4.0f * static_cast<float>(c.covered.left));
      EXPECT_EQ(s.v.t[1], 8.0f * static_cast<float>(c.covered.top + row));
      EXPECT_EQ(s.v.c[0], b.c[0]);
    }
    EXPECT_EQ(scene.pixels(), w * h);
  }
}

TEST_F(SW_SUITE(Rasterizer), LinesFollowTheDiamondRule)
{
  struct Case
  {
    const char* name;
    float x0, y0, x1, y1;
    std::vector<std::pair<int32_t, int32_t>> pixels;
  };
  const Case cases[] = {
    {"vertical from outside the diamonds", 10.5f, 2.5f, 10.5f, 6.5f, {{11, 3}, {11, 4}, {11, 5}, {11, 6}}},
    {"horizontal through centres", 2, 5, 6, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}}},
    {"horizontal leftwards", 6, 5, 2, 5, {{6, 5}, {5, 5}, {4, 5}, {3, 5}}},
    {"45 degrees is x-major", 0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
    {"shallow", 1, 1, 7, 3, {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 3}}},
    {"steep upwards", 3, 9, 4, 3, {{3, 9}, {3, 8}, {3, 7}, {4, 6}, {4, 5}, {4, 4}}},
    {"zero length", 4, 4, 4, 4, {}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Scene scene(1, {Vert(c.x0, c.y0), Vert(c.x1, c.y1)});
    const std::vector<Call> calls = scene.Draw();
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const Call& call : calls)
    {
      if (call.kind == Call::kScan)
      {
        EXPECT_EQ(call.pixels, 1);
        got.push_back({call.left, call.top});
      }
      else
      {
        EXPECT_EQ(call.kind, Call::kSetup);
        EXPECT_EQ(call.v.t[0], 0.0f);
        EXPECT_EQ(call.v.Depth(), 0.0);
      }
    }
    EXPECT_EQ(got, c.pixels);
    EXPECT_EQ(scene.pixels(), static_cast<int32_t>(c.pixels.size()));
  }
}

TEST_F(SW_SUITE(Rasterizer), AntialiasedLinesSplitCoverageBetweenTwoPixels)
{
  struct Case
  {
    float y;
    uint32_t on_line, below;
  };
  // A horizontal line at height y: the pixel row nearest the line and the row the crossing
  // leans to share the coverage.
  const Case cases[] = {
    {5.0f, 65535, 0},
    {5.25f, 65535 - 16383, 16383},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.y);
    Options o;
    o.aa1 = true;
    Scene scene(1, {Vert(2, c.y), Vert(5, c.y)}, o);
    const std::vector<Call> calls = scene.Draw();
    ASSERT_EQ(calls.size(), 7u);
    for (int step = 0; step < 3; step++)
    {
      const Call& a = calls[1 + 2 * step];
      const Call& b = calls[2 + 2 * step];
      EXPECT_EQ(a.kind, Call::kEdge);
      EXPECT_EQ(a.left, 2 + step);
      EXPECT_EQ(a.top, 5);
      EXPECT_EQ(Coverage(a), c.on_line);
      EXPECT_EQ(b.left, 2 + step);
      EXPECT_EQ(b.top, 6);
      EXPECT_EQ(Coverage(b), c.below);
    }
    EXPECT_EQ(scene.pixels(), 6);
  }
}

// The fringe of one triangle edge at major position m, from the exact crossing c of the edge
// with that pixel line: the first pixel outside the triangle next to the crossing, with 1 minus
// its distance from the crossing as coverage.
struct Fringe
{
  int32_t x, y;
  double coverage;
};

std::vector<Fringe> ReferenceFringe(const float (&v)[3][2])
{
  std::vector<Fringe> out;
  for (int e = 0; e < 3; e++)
  {
    const float* a = v[e];
    const float* b = v[(e + 1) % 3];
    const float* o = v[(e + 2) % 3];
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    if (dx == 0 && dy == 0)
      continue;
    const bool xmajor = std::fabs(dx) >= std::fabs(dy);
    const int maj = xmajor ? 0 : 1, min = 1 - maj;
    const double lo = std::min(a[maj], b[maj]), hi = std::max(a[maj], b[maj]);
    const double slope = (b[min] - a[min]) / (b[maj] - a[maj]);
    // Which side of the edge the triangle lies on, along the minor axis, and whether the edge
    // owns the centres on it (the top-left rule, as in ReferenceTriangle).
    const double at_o = a[min] + (o[maj] - a[maj]) * slope;
    const bool interior_above = o[min] > at_o;
    const double area = dx * (o[1] - a[1]) - dy * (o[0] - a[0]);
    const double ex = area < 0 ? -dx : dx, ey = area < 0 ? -dy : dy;
    const bool owns = ey < 0 || (ey == 0 && ex > 0);
    // Positions well inside the edge's range, away from the corners.
    for (int32_t m = static_cast<int32_t>(std::floor(lo)) + 2; m <= static_cast<int32_t>(std::ceil(hi)) - 2; m++)
    {
      const double c = a[min] + (m - a[maj]) * slope;
      const int32_t out_step = interior_above ? -1 : 1;
      int32_t q;
      double coverage;
      if (c == std::floor(c))
      {
        q = static_cast<int32_t>(c) + (owns ? out_step : 0);
        coverage = owns ? 0.0 : 1.0;
      }
      else if (interior_above)
      {
        q = static_cast<int32_t>(std::ceil(c)) - 1;
        coverage = 1.0 - (c - q);
      }
      else
      {
        q = static_cast<int32_t>(std::ceil(c));
        coverage = 1.0 - (q - c);
      }
      out.push_back(xmajor ? Fringe{m, q, coverage} : Fringe{q, m, coverage});
    }
  }
  return out;
}

TEST_F(SW_SUITE(Rasterizer), AntialiasedTriangleEdgesEmitTheFringeOutsideTheSpans)
{
  // Between them the edges take every direction a sorted triangle can give: steep left and
  // right edges leaning either way, shallow edges falling either way, and flat top and bottom
  // edges; with centres on the edges and off them.
  const float cases[][3][2] = {
    {{2, 1}, {13, 6}, {5, 14}},
    {{13, 1}, {2, 6}, {10, 14}},
    {{2, 3}, {12, 3}, {7, 13}},
    {{7, 2}, {2, 12}, {12, 12}},
    {{8, 1}, {3, 9}, {11, 15}},
    {{2.3125f, 1.125f}, {13.5625f, 6.75f}, {5.1875f, 14.4375f}},
    {{12.6875f, 1.3125f}, {1.5f, 6.0625f}, {10.25f, 14.875f}},
    {{1.5f, 2.5f}, {17.25f, 2.5f}, {9.75f, 11.3125f}},
  };
  for (const auto& v : cases)
  {
    SCOPED_TRACE(testing::Message() << v[0][0] << "," << v[0][1] << " " << v[1][0] << "," << v[1][1] << " "
                                    << v[2][0] << "," << v[2][1]);
    Options o;
    o.aa1 = true;
    Scene scene(2, {Vert(v[0][0], v[0][1]), Vert(v[1][0], v[1][1]), Vert(v[2][0], v[2][1])}, o);
    const std::vector<Call> calls = scene.Draw();
    const PixelSet spans = SpanPixels(calls);
    std::map<std::pair<int32_t, int32_t>, std::vector<uint32_t>> edges;
    const float xmin = std::min({v[0][0], v[1][0], v[2][0]}), xmax = std::max({v[0][0], v[1][0], v[2][0]});
    const float ymin = std::min({v[0][1], v[1][1], v[2][1]}), ymax = std::max({v[0][1], v[1][1], v[2][1]});
    for (const Call& c : calls)
    {
      if (c.kind != Call::kEdge)
        continue;
      EXPECT_EQ(c.pixels, 1);
      EXPECT_LE(Coverage(c), 65535u);
      // Fringe pixels lie outside the spans, inside the two edges they were not walked for,
      // and no further than one pixel from the triangle.
      EXPECT_EQ(spans.count({c.left, c.top}), 0u) << c.left << "," << c.top;
      EXPECT_EQ(EdgesHolding(v, c.left, c.top), 2) << c.left << "," << c.top;
      EXPECT_GE(c.left, std::floor(xmin) - 1);
      EXPECT_LE(c.left, std::ceil(xmax) + 1);
      EXPECT_GE(c.top, std::floor(ymin) - 1);
      EXPECT_LE(c.top, std::ceil(ymax) + 1);
      edges[{c.left, c.top}].push_back(Coverage(c));
    }
    for (const Fringe& f : ReferenceFringe(v))
    {
      const auto it = edges.find({f.x, f.y});
      ASSERT_NE(it, edges.end()) << "no fringe pixel at " << f.x << "," << f.y;
      const double want = std::trunc(f.coverage * 65535.0);
      EXPECT_TRUE(std::any_of(it->second.begin(), it->second.end(),
                              [&](uint32_t got) { return std::fabs(got - want) <= 1.0; }))
        << f.x << "," << f.y << " wants " << want << " got " << it->second[0];
    }
  }
}

TEST_F(SW_SUITE(Rasterizer), LongAntialiasedPrimitivesKeepEveryEdgeRecord)
{
  Options o;
  o.aa1 = true;
  o.scissor = {0, 0, 2048, 2048};
  {
    // Two records for each of 2047 columns.
    Scene line(1, {Vert(0, 10.25f), Vert(2047, 10.25f)}, o);
    size_t edges = 0;
    for (const Call& c : line.Draw())
      edges += c.kind == Call::kEdge ? 1 : 0;
    EXPECT_EQ(edges, 2u * 2047u);
  }
  {
    // Three edges of about 2000 steps: the last edge walked keeps its fringe too.
    const float v[3][2] = {{0.5f, 0.25f}, {2040.0f, 3.5f}, {2.0f, 2046.75f}};
    Scene tri(2, {Vert(v[0][0], v[0][1]), Vert(v[1][0], v[1][1]), Vert(v[2][0], v[2][1])}, o);
    PixelSet edges;
    for (const Call& c : tri.Draw())
    {
      if (c.kind == Call::kEdge)
        edges.insert({c.left, c.top});
    }
    EXPECT_GT(edges.size(), 3u * 2000u);
    for (const Fringe& f : ReferenceFringe(v))
      EXPECT_EQ(edges.count({f.x, f.y}), 1u) << f.x << "," << f.y;
  }
}

TEST_F(SW_SUITE(Rasterizer), EdgeRecordsAreClampedToWhatThePipelineTakes)
{
  struct Case
  {
    uint64_t zpsm;
    double z;
    double want_z;
  };
  const Case cases[] = {
    {0, 2.0e7, 2.0e7},
    {0, 5.0e9, 4294967295.0},
    {1, 2.0e7, 16777215.0},
    {2, 2.0e7, 16777215.0},
    {1, -3.0, 0.0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.zpsm << " " << c.z);
    Options o;
    o.aa1 = true;
    o.selector = c.zpsm << 2;
    GSVertexSW a = Vert(2, 3), b = Vert(6, 3);
    for (GSVertexSW* v : {&a, &b})
    {
      v->SetDepth(c.z);
      v->c[0] = 40000.0f;
      v->c[1] = -7.0f;
      v->c[2] = 1234.5f;
      v->t[3] = 33000.0f;
    }
    Scene scene(1, {a, b}, o);
    const std::vector<Call> calls = scene.Draw();
    ASSERT_EQ(calls.size(), 9u);
    for (size_t i = 1; i < calls.size(); i++)
    {
      const GSVertexSW& r = calls[i].v;
      EXPECT_EQ(r.Depth(), c.want_z);
      EXPECT_EQ(r.c[0], 32640.0f);
      EXPECT_EQ(r.c[1], 0.0f);
      EXPECT_EQ(r.c[2], 1234.5f);
      EXPECT_EQ(r.t[3], 32640.0f);
    }
  }
}

TEST_F(SW_SUITE(Rasterizer), EveryTriangleEdgeWalkerSkipsAZeroLengthEdge)
{
  GSDrawScanline ds;
  GSRasterizer r(&ds, 0, 1);
  const GSVertexSW v = Vert(5, 5);
  const SWEdgeEquation inside{0, 0, 1};
  for (GSRasterizer::TriangleEdgeFn walk : GSRasterizer::s_draw_triangle_edge)
    walk(r, v, v, GSVertexSW{}, inside, inside);
  EXPECT_EQ(r.EdgeCount(), 0);
}

TEST_F(SW_SUITE(Rasterizer), ScanmaskKeepsRowsOfOneParity)
{
  struct Case
  {
    uint8_t scanmsk;
    int parity;  // -1 all rows
  };
  const Case cases[] = {{0, -1}, {1, -1}, {2, 1}, {3, 0}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(static_cast<int>(c.scanmsk));
    for (uint32_t prim : {2u, 3u})
    {
      Options o;
      o.scanmsk = c.scanmsk;
      // A solid untextured sprite takes the rectangle fill only without SCANMSK.
      o.selector = kSWSelectorInitial;
      std::vector<GSVertexSW> v = prim == 2 ? std::vector<GSVertexSW>{Vert(0, 0), Vert(9, 0), Vert(0, 9)}
                                            : std::vector<GSVertexSW>{Vert(0, 0), Vert(6, 6)};
      Scene scene(prim, v, o);
      const std::vector<Call> calls = scene.Draw();
      int32_t counted = 0;
      int rows = 0;
      for (const Call& call : calls)
      {
        if (call.kind != Call::kScan)
          continue;
        rows++;
        counted += call.pixels;
        if (c.parity >= 0)
        {
          EXPECT_EQ(call.top & 1, c.parity);
        }
      }
      if (prim == 3 && (c.scanmsk & 2) == 0)
      {
        EXPECT_EQ(rows, 0) << "the solid sprite is filled, not drawn row by row";
        EXPECT_EQ(scene.pixels(), 36);
      }
      else
      {
        EXPECT_EQ(rows, c.parity < 0 ? (prim == 2 ? 9 : 6) : prim == 2 ? (c.parity ? 4 : 5) : 3);
        EXPECT_EQ(scene.pixels(), counted);
      }
    }
  }
}

TEST_F(SW_SUITE(Rasterizer), DitheredSixteenBitSpritesGoThroughThePipeline)
{
  struct Case
  {
    const char* name;
    uint32_t fpsm;
    bool dthe;
    bool filled;
  };
  const Case cases[] = {
    {"a solid sprite is filled", 0, false, true},
    {"a 32-bit frame is never dithered", 0, true, true},
    {"a 16-bit frame without DTHE", 2, false, true},
    {"a dithered 16-bit frame is drawn row by row", 2, true, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    SWDrawSelector sel{.key = kSWSelectorInitial};
    sel.fpsm = c.fpsm;
    sel.dthe = c.dthe;
    Options o;
    o.selector = sel.key;
    Scene scene(3, {Vert(0, 0), Vert(6, 6)}, o);
    int rows = 0;
    for (const Call& call : scene.Draw())
      rows += call.kind == Call::kScan;
    EXPECT_EQ(rows, c.filled ? 0 : 6);
    EXPECT_EQ(scene.pixels(), 36);
  }
}

// Restores the band height option.
class BandHeight
{
public:
  explicit BandHeight(uint16_t h)
    : m_saved(g_gs_active_options.extrathreads_height)
  {
    g_gs_active_options.extrathreads_height = h;
  }
  ~BandHeight() { g_gs_active_options.extrathreads_height = m_saved; }

private:
  uint16_t m_saved;
};

TEST_F(SW_SUITE(Rasterizer), BandsDealRowsToThreadsInTurn)
{
  const BandHeight bands(4);
  Options o;
  o.scissor = {0, 0, 640, 160};
  o.threads = 4;
  o.thread = 1;
  Scene scene(2, {Vert(-8, -8), Vert(1200, -8), Vert(-8, 1200)}, o);
  std::set<int32_t> rows;
  for (const Call& c : scene.Draw())
  {
    if (c.kind == Call::kScan)
      rows.insert(c.top);
  }
  std::set<int32_t> want;
  for (int32_t base : {16, 80, 144})
  {
    for (int32_t y = base; y < base + 16; y++)
      want.insert(y);
  }
  EXPECT_EQ(rows, want);
  EXPECT_EQ(scene.Data().pixels, 0) << "workers leave the packet's count alone";
}

TEST_F(SW_SUITE(Rasterizer), ThreadsTogetherDrawWhatOneRasterizerDraws)
{
  struct Case
  {
    const char* name;
    uint32_t prim;
    std::vector<GSVertexSW> v;
    bool aa1;
    uint16_t band_height;
    int32_t threads;
  };
  GSVertexSW sa = Vert(3.5f, 2.25f), sb = Vert(97.0f, 75.5f);
  sa.t[1] = 1.0f;
  sb.t[1] = 300.0f;
  const Case cases[] = {
    {"triangle, 16-row bands, 3 threads", 2, {Vert(1.5f, 0.5f), Vert(90.25f, 20.0f), Vert(10.0f, 99.75f)}, false, 4, 3},
    {"antialiased triangle, 2-row bands", 2, {Vert(1.5f, 0.5f), Vert(90.25f, 20.0f), Vert(10.0f, 99.75f)}, true, 1, 4},
    {"sprite, 8-row bands", 3, {sa, sb}, false, 3, 5},
    {"antialiased lines", 1, {Vert(0.5f, 0.25f), Vert(70.0f, 90.0f), Vert(60.0f, 3.0f), Vert(2.0f, 41.5f)}, true, 2, 2},
    {"points", 0, {Vert(5, 5), Vert(6, 17), Vert(7, 33), Vert(8, 49)}, false, 4, 3},
    // More threads than bands: most own no row at all.
    {"40 threads, 256-row bands", 2, {Vert(-8, -8), Vert(900, -8), Vert(-8, 900)}, false, 8, 40},
  };
  using Key = std::tuple<int, int32_t, int32_t, int32_t, float, float, double, uint32_t>;
  const auto keys = [](const std::vector<Call>& calls) {
    std::multiset<Key> k;
    for (const Call& c : calls)
    {
      if (c.kind != Call::kSetup)
        k.insert({c.kind, c.pixels, c.left, c.top, c.v.t[1], c.v.c[0], c.v.Depth(), Coverage(c)});
    }
    return k;
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const BandHeight bands(c.band_height);
    Options one;
    one.aa1 = c.aa1;
    Scene single(c.prim, c.v, one);
    const std::multiset<Key> want = keys(single.Draw());
    std::multiset<Key> got;
    int32_t pixels = 0;
    for (int32_t t = 0; t < c.threads; t++)
    {
      Options o = one;
      o.threads = c.threads;
      o.thread = t;
      Scene part(c.prim, c.v, o);
      const std::multiset<Key> k = keys(part.Draw());
      got.insert(k.begin(), k.end());
      pixels += part.pixels();
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(pixels, single.pixels());
    EXPECT_GT(pixels, 0);
  }
}

TEST_F(SW_SUITE(Rasterizer), EmptyListsDrawNothing)
{
  for (bool indexed : {true, false})
  {
    Options o;
    o.indexed = indexed;
    Scene scene(2, {Vert(0, 0), Vert(4, 0), Vert(0, 4)}, o);
    if (indexed)
      scene.Data().index_count = 0;
    else
      scene.Data().vertex_count = 0;
    scene.Data().pixels = 77;
    EXPECT_TRUE(scene.Draw().empty());
    EXPECT_EQ(scene.Data().pixels, 77);
  }
}

TEST_F(SW_SUITE(Rasterizer), UnindexedPrimitivesStepThroughTheVertices)
{
  Options o;
  o.indexed = false;
  Scene scene(2, {Vert(0, 0), Vert(4, 0), Vert(0, 4), Vert(10, 10), Vert(12, 10), Vert(10, 12)}, o);
  const std::vector<Call> calls = scene.Draw();
  EXPECT_EQ(SpanPixels(calls).size(), 10u + 3u);
}

} // namespace
} // namespace VEMUX_ISA
