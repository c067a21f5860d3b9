#include "RendererFixture.h"

#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSPresentGeometry.h"

namespace {

// Sets the aspect ratio in force for one test and puts the configuration back afterwards.
class PresentGeometry : public RendererTest
{
protected:
  PresentGeometry() : m_saved(g_emulator_config.CurrentAspectRatio), m_saved_custom(g_emulator_config.CurrentCustomAspectRatio) {}
  ~PresentGeometry() override
  {
    g_emulator_config.CurrentAspectRatio = m_saved;
    g_emulator_config.CurrentCustomAspectRatio = m_saved_custom;
    g_gs_renderer_type = GSRendererType::Software;
  }

private:
  AspectRatioType m_saved;
  float m_saved_custom;
};

constexpr GSRect kWhole640{0, 0, 640, 448};

} // namespace

TEST_F(PresentGeometry, PictureIsSizedByAspectRatioStretchAndIntegerScaling)
{
  struct Case
  {
    const char* name;
    AspectRatioType aspect;
    float custom;
    bool progressive;
    int32_t window_w, window_h;
    GSRect source;
    float stretch_y;
    bool integer_scaling;
    GSPresentAlign align;
    bool flip;
    GSRectF expected;
  };
  const Case cases[] = {
    {"4:3 in 16:9 is pillarboxed", AspectRatioType::R4_3, 0, false, 1920, 1080, kWhole640, 100, false,
     GSPresentAlign::Center, false, {240, 0, 1680, 1080}},
    {"stretch fills the window", AspectRatioType::Stretch, 0, false, 1920, 1080, kWhole640, 100, false,
     GSPresentAlign::Center, false, {0, 0, 1920, 1080}},
    {"integer scaling keeps whole multiples", AspectRatioType::R4_3, 0, false, 1920, 1080, kWhole640, 100, true,
     GSPresentAlign::Center, false, {320, 60, 1600, 1020}},
    {"stretch 50 halves the height", AspectRatioType::Stretch, 0, false, 1920, 1080, kWhole640, 50, false,
     GSPresentAlign::Center, false, {0, 270, 1920, 810}},
    {"16:9 in 4:3 is letterboxed", AspectRatioType::R16_9, 0, false, 800, 600, kWhole640, 100, false,
     GSPresentAlign::Center, false, {0, 75, 800, 525}},
    {"letterbox aligned to the top", AspectRatioType::R16_9, 0, false, 800, 600, kWhole640, 100, false,
     GSPresentAlign::LeftOrTop, false, {0, 0, 800, 450}},
    {"letterbox aligned to the bottom", AspectRatioType::R16_9, 0, false, 800, 600, kWhole640, 100, false,
     GSPresentAlign::RightOrBottom, false, {0, 150, 800, 600}},
    {"taller than the window is centred whatever the alignment", AspectRatioType::R4_3, 0, false, 1000, 1000,
     kWhole640, 200, false, GSPresentAlign::LeftOrTop, false, {0, -250, 1000, 1250}},
    {"flip mirrors top and bottom", AspectRatioType::R16_9, 0, false, 800, 600, kWhole640, 100, false,
     GSPresentAlign::LeftOrTop, true, {0, 150, 800, 600}},
    {"automatic is 4:3 when interlaced", AspectRatioType::Auto4_3_3_2, 0, false, 1920, 1080, kWhole640, 100, false,
     GSPresentAlign::Center, false, {240, 0, 1680, 1080}},
    {"automatic is 3:2 at 480p", AspectRatioType::Auto4_3_3_2, 0, true, 1920, 1080, kWhole640, 100, false,
     GSPresentAlign::Center, false, {150, 0, 1770, 1080}},
    {"automatic takes a custom ratio", AspectRatioType::Auto4_3_3_2, 2.0f, false, 1200, 1000, kWhole640, 100, false,
     GSPresentAlign::Center, false, {0, 200, 1200, 800}},
    {"a cropped source keeps its shape", AspectRatioType::R4_3, 0, false, 1920, 1080, {0, 0, 640, 224}, 100, false,
     GSPresentAlign::Center, false, {0, 180, 1920, 900}},
    {"a window without area", AspectRatioType::R4_3, 0, false, 0, 1080, kWhole640, 100, false,
     GSPresentAlign::Center, false, {0, 0, 0, 0}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    g_emulator_config.CurrentAspectRatio = c.aspect;
    g_emulator_config.CurrentCustomAspectRatio = c.custom;
    g_gs_active_options.StretchY = c.stretch_y;
    g_gs_active_options.IntegerScaling = c.integer_scaling;
    const GSRectF r = ComputePresentRect(c.window_w, c.window_h, c.source, 640, 448, c.align, c.flip, c.progressive);
    EXPECT_EQ(r, c.expected);
  }
}

// With the window-sized pre-scale the reference for integer scaling is the output size.
TEST_F(PresentGeometry, IntegerScalingMeasuresThePreScaledOutput)
{
  g_emulator_config.CurrentAspectRatio = AspectRatioType::R4_3;
  g_gs_active_options.IntegerScaling = true;
  g_gs_active_options.linear_present_mode = 2;
  RefreshCircuits(); // 640 x 448 output
  // A 960 x 672 pre-scale in a 1920 x 1080 window fills 1440 x 1080 at 4:3. Measured against the
  // 640 x 448 output that is 2.25 times, so twice; against the texture 1.5 times, so once.
  auto place = [] {
    return ComputePresentRect(1920, 1080, {0, 0, 960, 672}, 960, 672, GSPresentAlign::Center, false, false);
  };
  EXPECT_EQ(place(), (GSRectF{320, 60, 1600, 1020}));
  g_gs_active_options.linear_present_mode = 1;
  EXPECT_EQ(place(), (GSRectF{480, 180, 1440, 900}));
}

TEST_F(PresentGeometry, CropScalesTheBordersToTheTexture)
{
  struct Case
  {
    const char* name;
    GSRendererType renderer;
    float upscale;
    int32_t crop_left, crop_top, crop_right, crop_bottom;
    int32_t tw, th;
    GSSize display;
    GSRect expected;
  };
  const Case cases[] = {
    {"8 pixels on a 2x hardware output at display size", GSRendererType::Vulkan, 2.0f, 8, 0, 0, 0, 1280, 896,
     {1280, 896}, {16, 0, 1280, 896}},
    {"software outputs ignore the multiplier", GSRendererType::Software, 2.0f, 8, 4, 2, 6, 640, 448, {640, 448},
     {8, 4, 638, 442}},
    {"a texture twice the display size doubles the borders", GSRendererType::Software, 1.0f, 8, 4, 8, 4, 1280, 896,
     {640, 448}, {16, 8, 1264, 888}},
    {"no display size counts as a tenth of a pixel", GSRendererType::Software, 1.0f, 1, 0, 0, 0, 64, 64, {0, 0},
     {640, 0, 64, 64}},
    {"absurd borders saturate", GSRendererType::Software, 1.0f, INT32_MAX, 0, 0, 0, 640, 448, {1, 448},
     {INT32_MAX, 0, 640, 448}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    g_gs_renderer_type = c.renderer;
    g_gs_active_options.upscale_multiplier = c.upscale;
    g_gs_active_options.CropLeft = c.crop_left;
    g_gs_active_options.CropTop = c.crop_top;
    g_gs_active_options.CropRight = c.crop_right;
    g_gs_active_options.CropBottom = c.crop_bottom;
    EXPECT_EQ(ComputeCropRect(c.tw, c.th, c.display), c.expected);
  }
}
