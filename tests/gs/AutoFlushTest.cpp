// The auto-flush tests through GIF packets: a primitive whose texture reads what the queued draw
// writes draws the queue first, with the reason "AUTOFLUSH OVERLAP DETECTED".
#include "GSKickFixture.h"

#include "vemux/GS/GSPsm.h"

#include <bit>
#include <limits>

namespace {

constexpr uint32_t kTextured = 0x10 | 0x100;  // TME, FST

// A vertex at pixel (x, y) sampling texel (u, v).
struct TexturedVertex
{
  int32_t x, y, u, v;
};
using Vertices = std::vector<TexturedVertex>;

uint64_t Tex0(uint32_t tbp, uint32_t tbw, uint32_t psm)
{
  return tbp | uint64_t{tbw} << 14 | uint64_t{psm} << 20 | 10ull << 26 | 10ull << 30;
}

uint64_t Tex1(uint32_t mxl, uint32_t mmin, bool lcm, int32_t k16)
{
  return (lcm ? 1u : 0u) | mxl << 2 | mmin << 6 | uint64_t(static_cast<uint32_t>(k16) & 0xFFF) << 32;
}

struct Case
{
  const char* name;
  uint32_t prim;
  std::vector<std::pair<uint8_t, uint64_t>> setup;    // before anything is queued
  Vertices queued;
  std::vector<std::pair<uint8_t, uint64_t>> between;  // after the queued primitives
  Vertices next;
  uint32_t flushed_indices;  // indices of the auto-flushed draw; 0: no auto-flush
  GSRendererType renderer = GSRendererType::Software;
  bool software_flag = true;
  uint8_t level = 0;
};

// Frame and texture share block 0 (640 pixels wide, 32-bit); the depth buffer is at block
// 0x2000. The queued triangle covers pixels (0, 0)-(32, 32) and samples far away.
const Vertices kQueuedTriangle = {{0, 0, 400, 400}, {32, 0, 432, 400}, {0, 32, 400, 432}};
const Vertices kReadsQueuedPixels = {{100, 100, 0, 0}, {132, 100, 32, 0}, {100, 132, 0, 32}};
const Vertices kReadsElsewhere = {{100, 100, 200, 200}, {132, 100, 232, 200}, {100, 132, 200, 232}};
const Vertices kTwoQueuedTriangles = {{0, 0, 400, 400},   {32, 0, 432, 400}, {0, 32, 400, 432},
                                      {100, 0, 400, 400}, {132, 0, 432, 400}, {100, 32, 400, 432}};
const Vertices kReadsBetweenThem = {{200, 200, 50, 0}, {232, 200, 70, 0}, {200, 232, 50, 20}};
const Vertices kQueuedSprite = {{0, 0, 400, 400}, {32, 32, 432, 432}};
const Vertices kSpriteReadsQueuedPixels = {{100, 100, 0, 0}, {132, 132, 32, 32}};

const Case kCases[] = {
  {"triangle reading what the queued triangle drew", GSPrimType::Triangle, {}, kQueuedTriangle, {},
   kReadsQueuedPixels, 3},
  {"triangle reading outside the draw", GSPrimType::Triangle, {}, kQueuedTriangle, {}, kReadsElsewhere, 0},
  {"first texel in the page of the last queued texel", GSPrimType::Triangle, {},
   {{0, 0, 1, 1}, {32, 0, 2, 1}, {0, 32, 10, 20}}, {}, kReadsQueuedPixels, 0},
  {"the same after TEXFLUSH", GSPrimType::Triangle, {}, {{0, 0, 1, 1}, {32, 0, 2, 1}, {0, 32, 10, 20}},
   {{0x3F, 0}}, kReadsQueuedPixels, 3},
  {"frame mask over every written bit", GSPrimType::Triangle, {{0x4C, Frame(0, 10, 0, 0xFFFFFFFF)}},
   kQueuedTriangle, {}, kReadsQueuedPixels, 0},
  {"failing pixels write depth only, depth on the same base", GSPrimType::Triangle, {{0x47, 0x2001}, {0x4E, 0}},
   kQueuedTriangle, {}, kReadsQueuedPixels, 0},
  {"alpha-only frame writes under a 24-bit texture", GSPrimType::Triangle,
   {{0x4C, Frame(0, 10, 0, 0x00FFFFFF)}, {0x06, Tex0(0, 10, GSPsm::C_24)}}, kQueuedTriangle, {},
   kReadsQueuedPixels, 0},
  {"depth texture over a written depth buffer", GSPrimType::Triangle, {{0x06, Tex0(0x2000, 10, GSPsm::Z_32)}},
   kQueuedTriangle, {}, kReadsQueuedPixels, 3},
  {"depth texture over a masked depth buffer", GSPrimType::Triangle,
   {{0x06, Tex0(0x2000, 10, GSPsm::Z_32)}, {0x4E, 0x100 | 1ull << 32}}, kQueuedTriangle, {}, kReadsQueuedPixels, 0},
  {"texture read between the queued triangles", GSPrimType::Triangle, {}, kTwoQueuedTriangles, {},
   kReadsBetweenThem, 0},
  {"the same from a texture twice as wide in pages", GSPrimType::Triangle, {{0x06, Tex0(0, 20, GSPsm::C_32)}},
   kTwoQueuedTriangles, {}, kReadsBetweenThem, 6},
  {"mip level 2 on the frame, levels of detail at 2", GSPrimType::Triangle,
   {{0x06, Tex0(0x1000, 10, GSPsm::C_32)}, {0x14, Tex1(2, 4, true, 32)}, {0x34, 0x800}}, kQueuedTriangle, {},
   {{100, 100, 0, 0}, {132, 100, 128, 0}, {100, 132, 0, 128}}, 3},
  {"mip level 2 on the frame, levels of detail at 1", GSPrimType::Triangle,
   {{0x06, Tex0(0x1000, 10, GSPsm::C_32)}, {0x14, Tex1(2, 4, true, 16)}, {0x34, 0x800}}, kQueuedTriangle, {},
   {{100, 100, 0, 0}, {132, 100, 128, 0}, {100, 132, 0, 128}}, 0},
  // With three indices per triangle, a strip is tested only at an even index count.
  {"strip tested at its third triangle", GSPrimType::TriangleStrip, {}, kQueuedTriangle, {},
   {{100, 100, 100, 100}, {132, 100, 0, 0}}, 6},
  {"strip tested at every triangle after TEXFLUSH", GSPrimType::TriangleStrip, {}, kQueuedTriangle, {{0x3F, 0}},
   {{100, 100, 0, 0}}, 3},
  {"points test without the auto-flush set", GSPrimType::Point, {}, {{0, 0, 400, 400}}, {}, {{100, 100, 0, 0}}, 1,
   GSRendererType::Software, false},
  {"triangles do not test without it", GSPrimType::Triangle, {}, kQueuedTriangle, {}, kReadsQueuedPixels, 0,
   GSRendererType::Software, false},
  {"level 1 leaves triangles untested", GSPrimType::Triangle, {}, kQueuedTriangle, {}, kReadsQueuedPixels, 0,
   GSRendererType::Vulkan, false, 1},
  {"level 2 tests triangles", GSPrimType::Triangle, {}, kQueuedTriangle, {}, kReadsQueuedPixels, 3,
   GSRendererType::Vulkan, false, 2},
  {"hardware renderers go by the level, not the software flag", GSPrimType::Triangle, {}, kQueuedTriangle, {},
   kReadsQueuedPixels, 0, GSRendererType::Vulkan, true, 0},
  {"points test at level 0", GSPrimType::Point, {}, {{0, 0, 400, 400}}, {}, {{100, 100, 0, 0}}, 1,
   GSRendererType::Vulkan, false, 0},
  {"level 1 still tests sprites", GSPrimType::Sprite, {}, kQueuedSprite, {}, kSpriteReadsQueuedPixels, 2,
   GSRendererType::Vulkan, false, 1},
  {"sprite reading what the queued sprite drew", GSPrimType::Sprite, {}, kQueuedSprite, {},
   kSpriteReadsQueuedPixels, 2},
  {"sprite reading outside the draw", GSPrimType::Sprite, {}, kQueuedSprite, {},
   {{100, 100, 200, 200}, {132, 132, 232, 232}}, 0},
  // An alpha-only 32-bit frame moved in 8 x 8 blocks of a 16-bit texture.
  {"alpha copy in 8 x 8 blocks", GSPrimType::Sprite,
   {{0x4C, Frame(0, 10, 0, 0x00FFFFFF)}, {0x06, Tex0(0, 10, GSPsm::C_16)}}, {{0, 0, 64, 64}, {8, 8, 72, 72}}, {},
   {{100, 100, 0, 0}, {108, 108, 8, 8}}, 0},
  {"alpha copy from odd blocks", GSPrimType::Sprite,
   {{0x4C, Frame(0, 10, 0, 0x00FFFFFF)}, {0x06, Tex0(0, 10, GSPsm::C_16)}}, {{0, 0, 72, 64}, {8, 8, 80, 72}}, {},
   {{100, 100, 0, 0}, {108, 108, 8, 8}}, 2},
};

class AutoFlushTest : public KickTest
{
protected:
  void Textured(const Vertices& vertices)
  {
    std::vector<std::pair<uint8_t, uint64_t>> writes;
    for (const TexturedVertex& v : vertices)
    {
      writes.push_back({0x03, static_cast<uint64_t>(v.u * 16) | static_cast<uint64_t>(v.v * 16) << 16});
      writes.push_back({0x05, XyzReg(static_cast<uint16_t>(v.x * 16), static_cast<uint16_t>(v.y * 16), 0)});
    }
    Write(writes);
  }
};

} // namespace

TEST_F(AutoFlushTest, PrimitivesReadingWhatTheDrawWritesFlushIt)
{
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(c.name);
    g_gs_renderer_type = c.renderer;
    g_gs_active_options.autoflush_sw = c.software_flag;
    g_gs_active_options.UserHacks_AutoFlushLevel = c.level;
    Rebuild();
    SetUpDrawing();
    Write({{0x06, Tex0(0, 10, GSPsm::C_32)}});
    Write(c.setup);
    Write({{0x00, c.prim | kTextured}});
    Textured(c.queued);
    Write(c.between);
    Textured(c.next);
    if (c.flushed_indices == 0)
    {
      EXPECT_TRUE(gs->draws.empty());
      continue;
    }
    ASSERT_EQ(Reasons(), std::vector<uint32_t>{GSFlushReason::AUTOFLUSH});
    EXPECT_EQ(gs->draws[0].indices.size(), c.flushed_indices);
    // The primitive that flushed starts the next draw.
    EXPECT_EQ(gs->index_queue->count % (c.prim == GSPrimType::Point ? 1 : c.prim == GSPrimType::Sprite ? 2 : 3), 0u);
    EXPECT_GT(gs->index_queue->count, 0u);
  }
}

namespace {

// A vertex at pixel (x, y) with perspective coordinates S, T and Q.
struct PerspectiveVertex
{
  int32_t x, y;
  float s, t, q;
};
using PerspectiveVertices = std::vector<PerspectiveVertex>;

struct PerspectiveCase
{
  const char* name;
  std::vector<std::pair<uint8_t, uint64_t>> setup;
  PerspectiveVertices queued;
  PerspectiveVertices next;  // the last one is the vertex that completes the primitive
  uint32_t flushed_indices;  // 0: no auto-flush
};

uint64_t Tex0Size(uint32_t tbp, uint32_t tbw, uint32_t log2_size)
{
  return tbp | uint64_t{tbw} << 14 | uint64_t{log2_size} << 26 | uint64_t{log2_size} << 30;
}

// S/Q of texel u in a texture 2^log2_size wide.
float At(float u, uint32_t log2_size = 10)
{
  return u / static_cast<float>(1u << log2_size);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A texture at block 0x1000 with two mip levels (MXL 2, MMIN 4, LCM 0); level 2 at block 0.
const std::vector<std::pair<uint8_t, uint64_t>> kLevel2OnTheFrame = {
  {0x06, Tex0Size(0x1000, 10, 10)}, {0x14, 4 << 6 | 2 << 2}, {0x34, 0x800}};

// The texture is the frame (block 0, 640 wide, 32-bit) unless a case says otherwise; the queued
// triangle covers pixels (0, 0)-(32, 32) and samples far away, so only the new triangle's texels
// decide. The current vertex truncates its texel, the vertices before it round.
const PerspectiveCase kPerspectiveCases[] = {
  {"the current vertex truncates texel 31.5 to 31, inside the queued triangle", {},
   {{0, 0, At(400), At(400), 1}, {32, 0, At(432), At(400), 1}, {0, 32, At(400), At(432), 1}},
   {{100, 100, At(40), At(0), 1}, {132, 100, At(72), At(0), 1}, {100, 132, At(31.5f), At(20), 1}}, 3},
  {"an earlier vertex rounds texel 31.5 to 32, outside it", {},
   {{0, 0, At(400), At(400), 1}, {32, 0, At(432), At(400), 1}, {0, 32, At(400), At(432), 1}},
   {{100, 100, At(31.5f), At(0), 1}, {132, 100, At(72), At(0), 1}, {100, 132, At(40), At(20), 1}}, 0},
  // S/Q = 3 taken as it is would read column 96, beyond the queued triangle at (16, 16)-(48, 48).
  {"S/Q above 1 reads the texture's last column", {{0x06, Tex0Size(0, 10, 5)}},
   {{16, 16, At(16, 5), 1, 1}, {48, 16, At(16, 5), 1, 1}, {16, 48, At(16, 5), 1, 1}},
   {{100, 100, 3, At(16, 5), 1}, {132, 100, 3, At(19, 5), 1}, {100, 132, 3, At(24, 5), 1}}, 3},
  {"a NaN coordinate reaches from the smallest texel on", {},
   {{0, 0, At(400), At(400), 1}, {32, 0, At(432), At(400), 1}, {0, 32, At(400), At(432), 1}},
   {{100, 100, At(600), At(0), 1}, {132, 100, At(632), At(10), 1}, {100, 132, kNaN, At(20), 1}}, 3},
  {"the same without the NaN reads elsewhere", {},
   {{0, 0, At(400), At(400), 1}, {32, 0, At(432), At(400), 1}, {0, 32, At(400), At(432), 1}},
   {{100, 100, At(600), At(0), 1}, {132, 100, At(632), At(10), 1}, {100, 132, At(600), At(20), 1}}, 0},
  // Level 2 lies on the frame. With LCM 0 each vertex's level of detail is -log2 Q.
  {"levels of detail at 2 reach the frame's level", kLevel2OnTheFrame,
   {{0, 0, At(400), At(400), 1}, {32, 0, At(432), At(400), 1}, {0, 32, At(400), At(432), 1}},
   {{100, 100, 0, 0, 0.25f}, {132, 100, At(128) * 0.25f, 0, 0.25f}, {100, 132, 0, At(128) * 0.25f, 0.25f}}, 3},
  {"levels of detail at 1 do not", kLevel2OnTheFrame,
   {{0, 0, At(400), At(400), 1}, {32, 0, At(432), At(400), 1}, {0, 32, At(400), At(432), 1}},
   {{100, 100, 0, 0, 0.5f}, {132, 100, At(128) * 0.5f, 0, 0.5f}, {100, 132, 0, At(128) * 0.5f, 0.5f}}, 0},
  {"one earlier vertex at level 2 widens the range to it", kLevel2OnTheFrame,
   {{0, 0, At(400), At(400), 1}, {32, 0, At(432), At(400), 1}, {0, 32, At(400), At(432), 1}},
   {{100, 100, 0, 0, 0.25f}, {132, 100, At(128) * 0.5f, 0, 0.5f}, {100, 132, 0, At(128) * 0.5f, 0.5f}}, 3},
};

} // namespace

// Perspective coordinates (FST clear) through the same test: texels from S/Q and T/Q limited to
// 1.0, truncated for the current vertex and rounded for the others, and levels of detail from Q.
TEST_F(AutoFlushTest, PerspectiveCoordinatesGiveTheTexelsAndLevelsRead)
{
  for (const PerspectiveCase& c : kPerspectiveCases)
  {
    SCOPED_TRACE(c.name);
    g_gs_active_options.autoflush_sw = true;
    Rebuild();
    SetUpDrawing();
    Write({{0x06, Tex0(0, 10, GSPsm::C_32)}});
    Write(c.setup);
    Write({{0x00, GSPrimType::Triangle | 0x10}});
    for (const PerspectiveVertices* vertices : {&c.queued, &c.next})
    {
      std::vector<std::pair<uint8_t, uint64_t>> writes;
      for (const PerspectiveVertex& v : *vertices)
      {
        writes.push_back({0x02, std::bit_cast<uint32_t>(v.s) | uint64_t{std::bit_cast<uint32_t>(v.t)} << 32});
        writes.push_back({0x01, 0x80808080 | uint64_t{std::bit_cast<uint32_t>(v.q)} << 32});
        writes.push_back({0x05, XyzReg(static_cast<uint16_t>(v.x * 16), static_cast<uint16_t>(v.y * 16), 0)});
      }
      Write(writes);
    }
    if (c.flushed_indices == 0)
    {
      EXPECT_TRUE(gs->draws.empty());
      continue;
    }
    ASSERT_EQ(Reasons(), std::vector<uint32_t>{GSFlushReason::AUTOFLUSH});
    EXPECT_EQ(gs->draws[0].indices.size(), c.flushed_indices);
  }
}
