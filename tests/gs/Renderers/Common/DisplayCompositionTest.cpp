// Which circuits take part in a field's picture, where they go, and the passes that follow.
#include "RendererFixture.h"

#include "vemux/GS/GSActiveOptions.h"

#include <optional>

namespace {

class DisplayComposition : public RendererTest
{
protected:
  // Both circuits on, reading different buffers with the same 640 x 448 area.
  void BothCircuits(uint64_t pmode)
  {
    regs.PMODE = pmode;
    regs.DISPLAY2 = regs.DISPLAY1;
    regs.DISPFB2 = DispfbReg(70, 10, 0);
    picture().circuit[0].texture = PatternTexture(640, 448, 1);
    picture().circuit[1].texture = PatternTexture(640, 448, 2);
  }
  bool Compose(uint32_t field = 0)
  {
    RefreshCircuits();
    picture().fetched.clear();
    return renderer().ComposeDisplay(field);
  }
  RecordingDevice::Call LastMerge()
  {
    const std::vector<RecordingDevice::Call> merges = device.CallsOf("MergeCircuits");
    return merges.empty() ? RecordingDevice::Call{} : merges.back();
  }
};

} // namespace

TEST_F(DisplayComposition, NothingEnabledShowsNothing)
{
  regs.PMODE = 0;
  const uint64_t draws = g_gs_draw_number;
  EXPECT_FALSE(Compose());
  EXPECT_EQ(renderer().GetLastInternalSize().width, 0);
  EXPECT_EQ(renderer().GetLastInternalSize().height, 0);
  EXPECT_TRUE(device.CallsOf("MergeCircuits").empty());
  EXPECT_TRUE(picture().fetched.empty());
  EXPECT_EQ(g_gs_draw_number, draws);
}

TEST_F(DisplayComposition, CircuitsThatCannotBeSeenAreNotFetched)
{
  struct Case
  {
    const char* name;
    uint64_t pmode;
    std::vector<int> fetched;
  };
  const Case cases[] = {
    {"both blended by PMODE.ALP", 0x8023, {0, 1}},
    {"circuit 1 with a fixed alpha of 0", 0x0063, {1}},
    {"circuit 1 opaque over circuit 2", 0xFF23, {0}},
    {"circuit 2 as background only", 0x80A3, {0}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    BothCircuits(c.pmode);
    EXPECT_TRUE(Compose());
    EXPECT_EQ(picture().fetched, c.fetched);
    const RecordingDevice::Call merge = LastMerge();
    EXPECT_EQ(merge.sources[0] != nullptr, c.fetched.front() == 0);
    EXPECT_EQ(merge.sources[1] != nullptr, c.fetched.back() == 1);
    EXPECT_EQ(merge.pmode, c.pmode);
  }
}

TEST_F(DisplayComposition, TheSamePictureTwiceIsMergedOnce)
{
  regs.PMODE = 0x8023;
  regs.DISPLAY2 = regs.DISPLAY1;
  regs.DISPFB2 = regs.DISPFB1;
  picture().shared.texture = PatternTexture(640, 448);
  EXPECT_TRUE(Compose());
  EXPECT_EQ(picture().fetched, std::vector<int>{-1});
  const RecordingDevice::Call merge = LastMerge();
  EXPECT_EQ(merge.sources[0], nullptr);
  EXPECT_EQ(merge.sources[1], picture().shared.texture);
  EXPECT_EQ(merge.bg_color >> 24, 0x80u) << "the background carries PMODE.ALP";
}

TEST_F(DisplayComposition, RectanglesFollowScaleAndReadOffset)
{
  picture().circuit[0] = {PatternTexture(1280, 1024), 2.0f, 16};
  picture().upscale = 2.0f;
  EXPECT_TRUE(Compose());
  const RecordingDevice::Call merge = LastMerge();
  EXPECT_EQ(merge.dst_rects[0], (GSRectF{0, 0, 1280, 896}));
  // The frame buffer's lines 16 .. 464 of a texture of 512 GS lines at scale 2.
  EXPECT_EQ(merge.src_rects[0], (GSRectF{0, 32.0f / 1024, 1, 928.0f / 1024}));
  EXPECT_EQ(renderer().GetLastInternalSize().width, 1280);
  EXPECT_EQ(renderer().GetLastInternalSize().height, 896);
}

TEST_F(DisplayComposition, DeinterlaceModeChoosesPassFieldAndOffsets)
{
  struct Case
  {
    const char* name;
    GSInterlaceMode mode;
    uint32_t field;
    float merge_top;              // where circuit 1 goes in the merge
    std::vector<int32_t> shaders; // the deinterlace passes run
    std::optional<float> pass_top; // where the first pass puts the field
  };
  const Case cases[] = {
    {"weave tff moves the odd field down a line", GSInterlaceMode::WeaveTFF, 1, 2.0f, {0}, 0.0f},
    {"weave bff swaps the fields", GSInterlaceMode::WeaveBFF, 1, 0.0f, {0}, 0.0f},
    {"bob bff inverts the field and offsets by the scale", GSInterlaceMode::BobBFF, 1, 0.0f, {1}, 2.0f},
    {"bob tff", GSInterlaceMode::BobTFF, 1, 0.0f, {1}, 0.0f},
    {"blend", GSInterlaceMode::BlendTFF, 0, 0.0f, {0, 2}, 0.0f},
        // The adaptive passes place fields by a pattern carried from field to field.
    {"automatic with field frames is adaptive", GSInterlaceMode::Automatic, 0, 0.0f, {3, 4}, {}},
    {"automatic with field frames is adaptive on the next field too", GSInterlaceMode::Automatic, 1, 2.0f, {3, 4},
     {}},
    {"none", GSInterlaceMode::Off, 1, 0.0f, {}, {}},
  };
  regs.SMODE2 = 3; // interlaced field frames
  regs.SYNCV = 1;  // fields alternate
  picture().circuit[0] = {PatternTexture(1280, 448), 2.0f, 0};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    g_gs_active_options.deinterlace_mode = c.mode;
    device.ClearCalls();
    EXPECT_TRUE(Compose(c.field));
    EXPECT_EQ(LastMerge().dst_rects[0].top, c.merge_top);
    std::vector<int32_t> shaders;
    for (const RecordingDevice::Call& pass : device.CallsOf("ApplyInterlace"))
      shaders.push_back(pass.shader);
    EXPECT_EQ(shaders, c.shaders);
    if (c.pass_top)
    {
      EXPECT_EQ(device.CallsOf("ApplyInterlace")[0].dst_rect.top, *c.pass_top);
    }
  }
}

TEST_F(DisplayComposition, ScanMaskCorrectionLastsTwoPictures)
{
  BothCircuits(0x8023);
  picture().circuit[1].scale = 2.0f;
  renderer().scanmask_used = 2;
  const float tops[] = {1.0f, 1.0f, 2.0f};
  const uint8_t counters[] = {1, 0, 0};
  for (int i = 0; i < 3; i++)
  {
    SCOPED_TRACE(i);
    RefreshCircuits();
    // Circuit 2 starts one output line below circuit 1.
    GSRect& out = renderer().display.circuit[1].output_rect;
    out.top += 1;
    out.bottom += 1;
    EXPECT_TRUE(renderer().ComposeDisplay(0));
    EXPECT_EQ(LastMerge().dst_rects[1].top, tops[i]);
    EXPECT_EQ(LastMerge().dst_rects[0].top, 0.0f);
    EXPECT_EQ(renderer().scanmask_used, counters[i]);
  }
}

TEST_F(DisplayComposition, FeedbackWriteBackGoesWhereItsWindowSays)
{
  struct Case
  {
    const char* name;
    uint64_t extbuf;
    uint64_t extdata;
    bool taken;
    GSRectF rect;
  };
  // SMPH 3 against MAGH 3 samples every pixel; WW 639, WH 223.
  const uint64_t window = uint64_t{3} << 23 | uint64_t{639} << 32 | uint64_t{223} << 44;
  const Case cases[] = {
    {"frame write-back of circuit 1", 0, window, true, {0, 0, 1280, 896}},
    {"field write-back lowered by WDY", uint64_t{1} << 22 | uint64_t{8} << 43, window, true, {0, 0, 1280, 432}},
    {"FBIN names no circuit", uint64_t{2} << 20, window, false, {}},
    {"a sampling step that divides by zero", 0, (window & ~(uint64_t{15} << 23)) | uint64_t{2} << 23, false, {}},
  };
  picture().circuit[0].texture = PatternTexture(640, 448);
  picture().feedback = {PatternTexture(1280, 896, 3), 2.0f, 0};
  regs.EXTWRITE = 1;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    regs.EXTBUF = c.extbuf;
    regs.EXTDATA = c.extdata;
    EXPECT_TRUE(Compose());
    const RecordingDevice::Call merge = LastMerge();
    EXPECT_EQ(merge.sources[2] != nullptr, c.taken);
    if (c.taken)
    {
      EXPECT_EQ(merge.dst_rects[2], c.rect);
    }
  }
}

TEST_F(DisplayComposition, PostProcessingFollowsTheMerge)
{
  picture().circuit[0].texture = PatternTexture(640, 448);
  g_gs_active_options.ShadeBoost = true;
  g_gs_active_options.fxaa = true;
  g_gs_active_options.linear_present_mode = 2;
  device.window().surface_width = 1600;
  device.window().surface_height = 900;
  EXPECT_TRUE(Compose());
  EXPECT_EQ(Sequence({"MergeCircuits", "ApplyShadeBoost", "ApplyFXAA", "DoStretchRectConvert"}),
            (std::vector<std::string>{"MergeCircuits", "ApplyShadeBoost", "ApplyFXAA", "DoStretchRectConvert"}));
  // Pre-scaled by whole multiples to cover the window.
  EXPECT_EQ(device.GetCurrentOutput()->GetWidth(), 1920);
  EXPECT_EQ(device.GetCurrentOutput()->GetHeight(), 1344);
}

// An adaptive field buffer left from earlier fields is cleared when nothing is displayed.
TEST_F(DisplayComposition, NoPictureClearsTheAdaptiveFieldBuffer)
{
  regs.SMODE2 = 3;
  regs.SYNCV = 1;
  picture().circuit[0].texture = PatternTexture(640, 448);
  EXPECT_TRUE(Compose());
  GSTexture* field_buffer = device.GetDeinterlaceTexture(2);
  ASSERT_NE(field_buffer, nullptr);
  picture().circuit[0].texture = nullptr;
  EXPECT_FALSE(Compose());
  EXPECT_EQ(field_buffer->GetState(), GSTexture::State::Cleared);
  EXPECT_EQ(renderer().GetLastInternalSize().width, 0);
}
