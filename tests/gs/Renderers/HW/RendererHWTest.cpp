// The hardware renderer object over the recording device: its texture cache's life, the
// invalidation of uploads, resets that keep drawn data, and the hash cache's limit.
#include "gs/Renderers/Common/RendererFixture.h"
#include "gs/Renderers/HW/TextureCacheFixture.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/HW/GSRendererHW.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <cstring>

namespace {

using Target = GSTextureCache::Target;

class RendererHWTest : public RendererTest
{
protected:
  RendererHWTest() { MakeRenderer<GSRendererHW>(); }

  GSRendererHW& hw() { return *static_cast<GSRendererHW*>(g_active_gs_renderer); }
  GSTextureCache& cache() { return *hw().TextureCache(); }

  void ExpectEmptyCache()
  {
    EXPECT_EQ(cache().source_memory_usage, 0u);
    EXPECT_EQ(cache().target_memory_usage, 0u);
    EXPECT_EQ(cache().hash_cache_memory_usage, 0u);
    EXPECT_EQ(cache().hash_cache_replacement_memory_usage, 0u);
    EXPECT_TRUE(cache().targets[0].empty());
    EXPECT_TRUE(cache().targets[1].empty());
    EXPECT_TRUE(cache().source_map.all_sources.empty());
  }
};

} // namespace

TEST_F(RendererHWTest, EachRendererOwnsTheCacheItMadeFromCreationToTeardown)
{
  GSTextureCache* first = hw().TextureCache();
  EXPECT_EQ(g_active_texture_cache, first);
  ASSERT_NE(AddTarget(cache(), 0, 10, GSPsm::C_32, Target::RenderTarget, 640, 448), nullptr);
  hw().PurgeRendererCaches(false, true, false);
  ExpectEmptyCache();

  // A replacing renderer comes with a cache of its own; the old one went with its renderer.
  MakeRenderer<GSRendererHW>();
  EXPECT_EQ(g_active_texture_cache, hw().TextureCache());
  ASSERT_NE(AddTarget(cache(), 0, 10, GSPsm::C_32, Target::RenderTarget, 640, 448), nullptr);
  hw().ShutdownRenderer();
  ExpectEmptyCache();
  MakeRenderer<PictureRenderer>();
  EXPECT_EQ(g_active_texture_cache, nullptr);
  EXPECT_EQ(GSTextureCache::live_caches, 0u);
  EXPECT_EQ(GSTextureCache::unswizzle_buffer, nullptr);
}

TEST_F(RendererHWTest, AnOlderCacheDestroyedLastLeavesTheNewerOneActiveWithItsScratch)
{
  StubRendererHW stub;
  auto older = std::make_unique<GSTextureCache>(stub, hw().mem);
  auto newer = std::make_unique<GSTextureCache>(stub, hw().mem);
  g_active_texture_cache = newer.get();
  AddTarget(*older, 0, 1, GSPsm::C_32, Target::RenderTarget, 64, 64);
  older.reset();
  EXPECT_EQ(g_active_texture_cache, newer.get());
  EXPECT_NE(GSTextureCache::unswizzle_buffer, nullptr) << "the newer cache still uploads through it";
  EXPECT_EQ(newer->target_memory_usage, 0u) << "the older cache's target was booked off its own counter";
  newer.reset();
  EXPECT_EQ(g_active_texture_cache, nullptr);
  g_active_texture_cache = hw().TextureCache();
}

TEST_F(RendererHWTest, AnUploadPastColumn2048InvalidatesBothPieces)
{
  Target* t = AddTarget(cache(), 0, 32, GSPsm::C_32, Target::RenderTarget, 2048, 32);
  ASSERT_NE(t, nullptr);
  t->valid_rgb = true;
  GIFRegBITBLTBUF blit{};
  blit.DBW = 32;
  blit.DPSM = GSPsm::C_32;
  hw().OnLocalMemoryWritten(blit, {2000, 10, 2100, 20});
  ASSERT_EQ(t->dirty.size(), 2u);
  EXPECT_EQ(t->dirty[0].rect, (GSRect{2000, 10, 2048, 20}));
  EXPECT_EQ(t->dirty[1].rect, (GSRect{0, 10, 52, 20}));
}

TEST_F(RendererHWTest, ASoftResetWritesDrawnDataBackAndAHardResetDropsIt)
{
  for (const bool hardware : {false, true})
  {
    SCOPED_TRACE(hardware ? "hardware reset" : "soft reset");
    Target* t = AddTarget(cache(), 0, 1, GSPsm::C_32, Target::RenderTarget, 64, 64);
    ASSERT_NE(t, nullptr);
    Cpu(t->texture)->ResolvePendingState();
    Cpu(t->texture)->Fill32(0x11223344);
    t->valid_rgb = t->valid_alpha_low = t->valid_alpha_high = true;
    t->drawn_rect = {0, 0, 64, 64};
    std::memset(hw().mem.storage, 0, kGSLocalMemorySize);
    hw().ResetState(hardware);
    ExpectEmptyCache();
    EXPECT_EQ(g_gs_format_table[GSPsm::C_32].read_pixel(hw().mem, 5, 5, 0, 1), hardware ? 0u : 0x11223344u);
  }
}

TEST_F(RendererHWTest, AHashCacheOverItsLimitIsDroppedAndTurnedOffOnce)
{
  cache().hash_cache_memory_usage = GSRendererHW::kHashCacheLimit + 1;
  hw().m_skip_remaining = 3;
  VSync(0, true);
  EXPECT_EQ(cache().hash_cache_memory_usage, 0u);
  EXPECT_EQ(g_gs_active_options.texture_preloading, 1);
  EXPECT_EQ(hw().m_skip_remaining, 0);
  const std::vector<std::string> texts = MessageTexts("HashCacheOverflow");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Hash cache has used 1024.00 MB of VRAM, disabling.");
}
