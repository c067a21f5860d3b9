// Found targets made fit for their use on the recording device: rescaled, re-copied as 24-bit
// depth, reinterpreted between 16 and 32 bits, with each texture owned once whatever fails.
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSShaderNames.h"

namespace {

using Target = GSTextureCache::Target;
using Source = GSTextureCache::Source;

class AdaptTargetTest : public TextureCacheTest
{
protected:
  // The adaptation a draw of (w, h) in TEX0 asks for, keeping the colour it does not cover.
  Target* Adapt(Target* t, uint32_t psm, float scale, int32_t type, Source* src = nullptr)
  {
    return cache->AdaptTarget(t, TargetTex0(t->TEX0.TBP0, t->TEX0.TBW, psm), t->unscaled_size, scale, type, true, 0,
                              false, false, true, true, GSRect{0, 0, 0, 0}, false, false, src);
  }
};

} // namespace

TEST_F(AdaptTargetTest, AnUpscaledTargetFoundAtNativeScaleIsFilteredDown)
{
  renderer.upscale = 2.0f;
  Target* t = MakeTarget(0, 10, GSPsm::C_32, Target::RenderTarget, 640, 448, 2.0f);
  t->valid_rgb = true;
  GSTexture* upscaled = t->texture;
  device.ClearCalls();
  ASSERT_EQ(Adapt(t, GSPsm::C_32, 1.0f, Target::RenderTarget), t);

  const auto calls = device.CallsOf("DownsampleFiltered");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].src, upscaled);
  EXPECT_EQ(calls[0].dst, t->texture);
  EXPECT_EQ(calls[0].width, 2) << "the factor";
  EXPECT_EQ(t->texture->GetWidth(), 640);
  EXPECT_EQ(t->texture->GetHeight(), 448);
  EXPECT_EQ(t->scale, 1.0f);
  EXPECT_TRUE(t->downscaled) << "made at native scale while the renderer upscales";
  EXPECT_EQ(cache->target_memory_usage, uint64_t{640} * 448 * 4);
}

TEST_F(AdaptTargetTest, DepthReadAs24BitIsRecopiedOnlyWhenItsTopByteIsUsed)
{
  for (const int32_t alpha_max : {0, 0xFF})
  {
    SCOPED_TRACE(alpha_max);
    Target* t = MakeTarget(0x800, 1, GSPsm::Z_32, Target::DepthStencil, 64, 64);
    t->valid_rgb = true;
    t->alpha_max = alpha_max;
    GSTexture* before = t->texture;
    device.ClearCalls();
    ASSERT_EQ(Adapt(t, GSPsm::Z_24, 1.0f, Target::DepthStencil), t);
    const auto copies = device.CallsOf("DoStretchRectConvert");
    if (alpha_max == 0)
    {
      EXPECT_EQ(t->texture, before);
      EXPECT_TRUE(copies.empty());
    }
    else
    {
      EXPECT_NE(t->texture, before);
      ASSERT_EQ(copies.size(), 1u);
      EXPECT_EQ(copies[0].src, before);
      EXPECT_EQ(copies[0].dst, t->texture);
      EXPECT_EQ(copies[0].key.Shader(), ShaderConvert::DEPTH32_TO_DEPTH24);
      EXPECT_EQ(t->alpha_max, 0);
      EXPECT_EQ(t->alpha_min, 0);
      EXPECT_TRUE(device.ListsInPool(before)) << "the old texture went back to the pool";
    }
    EXPECT_EQ(cache->target_memory_usage, uint64_t{64} * 64 * 4);
    RemoveTarget(*cache, t);
  }
}

TEST_F(AdaptTargetTest, ReinterpretingHandsTheSharedTextureToTheSourceOnlyWhenANewOneExists)
{
  for (const bool fail : {true, false})
  {
    SCOPED_TRACE(fail ? "no texture to be had" : "a new texture");
    Target* t = MakeTarget(0x1000, 1, GSPsm::C_32, Target::RenderTarget, 64, 64);
    t->valid_rgb = true;
    t->valid_rect = {0, 0, 64, 32};
    GSTexture* shared = t->texture;
    auto* src = new Source(TextureTex0(0x1000, 1, GSPsm::C_32, 6, 6), GIFRegTEXA{});
    src->from_target = t;
    src->from_target_flag = true;
    src->texture = shared;
    src->shared_texture = true;
    src->target_direct = true;

    device.ClearTexturePools();
    device.fail_creations = fail ? 2 : 0; // the pool purges and retries once
    Target* adapted = Adapt(t, GSPsm::C_16, 1.0f, Target::RenderTarget, src);
    if (fail)
    {
      EXPECT_EQ(adapted, nullptr);
      EXPECT_EQ(t->valid_rect, (GSRect{0, 0, 64, 32})) << "the doubled rows are given back";
      EXPECT_EQ(t->texture, shared);
      EXPECT_TRUE(src->shared_texture) << "the target still owns what the source reads";
      EXPECT_EQ(cache->target_memory_usage, uint64_t{64} * 64 * 4);
    }
    else
    {
      EXPECT_EQ(adapted, t);
      EXPECT_EQ(t->valid_rect, (GSRect{0, 0, 64, 64})) << "32-bit rows read as 16-bit are twice as many";
      EXPECT_NE(t->texture, shared);
      EXPECT_EQ(src->texture, shared);
      EXPECT_FALSE(src->shared_texture) << "the source owns the old texture";
      EXPECT_FALSE(src->target_direct);
      EXPECT_EQ(t->TEX0.PSM, GSPsm::C_16);
      EXPECT_EQ(cache->target_memory_usage, uint64_t{64} * 64 * 4 * 2);
    }
    // Each owner gives its texture back once.
    delete src;
    EXPECT_EQ(device.ListsInPool(shared), !fail);
    RemoveTarget(*cache, t);
    EXPECT_EQ(cache->target_memory_usage, 0u);
    EXPECT_TRUE(device.ListsInPool(shared));
  }
}
