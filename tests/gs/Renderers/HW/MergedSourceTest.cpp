// Merged sources on the recording device, whose stretches are carried out on the processor: the
// merged texture holds the target's pixels where a render target holds the page and local
// memory's texels elsewhere.
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Source = GSTextureCache::Source;
using Target = GSTextureCache::Target;


class MergedSourceTest : public TextureCacheTest
{
protected:
  static constexpr uint32_t kTargetColour = 0x11223344;

  // A 128 x 128 32-bit texture two pages wide at block 0, over random memory.
  MergedSourceTest() : tex0(TextureTex0(0x000, 2, GSPsm::C_32, 7, 7))
  {
    WriteRandomImage(mem, 0x000, 2, GSPsm::C_32, {0, 0, 128, 128}, 77);
  }

  // A render target at the texture's base holding `valid` of it, filled with one colour.
  Target* TargetOver(const GSRect& valid, uint32_t psm = GSPsm::C_32)
  {
    Target* t = MakeTarget(0x000, 2, psm, RT, 128, 128);
    t->valid_rect = valid;
    t->end_block = GSLocalMemory::LastBlockOfRect(0, 2, psm, valid);
    Cpu(t->texture)->ResolvePendingState();
    Cpu(t->texture)->Fill32(kTargetColour);
    return t;
  }

  // Rows [top, bottom) of the merged texture hold the target's colour, the others memory.
  void ExpectTargetRows(Source* s, int32_t top, int32_t bottom)
  {
    const std::vector<uint8_t> memory = ReadTexels(mem, tex0, {}, {0, 0, 128, 128}, false);
    CpuTexture* merged = Cpu(s->texture);
    for (int32_t y = 0; y < 128; y++)
    {
      for (int32_t x = 0; x < 128; x++)
      {
        uint32_t want = kTargetColour;
        if (y < top || y >= bottom)
          std::memcpy(&want, &memory[(size_t(y) * 128 + x) * 4], 4);
        ASSERT_EQ(merged->Pixel32(x, y), want) << x << ", " << y;
      }
    }
  }

  GIFRegTEX0 tex0;
};

TEST_F(MergedSourceTest, TargetPagesComeFromTheTargetAndTheRestFromMemory)
{
  g_gs_active_options.preload_frame_with_gs_data = 1;
  TargetOver({0, 0, 128, 64});
  Source* s = cache->MakeMergedSource(tex0, {}, {}, 1.0f);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->texture->GetWidth(), 128);
  EXPECT_EQ(s->texture->GetHeight(), 128);
  ExpectTargetRows(s, 0, 64);

  EXPECT_TRUE(s->from_target_flag);
  EXPECT_EQ(s->from_target, nullptr);
  EXPECT_FALSE(s->shared_texture);
  EXPECT_EQ(s->end_block, 0xFFu);
  EXPECT_EQ(cache->source_memory_usage, 128u * 128 * 4);
  EXPECT_EQ(cache->source_map.all_sources.count(s), 1u);
  for (uint32_t page = 0; page < 8; page++)
    EXPECT_EQ(cache->source_map.page_sources[page].size(), 1u) << page;
}

// Where a target holds only part of a page, memory fills the page first and the target's part
// lands over it, also when an earlier page came whole from the target.
TEST_F(MergedSourceTest, PartlyHeldPagesAreFilledFromMemoryUnderTheTarget)
{
  g_gs_active_options.preload_frame_with_gs_data = 1;
  TargetOver({0, 0, 128, 48});
  Source* s = cache->MakeMergedSource(tex0, {}, {}, 1.0f);
  ASSERT_NE(s, nullptr);
  ExpectTargetRows(s, 0, 48);
}

TEST_F(MergedSourceTest, WithoutPreloadingOnlyTargetPagesAreDrawn)
{
  g_gs_active_options.preload_frame_with_gs_data = 0;
  EXPECT_EQ(cache->MakeMergedSource(tex0, {}, {}, 1.0f), nullptr) << "nothing to copy";

  TargetOver({0, 0, 128, 64});
  Source* s = cache->MakeMergedSource(tex0, {}, {}, 1.0f);
  ASSERT_NE(s, nullptr);
  CpuTexture* merged = Cpu(s->texture);
  EXPECT_EQ(merged->Pixel32(5, 5), kTargetColour);
  EXPECT_EQ(merged->Pixel32(5, 100), 0u) << "the clear colour";
  for (const RecordingDevice::Call& call : device.CallsOf("CreateBackendTexture"))
    EXPECT_NE(call.usage, GSTextureUsage::Sampled) << "no preload texture";
}

TEST_F(MergedSourceTest, TargetsOfAnotherKindOfPixelArePassedOver)
{
  g_gs_active_options.preload_frame_with_gs_data = 1;
  TargetOver({0, 0, 128, 128}, GSPsm::C_16);
  Source* s = cache->MakeMergedSource(tex0, {}, {}, 1.0f);
  ASSERT_NE(s, nullptr);
  ExpectTargetRows(s, 0, 0);
}

TEST_F(MergedSourceTest, RegionAndScaleSizeTheMergedTexture)
{
  g_gs_active_options.preload_frame_with_gs_data = 1;
  GSTextureCache::SourceRegion region;
  region.SetX(0, 192);
  region.SetY(16, 80);
  Source* s = cache->MakeMergedSource(tex0, {}, region, 2.0f);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->unscaled_size.width, 192);
  EXPECT_EQ(s->unscaled_size.height, 64) << "counted from the texture's first row";
  EXPECT_EQ(s->texture->GetWidth(), 384);
  EXPECT_EQ(s->texture->GetHeight(), 128);
  EXPECT_EQ(s->scale, 2.0f);
}

TEST_F(MergedSourceTest, NoTextureMeansNoSource)
{
  g_gs_active_options.preload_frame_with_gs_data = 1;
  TargetOver({0, 0, 128, 64});
  device.fail_creations = 100;
  EXPECT_EQ(cache->MakeMergedSource(tex0, {}, {}, 1.0f), nullptr);
  EXPECT_TRUE(cache->source_map.all_sources.empty());
  EXPECT_EQ(cache->source_memory_usage, 0u);
}

} // namespace
