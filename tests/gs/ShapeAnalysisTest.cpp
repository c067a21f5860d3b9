// Shapes of real draws: quads, overlap batches and gap-free coverage.
#include "GSDrawHelpers.h"

namespace {

class ShapeAnalysisTest : public GSDrawQueryTest
{
protected:
  void SetUp() override { SetUpDrawing(); }
};

// 8 pixels in 12.4.
constexpr uint16_t k8 = 128;

TEST_F(ShapeAnalysisTest, TrianglesFormQuadsInRowsAndColumns)
{
  struct Case
  {
    const char* what;
    std::vector<TestVertex> vertices;
    bool quads, strict;
  };
  const Case cases[] = {
    {"one pixel split on its diagonal", Square(0, 0, 16, 16), true, true},
    {"a convex quadrilateral", {{0, 0}, {64, 0}, {16, 48}, {64, 0}, {16, 48}, {80, 64}}, true, true},
    {"a folded quadrilateral", {{0, 0}, {64, 0}, {16, 48}, {64, 0}, {16, 48}, {0, 32}}, false, false},
    // The side products wrap at 32 bits: 60000 x 60000 reads as negative, so this convex
    // quadrilateral counts as folded.
    {"a quadrilateral too large for the side products", {{0, 0}, {60000, 60000}, {60000, 0}, {0, 0},
     {60000, 60000}, {0, 30000}}, false, false},
    {"two touching squares", Join({Square(0, 0, k8, k8), Square(k8, 0, 2 * k8, k8)}), true, false},
    {"two squares 8 pixels apart", Join({Square(0, 0, k8, k8), Square(2 * k8, 0, 3 * k8, k8)}), false, true},
    {"three touching squares",
     Join({Square(0, 0, k8, k8), Square(k8, 0, 2 * k8, k8), Square(2 * k8, 0, 3 * k8, k8)}), true, false},
    {"a column of squares", Join({Square(0, 0, k8, k8), Square(0, k8, k8, 2 * k8)}), true, false},
    {"the same square twice", Join({Square(0, 0, 2 * k8, 2 * k8), Square(0, 0, 2 * k8, 2 * k8)}), false, false},
    {"nine indices", Join({Square(0, 0, k8, k8), {{0, 0}, {k8, 0}, {0, k8}}}), false, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    DrawAndAsk(Primitives(GSPrimType::Triangle, c.vertices), [&](RecordingRenderer& r) {
      EXPECT_EQ(r.index_queue->count, c.vertices.size());
      EXPECT_EQ(r.TrianglesFormQuads(false), c.quads);
      EXPECT_EQ(r.TrianglesFormQuads(true), c.strict);
      // The answers are kept for the draw.
      r.quads = !c.quads;
      EXPECT_EQ(r.TrianglesFormQuads(false), !c.quads);
    });
  }
  // The next draw asks again.
  DrawAndAsk(Primitives(GSPrimType::Triangle, Square(0, 0, 16, 16)),
             [](RecordingRenderer& r) { EXPECT_TRUE(r.TrianglesFormQuads(false)); });
}

TEST_F(ShapeAnalysisTest, OverlapBatchesOfPointsSpritesAndLimits)
{
  struct Case
  {
    const char* what;
    uint64_t prim;
    std::vector<TestVertex> vertices;
    bool widen;
    bool record_batches;
    uint32_t limit;  // 0: none
    GSPrimOverlap result;
    std::vector<uint64_t> batches;
    uint32_t limit_after;
  };
  const std::vector<TestVertex> same_points = {{32, 32}, {32, 32}, {32, 32}};
  const std::vector<TestVertex> touching_sprites = {{0, 0}, {160, 160}, {160, 0}, {320, 160}};
  const Case cases[] = {
    // A zero-size box is grown to one unit, so points at one place overlap.
    {"points at one place", GSPrimType::Point, same_points, false, true, 0, kGSPrimOverlapSome, {1, 1, 1}, 0},
    {"sprites sharing an edge", GSPrimType::Sprite, touching_sprites, false, true, 0, kGSPrimOverlapNone, {2}, 0},
    {"the same, widened", GSPrimType::Sprite, touching_sprites, true, true, 0, kGSPrimOverlapSome, {1, 1}, 0},
    {"limit reached", GSPrimType::Sprite, touching_sprites, false, false, 1, kGSPrimOverlapSome, {}, 1},
    {"limit not reached", GSPrimType::Point, same_points, false, false, 5, kGSPrimOverlapSome, {}, 3},
    {"first overlap ends the walk", GSPrimType::Point, same_points, false, false, 0, kGSPrimOverlapSome, {}, 0},
    {"lines apart", GSPrimType::Line, {{0, 0}, {160, 0}, {0, 320}, {160, 320}}, false, true, 0,
     kGSPrimOverlapNone, {2}, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    DrawAndAsk(Primitives(c.prim, c.vertices), [&](RecordingRenderer& r) {
      r.coverage_alpha = c.widen;
      uint32_t limit = c.limit;
      EXPECT_EQ(r.BuildOverlapBatches(c.record_batches, false, 1.0f, c.limit ? &limit : nullptr), c.result);
      EXPECT_EQ(r.batch_sizes, c.batches);
      EXPECT_EQ(limit, c.limit_after);
      r.coverage_alpha = false;
    });
  }
}

TEST_F(ShapeAnalysisTest, BatchRectanglesAreScaledPixelsWithAMargin)
{
  // XYOFFSET of 16 pixels; the sprite covers pixels 16..48 and 16..32 after it.
  Write({{0x18, 256 | uint64_t{256} << 32}});
  const GifStream s = Primitives(GSPrimType::Sprite, {{512, 512}, {1024, 768}});
  for (const float scale : {1.0f, 2.0f})
  {
    SCOPED_TRACE(scale);
    DrawAndAsk(s, [&](RecordingRenderer& r) {
      EXPECT_EQ(r.BuildOverlapBatches(false, true, scale, nullptr), kGSPrimOverlapNone);
      ASSERT_EQ(r.batch_rects.size(), 1u);
      const GSRect& b = r.batch_rects[0];
      const GSRect expected = scale == 1.0f ? GSRect{15, 15, 49, 33} : GSRect{31, 31, 97, 65};
      EXPECT_EQ(b.left, expected.left);
      EXPECT_EQ(b.top, expected.top);
      EXPECT_EQ(b.right, expected.right);
      EXPECT_EQ(b.bottom, expected.bottom);
    });
  }
}

TEST_F(ShapeAnalysisTest, TrianglesBatchAsStripsFansMeshesAndQuads)
{
  // Sheared cells: vertex (i, j) of a grid at (512 i, 512 j + 256 i).
  auto grid = [](int i, int j, int dx = 0) {
    return TestVertex{static_cast<uint16_t>(512 * i + dx), static_cast<uint16_t>(512 * j + 256 * i)};
  };
  auto row = [&](int j, int dx = 0) {
    return std::vector<TestVertex>{grid(0, j, dx), grid(0, j + 1, dx), grid(1, j, dx),
                                   grid(1, j + 1, dx), grid(2, j, dx), grid(2, j + 1, dx)};
  };
  // One draw of several strips: a PRIM write starts each.
  auto strip_draw = [](std::vector<std::vector<TestVertex>> rows) {
    GifStream s;
    for (const auto& r : rows)
      s.Append(Primitives(GSPrimType::TriangleStrip, r));
    return s;
  };
  const std::vector<TestVertex> fan = {{0, 256}, {512, 0}, {640, 300}, {400, 600}};

  struct Case
  {
    const char* what;
    GifStream stream;
    bool debug_blend;
    GSPrimOverlap result;
    std::vector<uint64_t> batches;
  };
  const Case cases[] = {
    {"a strip", strip_draw({row(0)}), false, kGSPrimOverlapNone, {4}},
    {"the strip's triangles one by one", strip_draw({row(0)}), true, kGSPrimOverlapSome, {1, 2, 1}},
    {"a fan", Primitives(GSPrimType::TriangleFan, fan), false, kGSPrimOverlapNone, {2}},
    {"the fan's triangles one by one", Primitives(GSPrimType::TriangleFan, fan), true, kGSPrimOverlapSome, {1, 1}},
    // Two strips that share their long edge merge into one mesh.
    {"two strips sharing an edge", strip_draw({row(0), row(1)}), false, kGSPrimOverlapNone, {8}},
    {"two strips one unit apart", strip_draw({row(0), row(1, 1)}), false, kGSPrimOverlapSome, {4, 4}},
    {"rectangle pairs", Primitives(GSPrimType::Triangle, Join({Square(0, 0, k8, k8), Square(0, k8, k8, 2 * k8)})),
     true, kGSPrimOverlapNone, {4}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    g_gs_active_options.UseDebugBlend = c.debug_blend;
    DrawAndAsk(c.stream, [&](RecordingRenderer& r) {
      EXPECT_EQ(r.BuildOverlapBatches(true, false, 1.0f, nullptr), c.result);
      EXPECT_EQ(r.batch_sizes, c.batches);
    });
  }
}

TEST_F(ShapeAnalysisTest, KnownQuadsMakeOneBatchFromTheDrawBounds)
{
  DrawAndAsk(Primitives(GSPrimType::Triangle, Join({Square(0, 0, k8, k8), Square(k8, 0, 2 * k8, k8)})),
             [](RecordingRenderer& r) {
               ASSERT_TRUE(r.TrianglesFormQuads(false));
               EXPECT_EQ(r.BuildOverlapBatches(true, true, 1.0f, nullptr), kGSPrimOverlapNone);
               EXPECT_EQ(r.batch_sizes, std::vector<uint64_t>{4});
               ASSERT_EQ(r.batch_rects.size(), 1u);
               EXPECT_EQ(r.batch_rects[0].left, -1);
               EXPECT_EQ(r.batch_rects[0].right, 17);
               EXPECT_EQ(r.batch_rects[0].bottom, 9);
             });
  // The lists are emptied for the next draw.
  DrawAndAsk(Primitives(GSPrimType::Sprite, {{0, 0}, {16, 16}}), [](RecordingRenderer& r) {
    EXPECT_TRUE(r.batch_sizes.empty());
    EXPECT_TRUE(r.batch_rects.empty());
  });
}

TEST_F(ShapeAnalysisTest, QuickOverlapAnswersWithoutAWalkWhereItCan)
{
  struct Case
  {
    const char* what;
    uint64_t prim;
    std::vector<TestVertex> vertices;
    bool widen;
    GSPrimOverlap result;
  };
  const Case cases[] = {
    {"one sprite", GSPrimType::Sprite, {{0, 0}, {160, 160}}, false, kGSPrimOverlapNone},
    {"two sprites sharing an edge", GSPrimType::Sprite, {{0, 0}, {160, 160}, {160, 0}, {320, 160}}, false,
     kGSPrimOverlapNone},
    {"two overlapping sprites", GSPrimType::Sprite, {{0, 0}, {160, 160}, {80, 0}, {320, 160}}, false,
     kGSPrimOverlapSome},
    {"a quad", GSPrimType::Triangle, Square(0, 0, k8, k8), false, kGSPrimOverlapNone},
    {"a folded quad", GSPrimType::Triangle, {{0, 0}, {64, 0}, {16, 48}, {64, 0}, {16, 48}, {0, 32}}, false,
     kGSPrimOverlapUnknown},
    {"a quad with widened edges", GSPrimType::Triangle, Square(0, 0, k8, k8), true, kGSPrimOverlapUnknown},
    {"lines", GSPrimType::Line, {{0, 0}, {160, 0}, {0, 320}, {160, 320}}, false, kGSPrimOverlapUnknown},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    DrawAndAsk(Primitives(c.prim, c.vertices), [&](RecordingRenderer& r) {
      r.coverage_alpha = c.widen;
      EXPECT_EQ(r.QuickPrimitiveOverlap(false), c.result);
      r.coverage_alpha = false;
    });
  }
}

TEST_F(ShapeAnalysisTest, GapFreeCoverageOfSpritesTrianglesAndPoints)
{
  const uint16_t w640 = Px(640), row = Px(16);
  auto column = [&](uint16_t gap) {
    return std::vector<TestVertex>{{0, 0}, {w640, row}, {0, static_cast<uint16_t>(row + gap)},
                                   {w640, static_cast<uint16_t>(2 * row + gap)}};
  };
  struct Case
  {
    const char* what;
    uint64_t prim;
    std::vector<TestVertex> vertices;
    GSRect rect, unclipped;
    GSCoverageKind kind;
    GSPrimOverlap overlap = kGSPrimOverlapUnknown;  // only page columns answer it
  };
  const GSRect origin = {0, 0, 640, 32}, away = {0, 8, 640, 32};
  const Case cases[] = {
    {"full-width sprites in a column", GSPrimType::Sprite, column(0), origin, origin, kGSCoverageFull},
    {"the same away from the origin", GSPrimType::Sprite, column(0), away, origin, kGSCoverageSpritesWithoutGaps},
    {"a gap in the column", GSPrimType::Sprite, column(Px(2)), origin, origin, kGSCoverageGaps},
    {"one sprite at the origin", GSPrimType::Sprite, {{0, 0}, {Px(8), Px(8)}}, origin, {0, 0, 1, 1}, kGSCoverageFull},
    {"full-height sprites in a row", GSPrimType::Sprite, {{0, 0}, {Px(64), row}, {Px(64), 0}, {Px(128), row}},
     {0, 0, 128, 16}, {0, 0, 128, 16}, kGSCoverageFull},
    {"page-high sprites in page columns", GSPrimType::Sprite,
     {{0, 0}, {Px(64), Px(32)}, {Px(64), 0}, {Px(128), Px(32)}}, {0, 0, 128, 64}, {0, 0, 128, 64}, kGSCoverageFull,
     kGSPrimOverlapNone},
    {"a quad", GSPrimType::Triangle, Square(0, 0, k8, k8), origin, origin, kGSCoverageFull},
    {"a quad away from the origin", GSPrimType::Triangle, Square(0, 0, k8, k8), away, away, kGSCoverageGaps},
    {"quads away from the origin", GSPrimType::Triangle, Join({Square(0, 0, k8, k8), Square(k8, 0, 2 * k8, k8)}),
     away, away, kGSCoverageGaps},
    {"quads at the origin", GSPrimType::Triangle, Join({Square(0, 0, k8, k8), Square(k8, 0, 2 * k8, k8)}), origin,
     origin, kGSCoverageFull},
    {"one point", GSPrimType::Point, {{0, 0}}, origin, origin, kGSCoverageFull},
    {"two points", GSPrimType::Point, {{0, 0}, {16, 0}}, origin, origin, kGSCoverageGaps},
    {"lines", GSPrimType::Line, {{0, 0}, {160, 0}}, origin, origin, kGSCoverageGaps},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    DrawAndAsk(Primitives(c.prim, c.vertices), [&](RecordingRenderer& r) {
      r.renderer_rect = c.rect;
      r.renderer_rect_unclipped = c.unclipped;
      r.prim_overlap = kGSPrimOverlapUnknown;
      r.ClassifyGapFreeCoverage();
      EXPECT_EQ(r.coverage_kind, c.kind);
      EXPECT_EQ(r.prim_overlap, c.overlap);
    });
  }
}

} // namespace
