// The targets that hold the displayed frame buffer, on the recording device: found, re-shaped,
// grown for the display, or made from what recent transfers wrote.
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "common/LogRecorder.h"
#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSState.h"

namespace {

using Target = GSTextureCache::Target;

class DisplayTargetTest : public TextureCacheTest
{
protected:
  Target* Find(bool feedback = false)
  {
    return cache->FindDisplayTarget(TargetTex0(0, 10, GSPsm::C_32), {640, 448}, 1.0f, feedback);
  }
};

} // namespace

TEST_F(DisplayTargetTest, ATargetShorterThanTheDisplayGrowsAndLoadsTheRest)
{
  Target* t = MakeTarget(0, 10, GSPsm::C_32, Target::RenderTarget, 640, 224);
  t->valid_rgb = true;
  ASSERT_EQ(Find(), t);
  EXPECT_EQ(t->unscaled_size.height, 448);
  EXPECT_EQ(t->texture->GetHeight(), 448);
  ASSERT_EQ(t->dirty.size(), 1u);
  EXPECT_EQ(t->dirty[0].rect, (GSRect{0, 224, 640, 448}));
  EXPECT_EQ(cache->target_memory_usage, uint64_t{640} * 448 * 4);
}

TEST_F(DisplayTargetTest, AnotherWidthIsReshapedOnlyWhenItsOneDirtyRegionHasTheDisplaysWidth)
{
  for (const size_t regions : {1u, 2u})
  {
    SCOPED_TRACE(regions);
    LogRecorder log(4);
    Target* t = MakeTarget(0, 8, GSPsm::C_32, Target::RenderTarget, 512, 448);
    t->age = 1;
    t->AddDirtyRegion({0, 0, 640, 448}, GSPsm::C_32, 10, 0xF, false);
    if (regions == 2)
      t->AddDirtyRegion({0, 0, 64, 64}, GSPsm::C_32, 4, 0xF, false);
    renderer.transfers.clear();
    Target* found = Find();
    if (regions == 1)
    {
      ASSERT_EQ(found, t);
      EXPECT_EQ(t->TEX0.TBW, 10u);
      RemoveTarget(*cache, t);
    }
    else
    {
      EXPECT_EQ(found, nullptr) << "deleted, and no transfer to make a new one from";
      EXPECT_TRUE(cache->targets[0].empty());
      EXPECT_NE(log.Text().find("Wanted 0 psm 0 bw a, got 0 psm 0 bw 8, deleting"), std::string::npos);
    }
  }
}

TEST_F(DisplayTargetTest, WithoutATargetOneIsMadeFromTheUploadThatWroteTheBuffer)
{
  EXPECT_EQ(Find(), nullptr) << "nothing was transferred: nothing to show";
  Target* feedback = Find(true);
  ASSERT_NE(feedback, nullptr) << "the feedback buffer is made without looking at transfers";
  RemoveTarget(*cache, feedback);

  renderer.transfers.push_back({Destination(0, 10, GSPsm::C_32), g_gs_draw_number, {0, 0, 640, 448}, 0});
  Target* t = Find();
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(renderer.transfers.empty()) << "the upload that wrote the whole buffer is used up";
  EXPECT_TRUE(t->is_frame);
  EXPECT_TRUE(t->valid_rgb);
  EXPECT_TRUE(t->valid_alpha_high && t->valid_alpha_low);
  ASSERT_EQ(t->dirty.size(), 1u);
  EXPECT_EQ(t->dirty[0].rect, (GSRect{0, 0, 640, 448}));
}
