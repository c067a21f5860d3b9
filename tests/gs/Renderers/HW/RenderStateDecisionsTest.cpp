// Render-state decisions of the hardware renderer that no picture shows, over the recording
// device with scripted capabilities: the alpha test's shader form, the destination alpha test's
// fallbacks when the pool refuses a depth-stencil texture, the choice of rasterizer-ordered
// views, and the alpha range a frame target is known to hold after a draw.
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"

#include <memory>

namespace {

using Target = GSTextureCache::Target;
using DestinationAlpha = GSHWDrawDesc::DestinationAlphaMode;

class RenderStateDecisionsTest : public RendererTest
{
protected:
  RenderStateDecisionsTest() : hw(*MakeRenderer<GSRendererHW>())
  {
    device.features() = {};
    hw.m_draw_desc = {};
  }
  ~RenderStateDecisionsTest() override { g_gs_active_options = VemuxConfig::GraphicsOptions{}; }

  // A target of 64 x 64 pixels with a texture from the device.
  std::unique_ptr<Target> MakeTarget(int32_t type, uint32_t psm = GSPsm::C_32)
  {
    GIFRegTEX0 tex0{};
    tex0.PSM = psm;
    tex0.TBW = 1;
    auto t = std::make_unique<Target>(tex0, type);
    t->texture = type == Target::DepthStencil ? device.GetDepthTarget(64, 64, false, false)
                                              : device.GetRenderTarget(64, 64, GSTextureFormat::Color, false, false);
    t->unscaled_size = {64, 64};
    t->valid_rect = {0, 0, 64, 64};
    t->is_32bit_format = g_gs_format_table[psm].bpp != 16;
    return t;
  }

  GSRendererHW& hw;
};

} // namespace

TEST_F(RenderStateDecisionsTest, AlphaTestsMapToTheShaderCodesAndReferences)
{
  struct Case
  {
    uint32_t atst;
    bool invert;
    uint32_t code;
    float ref;
  };
  constexpr float kBelow = 1.0f / 32768.0f;
  const Case cases[] = {
    {5, false, 2, 128.0f - kBelow},        // GEQUAL 0x80
    {6, false, 2, 129.0f - kBelow},        // GREATER
    {2, false, 1, 128.0f - kBelow},        // LESS
    {3, false, 1, 129.0f - kBelow},        // LEQUAL
    {4, false, 3, 128.0f},                 // EQUAL
    {7, false, 4, 128.0f},                 // NOTEQUAL
    {2, true, 2, 128.0f - kBelow},         // LESS inverted is GEQUAL
    {4, true, 4, 128.0f},                  // EQUAL inverted is NOTEQUAL
    {0, true, 0, -1.0f},                   // NEVER inverted is ALWAYS: no test, reference kept
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "ATST " << c.atst << (c.invert ? " inverted" : ""));
    uint32_t code = 99;
    float ref = -1.0f;
    GSRendererHW::AlphaTestToShader(c.atst, 0x80, c.invert, &code, &ref);
    EXPECT_EQ(code, c.code);
    EXPECT_FLOAT_EQ(ref, c.ref);
  }
}

TEST_F(RenderStateDecisionsTest, AStencilDestinationAlphaTestFallsBackWhenNoDepthStencilCanBeHad)
{
  struct Case
  {
    const char* name;
    bool one_barrier;
    bool primitive_id;
    uint32_t scanmsk;
    DestinationAlpha method;
    uint32_t ps_date;
    bool test_kept;
  };
  const Case cases[] = {
    {"a barrier is set anyway: the shader reads the alpha", true, true, 0, DestinationAlpha::Full, 5, true},
    {"primitive numbers instead", false, true, 0, DestinationAlpha::PrimIDTracking, 1, true},
    {"no primitive numbers while lines are masked: no test", false, true, 2, DestinationAlpha::Off, 0, false},
    {"no primitive numbers on the device: no test", false, false, 0, DestinationAlpha::Off, 0, false},
  };
  std::unique_ptr<Target> rt = MakeTarget(Target::RenderTarget);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    device.features().stencil_buffer = true;
    device.features().primitive_id = c.primitive_id;
    hw.m_draw_desc = {};
    hw.m_draw_desc.render_target = rt->texture;
    hw.m_draw_desc.colormask = 0xF;
    hw.m_draw_desc.require_one_barrier = c.one_barrier;
    hw.m_draw_desc.ps.scanmsk = c.scanmsk;
    uint8_t date[4] = {1, 0, 0, 1};
    GSTexture* scratch = nullptr;
    // The pool retries once after purging itself.
    device.fail_creations = 2;
    hw.ApplyDestinationAlphaMethod(date, false, &scratch);
    device.fail_creations = 0;
    EXPECT_EQ(scratch, nullptr);
    EXPECT_EQ(hw.m_draw_desc.depth_target, nullptr);
    EXPECT_EQ(hw.m_draw_desc.destination_alpha, c.method);
    EXPECT_EQ(hw.m_draw_desc.ps.date, c.ps_date);
    EXPECT_EQ(date[0] != 0, c.test_kept);
    EXPECT_EQ(date[3], 0);
  }

  // When the pool gives one, the stencil method keeps it as the draw's depth target.
  hw.m_draw_desc = {};
  hw.m_draw_desc.render_target = rt->texture;
  hw.m_draw_desc.colormask = 0xF;
  uint8_t date[4] = {1, 0, 0, 0};
  GSTexture* scratch = nullptr;
  hw.ApplyDestinationAlphaMethod(date, true, &scratch);
  ASSERT_NE(scratch, nullptr);
  EXPECT_EQ(hw.m_draw_desc.depth_target, scratch);
  EXPECT_EQ(hw.m_draw_desc.destination_alpha, DestinationAlpha::Stencil);
  EXPECT_EQ(hw.m_draw_desc.depth.date, 1);
  EXPECT_EQ(hw.m_draw_desc.datm, GSHWDrawDesc::DestinationAlphaTest::DATM0_RTA_CORRECTION);
  device.ReturnToPool(scratch);
}

TEST_F(RenderStateDecisionsTest, RasterizerOrderedViewsAreChosenOnlyWhereOverlappingReadsNeedThem)
{
  struct Case
  {
    const char* name;
    bool rov_option;
    bool fetch;
    size_t batches;
    uint32_t ztst; // the pixel key's shader depth test
    bool date;     // TEST.DATE
    bool colour, depth;
  };
  const Case cases[] = {
    {"the option is off", false, false, 2, 0, false, false, false},
    {"the device fetches the frame buffer", true, true, 2, 0, false, false, false},
    {"one batch needs no ordering", true, false, 1, 0, false, false, false},
    {"colour reads in two batches: colour only", true, false, 2, 0, false, true, false},
    {"the same with the destination alpha test: both", true, false, 2, 0, true, true, true},
    {"the shader tests depth: both", true, false, 2, 2, false, true, true},
  };
  std::unique_ptr<Target> rt = MakeTarget(Target::RenderTarget);
  std::unique_ptr<Target> ds = MakeTarget(Target::DepthStencil, GSPsm::Z_32);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    g_gs_active_options.HWROV = c.rov_option;
    device.features().rasterizer_ordered_views = true;
    device.features().framebuffer_fetch = c.fetch;
    hw.m_draw_regs.TEST = GIFRegTEST{.U64 = DepthTest(1) | (c.date ? 1u << 14 : 0u)};
    hw.m_draw_regs.ZBUF = GIFRegZBUF{.U64 = ZbufReg(0x100, GSPsm::Z_32, false)};
    hw.batch_sizes.assign(c.batches, 1);
    GSHWDrawDesc& desc = hw.m_draw_desc;
    desc = {};
    desc.render_target = rt->texture;
    desc.depth_target = ds->texture;
    desc.colormask = 0x7; // alpha kept
    desc.require_full_barrier = true;
    desc.ps.blend_a = 0; // (Cs - Cd) x As + Cd in the shader
    desc.ps.blend_b = 1;
    desc.ps.blend_d = 1;
    desc.ps.ztst = c.ztst;
    hw.m_blend_saved_alpha_bits = 0x44;
    hw.ChooseRasterizerOrderedViews(rt.get(), ds.get());
    EXPECT_EQ(desc.ps.rov_color, c.colour ? 1u : 0u);
    EXPECT_EQ(desc.ps.rov_depth != 0, c.depth);
    EXPECT_EQ(desc.require_full_barrier, !c.colour && !c.depth);
    if (c.colour)
    {
      // The kept alpha becomes part of the shader's write mask.
      EXPECT_EQ(desc.cb_ps.FbMask[3], 255);
      EXPECT_EQ(desc.cb_ps.FbMask[0], 0);
    }
  }
  hw.batch_sizes.clear();
}

TEST_F(RenderStateDecisionsTest, TheFrameTargetsAlphaRangeFollowsWhatTheDrawWrites)
{
  struct Case
  {
    const char* name;
    uint32_t psm;
    bool covers; // the draw covers the target's valid area, primitives apart, from the origin
    bool fba;
    int32_t source_min, source_max;
    int32_t old_min, old_max;
    int32_t seen_min, seen_max; // what the draw sees
    int32_t new_min, new_max;   // what the target holds afterwards
  };
  const Case cases[] = {
    {"a 24-bit frame reads as alpha 128", GSPsm::C_24, true, false, 0x40, 0x40, 0, 0xFF, 128, 128, 0, 0xFF},
    {"a whole opaque constant-alpha sprite", GSPsm::C_32, true, false, 0x40, 0x40, 0, 0xFF, 0, 0xFF, 0x40, 0x40},
    {"the same over part of the target widens the range", GSPsm::C_32, false, false, 0x40, 0x40, 0x50, 0x90, 0x50,
     0x90, 0x40, 0x90},
    {"FBA sets the written alpha's top bit", GSPsm::C_32, true, true, 0, 0x7F, 0, 0, 0, 0, 0x80, 0xFF},
    {"16-bit data keeps only the alpha bit", GSPsm::C_16, false, false, 0x10, 0x90, 0x10, 0x10, 0x10, 0x10, 0,
     0x80},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Target> rt = MakeTarget(Target::RenderTarget, c.psm);
    rt->alpha_min = c.old_min;
    rt->alpha_max = c.old_max;
    rt->alpha_range = c.old_min != c.old_max;
    hw.m_draw_regs.FRAME = GIFRegFRAME{.U64 = Frame(0, 1, c.psm)};
    hw.m_draw_regs.TEST = GIFRegTEST{};
    hw.context->FBA.FBA = c.fba;
    hw.vertex_trace.alpha = {c.source_min, c.source_max, c.source_min, c.source_max};
    hw.vertex_trace.alpha_valid = true;
    hw.renderer_rect = c.covers ? GSRect{0, 0, 64, 64} : GSRect{8, 8, 32, 32};
    hw.coverage_kind = c.covers ? kGSCoverageFull : kGSCoverageGaps;
    hw.prim_overlap = kGSPrimOverlapNone;
    hw.m_draw_desc = {};
    hw.m_draw_desc.colormask = 0xF;
    const uint8_t date_on = 0;
    int32_t seen_min = -1, seen_max = -1, new_min = 0, new_max = 255;
    hw.UpdateTargetAlphaRange(rt.get(), nullptr, &date_on, &seen_min, &seen_max, &new_min, &new_max);
    EXPECT_EQ(seen_min, c.seen_min);
    EXPECT_EQ(seen_max, c.seen_max);
    EXPECT_EQ(new_min, c.new_min);
    EXPECT_EQ(new_max, c.new_max);
    if (c.psm == GSPsm::C_32 && c.covers && c.source_min == c.source_max && !c.fba)
    {
      EXPECT_FALSE(rt->alpha_range);
    }
  }
  hw.context->FBA.FBA = 0;
}

TEST_F(RenderStateDecisionsTest, AlphaAboveOneForbidsTheCorrectedForm)
{
  std::unique_ptr<Target> rt = MakeTarget(Target::RenderTarget);
  rt->alpha_min = rt->alpha_max = 0x40;
  hw.m_draw_regs.FRAME = GIFRegFRAME{.U64 = Frame(0, 1, GSPsm::C_32)};
  hw.context->ALPHA = GIFRegALPHA{};
  for (const int32_t alpha_max : {128, 129})
  {
    SCOPED_TRACE(alpha_max);
    hw.m_draw_desc = {};
    hw.m_draw_desc.colormask = 0x7;
    bool allowed = false, corrected = true;
    hw.DecideTargetAlphaCorrection(rt.get(), nullptr, false, alpha_max, &allowed, &corrected);
    EXPECT_EQ(allowed, alpha_max == 128);
    EXPECT_FALSE(corrected);
  }
}

TEST_F(RenderStateDecisionsTest, OnlyASingleUnblendedSpriteReachingPastRow1024IsCopiedIntoItsTallSource)
{
  struct Case
  {
    const char* name;
    int32_t bottom;
    uint32_t vertices;
    bool blended;
    bool texture_inside_rt;
    uint32_t tbp0, fbp;
    bool handled;
  };
  const Case cases[] = {
    {"a sprite ending at row 1024", 1024, 2, false, false, 0x2000, 0, false},
    {"two sprites", 1100, 4, false, false, 0x2000, 0, false},
    {"a blended sprite", 1100, 2, true, false, 0x2000, 0, false},
    {"with the texture-inside-target option", 1100, 2, false, true, 0x2000, 0, false},
    {"a texture below the frame base", 1100, 2, false, false, 0x0020, 0x1FF, false},
    {"the copy", 1100, 2, false, false, 0x0040, 0, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    g_gs_active_options.UserHacks_TextureInsideRt = c.texture_inside_rt;
    GIFRegTEX0 tex0{};
    tex0.TBP0 = c.tbp0;
    tex0.TBW = 1;
    hw.m_draw_regs.TEX0 = tex0;
    hw.m_draw_regs.FRAME = GIFRegFRAME{.U64 = Frame(c.fbp, 1, GSPsm::C_32)};
    hw.vertex_trace.prim_class = 3;
    hw.vertex_queue->tail = c.vertices;
    hw.prim->ABE = c.blended;
    hw.m_texture_in_use = true;
    GSTextureCache::Source src(tex0, GIFRegTEXA{});
    src.texture = device.GetRenderTarget(64, 1024, GSTextureFormat::Color, false, false);
    src.region.SetY(0, 1024);
    const int32_t rect[4] = {0, c.bottom - 16, 64, c.bottom};
    device.ClearCalls();
    EXPECT_EQ(hw.DrawSpriteIntoTallSource(nullptr, &src, rect), !c.handled);
    if (c.handled)
    {
      // The texture starts 0x40 blocks / TBW 1 = 64 rows below the frame base, so the sprite's
      // rows 1084 to 1100 are the texture's 1020 to 1036: the texture and its region grow to 1036.
      EXPECT_EQ(src.texture->GetHeight(), 1036);
      EXPECT_EQ(src.region.MaxY(), 1036);
    }
    else
    {
      EXPECT_TRUE(device.calls.empty());
    }
  }

  // Without a texture from the pool the draw still ends, the source unchanged.
  GIFRegTEX0 tex0{};
  tex0.TBP0 = 0x40;
  tex0.TBW = 1;
  hw.m_draw_regs.TEX0 = tex0;
  hw.vertex_queue->tail = 2;
  hw.prim->ABE = 0;
  g_gs_active_options.UserHacks_TextureInsideRt = 0;
  GSTextureCache::Source src(tex0, GIFRegTEXA{});
  src.texture = device.GetRenderTarget(64, 1024, GSTextureFormat::Color, false, false);
  GSTexture* const before = src.texture;
  const int32_t rect[4] = {0, 1094, 64, 1110}; // a height no pooled texture has
  device.fail_creations = 2;
  EXPECT_FALSE(hw.DrawSpriteIntoTallSource(nullptr, &src, rect));
  device.fail_creations = 0;
  EXPECT_EQ(src.texture, before);
  hw.vertex_queue->tail = 0;
}
