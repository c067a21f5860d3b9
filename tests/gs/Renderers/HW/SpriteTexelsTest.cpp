// Texel rounding of queued UV sprites: the nearest form snaps U and V to the whole texels of the
// pixels each sprite covers, the linear form pulls the far edge in by half a texel.
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"

#include "vemux/GS/GSFullFrameHooks.h"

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

const Case kCases[] = {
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
  for (const Case& c : kCases)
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
