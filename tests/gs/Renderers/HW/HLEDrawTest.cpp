// The renderer's own full-rectangle draws over the recording device: the quad's placement in the
// target's clip space, what a draw reading its own target reads (the frame in the shader, or a
// copy, or nothing drawn when no copy can be had), and the 16-bit move drawn as one of them.
#include "common/LogRecorder.h"
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include <algorithm>
#include <string>

namespace {

class HLEDrawTest : public RendererTest
{
protected:
  HLEDrawTest() { MakeRenderer<GSRendererHW>(); }
  ~HLEDrawTest() override
  {
    for (GSTexture* t : {rt, ds})
      device.ReturnToPool(t);
  }

  GSRendererHW& hw() { return *static_cast<GSRendererHW*>(g_active_gs_renderer); }

  size_t Copies() const { return device.CallsOf("CopyTextureRegion").size(); }

  GSTexture* rt = device.GetRenderTarget(1280, 896, GSTextureFormat::Color, false, false);
  GSTexture* ds = device.GetDepthTarget(1280, 896, false, false);
};

} // namespace

TEST_F(HLEDrawTest, TheQuadCoversTheRectangleInTheTargetsClipSpace)
{
  const GSHWDrawDesc* desc = hw().PrepareHLEHardwareDraw(rt, nullptr, 2.0f, rt, 2.0f, {8, 4, 72, 36});
  ASSERT_EQ(desc, &hw().m_draw_desc);
  EXPECT_FLOAT_EQ(desc->cb_vs.vertex_scale[0], 0.0001953125f);
  EXPECT_FLOAT_EQ(desc->cb_vs.vertex_scale[1], 0.00027901787f);
  EXPECT_FLOAT_EQ(desc->cb_vs.vertex_offset[0], 1.0f - 1.0f / 1280.0f);
  EXPECT_FLOAT_EQ(desc->cb_vs.vertex_offset[1], 1.0f - 1.0f / 896.0f);
  // Texels are read in the source's unscaled size, 640 x 448.
  EXPECT_FLOAT_EQ(desc->cb_vs.texture_scale[0], 0.0625f / 640.0f);
  EXPECT_EQ(desc->cb_ps.WH[0], 640.0f);
  EXPECT_EQ(desc->cb_ps.WH[2], 1280.0f);
  EXPECT_EQ(desc->drawarea, (GSRect{0, 0, 1280, 896}));
  // Two triangles: top-left, top-right, bottom-left, bottom-right, UV equal to XY.
  ASSERT_EQ(desc->index_count, 6u);
  const GSDrawVertex& last = desc->vertex_data[desc->index_data[5]];
  EXPECT_EQ(last.X, 72 * 16);
  EXPECT_EQ(last.V, 36 * 16);
  EXPECT_EQ(desc->vs.Key(), 7);  // FST, TME, IIP
  EXPECT_EQ(desc->ps.tfx, 1u);   // DECAL
  EXPECT_EQ(desc->depth.ztst, 1u);
  EXPECT_EQ(desc->depth.zwe, 0u);

  desc = hw().PrepareHLEHardwareDraw(nullptr, ds, 1.0f, nullptr, 1.0f, {0, 0, 16, 16});
  EXPECT_EQ(desc->vs.Key(), 5);  // untextured
  EXPECT_EQ(desc->ps.tfx, 4u);
  EXPECT_EQ(desc->source_texture, nullptr);
}

TEST_F(HLEDrawTest, ADrawReadingItsOwnTargetReadsTheFrameOrACopy)
{
  struct Case
  {
    const char* name;
    bool reads_depth, force_copy, framebuffer_fetch, test_and_sample_depth, zwe;
    size_t copies;
    bool tex_is_fb, barrier;
  };
  const Case cases[] = {
    {"the frame in the shader, with a barrier", false, false, false, true, false, 0, true, true},
    // The device binds the frame for reading by the barrier flag, and leaves the barrier out
    // itself when it fetches the frame in order.
    {"the frame fetched", false, false, true, true, false, 0, true, true},
    {"a forced copy of the frame", false, true, true, true, false, 1, false, false},
    {"depth the device can test and sample", true, false, false, true, false, 0, false, false},
    {"depth the device cannot test and sample", true, false, false, false, false, 1, false, false},
    {"depth the draw writes", true, false, false, true, true, 1, false, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    device.features().framebuffer_fetch = c.framebuffer_fetch;
    device.features().test_and_sample_depth = c.test_and_sample_depth;
    GSTexture* source = c.reads_depth ? ds : rt;
    GSHWDrawDesc* desc = hw().PrepareHLEHardwareDraw(rt, ds, 1.0f, source, 1.0f, {0, 0, 64, 32});
    desc->depth.zwe = c.zwe;
    device.ClearCalls();
    device.hw_draw_scissors.clear();
    hw().EndHLEHardwareDraw(c.force_copy);

    EXPECT_EQ(device.hw_draw_scissors.size(), 1u);
    EXPECT_EQ(Copies(), c.copies);
    EXPECT_EQ(desc->ps.tex_is_fb, c.tex_is_fb);
    EXPECT_EQ(desc->require_one_barrier, c.barrier);
    if (c.tex_is_fb)
      EXPECT_EQ(desc->source_texture, nullptr);
    else if (c.copies)
      EXPECT_NE(desc->source_texture, source);
    else
      EXPECT_EQ(desc->source_texture, source);
    EXPECT_FALSE(desc->ps.no_color);
    EXPECT_TRUE(desc->ps.no_color1);
  }
}

TEST_F(HLEDrawTest, ADrawWhoseCopyCannotBeHadIsDropped)
{
  LogRecorder log;
  hw().PrepareHLEHardwareDraw(rt, nullptr, 1.0f, rt, 1.0f, {0, 0, 64, 32});
  device.ClearTexturePools();
  device.hw_draw_scissors.clear();
  // The pool tries again once after a failed creation.
  device.fail_creations = 2;
  hw().EndHLEHardwareDraw(true);
  device.fail_creations = 0;
  EXPECT_TRUE(device.hw_draw_scissors.empty());
  EXPECT_NE(log.Text().find("HW: Texture allocation failure in EndHLEHardwareDraw()"), std::string::npos);
}

TEST_F(HLEDrawTest, SixteenBitDataMovedEightPixelsInsideABlockIsOneShuffleDraw)
{
  struct Case
  {
    const char* name;
    int32_t sx, dx, w, h;
    bool drawn;
    uint8_t colormask;
    uint32_t process_rg, process_ba;
  };
  const Case cases[] = {
    {"left: red and green take blue and alpha", 8, 0, 8, 8, true, 0x3, 2, 0},
    {"right: blue and alpha take red and green", 2, 10, 6, 8, true, 0xC, 0, 2},
    {"wider than the block's eight columns", 8, 0, 16, 8, false, 0, 0, 0},
    {"taller than the block", 8, 0, 8, 16, false, 0, 0, 0},
    {"not 8 pixels sideways", 12, 0, 4, 8, false, 0, 0, 0},
  };
  constexpr uint32_t kBase = 0x1000;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    GSTextureCache& cache = *hw().TextureCache();
    cache.DropAll(true, true, true);
    GSTextureCache::Target* t =
      AddDrawnTarget(cache, kBase, 4, GSPsm::C_32, GSTextureCache::Target::RenderTarget, 256, 64, 1);
    device.hw_draw_scissors.clear();
    EXPECT_EQ(cache.ShuffleMove(kBase, 4, GSPsm::C_16, c.sx, 0, c.dx, 0, c.w, c.h), c.drawn);
    ASSERT_EQ(device.hw_draw_scissors.size(), c.drawn ? 1u : 0u);
    if (!c.drawn)
      continue;
    const GSHWDrawDesc& desc = hw().m_draw_desc;
    EXPECT_EQ(desc.render_target, t->texture);
    EXPECT_TRUE(desc.ps.tex_is_fb);
    EXPECT_TRUE(desc.ps.shuffle && desc.ps.shuffle_across);
    EXPECT_EQ(desc.colormask, c.colormask);
    EXPECT_EQ(desc.ps.process_rg, c.process_rg);
    EXPECT_EQ(desc.ps.process_ba, c.process_ba);
    const GSDrawVertex& last = desc.vertex_data[3];
    EXPECT_EQ(last.X, (std::min(c.sx, c.dx) + c.w) * 16);
  }
}
