// The draw's targets over the recording device: made and found again, the draw moved into a
// target that holds its buffer further in, a target grown upwards for a buffer that starts before
// it, depth drawn through a temporary texture, and the valid areas the draw leaves.
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/DrawPathFixture.h"
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/Renderers/Common/GSTexture.h"
#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"

#include <cstdlib>

namespace {

using Target = GSTextureCache::Target;

// A hardware renderer whose clear and channel-shuffle classifications the test chooses.
class ScriptedRendererHW final : public GSRendererHW
{
public:
  int32_t ClassifyConstantFill() override { return clear_kind; }
  void ClassifyChannelShuffle() override { m_shuffle_kind = shuffle_kind; }
  void RefineChannelShuffleForSource(const Target*, const GSTextureCache::Source*) override {}

  int32_t clear_kind = 0;
  uint32_t shuffle_kind = 0;
};

class DrawTargetsTest : public RendererTest
{
protected:
  DrawTargetsTest() : driver(*MakeRenderer<ScriptedRendererHW>())
  {
    RefreshCircuits();
    g_gs_active_options.UserHacks_TextureInsideRt = 1;
  }

  ScriptedRendererHW& hw() { return *static_cast<ScriptedRendererHW*>(g_active_gs_renderer); }
  GSTextureCache& cache() { return *hw().TextureCache(); }

  HWDrawDriver driver;
};

// Depth written everywhere, the frame fully masked: a draw of the depth buffer alone.
constexpr uint64_t kNoColour = 0xFFFFFFFF;

} // namespace

TEST_F(DrawTargetsTest, ADrawMakesItsTargetsAndTheNextDrawFindsThem)
{
  driver.SetUp(Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, false), DepthTest(2));
  driver.Sprite(0, 0, 640, 448, 5);
  driver.Sprite(0, 0, 320, 224, 6);
  ASSERT_EQ(driver.draws.size(), 2u);
  const GSRendererHW::DeviceDrawTargets& first = driver.draws[0];
  ASSERT_NE(first.rt, nullptr);
  ASSERT_NE(first.ds, nullptr);
  EXPECT_EQ(first.rt->TEX0.TBP0, 0u);
  EXPECT_EQ(first.rt->TEX0.TBW, 10u);
  EXPECT_EQ(first.ds->TEX0.TBP0, 0x100u * 32);
  EXPECT_EQ(first.ds->TEX0.PSM, GSPsm::Z_32);
  EXPECT_EQ(first.depth_texture, first.ds->texture);
  EXPECT_EQ(driver.draws[1].rt, first.rt);
  EXPECT_EQ(driver.draws[1].ds, first.ds);
  EXPECT_EQ(cache().targets[0].size(), 1u);
  EXPECT_EQ(cache().targets[1].size(), 1u);
  EXPECT_EQ(first.rt->valid_rect, (GSRect{0, 0, 640, 448}));
  EXPECT_EQ(first.ds->drawn_rect, (GSRect{0, 0, 640, 448}));
}

TEST_F(DrawTargetsTest, AFrameBaseOnePageIntoAWideTargetMovesTheDrawOnePageRight)
{
  Target* t = AddTarget(cache(), 0, 10, GSPsm::C_32, Target::RenderTarget, 640, 448);
  ASSERT_NE(t, nullptr);
  int32_t x0 = -1;
  GSRect scissor{};
  hw().m_device_draw_hook = [&](const GSRendererHW::DeviceDrawTargets& targets) {
    driver.draws.push_back(targets);
    x0 = hw().vertex_queue->buffer[0].X;
    scissor = hw().context->scissor;
  };
  driver.SetUp(Frame(1, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true));
  driver.Sprite(0, 0, 32, 32);
  ASSERT_EQ(driver.draws.size(), 1u);
  EXPECT_EQ(driver.draws[0].rt, t);
  EXPECT_EQ(driver.draws[0].draw_rect, (GSRect{64, 0, 96, 32}));
  EXPECT_EQ(x0, 64 * 16) << "vertices move by one page width in 12.4";
  EXPECT_EQ(scissor, (GSRect{64, 0, 2048 + 64, 2048}));
  EXPECT_TRUE(hw().m_page_offset_draw);
  EXPECT_EQ(hw().m_page_distance, 1);
  EXPECT_EQ(t->TEX0.TBP0, 0u) << "the target keeps its base";
  EXPECT_EQ(hw().env.CTXT[0].scissor, (GSRect{0, 0, 2048, 2048})) << "the scissor comes back after the draw";
}

TEST_F(DrawTargetsTest, ADepthBaseTwoPagesBeforeADepthTargetGrowsItUpwards)
{
  Target* t = AddTarget(cache(), 64, 1, GSPsm::Z_32, Target::DepthStencil, 64, 64);
  ASSERT_NE(t, nullptr);
  Cpu(t->texture)->ResolvePendingState();
  // A depth test that reads the buffer keeps what it holds.
  driver.SetUp(Frame(0x40, 1, GSPsm::C_32, kNoColour), ZbufReg(0, GSPsm::Z_32, false), DepthTest(2));
  driver.Sprite(0, 0, 64, 96);
  ASSERT_EQ(driver.draws.size(), 1u);
  EXPECT_EQ(driver.draws[0].rt, nullptr);
  ASSERT_EQ(driver.draws[0].ds, t);
  EXPECT_EQ(t->TEX0.TBP0, 0u);
  EXPECT_GE(t->unscaled_size.height, 128);
  EXPECT_EQ(driver.draws[0].draw_rect, (GSRect{0, 0, 64, 96})) << "the buffer starts at the grown target's base";
  // The whole old texture went two page heights down in the grown one.
  const RecordingDevice::Call* grown = nullptr;
  for (const RecordingDevice::Call& call : device.calls)
  {
    if (call.op == "DoStretchRectConvert" && call.dst_rect == (GSRectF{0, 64, 64, 128}))
      grown = &call;
  }
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown->src->GetHeight(), 64) << "the texture the target had before it grew";
  EXPECT_EQ(grown->src_rect, (GSRectF{0, 0, 1, 1}));
}

TEST_F(DrawTargetsTest, ABufferBeforeATargetEndsInsideItWithTheOldContentAtItsMemory)
{
  struct Case
  {
    uint32_t tbw;
    int32_t pages; // buffer base minus target base, in pages
  };
  std::vector<Case> cases;
  for (uint32_t tbw : {1u, 3u, 10u})
  {
    for (int32_t pages = -25; pages <= 25; pages++)
      cases.push_back({tbw, pages});
  }
  GSRendererHW& r = hw();
  r.context = &r.env.CTXT[0];
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "width " << c.tbw << ", pages " << c.pages);
    constexpr uint32_t kBase = 0x1000;
    const int32_t width = static_cast<int32_t>(c.tbw) * 64, height = 256;
    Target* t = AddTarget(cache(), kBase, c.tbw, GSPsm::C_32, Target::RenderTarget, width, height);
    ASSERT_NE(t, nullptr);
    const uint32_t base = static_cast<uint32_t>(static_cast<int32_t>(kBase) + c.pages * 32);
    GSHWDrawState d;
    r.renderer_rect = {0, 0, 16, 16};
    ASSERT_TRUE(r.PlaceDrawInTarget(d, t, base, GSPsm::C_32));
    const int32_t add = t->unscaled_size.height - height;
    EXPECT_GE(d.moved_cols, 0);
    EXPECT_EQ(d.moved_rows, c.pages < 0 ? 0 : c.pages / static_cast<int32_t>(c.tbw) * 32);
    EXPECT_LT(d.moved_cols, width);
    EXPECT_EQ(GSLocalMemory::BlockOfPixel(t->TEX0.TBP0, t->TEX0.TBW, GSPsm::C_32, d.moved_cols, d.moved_rows), base)
      << "the buffer's first pixel is where the draw moved to";
    EXPECT_EQ(GSLocalMemory::BlockOfPixel(t->TEX0.TBP0, t->TEX0.TBW, GSPsm::C_32, 0, add), kBase)
      << "the old content lies where its memory is";
    EXPECT_EQ(add, c.pages < 0 ? (std::abs(c.pages) + static_cast<int32_t>(c.tbw) - 1) / static_cast<int32_t>(c.tbw) * 32
                               : 0);
    EXPECT_EQ(r.renderer_rect, (GSRect{d.moved_cols, d.moved_rows, d.moved_cols + 16, d.moved_rows + 16}));
    RemoveTarget(cache(), t);
  }
}

TEST_F(DrawTargetsTest, DepthAtAnotherOffsetThanTheFrameIsDrawnThroughATemporaryTextureUntilTheyAlign)
{
  // Frame buffers at pages 0 and 2 of one target; the depth buffer at its own target's base.
  Target* rt = AddDrawnTarget(cache(), 0, 1, GSPsm::C_32, Target::RenderTarget, 64, 128, g_gs_draw_number);
  ASSERT_NE(rt, nullptr);
  const uint64_t zbuf = ZbufReg(8, GSPsm::Z_32, false);
  driver.SetUp(Frame(2, 1, GSPsm::C_32), zbuf, DepthTest(2));
  driver.Sprite(0, 0, 32, 32, 5);
  ASSERT_EQ(driver.draws.size(), 1u);
  ASSERT_EQ(driver.draws[0].rt, rt);
  Target* ds = driver.draws[0].ds;
  ASSERT_NE(ds, nullptr);
  EXPECT_EQ(ds->TEX0.TBP0, 8u * 32);
  GSTexture* temporary = driver.draws[0].depth_texture;
  EXPECT_NE(temporary, ds->texture);
  EXPECT_EQ(temporary, cache().GetTemporaryTexture());
  EXPECT_EQ(driver.draws[0].draw_rect, (GSRect{0, 64, 32, 96}));

  // The same layout again draws into the same temporary texture.
  driver.Sprite(0, 0, 32, 32, 6);
  ASSERT_EQ(driver.draws.size(), 2u);
  EXPECT_EQ(driver.draws[1].depth_texture, temporary);
  EXPECT_EQ(driver.draws[1].ds, ds);

  // A frame at the target's base aligns with the depth buffer: the pending depth goes back first.
  device.ClearCalls();
  driver.Write({{DrawReg::FRAME, Frame(0, 1, GSPsm::C_32)}});
  driver.Sprite(0, 0, 32, 32, 7);
  ASSERT_EQ(driver.draws.size(), 3u);
  EXPECT_EQ(driver.draws[2].depth_texture, ds->texture);
  EXPECT_EQ(cache().GetTemporaryTexture(), nullptr);
  bool copied_back = false;
  for (const RecordingDevice::Call& call : device.CallsOf("DoStretchRectConvert"))
    copied_back |= call.src == temporary && call.dst == ds->texture;
  EXPECT_TRUE(copied_back);
  EXPECT_FALSE(hw().m_temporary_depth);
}

TEST_F(DrawTargetsTest, AFullConstantClearOverNearlyAllOfTheValidAreaBecomesTheValidArea)
{
  Target* t = AddDrawnTarget(cache(), 0, 10, GSPsm::C_32, Target::RenderTarget, 640, 456, g_gs_draw_number);
  ASSERT_NE(t, nullptr);
  hw().clear_kind = 1;
  driver.SetUp(Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true));
  driver.Sprite(0, 0, 640, 448);
  // The clear then covers the whole valid area and is queued on the device instead of drawn.
  EXPECT_TRUE(driver.draws.empty());
  EXPECT_EQ(t->texture->GetState(), GSTexture::State::Cleared);
  EXPECT_EQ(t->valid_rect, (GSRect{0, 0, 640, 448}));
  EXPECT_EQ(t->drawn_rect, (GSRect{0, 0, 640, 448}));
}

TEST_F(DrawTargetsTest, AShuffleNeverGrowsTheValidAreaPastTwiceTheOutputHeight)
{
  const int32_t output_height = hw().display.OutputResolution().height;
  ASSERT_GT(output_height, 0);
  for (const uint32_t shuffle : {0u, 1u})
  {
    SCOPED_TRACE(shuffle ? "shuffle" : "plain draw");
    hw().PurgeRendererCaches(true, true, true);
    Target* t = AddDrawnTarget(cache(), 0, 10, GSPsm::C_32, Target::RenderTarget, 640, 448, g_gs_draw_number);
    ASSERT_NE(t, nullptr);
    hw().shuffle_kind = shuffle;
    driver.draws.clear();
    driver.SetUp(Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true));
    driver.Sprite(0, 2 * output_height + 8, 64, 2 * output_height + 40);
    ASSERT_EQ(driver.draws.size(), 1u);
    ASSERT_EQ(driver.draws[0].rt, t);
    if (shuffle)
      EXPECT_LE(t->valid_rect.bottom, 2 * output_height);
    else
      EXPECT_EQ(t->valid_rect.bottom, 2 * output_height + 40) << "a plain draw grows it";
  }
  hw().shuffle_kind = 0;
}

TEST_F(DrawTargetsTest, ADepthTargetKnownToHoldLessThanTheDrawsDepthIsNotNeeded)
{
  Target* ds = AddTarget(cache(), 0x100 * 32, 10, GSPsm::Z_32, Target::DepthStencil, 640, 448);
  ASSERT_NE(ds, nullptr);
  ds->depth_max_top = 0x3F;
  driver.SetUp(Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, true), DepthTest(2));
  driver.Sprite(0, 0, 64, 64, 0x40000000);
  ASSERT_EQ(driver.draws.size(), 1u);
  EXPECT_NE(driver.draws[0].rt, nullptr);
  EXPECT_EQ(driver.draws[0].ds, nullptr);

  ds->depth_max_top = 0x40;
  driver.Sprite(0, 0, 64, 64, 0x40000000);
  ASSERT_EQ(driver.draws.size(), 2u);
  EXPECT_EQ(driver.draws[1].ds, ds) << "depth above the draw's may fail the test";
}

TEST_F(DrawTargetsTest, ADestinationAlphaTestWithDatmMakesBothTargetsOneSize)
{
  Target* rt = AddDrawnTarget(cache(), 0, 10, GSPsm::C_32, Target::RenderTarget, 640, 448, g_gs_draw_number);
  Target* ds = AddDrawnTarget(cache(), 0x100 * 32, 10, GSPsm::Z_32, Target::DepthStencil, 576, 512, g_gs_draw_number);
  ASSERT_NE(rt, nullptr);
  ASSERT_NE(ds, nullptr);
  driver.SetUp(Frame(0, 10, GSPsm::C_32), ZbufReg(0x100, GSPsm::Z_32, false), DepthTest(2) | 1u << 14 | 1u << 15);
  driver.Sprite(0, 0, 64, 64, 5);
  ASSERT_EQ(driver.draws.size(), 1u);
  ASSERT_EQ(driver.draws[0].rt, rt);
  ASSERT_EQ(driver.draws[0].ds, ds);
  EXPECT_EQ(rt->unscaled_size.width, 640);
  EXPECT_EQ(rt->unscaled_size.height, 512);
  EXPECT_EQ(ds->unscaled_size.width, 640);
  EXPECT_EQ(ds->unscaled_size.height, 512);
}

TEST_F(DrawTargetsTest, ATargetGrownOverTheNextTargetTakesItsContentAndTheNextTargetGoes)
{
  // Without textures inside targets nothing else absorbs the next target when the first grows.
  g_gs_active_options.UserHacks_TextureInsideRt = 0;
  struct GrowCase
  {
    const char* name;
    int32_t type;
    uint32_t psm;
    // A draw over both buffers' rows: colour without alpha, or depth beside a frame elsewhere.
    uint64_t frame, zbuf;
  };
  // The depth target takes the draw's rows when it is looked up; the frame target, twice as tall
  // as the draw, makes it grow once more afterwards, past the rows of the next buffer.
  const GrowCase cases[] = {
    {"frame", Target::RenderTarget, GSPsm::C_32, Frame(0, 1, GSPsm::C_32, 0xFF000000),
     ZbufReg(0x40, GSPsm::Z_32, true)},
    {"depth", Target::DepthStencil, GSPsm::Z_32, Frame(0x40, 1, GSPsm::C_32), ZbufReg(0, GSPsm::Z_32, false)},
  };
  for (const GrowCase& c : cases)
  {
    SCOPED_TRACE(c.name);
    cache().DropAll(true, true, true);
    device.calls.clear();
    driver.draws.clear();
    // Two 64 x 64 buffers one above the other in memory: pages 0-1 and 2-3 of a one-page width.
    Target* grown = AddDrawnTarget(cache(), 0, 1, c.psm, c.type, 64, 64, g_gs_draw_number);
    Target* next = AddDrawnTarget(cache(), 64, 1, c.psm, c.type, 64, 64, g_gs_draw_number);
    ASSERT_NE(grown, nullptr);
    ASSERT_NE(next, nullptr);
    GSTexture* next_texture = next->texture;
    if (c.type == Target::DepthStencil)
    {
      ASSERT_NE(AddDrawnTarget(cache(), 0x40 * 32, 1, GSPsm::C_32, Target::RenderTarget, 64, 256, 0), nullptr);
    }

    driver.SetUp(c.frame, c.zbuf);
    driver.Sprite(0, 0, 64, 128, 5);
    ASSERT_EQ(driver.draws.size(), 1u);
    ASSERT_EQ(c.type == Target::RenderTarget ? driver.draws[0].rt : driver.draws[0].ds, grown);
    EXPECT_EQ(grown->unscaled_size.height, c.type == Target::RenderTarget ? 128 : 256);

    // The next target's texture went to the rows its memory holds in the grown target, below the
    // old ones, and the target itself is gone.
    bool copied = false;
    for (const RecordingDevice::Call& call : device.CallsOf("CopyTextureRegion"))
      copied |= call.src == next_texture && call.dst == grown->texture && call.dst_rect.top == 64.0f;
    EXPECT_TRUE(copied);
    EXPECT_FALSE(IsListed(cache(), next));
    EXPECT_TRUE(IsListed(cache(), grown));
  }
}
