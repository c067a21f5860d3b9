// Perspective coordinates too far outside the texture are clamped per primitive before the draw.
#include "SWTestSupport.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace VEMUX_ISA {
namespace {

// A 64 x 64 texture: the limit of a normalised coordinate is 32766 / 64.
constexpr float kLimit = 32766.0f / 64.0f;

struct Stq
{
  float s, t, q;
};

// The GS vertex queue and the tracker's texture range as the set-up found them.
struct Seen
{
  std::vector<Stq> vertices;
  std::vector<uint16_t> indices;
  float min_t[4], max_t[4];
  uint32_t eq;
};

class TextureCoordinateLimit : public SWRendererTest
{
protected:
  // Draws triangles of the given coordinates (three per triangle) with CLAMP and returns what the
  // set-up saw.
  Seen Draw(uint64_t clamp, const std::vector<Stq>& stq)
  {
    Restart();
    SetUpDrawing();
    Write({{0x06, 0x2000 | 1ull << 14 | 6ull << 26 | 6ull << 30}, {0x08, clamp}, {0x00, kTriangle | kTme}});
    std::vector<Vtx> vertices;
    for (size_t i = 0; i < stq.size(); i++)
    {
      // Distinct depths keep the coordinates as they were sent.
      Vtx v{static_cast<float>(i % 3 == 1 ? 16 : 0), static_cast<float>(i % 3 == 2 ? 16 : 0),
            static_cast<uint32_t>(i + 1)};
      v.s = stq[i].s;
      v.t = stq[i].t;
      v.q = stq[i].q;
      vertices.push_back(v);
    }
    Seen seen{};
    gs->before_setup = [&seen](TestRendererSW& r, GSRendererSW::SharedData&) {
      for (uint32_t i = 0; i < r.vertex_queue->tail; i++)
      {
        const GSDrawVertex& v = r.vertex_queue->buffer[i];
        seen.vertices.push_back({v.S, v.T, v.Q});
      }
      seen.indices.assign(r.index_queue->buffer.get(), r.index_queue->buffer.get() + r.index_queue->count);
      for (int l = 0; l < 4; l++)
      {
        seen.min_t[l] = r.vertex_trace.min.t[l];
        seen.max_t[l] = r.vertex_trace.max.t[l];
      }
      seen.eq = r.vertex_trace.eq;
    };
    Vertices(vertices);
    Flush();
    EXPECT_EQ(gs->made.size(), 1u);
    return seen;
  }
};

using SW_SUITE(TextureCoordinateLimit) = TextureCoordinateLimit;

uint64_t WrapModes(uint32_t wms, uint32_t wmt)
{
  return wms | wmt << 2;
}

void ExpectSame(const std::vector<Stq>& got, const std::vector<Stq>& expected)
{
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); i++)
  {
    SCOPED_TRACE(i);
    if (std::isnan(expected[i].s))
      EXPECT_TRUE(std::isnan(got[i].s));
    else
      EXPECT_EQ(got[i].s, expected[i].s);
    EXPECT_EQ(got[i].t, expected[i].t);
    EXPECT_EQ(got[i].q, expected[i].q);
  }
}

TEST_F(SW_SUITE(TextureCoordinateLimit), PrimitivesReachingTheLimitAreClampedOnClampingAxes)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case
  {
    const char* name;
    uint64_t clamp;
    std::vector<Stq> in, out;
  };
  const Case cases[] = {
    {"the far primitive is clamped, the near one kept",
     WrapModes(1, 1),
     {{0.5f, 0.25f, 1}, {1200, 0.25f, 2}, {1, 0.25f, 2}, {0.5f, 0.5f, 1}, {0.25f, 0.5f, 1}, {0.5f, 0.25f, 1}},
     {{kLimit, 0.25f, 1}, {kLimit * 2, 0.25f, 2}, {kLimit * 2, 0.25f, 2}, {0.5f, 0.5f, 1}, {0.25f, 0.5f, 1},
      {0.5f, 0.25f, 1}}},
    {"both axes: Q becomes 1", WrapModes(2, 1), {{-600, 0.25f, 1}, {0, 700, 1}, {0, 0, 2}},
     {{-kLimit, kLimit, 1}, {-kLimit, kLimit, 1}, {-kLimit, kLimit, 1}}},
    {"both ends reached: 0", WrapModes(1, 1), {{-600, 0, 1}, {600, 0, 1}, {0, 0, 1}}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
    {"repeating axes are left", WrapModes(0, 1), {{0.5f, 600, 1}, {1200, 0.25f, 2}, {1, 0.25f, 2}},
     {{0.5f, 600, 1}, {1200, 0.25f, 2}, {1, 0.25f, 2}}},
    {"a NaN is 0 on any axis", WrapModes(0, 0), {{nan, 0.25f, 1}, {0.5f, 0.25f, 2}, {1, 0.25f, 2}},
     {{0, 0.25f, 1}, {0, 0.25f, 2}, {0, 0.25f, 2}}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const Seen seen = Draw(c.clamp, c.in);
    ExpectSame(seen.vertices, c.out);
    // The draw is unindexed afterwards.
    ASSERT_EQ(seen.indices.size(), c.in.size());
    for (size_t i = 0; i < seen.indices.size(); i++)
      EXPECT_EQ(seen.indices[i], i);
  }
}

TEST_F(SW_SUITE(TextureCoordinateLimit), OnlyTheHorizontalRangeStartsARewrite)
{
  // T is far beyond the limit on a clamping axis, but S stays in range: nothing is rewritten.
  const std::vector<Stq> in = {{0.5f, 900, 1}, {0.25f, 0.5f, 1}, {0.5f, 0.25f, 1}, {0.5f, 0.5f, 1},
                               {0.25f, 0.5f, 1}, {0.5f, 0.25f, 1}};
  const Seen seen = Draw(WrapModes(1, 1), in);
  ExpectSame(seen.vertices, in);
}

TEST_F(SW_SUITE(TextureCoordinateLimit), TheTrackerRangeDescribesTheRewrittenCoordinates)
{
  const Seen seen = Draw(WrapModes(1, 1), {{0.5f, 0.25f, 1}, {1200, 0.25f, 2}, {1, 0.25f, 2}});
  // S/Q is the limit at every vertex, T/Q 0.25 or 0.125; Q 1 or 2.
  EXPECT_EQ(seen.min_t[0], kLimit * 64);
  EXPECT_EQ(seen.max_t[0], kLimit * 64);
  EXPECT_EQ(seen.min_t[1], 0.125f * 64);
  EXPECT_EQ(seen.max_t[1], 0.25f * 64);
  EXPECT_EQ(seen.min_t[2], 1.0f);
  EXPECT_EQ(seen.max_t[2], 2.0f);
  EXPECT_TRUE(seen.eq & (1u << 20));   // S equal
  EXPECT_FALSE(seen.eq & (1u << 21));  // T not
  EXPECT_FALSE(seen.eq & (1u << 22));  // Q not
}

} // namespace
} // namespace VEMUX_ISA
