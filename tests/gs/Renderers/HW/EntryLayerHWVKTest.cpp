// The hardware renderer through the entry layer on the processor's Vulkan driver: opened, reopened
// with a new device and with a new renderer, and closed, its cache following it.
#include "gs/Renderers/HW/RendererDifferential.h"

#include "vemux/GS/GSPsm.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/Common/GSVSyncMode.h"
#include "vemux/GS/Renderers/HW/GSRendererHW.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include "common/Error.h"

namespace {

class EntryLayerHWVK : public RendererDifferentialTest
{
};

} // namespace

TEST_F(EntryLayerHWVK, TheVulkanTypeOpensTheHardwareRendererWhoseCacheFollowsIt)
{
  GSPrivilegedRegs regs{};
  regs.PMODE = 1 | 1 << 2 | 1 << 5 | 0x80 << 8;
  regs.SMODE2 = 1;
  regs.DISPLAY1 = 636 | uint64_t{50} << 12 | uint64_t{3} << 23 | uint64_t{2559} << 32 | uint64_t{447} << 44;
  regs.DISPFB1 = uint64_t{10} << 9;
  VemuxConfig::GraphicsOptions o = options;
  o.Renderer = GSRendererType::Vulkan;
  Error error;
  ASSERT_TRUE(GSopen(o, GSRendererType::Vulkan, &regs, GSVSyncMode::FIFO, false, &error)) << error.description;
  ASSERT_NE(dynamic_cast<GSRendererHW*>(g_active_gs_renderer), nullptr);
  EXPECT_EQ(g_active_texture_cache, static_cast<GSRendererHW*>(g_active_gs_renderer)->TextureCache());

  GifStream s;
  AppendUpload(s, 0, 10, GSPsm::C_32, 0, 0, 640, 448, RandomBytes(640 * 448 * 4, 3));
  GSTransferGif(s.data(), s.qwords());
  GSvsync(0, true);
  ASSERT_FALSE(g_active_texture_cache->targets[0].empty()) << "the displayed buffer has its target";

  // A new device under the kept renderer: the cache keeps its place, its textures dropped first.
  GSRenderer* renderer = g_active_gs_renderer;
  ASSERT_TRUE(GSreopen(true, false, GSRendererType::Vulkan, nullptr));
  EXPECT_EQ(g_active_gs_renderer, renderer);
  GSvsync(1, true);
  // A new renderer: the new cache replaces the old one, which is gone with its renderer.
  ASSERT_TRUE(GSreopen(false, true, GSRendererType::Vulkan, nullptr));
  EXPECT_EQ(g_active_texture_cache, static_cast<GSRendererHW*>(g_active_gs_renderer)->TextureCache());
  EXPECT_EQ(GSTextureCache::live_caches, 1u);
  GSvsync(0, true);
  g_active_gs_renderer->PurgeRendererCaches(true, true, true);
  EXPECT_EQ(g_active_texture_cache->target_memory_usage, 0u);
  EXPECT_EQ(g_active_texture_cache->source_memory_usage, 0u);
  EXPECT_EQ(g_active_texture_cache->hash_cache_memory_usage, 0u);

  GSTearDown();
  EXPECT_EQ(g_active_texture_cache, nullptr);
  EXPECT_EQ(GSTextureCache::live_caches, 0u);
  EXPECT_EQ(ValidationErrors(), "");
}
