// The hardware renderer's small tests on the draw in progress, the size its frame target must
// have, and the context brought back in line after a draw, over the recording device.
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"

#include "vemux/GS/Renderers/Common/GSDevice.h"

namespace {

constexpr uint32_t kCs = 0, kCd = 1, kZero = 2, kAs = 0, kAd = 1, kFix = 2;
constexpr uint64_t kTestAteNeverZbOnly = 1 | 2u << 12;
constexpr uint64_t kTestAteNeverKeep = 1;

class DrawPredicatesTest : public RendererTest
{
protected:
  DrawPredicatesTest() { MakeRenderer<GSRendererHW>(); }

  GSRendererHW& hw() { return *static_cast<GSRendererHW*>(g_active_gs_renderer); }

  // The draw in progress: context 0's registers, PRIM attributes and the draw's alpha range.
  void Prepare(uint64_t test, uint64_t frame, uint64_t alpha, uint64_t prim, int32_t alpha_max,
               uint64_t zbuf = ZbufReg(0x100, GSPsm::Z_32, true), uint64_t tex0 = 0)
  {
    GSRendererHW& r = hw();
    r.env.PRIM.U64 = prim;
    r.prim = &r.env.PRIM;
    r.context = &r.env.CTXT[0];
    r.env.CTXT[0].ALPHA.U64 = alpha;
    r.m_draw_regs.TEST.U64 = test;
    r.m_draw_regs.FRAME.U64 = frame;
    r.m_draw_regs.ZBUF.U64 = zbuf;
    r.m_draw_regs.TEX0.U64 = tex0;
    r.vertex_trace.alpha = {0, alpha_max, 0, alpha_max};
    r.vertex_trace.alpha_valid = true;
  }
  // Two vertices of depths z0, z1, the equal-depth bit following them.
  void Depths(uint32_t z0, uint32_t z1, uint32_t prim_class)
  {
    GSRendererHW& r = hw();
    r.vertex_queue->buffer[0].Z = z0;
    r.vertex_queue->buffer[1].Z = z1;
    r.vertex_queue->tail = 2;
    r.vertex_trace.prim_class = prim_class;
    r.vertex_trace.eq = z0 == z1 ? GSVertexRangeEq::kZ : 0;
  }
};

struct FrameCase
{
  const char* name;
  uint64_t test, frame, alpha, prim;
  int32_t alpha_max;
  bool changes;
};

const FrameCase kFrameCases[] = {
  {"ATST NEVER keeping depth only", kTestAteNeverZbOnly, Frame(0, 10, GSPsm::C_32), 0, 0, 0x80, false},
  {"ATST NEVER keeping nothing goes on to the masks", kTestAteNeverKeep, Frame(0, 10, GSPsm::C_32), 0, 0, 0x80, true},
  {"every channel masked", 0, Frame(0, 10, GSPsm::C_32, 0xFFFFFFFF), 0, 0, 0x80, false},
  {"alpha written whatever the blend", 0, Frame(0, 10, GSPsm::C_32, 0x00FFFFFF), AlphaReg(kCs, kCs, kAs, kCd), kABE,
   0x80, true},
  {"(Cs - Cs) x As + Cd", 0, Frame(0, 10, GSPsm::C_32, 0xFF000000), AlphaReg(kCs, kCs, kAs, kCd), kABE, 0x80, false},
  {"(Cs - Cd) x FIX + Cd with FIX 0", 0, Frame(0, 10, GSPsm::C_32, 0xFF000000), AlphaReg(kCs, kCd, kFix, kCd, 0),
   kABE, 0x80, false},
  {"(Cs - Cd) x FIX + Cd with FIX 1", 0, Frame(0, 10, GSPsm::C_32, 0xFF000000), AlphaReg(kCs, kCd, kFix, kCd, 1),
   kABE, 0x80, true},
  {"(Cs - Cd) x As + Cd with alpha 0", 0, Frame(0, 10, GSPsm::C_32, 0xFF000000), AlphaReg(kCs, kCd, kAs, kCd), kABE,
   0, false},
  {"(Cs - Cd) x As + Cd with alpha 1", 0, Frame(0, 10, GSPsm::C_32, 0xFF000000), AlphaReg(kCs, kCd, kAs, kCd), kABE,
   1, true},
  {"(Cs - Cd) x Ad + Cd", 0, Frame(0, 10, GSPsm::C_32, 0xFF000000), AlphaReg(kCs, kCd, kAd, kCd), kABE, 0, true},
  {"the reserved C", 0, Frame(0, 10, GSPsm::C_32, 0xFF000000), AlphaReg(kCs, kCd, 3, kCd), kABE, 0x80, false},
  {"a blend ending in Cs", 0, Frame(0, 10, GSPsm::C_32, 0xFF000000), AlphaReg(kCs, kCs, kAs, kCs), kABE, 0, true},
};

} // namespace

TEST_F(DrawPredicatesTest, AFrameChangesUnlessMasksAlphaTestOrBlendKeepIt)
{
  for (const FrameCase& c : kFrameCases)
  {
    SCOPED_TRACE(c.name);
    Prepare(c.test, c.frame, c.alpha, c.prim, c.alpha_max);
    EXPECT_EQ(hw().DrawChangesFrame(), c.changes);
  }
}

TEST_F(DrawPredicatesTest, ADepthTestIsTrivialWhenItsAnswerIsTheSameForEveryPixel)
{
  struct Case
  {
    const char* name;
    uint64_t test;
    uint32_t zpsm, z0, z1, prim_class;
    bool trivial;
  };
  const Case cases[] = {
    {"no depth test", 0, GSPsm::Z_16, 0, 1, 2, true},
    {"NEVER", DepthTest(0), GSPsm::Z_16, 0, 1, 2, true},
    {"ALWAYS", DepthTest(1), GSPsm::Z_16, 0, 1, 2, true},
    {"GREATER", DepthTest(3), GSPsm::Z_16, 0xFFFF, 0xFFFF, 2, false},
    {"GEQUAL at the largest 16-bit depth", DepthTest(2), GSPsm::Z_16, 0xFFFF, 0xFFFF, 2, true},
    {"GEQUAL with one depth below it", DepthTest(2), GSPsm::Z_16, 0xFFFF, 0xFFFE, 2, false},
    {"GEQUAL at the largest 24-bit depth", DepthTest(2), GSPsm::Z_24, 0xFFFFFF, 0xFFFFFF, 2, true},
    {"GEQUAL at the largest 16-bit depth on a 32-bit buffer", DepthTest(2), GSPsm::Z_32, 0xFFFF, 0xFFFF, 2, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Prepare(c.test, Frame(0, 10, GSPsm::C_32), 0, 0, 0x80, ZbufReg(0x100, c.zpsm, false));
    Depths(c.z0, c.z1, c.prim_class);
    EXPECT_EQ(hw().DepthTestIsTrivial(), c.trivial);
  }
}

TEST_F(DrawPredicatesTest, BlendReadsOfTheSourceFollowTheFactorsAndTheWritableBits)
{
  struct Case
  {
    const char* name;
    uint64_t frame, alpha;
    int32_t alpha_max;
    bool colour, source_alpha;
  };
  const Case cases[] = {
    {"(Cs - Cd) x As + Cd", Frame(0, 10, GSPsm::C_32), AlphaReg(kCs, kCd, kAs, kCd), 0x40, true, true},
    {"the same with alpha 0", Frame(0, 10, GSPsm::C_32), AlphaReg(kCs, kCd, kAs, kCd), 0, false, false},
    {"(Cd - Cd) x As + Cs", Frame(0, 10, GSPsm::C_32), AlphaReg(kCd, kCd, kAs, kCs), 0x40, true, false},
    {"(Cd - 0) x FIX + Cd", Frame(0, 10, GSPsm::C_32), AlphaReg(kCd, kZero, kFix, kCd, 0x40), 0x40, false, false},
    {"a 16-bit frame with every colour bit masked", Frame(0, 10, GSPsm::C_16, 0x00F8F8F8),
     AlphaReg(kCs, kCd, kAs, kCd), 0x40, false, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Prepare(0, c.frame, c.alpha, kABE, c.alpha_max);
    EXPECT_EQ(hw().BlendReadsSourceColour(), c.colour);
    EXPECT_EQ(hw().BlendReadsSourceAlpha(), c.source_alpha);
  }
}

TEST_F(DrawPredicatesTest, TargetBasesAnswerForTheBuffersTheDrawWrites)
{
  // Frame and depth at one base, depth written, the frame fully written by an untextured draw.
  Prepare(DepthTest(2), Frame(4, 10, GSPsm::C_32), 0, 0, 0x80, ZbufReg(4, GSPsm::Z_32, false),
          Tex0Reg(6, 6, GSPsm::C_32));
  Depths(5, 6, 2);
  EXPECT_TRUE(hw().IsDrawTargetBase(4 * 32, true));
  EXPECT_TRUE(hw().IsDrawTargetBase(4 * 32, false));
  EXPECT_FALSE(hw().IsDrawTargetBase(5 * 32, false));
  EXPECT_TRUE(hw().DrawWritesFrame());

  // Frame fully masked, depth written elsewhere: only the depth base, and only when asked for.
  Prepare(DepthTest(2), Frame(4, 10, GSPsm::C_32, 0xFFFFFFFF), 0, 0, 0x80, ZbufReg(8, GSPsm::Z_32, false),
          Tex0Reg(6, 6, GSPsm::C_32));
  EXPECT_FALSE(hw().IsDrawTargetBase(4 * 32, false));
  EXPECT_TRUE(hw().IsDrawTargetBase(8 * 32, false));
  EXPECT_FALSE(hw().IsDrawTargetBase(8 * 32, true));
  EXPECT_FALSE(hw().DrawWritesFrame());

  // A texture of a format without the channels the frame writes is not written.
  Prepare(0, Frame(4, 10, GSPsm::C_32, 0x00FFFFFF), 0, 0, 0x80, ZbufReg(8, GSPsm::Z_32, true),
          Tex0Reg(6, 6, GSPsm::C_24));
  EXPECT_FALSE(hw().DrawWritesFrame());
}

TEST_F(DrawPredicatesTest, ADepthTargetIsSampledInPlaceOnlyWhileDepthIsNotWritten)
{
  GSTexture* depth = g_active_gs_device->GetDepthTarget(64, 64, false, false);
  GSHWDrawDesc& desc = hw().m_draw_desc;
  desc.depth_target = desc.source_texture = depth;
  device.features().test_and_sample_depth = true;

  Prepare(DepthTest(2), Frame(0, 10, GSPsm::C_32), 0, 0, 0x80, ZbufReg(0, GSPsm::Z_32, false));
  EXPECT_FALSE(hw().TrySampleTargetInPlace(false)) << "depth written while sampled needs a copy";

  Prepare(DepthTest(2), Frame(0, 10, GSPsm::C_32), 0, 0, 0x80, ZbufReg(0, GSPsm::Z_32, true));
  EXPECT_TRUE(hw().TrySampleTargetInPlace(false));
  EXPECT_EQ(desc.tex_hazard, GSHWDrawDesc::TextureHazard::NONE);
  EXPECT_FALSE(desc.require_one_barrier || desc.require_full_barrier);

  device.features().test_and_sample_depth = false;
  device.features().texture_barrier = true;
  hw().prim_overlap = kGSPrimOverlapNone;
  EXPECT_TRUE(hw().TrySampleTargetInPlace(false));
  EXPECT_EQ(desc.tex_hazard, GSHWDrawDesc::TextureHazard::DEPTH);
  EXPECT_TRUE(desc.require_one_barrier);
  desc = GSHWDrawDesc{};
  g_active_gs_device->ReturnToPool(depth);
}

TEST_F(DrawPredicatesTest, OverwrittenBitsFollowTheBlendTheMasksAndTheRgbOnlyAlphaTest)
{
  struct Case
  {
    const char* name;
    uint64_t test, frame, alpha, prim;
    bool colour, alpha_bits;
  };
  const Case cases[] = {
    {"no blend, nothing masked", 0, Frame(0, 10, GSPsm::C_32), 0, 0, true, true},
    {"(Cs - Cd) x As + Cd reads Cd", 0, Frame(0, 10, GSPsm::C_32), AlphaReg(kCs, kCd, kAs, kCd), kABE, false, true},
    {"(0 - 0) x As + 0 writes zero", 0, Frame(0, 10, GSPsm::C_32), AlphaReg(kZero, kZero, kAs, kZero), kABE, true,
     true},
    {"blend by Ad", 0, Frame(0, 10, GSPsm::C_32), AlphaReg(kCs, kZero, kAd, kZero), kABE, true, false},
    {"green masked", 0, Frame(0, 10, GSPsm::C_32, 0x0000FF00), 0, 0, false, true},
    {"alpha partly masked", 0, Frame(0, 10, GSPsm::C_32, 0x01000000), 0, 0, true, false},
    {"a 24-bit frame with alpha masked", 0, Frame(0, 10, GSPsm::C_24, 0xFF000000), 0, 0, true, true},
    {"RGB_ONLY alpha test on a 32-bit frame", 1 | 3u << 12, Frame(0, 10, GSPsm::C_32), 0, 0, true, false},
    {"RGB_ONLY alpha test on a 24-bit frame", 1 | 3u << 12, Frame(0, 10, GSPsm::C_24), 0, 0, true, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Prepare(c.test, c.frame, c.alpha, c.prim, 0x40);
    EXPECT_EQ(hw().OverwritesAllColourBits(), c.colour);
    EXPECT_EQ(hw().OverwritesAllAlphaBits(), c.alpha_bits);
  }
}

TEST_F(DrawPredicatesTest, TheValidSizeCoversTheDrawInWholePagesUpTo2047)
{
  struct Case
  {
    const char* name;
    uint64_t frame;
    GSRect rect, scissor;
    uint32_t next_fbp; // FBP of the live context
    GSSize size;
  };
  const Case cases[] = {
    {"FBW 0 counts one page", Frame(0, 0, GSPsm::C_32), {0, 0, 200, 40}, {0, 0, 2048, 2048}, 0, {64, 64}},
    {"the frame's width, not the draw's, limits it", Frame(0, 10, GSPsm::C_32), {0, 0, 64, 40}, {0, 0, 640, 448}, 0,
     {640, 64}},
    {"the scissor's width limits it", Frame(0, 10, GSPsm::C_32), {0, 0, 64, 40}, {0, 0, 100, 448}, 0, {128, 64}},
    {"a 16-bit frame's pages", Frame(0, 10, GSPsm::C_16), {0, 0, 10, 70}, {0, 0, 640, 448}, 0, {640, 128}},
    {"2048 lines become 2047", Frame(0, 10, GSPsm::C_32), {0, 0, 64, 2048}, {0, 0, 640, 2048}, 0, {640, 2047}},
    {"a page-row copy continued on the next row takes the scissor's height", Frame(0, 2, GSPsm::C_32),
     {0, 0, 128, 32}, {0, 0, 128, 448}, 2, {128, 448}},
    {"the same row copy followed by another buffer", Frame(0, 2, GSPsm::C_32), {0, 0, 128, 32}, {0, 0, 128, 448}, 5,
     {128, 32}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    GSRendererHW& r = hw();
    Prepare(0, c.frame, 0, 0, 0x80);
    r.env.CTXT[0].FRAME.U64 = c.frame;
    r.env.CTXT[0].FRAME.FBP = c.next_fbp;
    r.draw_context = 0;
    r.flush_reason = GSFlushReason::UNKNOWN;
    r.renderer_rect = c.rect;
    r.env.CTXT[0].scissor = c.scissor;
    const GSSize s = r.GetValidSize(nullptr, false);
    EXPECT_EQ(s.width, c.size.width);
    EXPECT_EQ(s.height, c.size.height);
  }
}

TEST_F(DrawPredicatesTest, TheDrawTargetSizeTakesTheSizeRememberedAtTheBase)
{
  GSRendererHW& r = hw();
  Prepare(0, Frame(3, 10, GSPsm::C_32), 0, 0, 0x80);
  r.renderer_rect = {0, 0, 64, 32};
  r.env.CTXT[0].scissor = {0, 0, 640, 448};
  r.TextureCache()->GetRememberedTargetSize(3 * 32, 10, GSPsm::C_32, 640, 448, false);
  const GSSize s = r.DrawTargetSize(nullptr, true, false);
  EXPECT_EQ(s.width, 640);
  EXPECT_EQ(s.height, 448);
}

TEST_F(DrawPredicatesTest, SyncingTheContextRebuildsOnlyTheAddressingThatTheWorkingCopyChanged)
{
  GSRendererHW& r = hw();
  GSDrawContext& ctx = r.env.CTXT[0];
  r.context = &ctx;
  ctx.FRAME.U64 = Frame(5, 10, GSPsm::C_32);
  ctx.ZBUF.U64 = ZbufReg(9, GSPsm::Z_24, false);
  ctx.SCISSOR.U64 = Scissor(0, 99, 0, 49);
  ctx.UpdateBufferOffsets(r.mem);
  ctx.RefreshScissorRects();

  // Equal working copy: only the scissor comes back.
  r.m_draw_regs.FRAME = ctx.FRAME;
  r.m_draw_regs.ZBUF = ctx.ZBUF;
  ctx.scissor = {7, 7, 8, 8};
  ctx.frame_offset.bp = 0x1234;
  r.SyncContextAddressing(false);
  EXPECT_EQ(ctx.scissor, (GSRect{0, 0, 100, 50}));
  EXPECT_EQ(ctx.frame_offset.bp, 0x1234u) << "an equal working FRAME leaves the record alone";

  // A moved working FRAME and ZBUF: both records are rebuilt from the context's own registers.
  r.m_draw_regs.FRAME.FBP = 6;
  r.m_draw_regs.ZBUF.ZBP = 10;
  ctx.depth_offset.bp = 0x4321;
  r.SyncContextAddressing(true);
  EXPECT_EQ(ctx.frame_offset.bp, 5u * 32);
  EXPECT_EQ(ctx.frame_offset.width_in_pages, 10u);
  EXPECT_EQ(ctx.depth_offset.bp, 9u * 32);
  EXPECT_EQ(ctx.depth_offset.psm, GSPsm::Z_24);
}
