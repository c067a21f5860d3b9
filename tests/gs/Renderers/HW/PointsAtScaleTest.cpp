// Points drawn into an upscaled target over the recording device: the vertex transform constants
// of the target's scale and how the points reach the device by its capabilities.
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"

#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSTexture.h"

namespace {

using Topology = GSHWDrawDesc::Topology;
using VSExpand = GSHWDrawDesc::VSExpand;

class PointsAtScaleTest : public RendererTest
{
protected:
  PointsAtScaleTest() : driver(*MakeRenderer<GSRendererHW>()) { RefreshCircuits(); }
  ~PointsAtScaleTest() override { g_gs_active_options = VemuxConfig::GraphicsOptions{}; }

  GSRendererHW& hw() { return *static_cast<GSRendererHW*>(g_active_gs_renderer); }

  // Three points at pixels (10, 20), (11, 20) and (300, 200) under an offset of (1024, 512).
  void DrawPoints()
  {
    driver.SetUp(Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true));
    driver.Write({{DrawReg::XYOFFSET, kOfx | uint64_t{kOfy} << 32}});
    const int32_t at[3][2] = {{10, 20}, {11, 20}, {300, 200}};
    std::vector<TestVertex> points;
    for (const auto& [x, y] : at)
      points.push_back({static_cast<uint16_t>(kOfx + Px(x)), static_cast<uint16_t>(kOfy + Px(y)), 0x80402010});
    driver.Draw(GSPrimType::Point, points);
  }

  static constexpr uint32_t kOfx = 1024 * 16, kOfy = 512 * 16;
  HWDrawDriver driver;
};

} // namespace

TEST_F(PointsAtScaleTest, TheVertexTransformMapsGSPixelsOntoTheScaledTarget)
{
  for (const float scale : {1.0f, 2.0f})
  {
    SCOPED_TRACE(scale);
    hw().PurgeRendererCaches(true, true, true);
    device.hw_draws.clear();
    driver.draws.clear();
    g_gs_active_options.upscale_multiplier = scale;
    DrawPoints();
    ASSERT_EQ(device.hw_draws.size(), 1u);
    ASSERT_EQ(driver.draws.size(), 1u);
    const GSTexture* t = driver.draws[0].rt->texture;
    const float w = static_cast<float>(t->GetWidth()), h = static_cast<float>(t->GetHeight());
    EXPECT_EQ(w, 640.0f * scale);
    const GSHWDrawDesc::VSConstantBuffer& cb = device.hw_draws[0].cb_vs;
    // One GS pixel spans 2 x scale / target size of clip space, in steps of a sixteenth.
    EXPECT_FLOAT_EQ(cb.vertex_scale[0], 2.0f * scale / (16.0f * w));
    EXPECT_FLOAT_EQ(cb.vertex_scale[1], 2.0f * scale / (16.0f * h));
    // XYOFFSET lands at -1 in clip space, shifted by one target pixel: 1024 pixels are 3.2 of
    // clip space across 640.
    EXPECT_NEAR(cb.vertex_offset[0], 3.2f + 1.0f - 1.0f / w, 1e-5f);
    EXPECT_NEAR(cb.vertex_offset[1], 512.0f * 2.0f * scale / h + 1.0f - 1.0f / h, 1e-5f);
  }
}

TEST_F(PointsAtScaleTest, UpscaledPointsAreExpandedWhereTheDeviceCannotDrawThemLarge)
{
  struct Case
  {
    const char* name;
    float scale;
    bool vs_expand, hw_point_expand, no_safe_features;
    Topology topology;
    uint8_t expand, point_size_bit;
    uint32_t index_count, prim_index_count;
    bool size_in_units;  // the point size is 16 vertex-scale units, else the scale
  };
  const Case cases[] = {
    {"scale 1", 1.0f, true, false, false, Topology::Point, 0, 1, 3, 1, false},
    {"scale 2, expanded in the vertex shader", 2.0f, true, false, false, Topology::Triangle,
     static_cast<uint8_t>(VSExpand::Point), 0, 18, 6, true},
    {"scale 2, points the hardware draws large", 2.0f, true, true, false, Topology::Point, 0, 1, 3, 1, false},
    {"scale 2 without the safe features", 2.0f, true, false, true, Topology::Point, 0, 1, 3, 1, false},
    {"scale 2 on a device that expands nothing", 2.0f, false, false, false, Topology::Point, 0, 0, 3, 1, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    hw().PurgeRendererCaches(true, true, true);
    device.hw_draws.clear();
    device.features().vs_expand = c.vs_expand;
    device.features().hw_point_expand = c.hw_point_expand;
    g_gs_active_options.UserHacks_Disable_Safe_Features = c.no_safe_features;
    g_gs_active_options.upscale_multiplier = c.scale;
    DrawPoints();
    ASSERT_EQ(device.hw_draws.size(), 1u);
    const GSHWDrawDesc& desc = device.hw_draws[0];
    EXPECT_EQ(desc.topology, c.topology);
    EXPECT_EQ(desc.vs.expand, c.expand);
    EXPECT_EQ(desc.vs.point_size, c.point_size_bit);
    EXPECT_EQ(desc.vertex_count, 3u);
    EXPECT_EQ(desc.index_count, c.index_count);
    EXPECT_EQ(desc.prim_index_count, c.prim_index_count);
    if (c.size_in_units)
    {
      EXPECT_FLOAT_EQ(desc.cb_vs.point_size[0], 16.0f * desc.cb_vs.vertex_scale[0]);
      EXPECT_FLOAT_EQ(desc.cb_vs.point_size[1], 16.0f * desc.cb_vs.vertex_scale[1]);
    }
    else if (c.point_size_bit)
    {
      EXPECT_EQ(desc.cb_vs.point_size[0], c.scale);
      EXPECT_EQ(desc.cb_vs.point_size[1], c.scale);
    }
  }
}
