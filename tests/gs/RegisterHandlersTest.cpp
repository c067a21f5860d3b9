#include "GSStateFixture.h"
#include "vemux/GS/GSFullFrameHooks.h"

#include <bit>
#include <cstring>

namespace {

using Getter = uint64_t (*)(const GSState&);

struct StoreCase
{
  const char* name;
  uint8_t address;
  uint64_t value;
  Getter stored;
  uint64_t expected;
  uint32_t dirty;  // the bit the write sets against a queued draw on context 1, or 0
};

// What each register write stores and which dirty bit it sets; expected values follow the
// register rules (reserved selectors, width limits, masks, depth markers).
const StoreCase kStoreCases[] = {
  {"ALPHA reserved 3 reads as 2", 0x42, 0x80000000FF, [](const GSState& g) { return g.env.CTXT[0].ALPHA.U64; },
   0x80000000AA, GSDirtyRegs::ALPHA},
  {"CLAMP", 0x08, 0xABCDE12345, [](const GSState& g) { return g.env.CTXT[0].CLAMP.U64; }, 0xABCDE12345,
   GSDirtyRegs::CLAMP},
  {"COLCLAMP", 0x46, 1, [](const GSState& g) { return g.env.COLCLAMP.U64; }, 1, GSDirtyRegs::COLCLAMP},
  {"DIMX", 0x44, 0x7654, [](const GSState& g) { return g.env.DIMX.U64; }, 0x7654, GSDirtyRegs::DIMX},
  {"DIMX unused bits", 0x44, 0x8888, [](const GSState& g) { return g.env.DIMX.U64; }, 0x8888, 0},
  {"DTHE", 0x45, 1, [](const GSState& g) { return g.env.DTHE.U64; }, 1, GSDirtyRegs::DTHE},
  {"FBA", 0x4A, 1, [](const GSState& g) { return g.env.CTXT[0].FBA.U64; }, 1, GSDirtyRegs::FBA},
  {"FOGCOL", 0x3D, 0x123456, [](const GSState& g) { return g.env.FOGCOL.U64; }, 0x123456, GSDirtyRegs::FOGCOL},
  {"FOGCOL unused bits", 0x3D, 0x1000000, [](const GSState& g) { return g.env.FOGCOL.U64; }, 0x1000000, 0},
  {"FRAME width limit", 0x4C, Frame(3, 63, 0), [](const GSState& g) { return g.env.CTXT[0].FRAME.U64; },
   Frame(3, 32, 0), GSDirtyRegs::FRAME},
  {"FRAME 4-bit high format", 0x4C, Frame(0, 1, 0x24, 0x12345678),
   [](const GSState& g) { return g.env.CTXT[0].FRAME.U64; }, Frame(0, 1, 0, 0xF0FFFFFF), GSDirtyRegs::FRAME},
  {"FRAME 8-bit high format", 0x4C, Frame(0, 1, 0x1B), [](const GSState& g) { return g.env.CTXT[0].FRAME.U64; },
   Frame(0, 1, 0, 0x00FFFFFF), GSDirtyRegs::FRAME},
  {"MIPTBP1", 0x34, 0x0FFFFFFFFFFFFFFF, [](const GSState& g) { return g.env.CTXT[0].MIPTBP1.U64; },
   0x0FFFFFFFFFFFFFFF, GSDirtyRegs::MIPTBP1},
  {"MIPTBP2 top bits", 0x36, 0xF000000000000000, [](const GSState& g) { return g.env.CTXT[0].MIPTBP2.U64; },
   0xF000000000000000, 0},
  {"PABE", 0x49, 1, [](const GSState& g) { return g.env.PABE.U64; }, 1, GSDirtyRegs::PABE},
  {"PRIM", 0x00, 0x1FF, [](const GSState& g) { return g.env.PRIM.U64; }, 0x1FF, GSDirtyRegs::PRIM},
  {"SCANMSK", 0x22, 3, [](const GSState& g) { return g.env.SCANMSK.U64; }, 3, GSDirtyRegs::SCANMSK},
  {"SCISSOR", 0x40, Scissor(1, 2, 3, 4), [](const GSState& g) { return g.env.CTXT[0].SCISSOR.U64; },
   Scissor(1, 2, 3, 4), GSDirtyRegs::SCISSOR},
  {"TEST", 0x47, 0x7FFFF, [](const GSState& g) { return g.env.CTXT[0].TEST.U64; }, 0x7FFFF, GSDirtyRegs::TEST},
  {"TEST unused bits", 0x47, 0x80000, [](const GSState& g) { return g.env.CTXT[0].TEST.U64; }, 0x80000, 0},
  {"TEX0 CLUT format folded", 0x06, 0x400A0005ull | 0x7ull << 51, [](const GSState& g) { return g.env.CTXT[0].TEX0.U64; },
   0x400A0005ull | 0x2ull << 51, GSDirtyRegs::TEX0},
  {"TEX0 CLUT base of a colour format", 0x06, 0x5ull << 37, [](const GSState& g) { return g.env.CTXT[0].TEX0.U64; },
   0x5ull << 37, 0},
  {"TEX1", 0x14, 0x00000FFF001803FD, [](const GSState& g) { return g.env.CTXT[0].TEX1.U64; }, 0x00000FFF001803FD,
   GSDirtyRegs::TEX1},
  {"TEX1 unused bit", 0x14, 2, [](const GSState& g) { return g.env.CTXT[0].TEX1.U64; }, 2, 0},
  {"TEXA", 0x3B, 0x000000FF000080FF, [](const GSState& g) { return g.env.TEXA.U64; }, 0x000000FF000080FF,
   GSDirtyRegs::TEXA},
  {"TEXA unused bits", 0x3B, 0x7F00, [](const GSState& g) { return g.env.TEXA.U64; }, 0x7F00, 0},
  {"XYOFFSET masked", 0x18, ~0ull, [](const GSState& g) { return g.env.CTXT[0].XYOFFSET.U64; }, 0x0000FFFF0000FFFF,
   GSDirtyRegs::XYOFFSET},
  {"ZBUF keeps the depth marker", 0x4E, 0x100000005, [](const GSState& g) { return g.env.CTXT[0].ZBUF.U64; },
   0x130000005, GSDirtyRegs::ZBUF},
  {"ZBUF marker alone", 0x4E, 0, [](const GSState& g) { return g.env.CTXT[0].ZBUF.U64; }, 0x30000000, 0},
  {"PRMODECONT keeps AC only", 0x1A, 0xFFFE, [](const GSState& g) { return g.env.PRMODECONT.U64; }, 0, 0},
  {"TEXCLUT", 0x1C, 0x3FFFFF, [](const GSState& g) { return g.env.TEXCLUT.U64; }, 0x3FFFFF, 0},
  {"BITBLTBUF", 0x50, 0x123, [](const GSState& g) { return g.env.BITBLTBUF.U64; }, 0x123, 0},
  {"TRXPOS", 0x51, 0x456, [](const GSState& g) { return g.env.TRXPOS.U64; }, 0x456, 0},
  {"TRXREG", 0x52, 0x789, [](const GSState& g) { return g.env.TRXREG.U64; }, 0x789, 0},
};

} // namespace

using RegisterHandlers = GSStateTest;

TEST_F(RegisterHandlers, WritesLandInTheEnvironmentWithTheirDirtyBit)
{
  for (const StoreCase& c : kStoreCases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    const uint64_t queued = c.stored(*gs);
    Write({{c.address, c.value}});
    EXPECT_EQ(c.stored(*gs), c.expected);
    EXPECT_EQ(gs->dirty, c.dirty);
    // Writing the queued draw's value back clears the bit again.
    Write({{c.address, queued}});
    EXPECT_EQ(gs->dirty, 0u);
  }
}

TEST_F(RegisterHandlers, ContextRegistersOnlyDirtyForTheQueuedDrawsContext)
{
  struct Pair
  {
    uint8_t address;  // context 1; context 2 is the next address
    uint64_t value;
    uint32_t bit;
  };
  const Pair pairs[] = {
    {0x42, 0x44, GSDirtyRegs::ALPHA},         {0x08, 0x10, GSDirtyRegs::CLAMP},
    {0x4A, 1, GSDirtyRegs::FBA},              {0x4C, Frame(2, 1, 0), GSDirtyRegs::FRAME},
    {0x34, 1, GSDirtyRegs::MIPTBP1},          {0x36, 1, GSDirtyRegs::MIPTBP2},
    {0x40, Scissor(0, 5, 0, 5), GSDirtyRegs::SCISSOR}, {0x47, 1, GSDirtyRegs::TEST},
    {0x06, 0x100, GSDirtyRegs::TEX0},         {0x14, 1, GSDirtyRegs::TEX1},
    {0x18, 0x10, GSDirtyRegs::XYOFFSET},      {0x4E, 1, GSDirtyRegs::ZBUF},
  };
  for (const Pair& p : pairs)
  {
    SCOPED_TRACE(p.address);
    Restart();
    Write({{static_cast<uint8_t>(p.address + 1), p.value}});
    EXPECT_EQ(gs->dirty, 0u);
    gs->draw_env.PRIM.CTXT = 1;
    Write({{static_cast<uint8_t>(p.address + 1), p.value + 2}});
    EXPECT_EQ(gs->dirty, p.bit);
    Write({{p.address, p.value}});
    EXPECT_EQ(gs->dirty, p.bit);  // context 1 is not the queued one
  }
}

TEST_F(RegisterHandlers, ColourAndCoordinateWritesFillTheVertex)
{
  const uint32_t nan = 0x7FC00001;
  struct Case
  {
    const char* name;
    uint8_t address;
    uint64_t value;
    uint32_t q_bits;
  };
  const Case rgbaq[] = {
    {"Q 0 becomes 1.0", 0x01, 0x04030201, 0x3F800000},
    {"NaN Q becomes the largest float", 0x01, 0x04030201 | uint64_t{nan} << 32, 0x7F7FFFFF},
    {"negative zero stays", 0x01, 0x04030201 | 0x80000000ull << 32, 0x80000000},
    {"0x11 is RGBAQ", 0x11, 0x04030201 | 0x40000000ull << 32, 0x40000000},
  };
  for (const Case& c : rgbaq)
  {
    SCOPED_TRACE(c.name);
    Write({{c.address, c.value}});
    EXPECT_EQ(std::bit_cast<uint32_t>(gs->vertex.Q), c.q_bits);
    EXPECT_EQ(gs->vertex.R, 1);
    EXPECT_EQ(gs->vertex.A, 4);
    EXPECT_EQ(gs->q, 1.0f);
  }

  // PACKED STQ keeps Q for the next RGBA.
  const struct
  {
    uint32_t in, out;
  } stq[] = {{0, 0x00800000}, {nan, 0x7F7FFFFF}, {0x80000000, 0x80000000}, {0x40400000, 0x40400000}};
  for (const auto& c : stq)
  {
    SCOPED_TRACE(c.in);
    GifStream s;
    s.Tag(1, GifStream::kPacked, {GIFPackedReg::STQ, GIFPackedReg::RGBA, GIFPackedReg::UV, GIFPackedReg::FOG});
    s.Qword(0x3F000000 | 0x3E800000ull << 32, c.in).Qword(0x1FF | 2ull << 32, 3 | 4ull << 32);
    s.Qword(0xFFFF | 0x12345ull << 32, 0).Qword(0, 0xABull << 36);
    Send(s);
    EXPECT_EQ(gs->vertex.S, 0.5f);
    EXPECT_EQ(gs->vertex.T, 0.25f);
    EXPECT_EQ(std::bit_cast<uint32_t>(gs->vertex.Q), c.out);
    EXPECT_EQ(gs->vertex.R, 0xFF);
    EXPECT_EQ(gs->vertex.U, 0x3FFF);
    EXPECT_EQ(gs->vertex.V, 0x2345);
    EXPECT_EQ(gs->vertex.FOG, 0xABu);
  }

  Write({{0x03, 0xFFFFFFFF}, {0x0A, 0xCDull << 56}, {0x02, 0x40000000ull << 32 | 0x3F800000}});
  EXPECT_EQ(gs->vertex.U, 0x3FFF);
  EXPECT_EQ(gs->vertex.V, 0x3FFF);
  EXPECT_EQ(gs->vertex.FOG, 0xCDu);
  EXPECT_EQ(gs->vertex.S, 1.0f);
  EXPECT_EQ(gs->vertex.T, 2.0f);
}

TEST_F(RegisterHandlers, UvSourceIsRecordedOnlyWithEvenSpritePositions)
{
  for (bool option : {false, true})
  {
    SCOPED_TRACE(option);
    g_gs_active_options.UserHacks_ForceEvenSpritePosition = option;
    Rebuild();
    GifStream s;
    s.Tag(1, GifStream::kPacked, {GIFPackedReg::UV}).Qword(1, 0);
    Send(s);
    EXPECT_EQ(gs->uv_from_packed, option ? 1 : 0);
    Write({{0x03, 1}});
    EXPECT_EQ(gs->uv_from_packed, 0);
  }
}

TEST_F(RegisterHandlers, PrimitiveModeControlDecidesWhatPrimAndPrmodeChange)
{
  Write({{0x1A, 0}, {0x00, 0x7FF}});
  EXPECT_EQ(gs->env.PRIM.U64, 7u);  // only the type
  Write({{0x1B, 0x3F8 | 2}});
  EXPECT_EQ(gs->env.PRIM.U64, 0x3F8u | 7);  // everything but the type
  EXPECT_EQ(gs->context, &gs->env.CTXT[1]);
  Write({{0x1A, 1}, {0x1B, 0}});
  EXPECT_EQ(gs->env.PRIM.U64, 0x3F8u | 7);  // PRMODE is lost
  Write({{0x00, 0x11}});
  EXPECT_EQ(gs->env.PRIM.U64, 0x11u);
  EXPECT_EQ(gs->context, &gs->env.CTXT[0]);
}

TEST_F(RegisterHandlers, PrimWriteDropsAHalfBuiltPrimitive)
{
  SetUpDrawing();
  Write({{0x00, GSPrimType::Line}, {0x05, XyzReg(0x100, 0x100, 0)}});
  EXPECT_EQ(gs->vertex_queue->tail, 1u);
  Write({{0x00, GSPrimType::Line}});
  EXPECT_EQ(gs->vertex_queue->tail, 0u);
  Write({{0x05, XyzReg(0x200, 0x100, 0)}});
  EXPECT_EQ(gs->index_queue->count, 0u);
}

TEST_F(RegisterHandlers, SignalFinishAndLabelChangeNothing)
{
  SetUpDrawing();
  Write({{0x01, 0x11223344}});
  GSDrawEnvironment before = gs->env;
  const GSDrawVertex vertex = gs->vertex;
  Write({{0x60, ~0ull}, {0x61, ~0ull}, {0x62, ~0ull}, {0x0F, ~0ull}});
  EXPECT_EQ(0, std::memcmp(&before.PRIM, &gs->env.PRIM, 15 * sizeof(uint64_t)));
  EXPECT_EQ(0, std::memcmp(&before.CTXT[0], &gs->env.CTXT[0], 12 * sizeof(uint64_t)));
  EXPECT_EQ(0, std::memcmp(&vertex, &gs->vertex, sizeof(vertex)));
  EXPECT_EQ(privileged_.CSR, 0u);
  EXPECT_EQ(privileged_.SIGLBLID, 0u);
}

TEST_F(RegisterHandlers, TextureFlushCountsOnlyWithoutAPendingTextureChange)
{
  Write({{0x3F, 0}});
  EXPECT_EQ(gs->texflush_seen, 1);
  gs->texflush_seen = 0;
  Write({{0x06, 0x40}, {0x3F, 0}});
  EXPECT_EQ(gs->texflush_seen, 0);
}

TEST_F(RegisterHandlers, FullFrameHookRewritesOffsetAndCountsIt)
{
  g_full_frame_hooks = {0x800, 0x900, 0};
  Write({{0x18, 0x100 | 0x800ull << 32}});
  EXPECT_EQ(gs->env.CTXT[0].XYOFFSET.U64, 0x100 | 0x900ull << 32);
  EXPECT_EQ(g_full_frame_hooks.ofy_rewrites, 1u);
  EXPECT_EQ(gs->xyoffset_pair[1], 0x900);
  Write({{0x18, 0x100 | 0x700ull << 32}});
  EXPECT_EQ(g_full_frame_hooks.ofy_rewrites, 1u);
  g_full_frame_hooks = {};
}

TEST_F(RegisterHandlers, TextureBaseWritesDeriveMipAddresses)
{
  struct Case
  {
    const char* name;
    uint64_t tex1;
    uint32_t psm, tw;
    uint64_t miptbp1;  // from the rule: TBPn = TBPn-1 + level size in blocks, TBWn halves
  };
  const uint64_t kOld = 0xF000000000000000;
  const Case cases[] = {
    {"16-bit 1024 wide", 1 << 9, 0x02, 10,
     kOld | 0x2100 | 8ull << 14 | 0x2900ull << 20 | 4ull << 34 | 0x2B00ull << 40 | 2ull << 54},
    {"32-bit 1024 wide is too large", 1 << 9, 0x00, 10, kOld},
    {"32-bit 32 wide", 1 << 9, 0x00, 5, kOld | 0x110 | 1ull << 14 | 0x114ull << 20 | 1ull << 34 | 0x115ull << 40 | 1ull << 54},
    {"without MTBA", 0, 0x02, 10, kOld},
    {"depth format", 1 << 9, 0x30, 8, kOld},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    Write({{0x14, c.tex1}, {0x34, kOld}});
    Write({{0x06, 0x100 | uint64_t{c.psm} << 20 | uint64_t{c.tw} << 26}});
    EXPECT_EQ(gs->env.CTXT[0].MIPTBP1.U64, c.miptbp1);
  }
}

TEST_F(RegisterHandlers, Tex2ReplacesFormatAndClutFields)
{
  Write({{0x07, 0x3FFFFFFFFull}});
  Write({{0x17, ~0ull}});
  EXPECT_EQ(gs->env.CTXT[1].TEX0.U64, (0x3FFFFFFFFull | 0x3Full << 20 | ~0ull << 37) & ~(0x5ull << 51));
}

TEST_F(RegisterHandlers, ScissorRectanglesFollowScissorAndOffset)
{
  struct Case
  {
    uint64_t scissor;
    GSRect pixels, fixed;
    uint8_t empty;
  };
  const Case cases[] = {
    {Scissor(0, 639, 0, 447), {0, 0, 640, 448}, {-8, -8, 10232, 7160}, 0},
    {0, {0, 0, 1, 1}, {-8, -8, 8, 8}, 0},
    {Scissor(10, 9, 0, 0), {10, 0, 10, 1}, {152, -8, 152, 8}, 1},
    {Scissor(2047, 2047, 2047, 2047), {2047, 2047, 2048, 2048}, {32744, 32744, 32760, 32760}, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.scissor);
    Write({{0x40, c.scissor}, {0x18, 0x30 | 0x40ull << 32}});
    const GSDrawContext& ctx = gs->env.CTXT[0];
    EXPECT_EQ(ctx.scissor.left, c.pixels.left);
    EXPECT_EQ(ctx.scissor.right, c.pixels.right);
    EXPECT_EQ(ctx.scissor.bottom, c.pixels.bottom);
    EXPECT_EQ(ctx.scissor_fixed.left, c.fixed.left);
    EXPECT_EQ(ctx.scissor_fixed.top, c.fixed.top);
    EXPECT_EQ(ctx.scissor_fixed.right, c.fixed.right);
    EXPECT_EQ(ctx.scissor_fixed.bottom, c.fixed.bottom);
    EXPECT_EQ(gs->scissor_empty, c.empty);
    EXPECT_EQ(gs->xyoffset_pair[0], 0x30);
    EXPECT_EQ(gs->xyoffset_pair[3], 0x40);
  }
}

TEST_F(RegisterHandlers, SoftResetOnHardwareCullsUntilTheScissorIsWritten)
{
  struct Case
  {
    GSRendererType renderer;
    bool hardware_reset;
    int32_t fixed_left;
  };
  const Case cases[] = {
    {GSRendererType::Vulkan, false, -1}, {GSRendererType::Vulkan, true, -8}, {GSRendererType::Software, false, -8}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(static_cast<int>(c.renderer));
    g_gs_renderer_type = c.renderer;
    Rebuild();
    gs->ResetState(c.hardware_reset);
    EXPECT_EQ(gs->env.CTXT[0].scissor_fixed.left, c.fixed_left);
    EXPECT_EQ(gs->env.CTXT[1].scissor_fixed.right, c.fixed_left == -1 ? -1 : 8);
    EXPECT_EQ(gs->env.PRMODECONT.AC, 1u);
    // A point at the origin is drawn only inside a scissor.
    Write({{0x00, GSPrimType::Point}, {0x05, XyzReg(0, 0, 0)}});
    EXPECT_EQ(gs->index_queue->count, c.fixed_left == -1 ? 0u : 1u);
  }
}

TEST_F(RegisterHandlers, PositionsNeedAPrimitiveTypeAfterConstructionOrAHandlerChange)
{
  SetUpDrawing();
  Write({{0x05, XyzReg(0, 0, 0)}, {0x05, XyzReg(16, 0, 0)}});
  EXPECT_EQ(gs->vertex_queue->tail, 0u);
  Write({{0x00, GSPrimType::Line}, {0x05, XyzReg(0, 0, 0)}});
  EXPECT_EQ(gs->vertex_queue->tail, 1u);

  // Options that pick handlers install them again; the others leave the live ones in place.
  struct Case
  {
    const char* name;
    void (*change)(VemuxConfig::GraphicsOptions&);
    bool reinstalled;
  };
  const Case cases[] = {
    {"mipmap", [](VemuxConfig::GraphicsOptions& o) { o.mipmap = !o.mipmap; }, false},
    {"draw buffering", [](VemuxConfig::GraphicsOptions& o) { o.UserHacks_DrawBuffering = 1; }, false},
    {"auto-flush level", [](VemuxConfig::GraphicsOptions& o) { o.UserHacks_AutoFlushLevel = 2; }, true},
    {"software auto-flush", [](VemuxConfig::GraphicsOptions& o) { o.autoflush_sw = !o.autoflush_sw; }, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart();
    SetUpDrawing();
    Write({{0x00, GSPrimType::Line}});
    const VemuxConfig::GraphicsOptions old = g_gs_active_options;
    c.change(g_gs_active_options);
    gs->OnOptionsChanged(old);
    Write({{0x05, XyzReg(0, 0, 0)}});
    EXPECT_EQ(gs->vertex_queue->tail, c.reinstalled ? 0u : 1u);
    g_gs_active_options = old;
  }
}

// Runs of STQ, RGBA, XYZ triplets do what the same registers written one by one do while no
// primitive type is applied: the colours and Q reach the current vertex, the positions queue
// nothing.
TEST_F(RegisterHandlers, RunsWaitForAPrimitiveTypeAsSinglePositionsDo)
{
  GifStream run;
  run.Tag(2, GifStream::kPacked, {GIFPackedReg::STQ, GIFPackedReg::RGBA, GIFPackedReg::XYZF2});
  run.PackedSTQ(0.5f, 0.25f, 2.0f).PackedRGBA(1, 2, 3, 4).PackedXYZF2(16, 16, 0, 0);
  run.PackedSTQ(0.75f, 0.125f, 4.0f).PackedRGBA(5, 6, 7, 8).PackedXYZF2(32, 32, 0, 0);
  for (bool after_construction : {true, false})
  {
    for (bool whole : {true, false})
    {
      SCOPED_TRACE(testing::Message() << (after_construction ? "after construction" : "after a handler change")
                                      << (whole ? ", whole" : ", quadword by quadword"));
      Rebuild();
      SetUpDrawing();
      if (!after_construction)
      {
        Write({{0x00, GSPrimType::Line}});
        const VemuxConfig::GraphicsOptions old = g_gs_active_options;
        g_gs_active_options.autoflush_sw = !old.autoflush_sw;
        gs->OnOptionsChanged(old);
        g_gs_active_options = old;
      }
      for (uint32_t q = 0; q < run.qwords(); q += whole ? run.qwords() : 1)
        gs->TransferPackets(run.data() + 16 * q, whole ? run.qwords() : 1);
      EXPECT_EQ(gs->vertex_queue->tail, 0u);
      EXPECT_EQ(gs->vertex.S, 0.75f);
      EXPECT_EQ(gs->vertex.T, 0.125f);
      EXPECT_EQ(gs->vertex.R, 5);
      EXPECT_EQ(gs->vertex.A, 8);
      EXPECT_EQ(gs->vertex.Q, 4.0f);
      EXPECT_EQ(gs->q, 4.0f);
    }
  }
}
