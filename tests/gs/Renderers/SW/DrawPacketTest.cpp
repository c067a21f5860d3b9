// Draw packets: what a queued draw becomes, and what the last holder gives back.
#include "SWTestSupport.h"

#include "vemux/GS/GSPageWalk.h"
#include "vemux/GS/GSPerfCounters.h"

#include <cmath>

namespace VEMUX_ISA {
namespace {

using SW_SUITE(DrawPacket) = SWRendererTest;

TEST_F(SW_SUITE(DrawPacket), CarriesTheVerticesIndicesRectanglesAndNumbers)
{
  SetUpDrawing();
  Write({{0x22, 2}, {0x00, kTriangle}});
  Vertices({{10.5f, 20.25f, 1}, {30.0f, 20.25f, 2}, {10.5f, 40.75f, 3}});
  Flush();
  Write({{0x00, kTriangle}});
  Vertices({{1, 1}, {2, 1}, {1, 2}});
  Flush();

  ASSERT_EQ(gs->made.size(), 2u);
  const GSRendererSW::SharedData& p = *gs->made[0].packet;
  EXPECT_EQ(p.primclass, 2u);
  EXPECT_EQ(p.vertex_count, 3);
  ASSERT_EQ(p.index_count, 3);
  EXPECT_EQ(p.index[0], 0);
  EXPECT_EQ(p.index[1], 1);
  EXPECT_EQ(p.index[2], 2);
  EXPECT_EQ(p.vertex[1].Depth(), 2.0);
  // The pixel centres inside: left and top rounded up, right and bottom down, then exclusive.
  EXPECT_EQ(p.bbox.left, 11);
  EXPECT_EQ(p.bbox.top, 21);
  EXPECT_EQ(p.bbox.right, 31);
  EXPECT_EQ(p.bbox.bottom, 41);
  EXPECT_EQ(p.scissor.left, 0);
  EXPECT_EQ(p.scissor.right, 640);
  EXPECT_EQ(p.scissor.bottom, 448);
  EXPECT_EQ(p.scanmsk, 2);
  EXPECT_EQ(p.frame, g_gs_perf_counters.total_frames);
  EXPECT_EQ(gs->made[1].packet->counter, p.counter + 1);
  // Vertices and indices share one 64-byte aligned block.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p.vertex) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(p.index), reinterpret_cast<const uint8_t*>(p.vertex) + 4 * 64);
}

TEST_F(SW_SUITE(DrawPacket), BoundingBoxesRoundByPrimitiveClassAndGrowForEdges)
{
  struct Case
  {
    const char* name;
    uint64_t prim;
    std::vector<Vtx> vertices;
    GSRect box;
  };
  const Case cases[] = {
    {"point rounds to the nearest pixel", kPoint, {{10.5f, 3.4375f}}, {11, 3, 12, 4}},
    {"line rounds to the nearest pixel", kLine, {{2.25f, 5.0f}, {7.75f, 5.5f}}, {2, 5, 9, 7}},
    {"antialiased line grows by one", kLine | kAa1, {{2.25f, 5.0f}, {7.75f, 5.5f}}, {1, 4, 10, 8}},
    {"triangle covers centres", kTriangle, {{2.5f, 5.0f}, {7.5f, 5.0f}, {2.5f, 9.9375f}}, {3, 5, 8, 10}},
    {"antialiased triangle grows by one", kTriangle | kAa1, {{2.5f, 5.0f}, {7.5f, 5.0f}, {2.5f, 9.9375f}},
     {2, 4, 9, 11}},
    {"sprite covers centres", kSprite, {{8.0f, 8.0f}, {16.0f, 12.5f}}, {8, 8, 17, 13}},
    {"sprite has no antialiased edge", kSprite | kAa1, {{8.0f, 8.0f}, {16.0f, 12.5f}}, {8, 8, 17, 13}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    SetUpDrawing();
    Write({{0x00, c.prim}});
    Vertices(c.vertices);
    Flush();
    ASSERT_EQ(gs->made.size(), 1u);
    const GSRect& b = Last().bbox;
    EXPECT_EQ(b.left, c.box.left);
    EXPECT_EQ(b.top, c.box.top);
    EXPECT_EQ(b.right, c.box.right);
    EXPECT_EQ(b.bottom, c.box.bottom);
  }
}

TEST_F(SW_SUITE(DrawPacket), CoordinatesAreDividedOnceWhenQIsConstantOrForSprites)
{
  // TEX0: 64 x 64 texels, so s = S/Q x 2^22 when divided, S x 2^22 when not.
  constexpr uint64_t kTex0 = 6ull << 26 | 6ull << 30;
  constexpr float kScale = 4194304.0f;
  struct Case
  {
    const char* name;
    uint64_t prim;
    bool mipmap;
    std::vector<Vtx> vertices;
    float s0;  // s of the first vertex
  };
  const Case cases[] = {
    {"equal Q is divided", kTriangle | kTme, false,
     {{0, 0, 0, 128, 128, 128, 128, 1.0f, 0, 2.0f}, {8, 0, 0, 128, 128, 128, 128, 1.0f, 0, 2.0f},
      {0, 8, 0, 128, 128, 128, 128, 1.0f, 0, 2.0f}},
     0.5f * kScale},
    {"Q of 1 needs no divide", kTriangle | kTme, false,
     {{0, 0, 0, 128, 128, 128, 128, 0.75f, 0, 1.0f}, {8, 0, 0, 128, 128, 128, 128, 1.0f, 0, 1.0f},
      {0, 8, 0, 128, 128, 128, 128, 1.0f, 0, 1.0f}},
     0.75f * kScale},
    {"varying Q stays for the pixels", kTriangle | kTme, false,
     {{0, 0, 0, 128, 128, 128, 128, 1.0f, 0, 2.0f}, {8, 0, 0, 128, 128, 128, 128, 1.0f, 0, 4.0f},
      {0, 8, 0, 128, 128, 128, 128, 1.0f, 0, 1.0f}},
     1.0f * kScale},
    {"a sprite divides by its second Q", kSprite | kTme, false,
     {{0, 0, 0, 128, 128, 128, 128, 1.0f, 0, 2.0f}, {8, 8, 0, 128, 128, 128, 128, 1.0f, 0, 4.0f}},
     0.25f * kScale},
    {"mip levels keep Q for the pixels", kTriangle | kTme, true,
     {{0, 0, 0, 128, 128, 128, 128, 1.0f, 0, 2.0f}, {8, 0, 0, 128, 128, 128, 128, 1.0f, 0, 2.0f},
      {0, 8, 0, 128, 128, 128, 128, 1.0f, 0, 2.0f}},
     1.0f * kScale},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    gs->mipmap = c.mipmap;
    SetUpDrawing();
    // MXL 2 with MMIN 4 uses mip levels; K 4.0 keeps every level of detail above 0.
    Write({{0x06, kTex0}, {0x14, (c.mipmap ? 2ull << 2 | 4ull << 6 : 0) | 64ull << 32}, {0x00, c.prim}});
    Vertices(c.vertices);
    Flush();
    ASSERT_EQ(gs->made.size(), 1u);
    ASSERT_EQ(gs->MipmappingInEffect(), c.mipmap);
    EXPECT_EQ(Last().vertex[0].t[0], c.s0);
  }
}

TEST_F(SW_SUITE(DrawPacket), ADroppedDrawGivesNoPageCountsBack)
{
  SetUpDrawing();
  // A 24-bit frame with the destination alpha test cannot be drawn.
  Write({{0x4C, Frame(0, 10, 1)}, {0x47, 1 << 14}, {0x00, kTriangle}});
  Vertices({{0, 0}, {8, 0}, {0, 8}});
  Flush();
  ASSERT_EQ(gs->made.size(), 1u);
  EXPECT_FALSE(gs->made[0].built);
  gs->made.clear();
  for (int page = 0; page < 512; page++)
  {
    ASSERT_EQ(gs->fzb_pages[page].load(), 0u);
    ASSERT_EQ(gs->tex_pages[page].load(), 0u);
  }
}

// The pages a walk visits, in order.
std::vector<uint32_t> Walk(const GSPageCoverage& c)
{
  std::vector<uint32_t> pages;
  GSForEachPage(c, [&](uint32_t page) { pages.push_back(page); });
  return pages;
}

using SW_SUITE(PageWalk) = SWLevelTest;

TEST_F(SW_SUITE(PageWalk), VisitsEveryPageOnce)
{
  struct Case
  {
    const char* name;
    GSPageCoverage c;
    std::vector<uint32_t> pages;
  };
  const Case cases[] = {
    {"rows of a buffer", {0, 2, 0, 2, 1, 2, 10, 4, 3, false}, {10, 11, 14, 15, 19}},
    {"a row that starts before the last one ended", {0, 3, 0, 3, 0, 3, 10, 2, 2, false}, {10, 11, 12, 13, 14}},
    {"a width of no pages names one row of pages again", {0, 2, 0, 2, 0, 2, 5, 0, 3, false}, {5, 6}},
    {"memory wraps after page 511", {0, 3, 0, 3, 0, 3, 510, 3, 1, false}, {510, 511, 0}},
    {"a wide list counts each page once", {0, 300, 0, 300, 0, 300, 0, 256, 2, true},
     [] {
       std::vector<uint32_t> v;
       for (uint32_t p = 0; p < 300; p++)
         v.push_back(p);
       for (uint32_t p = 300; p < 512; p++)
         v.push_back(p);
       return v;
     }()},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Walk(c.c), c.pages);
  }
}

TEST_F(SW_SUITE(PageWalk), AWalkStopsWhereTheVisitorSaysSo)
{
  std::vector<uint32_t> seen;
  const bool finished = GSForEachPage(GSPageCoverage{0, 8, 0, 8, 0, 8, 0, 8, 1, false}, [&](uint32_t page) {
    seen.push_back(page);
    return page != 3;
  });
  EXPECT_FALSE(finished);
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2, 3}));
}

} // namespace
} // namespace VEMUX_ISA
