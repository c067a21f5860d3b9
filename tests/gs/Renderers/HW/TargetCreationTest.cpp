// Targets made for a draw on the recording device: what they load from local memory, the channels
// they start with valid, recorded clears they consume, and smaller targets they take in.
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSState.h"

namespace {

using Target = GSTextureCache::Target;

struct CreationCase
{
  const char* name;
  uint32_t psm;
  uint32_t bw;
  uint32_t fbmsk;
  bool is_frame;
  bool preload;
  bool clear_recorded; // the previous draw cleared the target's base and width
  size_t dirty_regions;
  bool rgb, alpha_high, alpha_low;
};

constexpr CreationCase kCreationCases[] = {
  {"a preloaded target loads all four channels", GSPsm::C_32, 10, 0, false, true, false, 1, true, true, true},
  {"a recorded clear is consumed instead", GSPsm::C_32, 10, 0, false, true, true, 0, true, true, true},
  {"a frame keeps its load and gets no valid channels", GSPsm::C_32, 10, 0, true, true, false, 1, false, false,
   false},
  {"masked alpha without dirty alpha stays invalid", GSPsm::C_32, 10, 0xFF000000, false, false, false, 0, true, false,
   false},
  {"a 24-bit target never gets alpha", GSPsm::C_24, 10, 0, false, true, false, 1, true, false, false},
  {"width 0 beyond one page loads nothing", GSPsm::C_32, 0, 0, false, true, false, 0, true, true, true},
};

class TargetCreationTest : public TextureCacheTest
{
};

} // namespace

TEST_F(TargetCreationTest, NewTargetsLoadWhatMemoryHoldsAndKnowTheirValidChannels)
{
  for (const CreationCase& c : kCreationCases)
  {
    SCOPED_TRACE(c.name);
    renderer.transfers.clear();
    if (c.clear_recorded)
      renderer.transfers.push_back({Destination(0, c.bw, c.psm), g_gs_draw_number, {0, 0, 640, 448}, kGSTransferClear});
    Target* t = cache->MakeTarget(TargetTex0(0, c.bw, c.psm), {640, 448}, {640, 448}, 1.0f, Target::RenderTarget, true,
                                  c.fbmsk, c.is_frame, c.preload, false, GSRect{0, 0, 640, 448}, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->dirty.size(), c.dirty_regions);
    if (c.dirty_regions)
    {
      EXPECT_EQ(t->dirty[0].rect, (GSRect{0, 0, 640, 448}));
      EXPECT_EQ(t->dirty[0].channels, c.psm == GSPsm::C_24 ? 7u : 15u);
    }
    EXPECT_EQ(t->valid_rgb, c.rgb);
    EXPECT_EQ(t->valid_alpha_high, c.alpha_high);
    EXPECT_EQ(t->valid_alpha_low, c.alpha_low);
    EXPECT_TRUE(renderer.transfers.empty() || !c.clear_recorded) << "the clear record is used up";
    EXPECT_EQ(cache->targets[0].size(), 1u);
    RemoveTarget(*cache, t);
  }
}

TEST_F(TargetCreationTest, AColourTargetOverDepthWithoutColourMarksTheDepthMatched)
{
  Target* depth = MakeTarget(0x800, 10, GSPsm::Z_32, Target::DepthStencil, 640, 448);
  Target* t = cache->MakeTarget(TargetTex0(0x800, 10, GSPsm::C_32), {640, 448}, {640, 448}, 1.0f,
                                Target::RenderTarget, true, 0, false, false, false, GSRect{0, 0, 640, 448}, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(depth->dst_matched);
}

TEST_F(TargetCreationTest, ContainedTargetsAreTakenInOnlyWithTheOptionAndAFittingWidth)
{
  struct Inner
  {
    uint32_t bw;
    bool drawn;
    bool absorbed;
  };
  const Inner inners[] = {{1, true, true}, {10, false, true}, {5, true, false}};
  for (const uint8_t option : {0, 1})
  {
    for (const Inner& in : inners)
    {
      SCOPED_TRACE(testing::Message() << "option " << int(option) << " inner width " << in.bw);
      g_gs_active_options.UserHacks_TextureInsideRt = option;
      Target* outer = MakeTarget(0, 10, GSPsm::C_32, Target::RenderTarget, 640, 448);
      Target* inner = MakeTarget(0x800, in.bw, GSPsm::C_32, Target::RenderTarget, 64, 32);
      inner->valid_rgb = true;
      inner->last_draw = outer->last_draw + 1;
      if (in.drawn)
        inner->drawn_rect = {0, 0, 64, 32};
      device.ClearCalls();
      cache->AbsorbContainedTargets(outer, nullptr);
      const bool gone = cache->targets[0].size() == 1;
      EXPECT_EQ(gone, option && in.absorbed);
      const bool copied = !device.CallsOf("DoStretchRectConvert").empty() || !device.CallsOf("CopyTextureRegion").empty();
      EXPECT_EQ(copied, option && in.absorbed && in.drawn);
      if (gone)
      {
        // Block 0x800 is page 64: six rows of ten pages down and four pages in, (256, 192).
        EXPECT_EQ(outer->drawn_rect, in.drawn ? (GSRect{256, 192, 320, 224}) : (GSRect{0, 0, 0, 0}));
        EXPECT_EQ(cache->target_memory_usage, uint64_t{640} * 448 * 4);
      }
      else
      {
        RemoveTarget(*cache, inner);
      }
      RemoveTarget(*cache, outer);
    }
  }
}

// A target made in this draw carries the next draw's stamp, yet holds only what local memory gave
// it: the pixels a contained target drew before are newer and stay, and the containing target's
// later load from memory does not cover them. Pixels the containing target holds from draws (or
// copies) of its own there are kept instead.
TEST_F(TargetCreationTest, AContainedTargetsDrawnPixelsOutliveATargetMadeFromMemory)
{
  struct Case
  {
    const char* name;
    uint64_t outer_last_draw;
    bool outer_drew_there;
    bool inner_kept;
  };
  const uint64_t draw = 10;
  const Case cases[] = {
    {"made in this draw from memory", draw + 1, false, true},
    {"made in this draw, holding copied pixels there", draw + 1, true, false},
    {"drawn over the inner area after the inner target", draw - 1, true, false},
  };
  const uint64_t saved_draw = g_gs_draw_number;
  g_gs_draw_number = draw;
  g_gs_active_options.UserHacks_TextureInsideRt = 1;
  constexpr uint32_t kInner = 0x8000FF00, kOuter = 0x80123456;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Target* outer = MakeTarget(0, 10, GSPsm::C_32, Target::RenderTarget, 640, 448);
    outer->valid_rgb = outer->valid_alpha_high = outer->valid_alpha_low = true;
    outer->last_draw = c.outer_last_draw;
    Cpu(outer->texture)->ResolvePendingState();
    Cpu(outer->texture)->Fill32(kOuter);
    // Block 0x800 is page 64: six rows of ten pages down and four pages in, (256, 192).
    if (c.outer_drew_there)
      outer->drawn_rect = {256, 192, 320, 224};
    else
      outer->AddDirtyRegion({0, 0, 640, 448}, GSPsm::C_32, 10, 15, true);
    Target* inner = AddDrawnTarget(*cache, 0x800, 1, GSPsm::C_32, Target::RenderTarget, 64, 32, draw - 2);
    Cpu(inner->texture)->ResolvePendingState();
    Cpu(inner->texture)->Fill32(kInner);

    cache->AbsorbContainedTargets(outer, nullptr);
    EXPECT_FALSE(IsListed(*cache, inner));
    outer->RefreshFromMemory(false);
    const uint32_t shown = Cpu(outer->texture)->Pixel32(260, 200) & 0xFFFFFF;
    EXPECT_EQ(shown, (c.inner_kept ? kInner : kOuter) & 0xFFFFFF);
    RemoveTarget(*cache, outer);
  }
  g_gs_draw_number = saved_draw;
}
