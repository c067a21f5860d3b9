// Primitive assembly of every PRIM type through GIF packets: culling edges, strip and fan
// bookkeeping, vertex-count limits and the bounds on buffers of dropped primitives.
#include "GSKickFixture.h"

#include <random>

namespace {

constexpr uint64_t kOffset8000 = 0x8000 | 0x8000ull << 32;
constexpr uint32_t kPrimAa1 = 0x80;

// A position relative to an XYOFFSET of (0x8000, 0x8000), in 12.4.
Pos Rel(int32_t x, int32_t y, uint32_t z = 0)
{
  return {0x8000 + x, 0x8000 + y, z};
}

struct CullCase
{
  const char* name;
  uint32_t prim;
  bool native_scale;
  bool coverage_alpha;
  std::vector<Pos> script;
  bool drawn;
  GSRect rect;
};

// Scissor 0-639 x 0-447: the 12.4 cull rectangle is (-8, -8, 10232, 7160).
const CullCase kCullCases[] = {
  {"point at the origin", GSPrimType::Point, true, false, {Rel(0, 0)}, true, {0, 0, 1, 1}},
  {"point half a pixel left", GSPrimType::Point, true, false, {Rel(-8, 0)}, true, {0, 0, 0, 1}},
  {"point past half a pixel left", GSPrimType::Point, true, false, {Rel(-9, 0)}, false, {}},
  {"point just inside the right edge", GSPrimType::Point, true, false, {Rel(10231, 0)}, true, {639, 0, 640, 1}},
  {"point on the right edge", GSPrimType::Point, true, false, {Rel(10232, 0)}, false, {}},
  {"line starting on the right edge", GSPrimType::Line, true, false, {Rel(10232, 0), Rel(10300, 0)}, false, {}},
  {"line starting just inside the right edge", GSPrimType::Line, true, false, {Rel(10231, 0), Rel(10300, 0)}, true,
   {639, 0, 640, 1}},
  {"line ending on the left edge", GSPrimType::Line, true, false, {Rel(-100, 0), Rel(-8, 0)}, true, {0, 0, 0, 1}},
  {"line ending past the left edge", GSPrimType::Line, true, false, {Rel(-100, 0), Rel(-9, 0)}, false, {}},
  {"zero-length line inside", GSPrimType::Line, true, false, {Rel(160, 160), Rel(160, 160)}, true, {10, 10, 11, 11}},
  {"zero-length line outside", GSPrimType::Line, true, false, {Rel(-160, 160), Rel(-160, 160)}, false, {}},
  {"line from inside to far outside", GSPrimType::Line, true, false, {Rel(16, 16), Rel(30000, 30000)}, true,
   {1, 1, 640, 448}},
  {"triangle inside one pixel column, native scale", GSPrimType::Triangle, true, false,
   {Rel(0x11, 0x10), Rel(0x1F, 0x10), Rel(0x11, 0x30)}, false, {}},
  {"triangle inside one pixel column, upscaled", GSPrimType::Triangle, false, false,
   {Rel(0x11, 0x10), Rel(0x1F, 0x10), Rel(0x11, 0x30)}, true, {1, 1, 2, 3}},
  {"whole-pixel triangle, native scale", GSPrimType::Triangle, true, false,
   {Rel(0x10, 0x10), Rel(0x30, 0x10), Rel(0x10, 0x30)}, true, {1, 1, 3, 3}},
  {"whole-pixel triangle, upscaled", GSPrimType::Triangle, false, false,
   {Rel(0x10, 0x10), Rel(0x30, 0x10), Rel(0x10, 0x30)}, true, {1, 1, 3, 3}},
  {"triangle starting on the right edge", GSPrimType::Triangle, true, false,
   {Rel(10232, 0), Rel(10300, 0), Rel(10232, 100)}, false, {}},
  {"triangle without coverage alpha ignores AA1", GSPrimType::Triangle | kPrimAa1, true, false,
   {Rel(10232, 0), Rel(10300, 0), Rel(10232, 100)}, false, {}},
  {"antialiased triangle widens by a pixel", GSPrimType::Triangle | kPrimAa1, true, true,
   {Rel(10232, 0), Rel(10300, 0), Rel(10232, 100)}, true, {639, 0, 640, 8}},
  {"triangle with two equal corners", GSPrimType::Triangle, true, false,
   {Rel(0, 0), Rel(0, 0), Rel(3000, 3000)}, false, {}},
  {"horizontal collinear triangle", GSPrimType::Triangle, true, false, {Rel(0, 0), Rel(160, 0), Rel(320, 0)}, false, {}},
  {"diagonal collinear triangle", GSPrimType::Triangle, true, false, {Rel(0, 0), Rel(160, 160), Rel(320, 320)}, true,
   {0, 0, 20, 20}},
  {"half-pixel sprite, native scale", GSPrimType::Sprite, true, false, {Rel(8, 8), Rel(24, 24)}, true, {1, 1, 2, 2}},
  {"half-pixel sprite, upscaled", GSPrimType::Sprite, false, false, {Rel(8, 8), Rel(24, 24)}, true, {0, 0, 2, 2}},
};

constexpr uint32_t kVerticesOf[8] = {1, 2, 2, 3, 3, 3, 2, 0};

// Labelled positions that never cull: a zigzag along x (a fan's centre sits apart, at label 1).
Pos V(uint32_t label, Pos::Form form = Pos::kKick)
{
  return Px(static_cast<int32_t>(10 * label), static_cast<int32_t>(10 * (label % 2)), label, form);
}
Pos Centre()
{
  return Px(300, 300, 1);
}

struct StripCase
{
  const char* name;
  uint32_t prim;
  std::vector<Pos> before;  // sent, then the queue is flushed once
  std::vector<Pos> after;   // sent, then the queue is flushed again
  std::vector<std::vector<uint32_t>> draws;  // labels of the indexed vertices of each draw
  std::vector<uint16_t> last_indices;
  std::vector<uint32_t> last_buffer;  // labels of the last draw's vertex buffer
};

const StripCase kStripCases[] = {
  {"strip of five", GSPrimType::TriangleStrip, {}, {V(1), V(2), V(3), V(4), V(5)},
   {{1, 2, 3, 2, 3, 4, 3, 4, 5}}, {0, 1, 2, 1, 2, 3, 2, 3, 4}, {1, 2, 3, 4, 5}},
  {"skipped strip vertex belongs to the next two triangles", GSPrimType::TriangleStrip, {},
   {V(1), V(2), V(3, Pos::kSkip), V(4), V(5)}, {{2, 3, 4, 3, 4, 5}}, {0, 1, 2, 1, 2, 3}, {2, 3, 4, 5}},
  {"two dropped strip triangles leave the buffer in place", GSPrimType::TriangleStrip, {},
   {V(1), V(2), V(3), V(4, Pos::kSkip), V(5, Pos::kNoKick), V(6)}, {{1, 2, 3, 4, 5, 6}}, {0, 1, 2, 3, 4, 5},
   {1, 2, 3, 4, 5, 6}},
  {"three dropped strip triangles move the next one down", GSPrimType::TriangleStrip, {},
   {V(1), V(2), V(3), V(4, Pos::kSkip), V(5, Pos::kSkip), V(6, Pos::kSkip), V(7)}, {{1, 2, 3, 5, 6, 7}},
   {0, 1, 2, 3, 4, 5}, {1, 2, 3, 5, 6, 7}},
  {"fan of five", GSPrimType::TriangleFan, {}, {Centre(), V(2), V(3), V(4), V(5)}, {{1, 2, 3, 1, 3, 4, 1, 4, 5}},
   {0, 1, 2, 0, 2, 3, 0, 3, 4}, {1, 2, 3, 4, 5}},
  {"skipped fan triangle keeps its vertex", GSPrimType::TriangleFan, {},
   {Centre(), V(2), V(3), V(4, Pos::kSkip), V(5)}, {{1, 2, 3, 1, 4, 5}}, {0, 1, 2, 0, 3, 4}, {1, 2, 3, 4, 5}},
  {"dropped fan triangles keep only their last vertex", GSPrimType::TriangleFan, {},
   {Centre(), V(2), V(3), V(4, Pos::kSkip), V(5, Pos::kNoKick), V(6)}, {{1, 2, 3, 1, 5, 6}}, {0, 1, 2, 0, 3, 4},
   {1, 2, 3, 5, 6}},
  {"fan flushed in the middle goes on", GSPrimType::TriangleFan, {Centre(), V(2), V(3), V(4)}, {V(5)},
   {{1, 2, 3, 1, 3, 4}, {1, 4, 5}}, {0, 1, 2}, {1, 4, 5}},
  {"fan flushed with only its centre", GSPrimType::TriangleFan, {Centre()}, {V(2), V(3)}, {{1, 2, 3}}, {0, 1, 2},
   {1, 2, 3}},
  {"triangle list carries its unfinished triangle", GSPrimType::Triangle, {V(1), V(2), V(3), V(4), V(5)}, {V(6)},
   {{1, 2, 3}, {4, 5, 6}}, {0, 1, 2}, {4, 5, 6}},
  {"strip flushed in the middle goes on", GSPrimType::TriangleStrip, {V(1), V(2), V(3), V(4)}, {V(5)},
   {{1, 2, 3, 2, 3, 4}, {3, 4, 5}}, {0, 1, 2}, {3, 4, 5}},
  {"line strip with two dropped segments", GSPrimType::LineStrip, {},
   {V(1), V(2), V(3, Pos::kSkip), V(4, Pos::kSkip), V(5)}, {{1, 2, 4, 5}}, {0, 1, 2, 3}, {1, 2, 4, 5}},
  {"line strip with one dropped segment", GSPrimType::LineStrip, {}, {V(1), V(2), V(3, Pos::kNoKick), V(4)},
   {{1, 2, 3, 4}}, {0, 1, 2, 3}, {1, 2, 3, 4}},
  {"line strip skipped at its second vertex", GSPrimType::LineStrip, {}, {V(1), V(2, Pos::kSkip), V(3)}, {{2, 3}},
   {0, 1}, {2, 3}},
  {"line from a no-kick and a kick vertex", GSPrimType::Line, {}, {V(1, Pos::kNoKick), V(2)}, {{1, 2}}, {0, 1},
   {1, 2}},
  {"no-kick second line vertex drops the pair", GSPrimType::Line, {}, {V(1), V(2, Pos::kNoKick), V(3), V(4)},
   {{3, 4}}, {0, 1}, {3, 4}},
  {"skipped second line vertex drops the pair", GSPrimType::Line, {}, {V(1), V(2, Pos::kSkip), V(3), V(4)},
   {{3, 4}}, {0, 1}, {3, 4}},
  {"skipped first line vertex still starts the line", GSPrimType::Line, {}, {V(1, Pos::kSkip), V(2)}, {{1, 2}},
   {0, 1}, {1, 2}},
  {"no-kick third triangle vertex drops the triangle", GSPrimType::Triangle, {},
   {V(1), V(2), V(3, Pos::kNoKick), V(4), V(5), V(6)}, {{4, 5, 6}}, {0, 1, 2}, {4, 5, 6}},
  {"no-kick vertices then a kick make a triangle", GSPrimType::Triangle, {},
   {V(1, Pos::kNoKick), V(2, Pos::kNoKick), V(3)}, {{1, 2, 3}}, {0, 1, 2}, {1, 2, 3}},
  {"points draw one vertex each, skipped ones none", GSPrimType::Point, {},
   {V(1), V(2, Pos::kSkip), V(3, Pos::kNoKick), V(4, Pos::kRegister)}, {{1, 4}}, {0, 1}, {1, 4}},
  {"sprites pair their vertices", GSPrimType::Sprite, {}, {V(1), V(2), V(3, Pos::kSkip), V(4), V(5), V(6, Pos::kSkip)},
   {{1, 2, 3, 4}}, {0, 1, 2, 3}, {1, 2, 3, 4}},
};

} // namespace

using PrimitiveAssembly = KickTest;

TEST_F(PrimitiveAssembly, CullingAtTheScissorEdgesRoundingAndDegenerateTests)
{
  for (const CullCase& c : kCullCases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    SetUpDrawing();
    gs->native_scale = c.native_scale;
    gs->coverage_alpha = c.coverage_alpha;
    Write({{0x18, kOffset8000}, {0x00, c.prim}});
    Positions(c.script);
    Flush();
    if (!c.drawn)
    {
      EXPECT_TRUE(gs->draws.empty());
      continue;
    }
    ASSERT_EQ(gs->draws.size(), 1u);
    EXPECT_EQ(gs->draws[0].indices.size(), kVerticesOf[c.prim & 7]);
    const GSRect& r = gs->draws[0].rect;
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom);
  }
}

TEST_F(PrimitiveAssembly, StripsFansAndListsIndexAndKeepTheirVertices)
{
  for (const StripCase& c : kStripCases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    SetUpDrawing();
    Write({{0x00, c.prim}});
    Positions(c.before);
    Flush();
    Positions(c.after);
    Flush();
    ASSERT_EQ(gs->draws.size(), c.draws.size());
    for (size_t i = 0; i < c.draws.size(); i++)
      EXPECT_EQ(IndexedLabels(gs->draws[i]), c.draws[i]) << "draw " << i;
    if (gs->draws.empty())
      continue;
    const RecordedDraw& last = gs->draws.back();
    EXPECT_EQ(last.indices, c.last_indices);
    std::vector<uint32_t> buffer;
    for (const GSDrawVertex& v : last.vertices)
      buffer.push_back(v.Z);
    EXPECT_EQ(buffer, c.last_buffer);
  }
}

// Random strips and fans against a plain model: a strip's primitive is its last n vertices, a
// fan's the centre and its last two, and a primitive is drawn unless its completing vertex is
// skipped or no-kick, two corners coincide, it has no width or height, or it lies wholly off
// the scissor. Flushes and PRIM writes fall anywhere.
TEST_F(PrimitiveAssembly, RandomStripsAndFansDrawWhatAPlainModelDraws)
{
  const uint32_t types[] = {GSPrimType::LineStrip, GSPrimType::TriangleStrip, GSPrimType::TriangleFan};
  std::mt19937 rng(1234);
  for (uint32_t type : types)
  {
    for (int round = 0; round < 20; round++)
    {
      SCOPED_TRACE(testing::Message() << "type " << type << " round " << round);
      Restart();
      SetUpDrawing();
      Write({{0x00, type}});
      const uint32_t n = type == GSPrimType::LineStrip ? 2 : 3;

      struct Corner
      {
        int32_t x, y;
        uint32_t label;
      };
      std::vector<Corner> since_start;
      std::vector<std::vector<uint32_t>> expected;
      for (uint32_t label = 1; label <= 400; label++)
      {
        const uint32_t event = rng() % 100;
        if (event < 3)
        {
          Write({{0x00, type}});
          since_start.clear();
        }
        else if (event < 8)
        {
          Flush();
        }
        // Few distinct positions, so that equal corners and flat triangles happen.
        const bool far = rng() % 4 == 0;
        const int32_t x = (far ? 2000 : 0) + static_cast<int32_t>(rng() % 6) * 7;
        const int32_t y = (far ? 2000 : 0) + static_cast<int32_t>(rng() % 6) * 5;
        const uint32_t f = rng() % 10;
        const Pos::Form form = f < 6 ? Pos::kKick : f < 7 ? Pos::kRegister : f < 8 ? Pos::kSkip : Pos::kNoKick;
        Positions({Px(x, y, label, form)});

        since_start.push_back({x, y, label});
        if (since_start.size() < n)
          continue;
        Corner c[3];
        for (uint32_t k = 0; k < n; k++)
          c[k] = since_start[since_start.size() - n + k];
        if (type == GSPrimType::TriangleFan)
          c[0] = since_start[0];
        bool drawn = form == Pos::kKick || form == Pos::kRegister;
        bool all_far = true;
        int32_t x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
        for (uint32_t k = 0; k < n; k++)
        {
          all_far &= c[k].x >= 2000;
          x0 = std::min(x0, c[k].x);
          x1 = std::max(x1, c[k].x);
          y0 = std::min(y0, c[k].y);
          y1 = std::max(y1, c[k].y);
          for (uint32_t j = 0; j < k && n == 3; j++)
            drawn &= c[j].x != c[k].x || c[j].y != c[k].y;
        }
        drawn &= !all_far && (n == 2 || (x0 < x1 && y0 < y1));
        if (drawn)
        {
          std::vector<uint32_t> labels;
          for (uint32_t k = 0; k < n; k++)
            labels.push_back(c[k].label);
          expected.push_back(labels);
        }
      }
      Flush();

      std::vector<std::vector<uint32_t>> got;
      for (const RecordedDraw& d : gs->draws)
      {
        const std::vector<uint32_t> labels = IndexedLabels(d);
        for (size_t i = 0; i + n <= labels.size(); i += n)
          got.emplace_back(labels.begin() + static_cast<std::ptrdiff_t>(i),
                           labels.begin() + static_cast<std::ptrdiff_t>(i + n));
      }
      EXPECT_EQ(got, expected);
    }
  }
}

TEST_F(PrimitiveAssembly, DroppedStripAndFanPrimitivesDoNotGrowTheBuffers)
{
  struct Case
  {
    const char* name;
    uint32_t prim;
    uint64_t scissor;
    int32_t first;  // offset of the first three vertices
    int32_t far;    // offset of the rest
  };
  // A fan's triangles all hold its centre, so its centre lies off the scissor too.
  const Case cases[] = {
    {"line strip off the scissor", GSPrimType::LineStrip, Scissor(0, 639, 0, 447), 0, 2000},
    {"triangle strip off the scissor", GSPrimType::TriangleStrip, Scissor(0, 639, 0, 447), 0, 2000},
    {"triangle fan off the scissor", GSPrimType::TriangleFan, Scissor(0, 639, 0, 447), 2000, 2000},
    {"triangle strip in an empty scissor", GSPrimType::TriangleStrip, Scissor(10, 5, 0, 447), 0, 0},
    {"triangle fan in an empty scissor", GSPrimType::TriangleFan, Scissor(10, 5, 0, 447), 0, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    SetUpDrawing();
    Write({{0x40, c.scissor}, {0x00, c.prim}});
    const uint32_t limit = gs->vertex_limit;
    RegisterPositions(0, 3, c.first);
    RegisterPositions(3, 30000, c.far);
    // A few vertices stay (those of the last drawn primitives), not thirty thousand.
    EXPECT_EQ(gs->vertex_limit, limit);
    EXPECT_LE(gs->vertex_queue->tail, 8u);
  }
}

TEST_F(PrimitiveAssembly, EachClassFlushesAtItsVertexCount)
{
  struct Case
  {
    const char* name;
    uint32_t prim;
    uint32_t vertices;  // sent in all
    uint32_t drawn_indices;
    uint32_t queued_indices;
  };
  const Case cases[] = {
    {"line strip", GSPrimType::LineStrip, 0x3FFB + 1, 2 * (0x3FFB - 1), 2},
    {"triangle list", GSPrimType::Triangle, 0xFFFC + 3, 0xFFFC, 3},
    {"sprite", GSPrimType::Sprite, 0x7FFE + 2, 0x7FFE, 2},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    SetUpDrawing();
    Write({{0x00, c.prim}});
    RegisterPositions(0, c.vertices, 0);
    ASSERT_EQ(Reasons(), std::vector<uint32_t>{GSFlushReason::VERTEXCOUNT});
    EXPECT_EQ(gs->draws[0].indices.size(), c.drawn_indices);
    EXPECT_EQ(gs->index_queue->count, c.queued_indices);
  }
}

TEST_F(PrimitiveAssembly, RunsCrossingTheVertexCountDrawAndGoOn)
{
  SetUpDrawing();
  Write({{0x00, GSPrimType::LineStrip}});
  GifStream s;
  const uint32_t triplets = 0x3FFB + 3;
  s.Tag(triplets, GifStream::kPacked, {GIFPackedReg::STQ, GIFPackedReg::RGBA, GIFPackedReg::XYZ2});
  for (uint32_t i = 0; i < triplets; i++)
  {
    s.PackedSTQ(0.5f, 0.5f, 1.0f).PackedRGBA(1, 2, 3, 4);
    s.PackedXYZ2(static_cast<uint16_t>(16 * (i % 500)), static_cast<uint16_t>(16 * ((i % 2) * 5 + i / 500)), i);
  }
  Send(s);
  ASSERT_EQ(Reasons(), std::vector<uint32_t>{GSFlushReason::VERTEXCOUNT});
  EXPECT_EQ(gs->draws[0].indices.size(), 2u * (0x3FFB - 1));
  EXPECT_EQ(IndexedLabels(gs->draws[0]).back(), 0x3FFAu);
  // The segments after the flush start from the last vertex drawn.
  EXPECT_EQ(gs->index_queue->count, 6u);
  EXPECT_EQ(QueuedLabels(), (std::vector<uint32_t>{0x3FFA, 0x3FFB, 0x3FFC, 0x3FFD}));
}

// A fan whose triangles are dropped right at the vertex-count limit flushes there, so its next
// triangle's indices still fit 16 bits.
TEST_F(PrimitiveAssembly, FanDroppedAtTheVertexCountFlushes)
{
  SetUpDrawing();
  Write({{0x00, GSPrimType::TriangleFan}});
  // The centre and 0xFFFA vertices: 0xFFF9 triangles, leaving tail at 0xFFFB.
  Positions({Px(300, 300, 0xABCDE)});
  RegisterPositions(1, 0xFFFA, 0);
  ASSERT_TRUE(gs->draws.empty());
  ASSERT_EQ(gs->vertex_queue->tail, 0xFFFBu);
  Positions({Px(1, 1, 0x12345, Pos::kSkip)});
  ASSERT_EQ(Reasons(), std::vector<uint32_t>{GSFlushReason::VERTEXCOUNT});
  EXPECT_EQ(gs->draws[0].indices.size(), 3u * 0xFFF9);
  // The centre and the skipped vertex go on into the next draw.
  EXPECT_EQ(QueuedLabels(), (std::vector<uint32_t>{0xABCDE, 0x12345}));
  Positions({Px(2, 3, 0x777)});
  Flush();
  ASSERT_EQ(gs->draws.size(), 2u);
  EXPECT_EQ(gs->draws[1].indices, (std::vector<uint16_t>{0, 1, 2}));
}
