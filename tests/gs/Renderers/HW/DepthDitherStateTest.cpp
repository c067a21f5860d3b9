// The depth, edge-antialias and dither state a draw hands the device, over the recording device:
// where depth beyond the Z format is clamped, the whole-step depth of lines and triangles, the
// depth test moved into the shader for antialiased triangles, and the dither mode and matrix.
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"

#include <memory>

namespace {

using Target = GSTextureCache::Target;
constexpr uint32_t kPointClass = 0, kLineClass = 1, kTriangleClass = 2, kSpriteClass = 3;

class DepthDitherStateTest : public RendererTest
{
protected:
  DepthDitherStateTest() : hw(*MakeRenderer<GSRendererHW>())
  {
    device.features() = {};
    hw.m_draw_desc = {};
    depth = std::make_unique<Target>(GIFRegTEX0{}, Target::DepthStencil);
    state.ds = depth.get();
  }
  ~DepthDitherStateTest() override { g_gs_active_options = VemuxConfig::GraphicsOptions{}; }

  // A draw of `prim_class` testing depth with `ztst` into `zpsm`, its largest Z `zmax`.
  void SetDraw(uint32_t prim_class, uint32_t zpsm, uint32_t ztst, bool zmsk, float zmax, bool equal_z = false)
  {
    hw.m_draw_desc = {};
    hw.m_draw_regs.TEST = GIFRegTEST{.U64 = DepthTest(ztst)};
    hw.m_draw_regs.ZBUF = GIFRegZBUF{.U64 = ZbufReg(0x100, zpsm, zmsk)};
    hw.vertex_trace.prim_class = prim_class;
    hw.vertex_trace.eq = equal_z ? GSVertexRangeEq::kZ : 0;
    hw.vertex_trace.max.p[2] = zmax;
  }

  GSRendererHW& hw;
  std::unique_ptr<Target> depth;
  GSHWDrawState state;
};

} // namespace

TEST_F(DepthDitherStateTest, DepthBeyondTheFormatIsClampedPerVertexOrPerPixel)
{
  struct Case
  {
    const char* name;
    uint32_t prim_class, zpsm, ztst;
    bool zmsk;
    float zmax;
    bool equal_z;
    uint32_t max_depth; // cb_vs
    float ps_max_depth;
    bool zclamp, zfloor, zwe;
  };
  constexpr float k24 = 0x00FFFFFF * 0x1p-32f;
  const Case cases[] = {
    {"Z24 triangles past the format clamp per pixel", kTriangleClass, GSPsm::Z_24, 2, false, 16777216.0f, false,
     0xFFFFFFFF, k24, true, true, true},
    {"Z24 sprites past the format clamp per vertex", kSpriteClass, GSPsm::Z_24, 2, false, 16777216.0f, false, 0x00FFFFFF,
     0.0f, false, false, true},
    {"Z24 triangles of one depth clamp per vertex", kTriangleClass, GSPsm::Z_24, 2, false, 16777216.0f, true, 0x00FFFFFF,
     0.0f, false, false, true},
    {"Z16 points past the format clamp per vertex", kPointClass, GSPsm::Z_16, 1, false, 70000.0f, false, 0xFFFF, 0.0f,
     false, false, true},
    {"Z32 never clamps", kTriangleClass, GSPsm::Z_32, 2, false, 4294967040.0f, false, 0xFFFFFFFF, 0.0f, false, true, true},
    {"within the format nothing is clamped", kLineClass, GSPsm::Z_24, 1, false, 100.0f, false, 0xFFFFFFFF, 0.0f, false,
     true, true},
    {"masked GREATER triangles still floor their depth", kTriangleClass, GSPsm::Z_24, 3, true, 16777216.0f, false,
     0xFFFFFFFF, 0.0f, false, true, false},
    {"masked GEQUAL triangles do not", kTriangleClass, GSPsm::Z_24, 2, true, 16777216.0f, false, 0xFFFFFFFF, 0.0f, false,
     false, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    SetDraw(c.prim_class, c.zpsm, c.ztst, c.zmsk, c.zmax, c.equal_z);
    hw.SetupDepthState(state);
    const GSHWDrawDesc& desc = hw.m_draw_desc;
    EXPECT_EQ(desc.cb_vs.max_depth, c.max_depth);
    EXPECT_FLOAT_EQ(desc.cb_ps.TA_MaxDepth_Af[2], c.ps_max_depth);
    EXPECT_EQ(desc.ps.zclamp, c.zclamp);
    EXPECT_EQ(desc.ps.zfloor, c.zfloor);
    EXPECT_EQ(desc.depth.zwe, c.zwe);
    EXPECT_EQ(desc.depth.ztst, c.ztst);
  }
}

TEST_F(DepthDitherStateTest, EdgeAntialiasedLinesWriteNoDepthAndTrianglesTestDepthInTheShader)
{
  hw.env.PRIM.AA1 = 1;
  hw.prim = &hw.env.PRIM;
  hw.context->FRAME = GIFRegFRAME{.U64 = Frame(0, 1, GSPsm::C_32)};
  device.features().texture_barrier = true;
  device.features().hw_aa1 = true;

  SetDraw(kLineClass, GSPsm::Z_24, 2, false, 100.0f);
  hw.SetupDepthState(state);
  EXPECT_FALSE(hw.m_draw_desc.depth.zwe) << "an antialiased line writes no depth";
  EXPECT_TRUE(hw.m_draw_regs.ZBUF.ZMSK);
  hw.SetupEdgeAntialias();
  EXPECT_EQ(hw.m_draw_desc.ps.aa1, 1u);

  SetDraw(kTriangleClass, GSPsm::Z_24, 3, false, 100.0f);
  hw.prim_overlap = kGSPrimOverlapSome;
  hw.SetupDepthState(state);
  hw.SetupEdgeAntialias();
  const GSHWDrawDesc& desc = hw.m_draw_desc;
  EXPECT_EQ(desc.ps.aa1, 3u) << "coverage decides the depth write";
  EXPECT_EQ(desc.ps.ztst, 3u);
  EXPECT_EQ(desc.depth.ztst, GSTestCode::ZtstAlways);
  EXPECT_TRUE(desc.require_full_barrier);

  SetDraw(kTriangleClass, GSPsm::Z_24, 3, true, 100.0f);
  hw.SetupDepthState(state);
  hw.SetupEdgeAntialias();
  EXPECT_EQ(hw.m_draw_desc.ps.aa1, 2u) << "without a depth write only coverage is the shader's";
  EXPECT_EQ(hw.m_draw_desc.depth.ztst, 3u);
}

TEST_F(DepthDitherStateTest, TheDitherModeFollowsTheOptionAndLoadsTheGSMatrix)
{
  // Row 0: 0, 3, -4, -1; the other rows 0.
  hw.env.DIMX.U64 = 0x7430;
  hw.active_env = &hw.env;
  struct Case
  {
    const char* name;
    uint8_t option;
    uint32_t asked;    // the draw's dither before (the GS's DTHE on a 16-bit frame)
    uint32_t dither;   // after
    uint8_t extra;     // the blend's extra pass
    bool matrix;
    bool factor_blend = false; // the device multiplies the shader's colour by the blend factor
  };
  const Case cases[] = {
    {"GS dithering, standard", 1, 1, 1, 0, true},
    // The offset divided by the factor only where the device multiplies it back.
    {"GS dithering, scaled, unblended", 2, 1, 1, 0, true},
    {"GS dithering, scaled, blended by the factor", 2, 1, 2, 0, true, true},
    {"no GS dithering", 2, 0, 0, 0, false},
    {"forced on for every draw", 3, 0, 3, 3, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    g_gs_active_options.dithering_ps2 = c.option;
    hw.m_draw_desc = {};
    hw.m_draw_desc.ps.dither = c.asked;
    hw.m_draw_desc.blend.enable = c.factor_blend;
    hw.m_draw_desc.blend.src_factor = HWBlendState::SRC1_COLOR;
    hw.SetupDither();
    const GSHWDrawDesc& desc = hw.m_draw_desc;
    EXPECT_EQ(desc.ps.dither, c.dither);
    EXPECT_EQ(desc.blend_multi_pass.dither, c.extra);
    const float row0[4] = {0.0f, 3.0f, -4.0f, -1.0f};
    for (int x = 0; x < 4; x++)
      EXPECT_EQ(desc.cb_ps.DitherMatrix[0][x], c.matrix ? row0[x] : 0.0f);
  }
}
