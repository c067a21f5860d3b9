// Texel rounding of queued UV sprites: the nearest form snaps U and V to the whole texels of the
// pixels each sprite covers, the linear form pulls the far edge in by half a texel.
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"

#include "vemux/GS/GSFullFrameHooks.h"

#include <array>

namespace {

class SpriteTexelsTest : public RendererTest
{
protected:
  SpriteTexelsTest() { MakeRenderer<GSRendererHW>(); }
  ~SpriteTexelsTest() override
  {
    GSSetRoundSpriteUOnly(false);
    GSHudSpritesClear();
  }

  GSRendererHW& hw() { return *static_cast<GSRendererHW*>(g_active_gs_renderer); }

  // Queues one UV sprite (12.4 positions, 10.4 texels) without drawing it; returns its vertices.
  GSDrawVertex* Queue(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t u0, uint16_t v0, uint16_t u1,
                      uint16_t v1)
  {
    hw().FlushPending(GSFlushReason::CONTEXTCHANGE);
    TestVertex a{x0, y0}, b{x1, y1};
    a.u = u0;
    a.v = v0;
    b.u = u1;
    b.v = v1;
    const GifStream s = Primitives(GSPrimType::Sprite | kTME | kFST, {a, b});
    hw().TransferPackets(s.data(), s.qwords());
    return hw().vertex_queue->buffer.get() + hw().vertex_queue->tail - 2;
  }
};

struct Case
{
  const char* name;
  uint16_t x1, y1;         // from (0, 0), 12.4
  uint16_t u0, v0, u1, v1; // 10.4
  uint8_t snap;
  bool hud, u_only, nearest;
  uint16_t ru0, rv0, ru1, rv1;
};

const Case kTexelCases[] = {
  {"16 x 16 pixels over 16 texels stay whole", 256, 256, 0, 0, 256, 256, 0, false, false, true, 0, 0, 256, 256},
  {"mapped backwards in U", 256, 256, 256, 0, 0, 256, 0, false, false, true, 271, 0, 16, 256},
  {"mapped backwards in U with the snap", 256, 256, 256, 0, 0, 256, 1, false, false, true, 272, 0, 16, 256},
  {"a HUD sprite keeps U under the snap, V is rounded", 256, 256, 3, 5, 250, 250, 1, true, false, true, 3, 0, 250, 240},
  {"off-grid texels snap to whole ones", 256, 256, 7, 9, 263, 265, 0, false, false, true, 0, 0, 256, 256},
  {"V stretched 2x under the U-only hook, half-pixel grid", 256, 256, 0, 0, 256, 512, 0, false, true, true, 0, 0, 256,
   512},
  {"no width: left as it is", 0, 256, 8, 8, 100, 100, 0, false, false, true, 8, 8, 100, 100},
  {"linear: the far edge half a texel in", 256, 256, 0, 0, 256, 256, 0, false, false, false, 0, 0, 248, 248},
  {"linear: backwards U left alone", 256, 256, 256, 0, 0, 256, 0, false, false, false, 256, 0, 0, 248},
  {"linear: texels over two pixels more than the pixels", 256, 256, 0, 0, 512, 256, 0, false, false, false, 0, 0, 512,
   248},
  {"linear: V stretched under the U-only hook left alone", 256, 256, 0, 0, 256, 512, 0, false, true, false, 0, 0, 248,
   512},
};

} // namespace

TEST_F(SpriteTexelsTest, QueuedSpritesTakeTheTexelsOfThePixelsTheyCover)
{
  for (const Case& c : kTexelCases)
  {
    SCOPED_TRACE(c.name);
    GSSetRoundSpriteUOnly(c.u_only);
    GSHudSpritesClear();
    // The vertex kick culls a sprite of no width: such a sprite is made in the queue.
    GSDrawVertex* v = Queue(0, 0, c.x1 == 0 ? 256 : c.x1, c.y1, c.u0, c.v0, c.u1, c.v1);
    if (c.x1 == 0)
      v[1].X = v[0].X;
    if (c.hud)
      GSHudSpriteInsert(uint64_t{v[0].X} | uint64_t{v[1].X} << 16 | uint64_t{v[0].U} << 32 | uint64_t{v[1].U} << 48);
    hw().m_sprite_cov_snap = c.snap;
    if (c.nearest)
      hw().RoundSpriteTexelsNearest();
    else
      hw().NudgeSpriteTexelsLinear();
    EXPECT_EQ(v[0].U, c.ru0);
    EXPECT_EQ(v[0].V, c.rv0);
    EXPECT_EQ(v[1].U, c.ru1);
    EXPECT_EQ(v[1].V, c.rv1);
  }
  hw().vertex_queue->tail = 0;
}

TEST_F(SpriteTexelsTest, LinearSpritesAtScaleReadNoTexelPastTheirLast)
{
  // 100 pixels over 100 texels at scale 2: f' = 99 x 100 / 99.5, so the far U is 1591 sixteenths.
  GSDrawVertex* v = Queue(0, 0, Px(100), Px(1), 0, 0, Px(100), Px(100));
  hw().AdjustLinearSpriteTexels(2.0f);
  EXPECT_EQ(v[1].U, 1591);
  EXPECT_EQ(v[1].V, Px(100));  // one pixel high: left alone
  // One texel wide: left alone.
  v = Queue(0, 0, Px(100), Px(100), 0, 0, Px(1), Px(100));
  hw().AdjustLinearSpriteTexels(2.0f);
  EXPECT_EQ(v[1].U, Px(1));
  EXPECT_EQ(v[1].V, 1591);
  hw().vertex_queue->tail = 0;
}

namespace {

// A UV vertex at pixel (x, y) reading texel (u, v), both 12.4.
GSDrawVertex UvVertex(uint16_t x, uint16_t y, uint16_t u, uint16_t v)
{
  GSDrawVertex d{};
  d.X = x, d.Y = y, d.U = u, d.V = v, d.Q = 1.0f;
  return d;
}

} // namespace

TEST_F(SpriteTexelsTest, TriangleListsQualifyAsSpritesWhenEachIsHalfARectangle)
{
  const uint64_t triangles = GSPrimType::Triangle | kTME | kFST;
  const auto quad = [](uint16_t x0, uint16_t x1) {
    const uint16_t y0 = Px(8), y1 = Px(40);
    return std::vector<GSDrawVertex>{UvVertex(x0, y0, x0, y0), UvVertex(x1, y0, x1, y0), UvVertex(x0, y1, x0, y1),
                                     UvVertex(x1, y0, x1, y0), UvVertex(x0, y1, x0, y1), UvVertex(x1, y1, x1, y1)};
  };
  std::vector<GSDrawVertex> two = quad(Px(8), Px(40));
  const std::vector<GSDrawVertex> second = quad(Px(40), Px(72));
  two.insert(two.end(), second.begin(), second.end());
  SetQueue(hw(), triangles, two);
  EXPECT_TRUE(hw().SpriteFilterTrianglesQualify());

  std::vector<GSDrawVertex> skewed = quad(Px(8), Px(40));
  skewed[5].U = Px(41);  // the vertical edge's ends differ in U
  SetQueue(hw(), triangles, skewed);
  EXPECT_FALSE(hw().SpriteFilterTrianglesQualify());

  // Three vertices on one vertical line: a degenerate triangle, not half a rectangle.
  SetQueue(hw(), triangles, {UvVertex(Px(8), Px(8), 0, 0), UvVertex(Px(8), Px(24), 0, 0), UvVertex(Px(8), Px(40), 0, 0)});
  EXPECT_FALSE(hw().SpriteFilterTrianglesQualify());
  ClearQueue(hw());
}

TEST_F(SpriteTexelsTest, SpritesReadingHalfAPageEachCollapseIntoOne)
{
  // A C32 frame: pages of 64 x 32, so half a page is 32 x 16 texels.
  hw().m_draw_regs.FRAME = GIFRegFRAME{.U64 = Frame(0, 10, GSPsm::C_32)};
  hw().m_draw_regs.TEX0 = GIFRegTEX0{.U64 = Tex0Reg(7, 7) | 0x2800};
  for (const uint16_t last_height : {Px(16), Px(15)})
  {
    SCOPED_TRACE(last_height);
    std::vector<GSDrawVertex> sprites;
    for (uint16_t i = 0; i < 4; i++)
    {
      sprites.push_back(UvVertex(Px(32 * i), 0, Px(32 * i), 0));
      sprites.push_back(UvVertex(Px(32 * i + 32), Px(16), Px(32 * i + 32), i == 3 ? last_height : Px(16)));
    }
    SetQueue(hw(), GSPrimType::Sprite | kTME | kFST, sprites);
    hw().vertex_trace.eq = GSVertexRangeEq::kZ;
    hw().CollapseHalfPageSprites();
    EXPECT_EQ(hw().index_queue->count, last_height == Px(16) ? 2u : 8u);
    ClearQueue(hw());
  }
}

TEST_F(SpriteTexelsTest, ARebasedDrawMovesItsBuffersByPagesAndItsVerticesByPixels)
{
  struct Case
  {
    int32_t frame_pages, depth_pages, dx, dy;
    uint32_t fbp, zbp;
  };
  const Case cases[] = {
    {500, 0, 0, 0, 8, 10},     // FBP 20 + 500 wraps to 8
    {-30, -20, 64, 32, 502, 502},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.frame_pages);
    hw().m_draw_regs.FRAME = GIFRegFRAME{.U64 = Frame(20, 10, GSPsm::C_32)};
    hw().m_draw_regs.ZBUF = GIFRegZBUF{.U64 = ZbufReg(10, GSPsm::Z_32, false)};
    SetQueue(hw(), GSPrimType::Sprite, {UvVertex(Px(8), Px(4), 0, 0), UvVertex(Px(40), Px(20), 0, 0)});
    hw().renderer_rect = {8, 4, 40, 20};
    EXPECT_EQ(hw().RebaseDraw(c.frame_pages, c.depth_pages, c.dx, c.dy), c.dy);
    EXPECT_EQ(hw().m_draw_regs.FRAME.FBP, c.fbp);
    EXPECT_EQ(hw().m_draw_regs.ZBUF.ZBP, c.zbp);
    EXPECT_EQ(hw().vertex_queue->buffer[0].X, Px(8 + c.dx));
    EXPECT_EQ(hw().vertex_queue->buffer[1].Y, Px(20 + c.dy));
    EXPECT_EQ(hw().renderer_rect, (GSRect{8 + c.dx, 4 + c.dy, 40 + c.dx, 20 + c.dy}));
    ClearQueue(hw());
  }
}

TEST_F(SpriteTexelsTest, ADrawCollapsesToOneSpriteOverARectangle)
{
  struct Case
  {
    const char* name;
    bool fst, same_rect;
    GSRect rect, tex_rect, scissor;
    float s0, t0, s1, t1;
    uint16_t u0, v0, u1, v1;
  };
  const Case cases[] = {
    {"STQ: texels over the texture size", false, false, {8, 4, 72, 36}, {0, 0, 64, 32}, {0, 0, 100, 100}, 0.0f, 0.0f,
     0.5f, 0.5f, 0, 0, 0, 0},
    {"UV: texels in sixteenths", true, false, {8, 4, 72, 36}, {0, 0, 64, 32}, {0, 0, 100, 100}, 0, 0, 0, 0, 0, 0,
     Px(64), Px(32)},
    {"in place: the rectangle is texels and scissor too", true, true, {8, 4, 72, 36}, {8, 4, 72, 36}, {8, 4, 72, 36},
     0, 0, 0, 0, Px(8), Px(4), Px(72), Px(36)},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    GSDrawVertex last = UvVertex(Px(90), Px(50), 0, 0);
    last.R = 10, last.G = 20, last.B = 30, last.A = 40, last.Z = 77, last.Q = 2.0f;
    const uint64_t prim = GSPrimType::Triangle | kTME | (c.fst ? kFST : 0);
    SetQueue(hw(), prim, {UvVertex(0, 0, 0, 0), last, UvVertex(Px(5), Px(5), 0, 0)});
    hw().context->XYOFFSET.OFX = Px(100);
    hw().context->XYOFFSET.OFY = Px(200);
    if (c.same_rect)
      hw().CollapseToSpriteSameRect(c.rect, {128, 64});
    else
      hw().CollapseToSingleSprite(c.rect, c.tex_rect, {128, 64}, c.scissor);

    const GSDrawVertex* v = hw().vertex_queue->buffer.get();
    EXPECT_EQ(hw().index_queue->count, 2u);
    EXPECT_EQ(hw().vertex_queue->tail, 2u);
    EXPECT_EQ(hw().vertex_trace.prim_class, 3u);
    EXPECT_EQ(v[0].X, Px(100 + c.rect.left));
    EXPECT_EQ(v[1].Y, Px(200 + c.rect.bottom));
    // The first vertex takes the colour, depth and Q of the second.
    EXPECT_EQ(v[0].A, 40);
    EXPECT_EQ(v[0].Z, 77u);
    EXPECT_EQ(v[0].Q, 2.0f);
    if (c.fst)
    {
      EXPECT_EQ((std::array<uint16_t, 4>{v[0].U, v[0].V, v[1].U, v[1].V}),
                (std::array<uint16_t, 4>{c.u0, c.v0, c.u1, c.v1}));
    }
    else
    {
      EXPECT_EQ((std::array<float, 4>{v[0].S, v[0].T, v[1].S, v[1].T}),
                (std::array<float, 4>{c.s0, c.t0, c.s1, c.t1}));
    }
    EXPECT_EQ(hw().renderer_rect, c.rect);
    EXPECT_EQ(hw().context->scissor, c.scissor);
    EXPECT_EQ(hw().vertex_trace.max.t[0], static_cast<float>(c.tex_rect.right));
    hw().context->XYOFFSET.OFX = hw().context->XYOFFSET.OFY = 0;
    ClearQueue(hw());
  }
}

TEST_F(SpriteTexelsTest, HalfPageSpritesReadingADepthTargetAreDrawnAsOneSprite)
{
  struct Case
  {
    const char* name;
    uint32_t tbp, psm;
    uint16_t last_height;
    uint32_t sprites_drawn;
  };
  // The depth target lies at block 0x2000; block 0x3000 holds colour never drawn.
  const Case cases[] = {
    {"a depth target read as depth", 0x2000, GSPsm::Z_32, 16, 1},
    {"one sprite reading a texel row less", 0x2000, GSPsm::Z_32, 15, 4},
    {"colour read from memory", 0x3000, GSPsm::C_32, 16, 4},
  };
  HWDrawDriver driver(hw());
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    hw().PurgeRendererCaches(true, true, true);
    driver.SetUp(Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, false));
    driver.Sprite(0, 0, 256, 128);
    driver.SetUp(Frame(0x80, 10, GSPsm::C_32), ZbufReg(0x180, GSPsm::Z_32, true), 0);
    driver.Write({{DrawReg::TEX0, Tex0Reg(8, 7, c.psm, 1, 1) | c.tbp | uint64_t{10} << 14},
                  {DrawReg::CLAMP, ClampReg(1, 1)}});
    std::vector<TestVertex> sprites;
    for (uint16_t i = 0; i < 4; i++)
    {
      TestVertex a{Px(32 * i), 0}, b{Px(32 * i + 32), Px(16)};
      a.u = Px(32 * i);
      b.u = Px(32 * i + 32);
      b.v = Px(i == 3 ? c.last_height : 16);
      sprites.push_back(a);
      sprites.push_back(b);
    }
    driver.Draw(GSPrimType::Sprite | kTME | kFST, sprites);
    // Each sprite reaches the device as a quad of four vertices.
    EXPECT_EQ(hw().m_draw_desc.vertex_count, 4 * c.sprites_drawn);
  }
}
