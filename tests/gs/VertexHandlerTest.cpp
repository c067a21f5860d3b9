// Position handlers through GIF packets: what each form decodes, which handler set serves a PRIM
// type, the depth limit, the invalid type, and when a position closes the queued draw.
#include "GSKickFixture.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kPrimTme = 0x10;

struct DecodeCase
{
  const char* name;
  bool packed;
  uint8_t reg;  // PACKED descriptor or register address
  uint64_t lo, hi;
  uint16_t x, y;
  uint32_t z, fog;
};

// Before each write FOG is 0x11 and UV (0x234, 0x567).
const DecodeCase kDecodeCases[] = {
  {"PACKED XYZF2 ignores Z's low nibble and every bit beside the fields", true, GIFPackedReg::XYZF2,
   0xFFFF8765FFFF4321, 0xFFFF7ABFFFFFFFFFull, 0x4321, 0x8765, 0xFFFFFF, 0xAB},
  {"PACKED XYZF3 decodes as XYZF2", true, GIFPackedReg::XYZF3, 0x0000000200000001, 0x0000000000123450ull, 1, 2,
   0x12345, 0},
  {"PACKED XYZ2 takes all 32 bits of Z and keeps FOG", true, GIFPackedReg::XYZ2, 0x0000000400000003,
   0xFFFF7FFFFEDCBA98ull, 3, 4, 0xFEDCBA98, 0x11},
  {"PACKED XYZ3 decodes as XYZ2", true, GIFPackedReg::XYZ3, 0x0000000600000005, 0x87654321, 5, 6, 0x87654321,
   0x11},
  {"register XYZF2 with every bit set", false, 0x04, ~0ull, 0, 0xFFFF, 0xFFFF, 0xFFFFFF, 0xFF},
  {"register XYZ2 with every bit set keeps FOG", false, 0x05, ~0ull, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0x11},
  {"register XYZF3", false, 0x0C, 0x5600001234ABCDEF, 0, 0xCDEF, 0x34AB, 0x12, 0x56},
  {"register XYZ3", false, 0x0D, 0x0000000100020003, 0, 3, 2, 1, 0x11},
};

} // namespace

using VertexHandlers = KickTest;

TEST_F(VertexHandlers, EachFormDecodesItsFieldsAndKeepsTheRest)
{
  SetUpDrawing();
  Write({{0x00, GSPrimType::Line}});
  for (const DecodeCase& c : kDecodeCases)
  {
    SCOPED_TRACE(c.name);
    Write({{0x0A, 0x11ull << 56}, {0x03, 0x234 | 0x567ull << 16}});
    GifStream s;
    if (c.packed)
      s.Tag(1, GifStream::kPacked, {c.reg}).Qword(c.lo, c.hi);
    else
      s.Writes({{c.reg, c.lo}});
    Send(s);
    EXPECT_EQ(gs->vertex.X, c.x);
    EXPECT_EQ(gs->vertex.Y, c.y);
    EXPECT_EQ(gs->vertex.Z, c.z);
    EXPECT_EQ(gs->vertex.FOG, c.fog);
    EXPECT_EQ(gs->vertex.U, 0x234);
    EXPECT_EQ(gs->vertex.V, 0x567);
  }
}

// A run stores what its STQ and RGBA quadwords would store one by one, so a tag delivered whole
// and one cut into single quadwords queue the same vertex and leave the same pending Q.
TEST_F(VertexHandlers, RunsTakeColourAndQAsTheSingleRegistersDo)
{
  struct Case
  {
    const char* name;
    uint32_t q_bits;
    uint32_t stored_q;
  };
  const Case cases[] = {
    {"zero Q is stored as the smallest normal", 0, 0x00800000},
    {"negative zero stays", 0x80000000, 0x80000000},
    {"NaN is stored as the largest float", 0x7FC00001, 0x7F7FFFFF},
    {"negative NaN too", 0xFFC00000, 0x7F7FFFFF},
    {"ordinary Q", 0x40000000, 0x40000000},
  };
  for (const Case& c : cases)
  {
    for (bool whole : {true, false})
    {
      SCOPED_TRACE(testing::Message() << c.name << (whole ? ", whole" : ", quadword by quadword"));
      Restart();
      SetUpDrawing();
      Write({{0x00, GSPrimType::Point}});
      GifStream s;
      s.Tag(1, GifStream::kPacked, {GIFPackedReg::STQ, GIFPackedReg::RGBA, GIFPackedReg::XYZF2});
      s.Qword(0x3F000000 | 0x3E800000ull << 32, c.q_bits).Qword(0x1FF | 0x102ull << 32, 0x103 | 0x1FFull << 32);
      s.PackedXYZF2(16, 32, 7, 9);
      for (uint32_t q = 0; q < s.qwords(); q += whole ? s.qwords() : 1)
        gs->TransferPackets(s.data() + 16 * q, whole ? s.qwords() : 1);
      ASSERT_EQ(gs->vertex_queue->tail, 1u);
      const GSDrawVertex& v = gs->vertex_queue->buffer[0];
      EXPECT_EQ(std::bit_cast<uint32_t>(v.Q), c.stored_q);
      EXPECT_EQ(std::bit_cast<uint32_t>(gs->q), c.stored_q);
      EXPECT_EQ(v.S, 0.5f);
      EXPECT_EQ(v.T, 0.25f);
      EXPECT_EQ(v.R, 0xFF);
      EXPECT_EQ(v.G, 0x02);
      EXPECT_EQ(v.B, 0x03);
      EXPECT_EQ(v.A, 0xFF);
      EXPECT_EQ(v.X, 16);
      EXPECT_EQ(v.Z, 7u);
      EXPECT_EQ(v.FOG, 9u);
    }
  }
}

TEST_F(VertexHandlers, HardwareRenderersLimitDepthOnThirtyTwoBitBuffers)
{
  struct Case
  {
    const char* name;
    GSRendererType renderer;
    uint8_t mode;
    uint32_t zpsm;
    uint32_t z;
  };
  const Case cases[] = {
    {"prioritise upper bits", GSRendererType::Vulkan, 1, 0x0, 0x00AABBDD},
    {"prioritise lower bits", GSRendererType::Vulkan, 2, 0x0, 0x00BBCCDD},
    {"24-bit buffer", GSRendererType::Vulkan, 2, 0x1, 0x00BBCCDD},
    {"16-bit buffer", GSRendererType::Vulkan, 2, 0x2, 0xAABBCCDD},
    {"software renderer", GSRendererType::Software, 2, 0x0, 0xAABBCCDD},
    {"option off", GSRendererType::Vulkan, 0, 0x0, 0xAABBCCDD},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    g_gs_renderer_type = c.renderer;
    g_gs_active_options.UserHacks_Limit24BitDepth = c.mode;
    Rebuild();
    SetUpDrawing();
    Write({{0x4E, 0x100 | uint64_t{c.zpsm} << 24}, {0x00, GSPrimType::Point}});
    Positions({{16, 16, 0xAABBCCDD}});
    EXPECT_EQ(gs->vertex.Z, c.z);
    ASSERT_EQ(gs->vertex_queue->tail, 1u);
    EXPECT_EQ(gs->vertex_queue->buffer[0].Z, c.z);
  }
}

// The invalid type stores no vertex, but its positions still close a draw whose state changed.
TEST_F(VertexHandlers, InvalidTypeKeepsNothingButClosesAChangedDraw)
{
  SetUpDrawing();
  Write({{0x00, GSPrimType::Sprite | kPrimTme}});
  Positions({Px(0, 0, 1), Px(10, 10, 2)});
  Write({{0x06, 0x4000}, {0x00, GSPrimType::Invalid | kPrimTme}});
  Positions({Px(5, 6, 7, Pos::kNoKick), Px(8, 9, 10)});
  EXPECT_EQ(gs->vertex_queue->tail, gs->vertex_queue->head);
  EXPECT_EQ(gs->vertex.X, 8 * 16);
  EXPECT_EQ(gs->vertex.Z, 10u);
  // The no-kick write already saw the class change.
  ASSERT_EQ(Reasons(), std::vector<uint32_t>{GSFlushReason::CONTEXTCHANGE});
  EXPECT_EQ(gs->draws[0].indices.size(), 2u);
  Write({{0x00, GSPrimType::Sprite}});
  EXPECT_EQ(gs->vertex_queue->tail, 0u);
}

namespace {

std::vector<Pos> TriangleAt(uint32_t first_label)
{
  return {Px(0, 0, first_label), Px(30, 0, first_label + 1), Px(0, 30, first_label + 2)};
}

struct ModeCase
{
  const char* name;
  std::vector<std::pair<uint8_t, uint64_t>> change;
  Pos::Form form;
  bool closes;
};

// A textured triangle is queued, registers change, then one position arrives.
const ModeCase kModeCases[] = {
  {"no-kick after a texture change", {{0x06, 0x4000}}, Pos::kNoKick, false},
  {"skipped kick after a texture change", {{0x06, 0x4000}}, Pos::kSkip, false},
  {"kick after a texture change", {{0x06, 0x4000}}, Pos::kKick, true},
  {"register kick after a texture change", {{0x06, 0x4000}}, Pos::kRegister, true},
  {"no-kick after an offset change", {{0x18, 0x10}}, Pos::kNoKick, true},
  {"no-kick after a class change", {{0x00, GSPrimType::Line | kPrimTme}}, Pos::kNoKick, true},
  {"kick after a fog colour change without fog", {{0x3D, 0x123456}}, Pos::kKick, false},
};

struct RuleCase
{
  const char* name;
  uint32_t prim;
  std::vector<std::pair<uint8_t, uint64_t>> setup;
  std::vector<std::pair<uint8_t, uint64_t>> change;
  bool closes;
};

constexpr uint32_t kPrimFge = 0x20, kPrimAbe = 0x40;
constexpr uint64_t kAlphaNeverKeep = 0x1, kAlphaNeverFrame = 0x1001, kAlphaNeverDepth = 0x2001;

// A triangle is queued after `setup`, registers change, and a second triangle follows.
const RuleCase kRuleCases[] = {
  {"type change within the class", GSPrimType::Triangle, {}, {{0x00, GSPrimType::TriangleStrip}}, false},
  {"texture turned on", GSPrimType::Triangle, {}, {{0x00, GSPrimType::Triangle | kPrimTme}}, true},
  {"frame while failing pixels keep it", GSPrimType::Triangle, {{0x47, kAlphaNeverKeep}},
   {{0x4C, Frame(0, 10, 0, 0x1234)}}, false},
  {"frame under a destination alpha test", GSPrimType::Triangle, {{0x47, kAlphaNeverKeep | 0x4000}},
   {{0x4C, Frame(0, 10, 0, 0x1234)}}, true},
  {"frame while failing pixels write it", GSPrimType::Triangle, {{0x47, kAlphaNeverFrame}},
   {{0x4C, Frame(0, 10, 0, 0x1234)}}, true},
  {"depth while failing pixels keep it", GSPrimType::Triangle, {{0x47, kAlphaNeverKeep}}, {{0x4E, 0x101}}, false},
  {"depth while failing pixels write it", GSPrimType::Triangle, {{0x47, kAlphaNeverDepth}}, {{0x4E, 0x101}}, true},
  {"texture registers of an untextured draw", GSPrimType::Triangle, {}, {{0x08, 0x5}, {0x06, 0x4000}}, false},
  {"texture of a textured draw", GSPrimType::Triangle | kPrimTme, {}, {{0x06, 0x4000}}, true},
  {"mip bases without mip levels", GSPrimType::Triangle | kPrimTme, {}, {{0x34, 0x123}}, false},
  {"mip bases with mip levels", GSPrimType::Triangle | kPrimTme, {{0x14, 1 << 2}}, {{0x34, 0x123}}, true},
  {"blend state without blending", GSPrimType::Triangle, {}, {{0x42, 0x44}, {0x49, 1}}, false},
  {"blend state with blending", GSPrimType::Triangle | kPrimAbe, {}, {{0x42, 0x44}}, true},
  {"fog colour with fog", GSPrimType::Triangle | kPrimFge, {}, {{0x3D, 0x123456}}, true},
  {"dither matrix without dithering", GSPrimType::Triangle, {}, {{0x44, 0x1234}}, false},
  {"dither matrix with dithering", GSPrimType::Triangle, {{0x45, 1}}, {{0x44, 0x1234}}, true},
  {"offset", GSPrimType::Triangle, {}, {{0x18, 0x10}}, true},
};

} // namespace

TEST_F(VertexHandlers, OnlyKickingPositionsSeeEveryChangedRegister)
{
  for (const ModeCase& c : kModeCases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    SetUpDrawing();
    Write({{0x00, GSPrimType::Triangle | kPrimTme}});
    Positions(TriangleAt(1));
    Write(c.change);
    Positions({Px(100, 100, 9, c.form)});
    EXPECT_EQ(Reasons().size(), c.closes ? 1u : 0u);
    // A kicking position that closes nothing has asked, and so forgotten what does not matter.
    if (!c.closes && c.form != Pos::kNoKick && c.form != Pos::kSkip)
    {
      EXPECT_EQ(gs->dirty, 0u);
    }
  }
}

TEST_F(VertexHandlers, ChangesTheQueuedDrawCannotSeeAreForgotten)
{
  for (const RuleCase& c : kRuleCases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    SetUpDrawing();
    Write(c.setup);
    Write({{0x00, c.prim}});
    Positions(TriangleAt(1));
    Write(c.change);
    Positions(TriangleAt(4));
    if (c.closes)
    {
      EXPECT_EQ(Reasons(), std::vector<uint32_t>{GSFlushReason::CONTEXTCHANGE});
      continue;
    }
    EXPECT_TRUE(gs->draws.empty());
    EXPECT_EQ(gs->dirty, 0u);
    EXPECT_EQ(gs->index_queue->count, 6u);
  }
}

TEST_F(VertexHandlers, DrawBufferingSplitsOnlyWhereAReopenedSlotWouldBeOverdrawn)
{
  struct Corner
  {
    int32_t x, y;
  };
  struct Case
  {
    const char* name;
    uint32_t n;
    uint8_t opened;
    int32_t slot_count;
    GSRect saved;         // the current slot's rectangle when it was left
    uint64_t next_test;   // TEST of the slot after it
    std::vector<Corner> queued;
    uint32_t head;
    std::vector<uint16_t> indices;
    Corner vertex;
    bool answer;
    uint8_t opened_after;
  };
  constexpr uint64_t kLess = 0x1 | 2 << 1, kAlways = 0x1 | 1 << 1;
  const Case cases[] = {
    {"mark clear", 2, 0, 2, {0, 0, 100, 100}, kLess, {{10, 10}}, 0, {}, {20, 20}, false, 0},
    {"vertex completes nothing", 3, 1, 2, {0, 0, 100, 100}, kLess, {{10, 10}}, 0, {}, {20, 20}, false, 1},
    {"one slot in use", 2, 1, 1, {0, 0, 100, 100}, kLess, {{10, 10}}, 0, {}, {20, 20}, false, 0},
    {"inside the slot's rectangle", 2, 1, 2, {0, 0, 100, 100}, kAlways, {{10, 10}}, 0, {}, {20, 20}, true, 0},
    {"on the rectangle's far edges", 2, 1, 2, {0, 0, 20, 20}, kAlways, {{10, 10}}, 0, {}, {20, 20}, true, 0},
    {"outside, over a slot whose alpha test decides", 2, 1, 2, {0, 0, 5, 5}, kLess, {{10, 10}}, 0, {}, {20, 20},
     true, 0},
    {"outside, over a slot whose alpha test always passes", 2, 1, 2, {0, 0, 5, 5}, kAlways, {{10, 10}}, 0, {},
     {20, 20}, false, 0},
    {"a strip going on from the queued segment", 2, 1, 2, {0, 0, 100, 100}, kLess, {{0, 0}, {10, 10}}, 1, {0, 1},
     {20, 20}, false, 0},
    {"a point on the last queued point", 1, 1, 2, {0, 0, 100, 100}, kAlways, {{10, 10}}, 1, {0}, {10, 10}, true, 0},
    {"a point elsewhere", 1, 1, 2, {0, 0, 100, 100}, kAlways, {{10, 10}}, 1, {0}, {30, 30}, false, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    SetUpDrawing();
    GSState& g = *gs;
    GSVertexQueue& vq = *g.vertex_queue;
    for (size_t i = 0; i < c.queued.size(); i++)
    {
      vq.buffer[i].X = static_cast<uint16_t>(16 * c.queued[i].x);
      vq.buffer[i].Y = static_cast<uint16_t>(16 * c.queued[i].y);
    }
    vq.head = c.head;
    vq.tail = static_cast<uint32_t>(c.queued.size());
    std::copy(c.indices.begin(), c.indices.end(), g.index_queue->buffer.get());
    g.index_queue->count = static_cast<uint32_t>(c.indices.size());
    g.slot_count = c.slot_count;
    g.current_slot = 0;
    g.slot_opened = c.opened;
    g.slots[0].rect = c.saved;
    g.slots[1].rect = {0, 0, 100, 100};
    g.slots[1].env.CTXT[0].TEST.U64 = c.next_test;
    g.vertex.X = static_cast<uint16_t>(16 * c.vertex.x);
    g.vertex.Y = static_cast<uint16_t>(16 * c.vertex.y);
    EXPECT_EQ(g.PrimitiveNeedsNewDrawSlot(c.n), c.answer);
    EXPECT_EQ(g.slot_opened, c.opened_after);
    g.slot_count = 1;
    g.index_queue->count = 0;
  }
}
