// A new target reconciled with the older targets over its memory, on the recording device: the
// lower half of a buffer split off, an older buffer below a taller new one copied in at its line
// offset (and kept when the new one cannot grow), older targets of another format at the base
// deleted, and depth buffers cut.
#include "gs/Renderers/HW/TextureCacheFixture.h"
#include "vemux/ScratchFiles.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"

#include <gtest/gtest.h>

namespace {

using Target = GSTextureCache::Target;


class OverlapAtCreationTest : public TextureCacheTest
{
protected:
  Target* Make(uint32_t bp, uint32_t bw, uint32_t psm, int32_t type, GSSize size, bool preserve)
  {
    return cache->MakeTarget(TargetTex0(bp, bw, psm), size, size, 1.0f, type, true, 0, false, false, preserve,
                             GSRect{0, 0, size.width, size.height}, nullptr);
  }
};

TEST_F(OverlapAtCreationTest, TheLowerHalfOfABufferBecomesTheNewTargetWithItsDrawnData)
{
  Target* full = AddDrawnTarget(*cache, 0x0000, 10, GSPsm::C_32, RT, 640, 448, 0);
  const uint32_t half = full->TEX0.TBP0 + ((full->end_block - full->TEX0.TBP0 + 1) >> 1);
  ASSERT_EQ(half, GSLocalMemory::BlockOfPixel(0, 10, GSPsm::C_32, 0, 224));
  device.ClearCalls();
  Target* lower = Make(half, 10, GSPsm::C_32, RT, {640, 224}, true);
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(full->valid_rect, (GSRect{0, 0, 640, 224}));
  EXPECT_EQ(full->drawn_rect, (GSRect{0, 0, 640, 224}));
  const auto copies = device.CallsOf("CopyTextureRegion");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].src, full->texture);
  EXPECT_EQ(copies[0].dst, lower->texture);
  EXPECT_EQ(copies[0].src_rect.top, 224.0f);
  EXPECT_EQ(copies[0].src_rect.bottom, 448.0f);
  EXPECT_TRUE(lower->valid_rgb);
}

TEST_F(OverlapAtCreationTest, AnOlderBufferBelowATallerNewOneIsCopiedInAtItsLineOffset)
{
  // 640 x 224 starting 224 lines down; the new buffer covers both halves.
  const uint32_t lower_bp = GSLocalMemory::BlockOfPixel(0, 10, GSPsm::C_32, 0, 224);
  Target* older = AddDrawnTarget(*cache, lower_bp, 10, GSPsm::C_32, RT, 640, 224, 0);
  GSTexture* older_texture = older->texture;
  device.ClearCalls();
  Target* n = Make(0x0000, 10, GSPsm::C_32, RT, {640, 448}, true);
  ASSERT_NE(n, nullptr);
  EXPECT_FALSE(IsListed(*cache, older));
  const auto copies = device.CallsOf("CopyTextureRegion");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].src, older_texture);
  EXPECT_EQ(copies[0].dst, n->texture);
  EXPECT_EQ(copies[0].dst_rect.top, 224.0f) << "at the line the older buffer starts";
  EXPECT_EQ(cache->target_memory_usage, GSTextureCache::TextureBytes(n->texture));
}

TEST_F(OverlapAtCreationTest, AFailedResizeKeepsTheOlderBufferAndSaysSo)
{
  // The new buffer is made 224 lines high but holds 448 valid ones: taking the older buffer in
  // needs a taller texture, which cannot be had (the pool purges and retries once).
  g_gs_draw_number = 100;
  const uint32_t lower_bp = GSLocalMemory::BlockOfPixel(0, 10, GSPsm::C_32, 0, 224);
  Target* older = AddDrawnTarget(*cache, lower_bp, 10, GSPsm::C_32, RT, 640, 224, 0);
  device.ReturnToPool(device.AllocateFromPool(GSTextureUsage::RenderTarget | GSTextureUsage::Feedback, 640, 224, 1,
                                              GSTextureFormat::Color, true, true));
  device.fail_creations = 2;
  LogCapture log;
  Target* n = cache->MakeTarget(TargetTex0(0x0000, 10, GSPsm::C_32), {640, 224}, {640, 448}, 1.0f, RT, true, 0, false,
                                false, true, GSRect{0, 0, 640, 448}, nullptr);
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(IsListed(*cache, older));
  EXPECT_EQ(n->texture->GetHeight(), 224);
  EXPECT_NE(log.Text().find("Failed to resize target on preload? Draw 100"), std::string::npos);
}

TEST_F(OverlapAtCreationTest, AnOlderTargetOfAnotherFormatAtTheBaseEndingInsideIsDeleted)
{
  Target* older = AddDrawnTarget(*cache, 0x1000, 10, GSPsm::C_16, RT, 640, 128, 0);
  Target* n = Make(0x1000, 10, GSPsm::C_32, RT, {640, 448}, false);
  ASSERT_NE(n, nullptr);
  EXPECT_FALSE(IsListed(*cache, older));
}

TEST_F(OverlapAtCreationTest, ANew24BitDepthBufferClearsTheColourOfADepthBufferAfterIt)
{
  const uint32_t after = 10 * 32 * 4; // four page rows further on
  Target* z = AddDrawnTarget(*cache, after, 10, GSPsm::Z_32, DS, 640, 64, 0);
  z->valid_rgb = true;
  Target* n = Make(0x0000, 10, GSPsm::Z_24, DS, {640, 448}, false);
  ASSERT_NE(n, nullptr);
  ASSERT_TRUE(IsListed(*cache, z));
  EXPECT_FALSE(z->valid_rgb);
  EXPECT_TRUE(z->valid_alpha_high) << "it keeps its alpha";
}

TEST_F(OverlapAtCreationTest, ADepthBufferAboveTheNewOneIsCutWhereTheNewOneStarts)
{
  Target* z = AddDrawnTarget(*cache, 0x0000, 10, GSPsm::Z_32, DS, 640, 448, 0);
  const uint32_t bp = GSLocalMemory::BlockOfPixel(0, 10, GSPsm::Z_32, 0, 128);
  Target* n = Make(bp, 10, GSPsm::Z_32, DS, {640, 64}, false);
  ASSERT_NE(n, nullptr);
  ASSERT_TRUE(IsListed(*cache, z));
  EXPECT_EQ(z->valid_rect.bottom, 128);
}

} // namespace
