// Corners, screen and texture rectangles of draws that are one rectangle.
#include "GSDrawHelpers.h"

#include <cmath>

namespace {

class QuadCornersTest : public GSDrawQueryTest
{
protected:
  void SetUp() override
  {
    SetUpDrawing();
    Write({{0x06, Tex0Reg(4, 4)}});
  }
};

void ExpectRect(const GSRectF& r, float left, float top, float right, float bottom)
{
  EXPECT_FLOAT_EQ(r.left, left);
  EXPECT_FLOAT_EQ(r.top, top);
  EXPECT_FLOAT_EQ(r.right, right);
  EXPECT_FLOAT_EQ(r.bottom, bottom);
}

TEST_F(QuadCornersTest, SpriteRectanglesKeepOrOrderTheirOrientation)
{
  // From (10, 10) to (2, 20) pixels, u from 0 to 8 texels and v from 0 to 16.
  const GifStream s = Primitives(GSPrimType::Sprite | kTME | kFST,
                                 {{Px(10), Px(10), 0x80808080, 0, 0}, {Px(2), Px(20), 0x80808080, 8 * 16, 16 * 16}});
  DrawAndAsk(s, [](RecordingRenderer& r) {
    GSDrawVertex a, b;
    ASSERT_TRUE(r.QuadFromPrimitive(r.vertex_queue->buffer.get(), r.index_queue->buffer.get(), a, b));
    EXPECT_EQ(a.X, Px(10));
    EXPECT_EQ(b.X, Px(2));
    GSRectF rect, tex;
    r.RectAndTexRectOfQuad(a, b, rect, tex, true);
    ExpectRect(rect, 2, 10, 10, 20);
    ExpectRect(tex, 8, 0, 0, 16);  // mirrored in x
    r.RectAndTexRectOfQuad(a, b, rect, tex, false);
    ExpectRect(rect, 2, 10, 10, 20);
    ExpectRect(tex, 0, 0, 8, 16);
  });
}

TEST_F(QuadCornersTest, PerspectiveCornersDivideByTheirQ)
{
  GSDrawVertex a{}, b{};
  a.S = 0.25f;
  a.T = 0.5f;
  a.Q = 2.0f;
  b.S = 0.5f;
  b.T = 1.0f;
  b.Q = 1.0f;
  b.X = b.Y = Px(4);
  struct Case
  {
    uint32_t prim;
    float left, top;  // of the first corner (texture size 16 x 16)
  };
  // A sprite's first corner divides by the second corner's Q; a triangle corner by its own.
  const Case cases[] = {{GSPrimType::Sprite, 4, 8}, {GSPrimType::Triangle, 2, 4}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.prim);
    const std::vector<TestVertex> vertices =
      c.prim == GSPrimType::Sprite ? std::vector<TestVertex>{{0, 0}, {Px(4), Px(4)}} : Square(0, 0, Px(4), Px(4));
    DrawAndAsk(Primitives(c.prim | kTME, vertices), [&](RecordingRenderer& r) {
      GSRectF rect, tex;
      r.RectAndTexRectOfQuad(a, b, rect, tex, true);
      ExpectRect(tex, c.left, c.top, 8, 16);
      ExpectRect(rect, 0, 0, 4, 4);
    });
  }
}

TEST_F(QuadCornersTest, TrianglePairsGiveTheirRightAngleCorners)
{
  // A rectangle whose texture follows its positions (u = x, v = y), and the same with the
  // second triangle's end of the diagonal at another u.
  std::vector<TestVertex> square = Square(0, 0, Px(8), Px(8));
  for (TestVertex& v : square)
  {
    v.u = v.x;
    v.v = v.y;
  }
  std::vector<TestVertex> torn = square;
  torn[4].u += 16;

  struct Case
  {
    const char* what;
    uint64_t prim;
    const std::vector<TestVertex>& vertices;
    bool found;
  };
  const std::vector<TestVertex> slanted = {{0, 0}, {Px(8), Px(1)}, {0, Px(8)}, {Px(8), Px(1)}, {0, Px(8)}, {Px(8), Px(8)}};
  const Case cases[] = {
    {"untextured", GSPrimType::Triangle, torn, true},
    {"textured, texture following", GSPrimType::Triangle | kTME | kFST, square, true},
    {"textured, diagonal torn in u", GSPrimType::Triangle | kTME | kFST, torn, false},
    {"not a rectangle", GSPrimType::Triangle, slanted, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    DrawAndAsk(Primitives(c.prim, c.vertices), [&](RecordingRenderer& r) {
      GSDrawVertex a{}, b{};
      EXPECT_EQ(r.QuadFromPrimitive(r.vertex_queue->buffer.get(), r.index_queue->buffer.get(), a, b), c.found);
      if (c.found)
      {
        EXPECT_EQ(a.X, 0);
        EXPECT_EQ(a.Y, 0);
        EXPECT_EQ(b.X, Px(8));
        EXPECT_EQ(b.Y, Px(8));
      }
    });
  }
}

TEST(QuadSnap, RectanglesSnapToTheCoveredPixelsAndTexturesFollow)
{
  struct Case
  {
    const char* what;
    GSRectF rect, tex;
    bool restore;
    GSRectF snapped, snapped_tex;
  };
  const Case cases[] = {
    {"inside", {0.5f, 0.5f, 4, 4}, {0, 0, 7, 7}, false, {1, 1, 3, 3}, {1, 1, 5, 5}},
    {"mirrored, orientation restored", {4, 0.5f, 0.5f, 4}, {7, 0, 0, 7}, true, {3, 1, 1, 3}, {5, 1, 1, 5}},
    {"mirrored, left ordered", {4, 0.5f, 0.5f, 4}, {7, 0, 0, 7}, false, {1, 1, 3, 3}, {1, 1, 5, 5}},
    // No width: the texture keeps its x lanes instead of becoming infinite or NaN.
    {"no width", {2, 1, 2, 5}, {3, 0, 3, 8}, false, {2, 1, 1, 4}, {3, 0, 3, 6}},
    {"no height", {1, 3, 5, 3}, {0, 4, 8, 6}, false, {1, 3, 4, 2}, {0, 4, 6, 6}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    GSRectF rect = c.rect, tex = c.tex;
    GSState::SnapRectToPixelGrid(rect, tex, c.restore);
    ExpectRect(rect, c.snapped.left, c.snapped.top, c.snapped.right, c.snapped.bottom);
    ExpectRect(tex, c.snapped_tex.left, c.snapped_tex.top, c.snapped_tex.right, c.snapped_tex.bottom);
    for (float v : {tex.left, tex.top, tex.right, tex.bottom})
      EXPECT_TRUE(std::isfinite(v));
  }
}

} // namespace
