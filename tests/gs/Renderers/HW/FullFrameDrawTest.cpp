// The draw-path additions of full-frame rendering over the recording device: the depth-of-field
// blur passes recognised and counted, the "even" sprite filter's decisions with its shader bits
// and counter, and which texel correction an upscaled sprite draw gets.
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/GSFullFrameHooks.h"

#include <array>

namespace {

constexpr uint8_t kTex1 = 0x14;
constexpr uint32_t kTexBlock = 0x2800;

class FullFrameDrawTest : public RendererTest
{
protected:
  FullFrameDrawTest() : driver(*MakeRenderer<GSRendererHW>())
  {
    RefreshCircuits();
    // The vertex kick keeps primitives that round to no pixel, as when upscaling.
    hw().native_scale = 0;
    hw().m_device_draw_hook = [this](const GSRendererHW::DeviceDrawTargets& t) {
      driver.draws.push_back(t);
      seen = {hw().m_dof_blur_kind, hw().m_native_scale_draw, hw().m_sprite_cov_snap,
              {hw().vertex_queue->buffer[0], hw().vertex_queue->buffer[1]}};
    };
  }
  ~FullFrameDrawTest() override
  {
    g_gs_active_options = VemuxConfig::GraphicsOptions{};
    g_full_frame_hooks = {};
  }

  GSRendererHW& hw() { return *static_cast<GSRendererHW*>(g_active_gs_renderer); }

  // Forgets every target and source and everything the last draw left.
  void Restart(float upscale)
  {
    hw().PurgeRendererCaches(true, true, true);
    g_gs_active_options.upscale_multiplier = upscale;
    driver.draws.clear();
    seen = {};
  }

  // A frame buffer of 640 pixels at page `fbp` with something drawn, so that it has a target.
  void MakeFrameTarget(uint32_t fbp)
  {
    driver.SetUp(Frame(fbp, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true), 0);
    driver.Sprite(0, 0, 320, 224);
  }

  // The draw's frame and texture: TEX0 at `tbp`, 2^tw x 2^th texels, `tbw` pages wide, DECAL.
  void UseTexture(uint32_t fbp, uint32_t tbp, uint32_t tbw, uint32_t tw, uint32_t th, bool linear,
                  uint64_t alpha = 0)
  {
    driver.SetUp(Frame(fbp, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true), 0);
    driver.Write({{DrawReg::TEX0, Tex0Reg(tw, th, GSPsm::C_32, 1, 1) | tbp | uint64_t{tbw} << 14},
                  {DrawReg::CLAMP, ClampReg(1, 1)},
                  {kTex1, Tex1Reg(0, 0, linear, linear, 0)},
                  {DrawReg::ALPHA, alpha}});
  }

  struct Seen
  {
    uint8_t blur_kind = 0;
    bool native = false;
    uint8_t snap = 0;
    std::array<GSDrawVertex, 2> first{};
  };
  HWDrawDriver driver;
  Seen seen;
};

// A UV sprite from pixel (x0, y0) to (x1, y1) reading texels from (u0, v0), one per pixel, all
// in sixteenths.
std::vector<TestVertex> UvSprite(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t u0, uint16_t v0)
{
  TestVertex a{x0, y0}, b{x1, y1};
  a.u = u0, a.v = v0;
  b.u = static_cast<uint16_t>(u0 + x1 - x0), b.v = static_cast<uint16_t>(v0 + y1 - y0);
  return {a, b};
}

struct BlurCase
{
  const char* name;
  uint32_t block;
  float upscale;
  uint32_t fbp, tbp; // FBP in pages, TBP0 in blocks
  bool abe;
  uint64_t alpha;
  uint16_t lead; // texels ahead of pixels, in sixteenths
  uint16_t height;
  uint8_t kind;
};

// The frame at page 0, the blur's scratch buffer at page 0x80 (block 0x1000).
const BlurCase kBlurCases[] = {
  {"forward pass: frame into the scratch buffer, a texel ahead", 0x1000, 2.0f, 0x80, 0, false, 0, 16, 16, 1},
  {"return pass: scratch buffer blended back", 0x1000, 2.0f, 0, 0x1000, true, AlphaReg(0, 1, 1, 1), 0, 16, 2},
  {"return pass blended with As is not the blur", 0x1000, 2.0f, 0, 0x1000, true, AlphaReg(0, 1, 0, 1), 0, 16, 0},
  {"forward pass without the texel lead", 0x1000, 2.0f, 0x80, 0, false, 0, 0, 16, 0},
  {"sprites 32 x 15", 0x1000, 2.0f, 0x80, 0, false, 0, 16, 15, 0},
  {"detection off", 0, 2.0f, 0x80, 0, false, 0, 16, 16, 0},
  {"a scale of 1.5 is no whole number", 0x1000, 1.5f, 0x80, 0, false, 0, 16, 16, 0},
};

} // namespace

TEST_F(FullFrameDrawTest, TheDepthOfFieldBlurPassesAreRecognisedCountedAndSampledAtNativeScale)
{
  for (const BlurCase& c : kBlurCases)
  {
    SCOPED_TRACE(c.name);
    Restart(c.upscale);
    GSSetDofScratchBlock(c.block);
    MakeFrameTarget(0);
    MakeFrameTarget(0x80);
    UseTexture(c.fbp, c.tbp, 10, 10, 9, true, c.alpha);
    driver.Draw(GSPrimType::Sprite | kTME | kFST | (c.abe ? kABE : 0),
                UvSprite(Px(64), Px(32), Px(96), static_cast<uint16_t>(Px(32) + Px(c.height)),
                         static_cast<uint16_t>(Px(64) + c.lead), static_cast<uint16_t>(Px(32) + c.lead)));
    ASSERT_EQ(driver.draws.size(), 3u);
    EXPECT_EQ(seen.blur_kind, c.kind);
    EXPECT_EQ(seen.native, c.kind != 0);
    EXPECT_EQ(GSDofPassCount(1), c.kind == 1 ? 1u : 0u);
    EXPECT_EQ(GSDofPassCount(2), c.kind == 2 ? 1u : 0u);
    // A blur pass samples 8 - 8 / scale sixteenths of a texel further on, in both directions.
    const float offset = hw().m_draw_desc.cb_vs.texture_offset[0] * 16.0f * 1024.0f;
    EXPECT_FLOAT_EQ(offset, c.kind != 0 ? 8.0f - 8.0f / c.upscale : 0.0f);
  }
}

namespace {

struct FilterCase
{
  const char* name;
  uint8_t mode;
  float upscale;
  uint8_t half_pixel_offset;
  bool linear;
  bool view;       // the texture is the frame target at page 0x80
  uint64_t prim;   // attributes besides TME
  bool triangles;  // the square as two triangles, `uneven_z` giving one corner another depth
  bool uneven_z;
  bool marked;
};

const FilterCase kFilterCases[] = {
  {"point-sampled UV sprite", 1, 1.0f, 0, false, false, kFST, false, false, true},
  {"filter off", 0, 1.0f, 0, false, false, kFST, false, false, false},
  {"half-pixel offset 4 at scale 1", 1, 1.0f, 4, false, false, kFST, false, false, true},
  {"half-pixel offset 5 at scale 1", 1, 1.0f, 5, false, false, kFST, false, false, false},
  {"upscaled", 1, 2.0f, 0, false, false, kFST, false, false, true},
  {"half-pixel offset 4 upscaled", 1, 2.0f, 4, false, false, kFST, false, false, false},
  {"linearly filtered", 1, 1.0f, 0, true, false, kFST, false, false, false},
  {"the texture is a target", 1, 1.0f, 0, false, true, kFST, false, false, false},
  {"STQ sprite", 1, 1.0f, 0, false, false, 0, false, false, false},
  {"edge antialiasing", 1, 1.0f, 0, false, false, kFST | kAA1, false, false, false},
  {"a square of two triangles", 1, 1.0f, 0, false, false, kFST, true, false, true},
  {"two triangles at different depths", 1, 1.0f, 0, false, false, kFST, true, true, false},
};

} // namespace

TEST_F(FullFrameDrawTest, TheEvenSpriteFilterMarksPointSampledUvSpritesAndQuadTrianglesForCoverage)
{
  for (const FilterCase& c : kFilterCases)
  {
    SCOPED_TRACE(c.name);
    Restart(c.upscale);
    g_gs_active_options.UserHacks_HalfPixelOffset = c.half_pixel_offset;
    GSSetSpriteFilter(c.mode);
    if (c.view)
      MakeFrameTarget(0x80);
    const size_t before = driver.draws.size();
    UseTexture(0, c.view ? 0x1000 : kTexBlock, c.view ? 10 : 1, 6, 6, c.linear);
    std::vector<TestVertex> v;
    if (c.triangles)
    {
      v = Square(Px(32), Px(32), Px(96), Px(96));
      for (TestVertex& t : v)
        t.u = static_cast<uint16_t>(t.x - Px(32)), t.v = static_cast<uint16_t>(t.y - Px(32));
      if (c.uneven_z)
        v[5].z = 7;
    }
    else
    {
      v = UvSprite(Px(32), Px(32), Px(96), Px(96), 0, 0);
      v[1].s = v[1].t = 1.0f;
    }
    driver.Draw((c.triangles ? GSPrimType::Triangle : GSPrimType::Sprite) | kTME | c.prim, v);
    ASSERT_EQ(driver.draws.size(), before + 1);
    const GSHWDrawDesc& desc = hw().m_draw_desc;
    EXPECT_EQ(seen.snap, c.marked ? 1 : 0);
    EXPECT_EQ(GSSpriteCoverageCount(), c.marked ? 1u : 0u);
    EXPECT_EQ(desc.vs.zelt_snap, c.marked ? 1 : 0);
    EXPECT_EQ(desc.ps.sprite_cov, c.marked ? 1u : 0u);
    EXPECT_EQ(desc.cb_ps.SpriteCovBias, c.marked ? 0.484375f : 0.0f);
    EXPECT_EQ(desc.cb_vs.line_aa1_width < 0.0f, c.marked);
    if (c.marked)
    {
      EXPECT_EQ(desc.ps.ltf, 1u);
    }
  }
}

namespace {

struct RoundCase
{
  const char* name;
  uint8_t filter;
  bool linear;
  int8_t round; // "UserHacks_round_sprite_offset"
  float upscale;
  uint16_t u1; // the second vertex's U after the draw's corrections
};

// A 16 x 16 pixel sprite reading texels 7/16 .. 16 7/16: the nearest rounding snaps it to 0 .. 16
// texels, the linear nudge pulls the far edge in by half a texel, the linear correction at scale
// 2 by 9/16 of a texel.
const RoundCase kRoundCases[] = {
  {"no filter, point, rounding 0: left alone", 0, false, 0, 2.0f, 263},
  {"no filter, point, rounding 1: nearest", 0, false, 1, 2.0f, 256},
  {"no filter, linear, rounding 1: left alone", 0, true, 1, 2.0f, 263},
  {"no filter, linear, rounding 2: nudged", 0, true, 2, 2.0f, 255},
  {"no filter, point, rounding 2: nearest", 0, false, 2, 2.0f, 256},
  {"not upscaled: left alone", 0, false, 2, 1.0f, 263},
  {"filter, point, rounding 0: nearest through the filter", 1, false, 0, 2.0f, 256},
  {"filter, linear, rounding 0: corrected for the scale", 1, true, 0, 2.0f, 254},
  {"filter, linear, rounding 2: nudged, not corrected", 1, true, 2, 2.0f, 255},
};

} // namespace

TEST_F(FullFrameDrawTest, UpscaledSpritesGetTheTexelCorrectionTheOptionsAndFilterChoose)
{
  for (const RoundCase& c : kRoundCases)
  {
    SCOPED_TRACE(c.name);
    Restart(c.upscale);
    g_gs_active_options.UserHacks_round_sprite_offset = c.round;
    GSSetSpriteFilter(c.filter);
    UseTexture(0, kTexBlock, 1, 6, 6, c.linear);
    driver.Draw(GSPrimType::Sprite | kTME | kFST, UvSprite(Px(0), Px(0), Px(16), Px(16), 7, 7));
    ASSERT_EQ(driver.draws.size(), 1u);
    EXPECT_EQ(seen.first[1].U, c.u1);
    EXPECT_EQ(seen.first[1].V, c.u1);
  }
}

TEST_F(FullFrameDrawTest, SpritesEndingOnAHalfPixelAreAlignedWhenTheOptionIsOn)
{
  struct Case
  {
    const char* name;
    uint64_t fst;
    uint16_t u1;
    uint16_t x1_after, u1_after;
  };
  const Case cases[] = {
    {"UV on a whole texel: X and U move half a pixel", kFST, Px(16), Px(17), Px(16) + 8},
    {"UV between texels: left alone", kFST, Px(16) + 4, Px(16.5), Px(16) + 4},
    {"STQ: X moves", 0, Px(16), Px(17), Px(16)},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Restart(2.0f);
    g_gs_active_options.UserHacks_align_sprite_X = 1;
    UseTexture(0, kTexBlock, 1, 6, 6, false);
    TestVertex a{Px(0), Px(0)}, b{Px(16.5), Px(16)};
    b.u = c.u1, b.v = Px(16);
    b.s = b.t = 0.25f;
    driver.Draw(GSPrimType::Sprite | kTME | c.fst, {a, b});
    ASSERT_EQ(driver.draws.size(), 1u);
    EXPECT_EQ(seen.first[1].X, c.x1_after);
    EXPECT_EQ(seen.first[1].U, c.u1_after);
  }
}
