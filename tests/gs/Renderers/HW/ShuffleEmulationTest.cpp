// Frame-mask emulation and frame-buffer sampling decisions over the recording device with
// scripted capabilities: which channels the device writes, which bits the shader keeps and which
// barrier that needs, and when a draw may read its own frame target in the shader.
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"

#include <array>
#include <memory>

namespace {

using Target = GSTextureCache::Target;
using Source = GSTextureCache::Source;

class ShuffleEmulationTest : public RendererTest
{
protected:
  ShuffleEmulationTest() : hw(*MakeRenderer<GSRendererHW>())
  {
    device.features() = {};
    hw.m_draw_desc = {};
    GIFRegTEX0 tex0{};
    tex0.TBW = 1;
    rt = std::make_unique<Target>(tex0, Target::RenderTarget);
    rt->texture = device.GetRenderTarget(64, 64, GSTextureFormat::Color, false, false);
    rt->unscaled_size = {64, 64};
    rt->valid_rect = {0, 0, 64, 64};
  }
  ~ShuffleEmulationTest() override { g_gs_active_options = VemuxConfig::GraphicsOptions{}; }

  // The draw's tracked positions and texture coordinates.
  void Ranges(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1)
  {
    GSVertexRangeTracker& vt = hw.vertex_trace;
    vt.min.p[0] = x0, vt.min.p[1] = y0, vt.max.p[0] = x1, vt.max.p[1] = y1;
    vt.min.t[0] = u0, vt.min.t[1] = v0, vt.max.t[0] = u1, vt.max.t[1] = v1;
  }

  GSRendererHW& hw;
  std::unique_ptr<Target> rt;
};

} // namespace

TEST_F(ShuffleEmulationTest, FrameMasksBecomeColourMasksAndShaderMasks)
{
  struct Case
  {
    const char* name;
    uint32_t psm;
    uint32_t fbmsk;
    uint8_t level;
    bool blend;
    uint8_t colormask;
    bool fbmask;
    std::array<int32_t, 4> kept;
    bool one_barrier, full_barrier;
  };
  const Case cases[] = {
    {"all written", GSPsm::C_32, 0, 1, false, 0xF, false, {}, false, false},
    {"24 bits have no alpha to write", GSPsm::C_24, 0, 1, false, 0x7, false, {}, false, false},
    {"a whole channel masked at the lowest accuracy", GSPsm::C_32, 0xFF00, 0, false, 0xD, false, {}, false, false},
    {"a split channel at the lowest accuracy is written whole", GSPsm::C_32, 0xF000, 0, false, 0xF, false, {}, false,
     false},
    {"a split channel", GSPsm::C_32, 0xF000, 1, false, 0xF, true, {0, 0xF0, 0, 0}, true, false},
    {"a split colour channel under blending", GSPsm::C_32, 0xF000, 1, true, 0xF, true, {0, 0xF0, 0, 0}, false,
     true},
    {"a split alpha channel under blending", GSPsm::C_32, 0xF0000000, 1, true, 0xF, true, {0, 0, 0, 0xF0}, true,
     false},
    {"bits a 16-bit pixel lacks are no mask", GSPsm::C_16, 0x07070707, 1, false, 0xF, false, {}, false, false},
    {"a 16-bit frame masked whole", GSPsm::C_16, 0x80F8F8F8, 1, false, 0x0, false, {}, false, false},
    {"split 16-bit channels", GSPsm::C_16, 0x00C00018, 1, false, 0xF, true, {0x18, 0, 0xC0, 0}, true, false},
    {"24 bits: the alpha mask does not count", GSPsm::C_24, 0xFF000F00, 1, false, 0x7, true, {0, 0x0F, 0, 0}, true,
     false},
  };
  device.features().texture_barrier = true;
  g_gs_active_options.accurate_blending_unit = 1;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    g_gs_active_options.accurate_blending_unit = c.level;
    hw.prim->ABE = c.blend;
    hw.m_draw_regs.FRAME = GIFRegFRAME{.U64 = Frame(0, 1, c.psm, c.fbmsk)};
    hw.m_shuffle_kind = 0;
    hw.m_draw_desc = {};
    hw.ApplyShuffleOrWriteMask(rt.get(), nullptr);
    const GSHWDrawDesc& desc = hw.m_draw_desc;
    EXPECT_EQ(desc.colormask, c.colormask);
    EXPECT_EQ(desc.ps.fbmask, c.fbmask ? 1u : 0u);
    EXPECT_EQ(desc.ps.dst_fmt, g_gs_format_table[c.psm].fmt);
    if (c.fbmask)
    {
      for (int i = 0; i < 4; i++)
        EXPECT_EQ(desc.cb_ps.FbMask[i], c.kept[i]) << "channel " << i;
    }
    EXPECT_EQ(desc.require_one_barrier, c.one_barrier);
    EXPECT_EQ(desc.require_full_barrier, c.full_barrier);
  }
}

TEST_F(ShuffleEmulationTest, AShuffleWritesTheChannelsItsRoutesNameUnderTheSixteenBitMask)
{
  struct Case
  {
    const char* name;
    uint32_t route;
    uint32_t fbmsk;
    uint8_t colormask;
    std::array<int32_t, 4> kept; // when the shader keeps bits
  };
  const Case cases[] = {
    {"red and green from the other half", 0x00A, 0, 0x3, {}},
    {"blue and alpha from the other half", 0x005, 0, 0xC, {}},
    // The low byte of the 16-bit mask masked whole: red is not written.
    {"the low byte masked", 0x00A, 0x000038F8, 0x2, {}},
    // R bits 3-4 and B bits 22-23: low byte 0x03, high byte 0x60.
    {"both bytes split", 0x005, 0x00C00018, 0xC, {255, 255, 0x03, 0x60}},
    {"a 32-bit source writes alpha", 0x100, 0xFFFF, 0x8, {255, 255, 255, 0x03}},
  };
  g_gs_active_options.accurate_blending_unit = 1;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    hw.m_draw_regs.FRAME = GIFRegFRAME{.U64 = Frame(0, 1, GSPsm::C_16, c.fbmsk)};
    hw.m_draw_regs.CLAMP = GIFRegCLAMP{.U64 = 2 | 3 << 2};
    hw.m_shuffle_kind = 2;
    hw.m_shuffle_channels = c.route;
    hw.m_page_shuffle_pages = 3;
    hw.m_draw_desc = {};
    // Not a sprite or triangle draw: the geometry stays, the shader state is set.
    hw.vertex_trace.prim_class = 1;
    hw.ApplyShuffleOrWriteMask(rt.get(), nullptr);
    const GSHWDrawDesc& desc = hw.m_draw_desc;
    EXPECT_EQ(desc.colormask, c.colormask);
    EXPECT_EQ(desc.ps.shuffle, 1u);
    EXPECT_EQ(desc.ps.dst_fmt, 0u);
    EXPECT_EQ(desc.ps.fbmask, c.kept[0] != 0 ? 1u : 0u);
    if (desc.ps.fbmask)
    {
      for (int i = 0; i < 4; i++)
        EXPECT_EQ(desc.cb_ps.FbMask[i], c.kept[i]) << "channel " << i;
      EXPECT_TRUE(desc.require_one_barrier);
    }
    // Region wraps become their plain modes, and the page-shuffle run is over.
    EXPECT_EQ(hw.m_draw_regs.CLAMP.WMS, 1u);
    EXPECT_EQ(hw.m_draw_regs.CLAMP.WMT, 0u);
    EXPECT_EQ(hw.m_page_shuffle_pages, 0);
  }
}

TEST_F(ShuffleEmulationTest, ADrawReadsItsFrameTargetInTheShaderWhereEachPixelReadsItsOwnTexel)
{
  struct Case
  {
    const char* name;
    uint32_t prim_class;
    uint32_t fbmsk;
    uint64_t clamp;
    float du; // texture coordinates this far right of the positions
    int32_t right; // the texel rectangle's right edge
    bool barriers;
    bool linear;
    uint8_t level;
    bool answer;
  };
  const Case cases[] = {
    {"a sprite over its own texels", 3, 0, 1 | 1 << 2, 0.5f, 64, true, false, 1, true},
    {"at the lowest accuracy never", 3, 0, 1 | 1 << 2, 0.5f, 64, true, false, 0, false},
    {"a sprite two texels off", 3, 0, 1 | 1 << 2, 2.0f, 64, true, false, 1, false},
    {"a filtered sprite", 3, 0, 1 | 1 << 2, 0.0f, 64, true, true, 1, false},
    {"overlapping triangles writing only alpha", 2, 0x00FFFFFF, 1 | 1 << 2, 0.0f, 64, true, false, 1, true},
    {"overlapping triangles writing colour", 2, 0, 1 | 1 << 2, 0.0f, 64, true, false, 1, false},
    {"overlapping triangles without barriers", 2, 0x00FFFFFF, 1 | 1 << 2, 0.0f, 64, false, false, 1, false},
    {"lines", 1, 0x00FFFFFF, 1 | 1 << 2, 0.0f, 64, true, false, 1, false},
    // REGION_REPEAT reading up to texel 16 needs the mask's low four bits.
    {"a repeat mask keeping the texels read", 3, 0, 3 | 1 << 2 | 0xF << 4, 0.0f, 16, true, false, 1, true},
    {"a repeat mask losing bits of them", 3, 0, 3 | 1 << 2 | 0x7 << 4, 0.0f, 16, true, false, 1, false},
    {"a clamp region narrower than the texels read", 3, 0, 2 | 1 << 2 | uint64_t{8} << 14, 0.0f, 16, true, false,
     1, false},
  };
  GIFRegTEX0 tex0{};
  tex0.TBW = 1;
  Source src(tex0, GIFRegTEXA{});
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    g_gs_active_options.accurate_blending_unit = c.level;
    device.features().texture_barrier = c.barriers;
    hw.m_shuffle_kind = 0;
    hw.m_shuffle_run_open = false;
    hw.vertex_trace.prim_class = c.prim_class;
    hw.vertex_trace.filter.linear = c.linear;
    hw.prim_overlap = c.prim_class == 3 ? kGSPrimOverlapNone : kGSPrimOverlapSome;
    hw.m_draw_regs.FRAME = GIFRegFRAME{.U64 = Frame(0, 1, GSPsm::C_32, c.fbmsk)};
    hw.m_draw_regs.CLAMP = GIFRegCLAMP{.U64 = c.clamp};
    Ranges(0, 0, static_cast<float>(c.right), 32, c.du, 0, static_cast<float>(c.right) + c.du, 32);
    const int32_t rect[4] = {0, 0, c.right, 32};
    EXPECT_EQ(hw.CanSampleTargetDirectly(rt.get(), &src, rect), c.answer);
  }

  // A shuffle reads within its own 16-column group on its own rows.
  g_gs_active_options.accurate_blending_unit = 1;
  hw.m_shuffle_kind = 2;
  const int32_t rect[4] = {0, 0, 64, 32};
  Ranges(0, 0, 64, 32, 8, 0, 72, 32);
  EXPECT_TRUE(hw.CanSampleTargetDirectly(rt.get(), &src, rect));
  Ranges(0, 0, 64, 32, 17, 0, 81, 32);
  EXPECT_FALSE(hw.CanSampleTargetDirectly(rt.get(), &src, rect));
  Ranges(0, 0, 64, 32, 8, 1, 72, 33);
  EXPECT_FALSE(hw.CanSampleTargetDirectly(rt.get(), &src, rect));
}

TEST_F(ShuffleEmulationTest, AHazardCopyHoldsTheTargetWhereItIsAndItsLackEndsTheDraw)
{
  GIFRegTEX0 tex0{};
  tex0.TBW = 1;
  Source src(tex0, GIFRegTEXA{});
  GSHWDrawState d;
  d.src = &src;
  d.rt = rt.get();
  hw.m_shuffle_kind = 0;
  hw.m_shuffle_run_open = false;
  hw.m_texture_coverage.rect = {8, 8, 24, 24};
  hw.m_draw_desc.source_texture = rt->texture;
  float scale = 0.0f;
  ASSERT_EQ(hw.CopyHazardSource(d, *rt, &scale), GSRendererHW::HazardOutcome::Copied);
  ASSERT_NE(hw.m_hazard_copy, nullptr);
  EXPECT_EQ(hw.m_draw_desc.source_texture, hw.m_hazard_copy);
  EXPECT_EQ(hw.m_hazard_copy->GetWidth(), 64);
  EXPECT_EQ(hw.m_hazard_copy->GetHeight(), 64);
  EXPECT_FLOAT_EQ(scale, 1.0f);
  hw.ReleaseHazardCopy();

  // The pool has nothing and no texture can be made, even after a purge.
  device.ClearTexturePools();
  device.fail_creations = 4;
  hw.m_draw_desc.source_texture = rt->texture;
  EXPECT_EQ(hw.CopyHazardSource(d, *rt, &scale), GSRendererHW::HazardOutcome::Failed);
  EXPECT_EQ(hw.m_hazard_copy, nullptr);
  device.fail_creations = 0;
}
