// The graphics hotkeys' links into the open GS: the renderer's screenshots and video capture, its
// caches and output resolution, the texture cache's memory and the replacement folder. Installed
// by the entry layer with its renderer links; with no GS open they answer as the defaults do.
#include "vemux/GS/GSEntryLinks.h"

#include "vemux/GS/GSHotkeys.h"
#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/HW/Replacements/GSTextureReplacements.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <string>
#include <utility>

namespace {

class GSEntryHotkeyLinks final : public GSHotkeyLinks
{
public:
  bool HasRenderer() override { return g_active_gs_renderer != nullptr; }
  void RequestScreenshot(std::string_view path, int32_t gs_dump_frames) override
  {
    g_active_gs_renderer->RequestScreenshot(path, gs_dump_frames);
  }
  void CancelScreenshot() override { g_active_gs_renderer->CancelScreenshot(); }
  // In the videos folder (or the game's folder in it), as every capture is.
  std::string MakeCaptureFileName() override { return GSRenderer::MakeVideoCaptureBasePath(); }
  bool StartVideoCapture(std::string file_name) override
  {
    return g_active_gs_renderer->StartVideoCapture(std::move(file_name), GSSize{0, 0});
  }
  void PurgeRendererCaches(bool sources, bool targets, bool hash_cache) override
  {
    g_active_gs_renderer->PurgeRendererCaches(sources, targets, hash_cache);
  }
  void RescanReplacementDirectory() override { GSTextureReplacements::RescanReplacementDirectory(); }
  bool OutputResolution(uint32_t* width, uint32_t* height) override
  {
    if (!g_active_gs_renderer)
      return GSHotkeyLinks::OutputResolution(width, height);
    const GSDisplaySize size = g_active_gs_renderer->display.OutputResolution();
    *width = static_cast<uint32_t>(size.width);
    *height = static_cast<uint32_t>(size.height);
    return true;
  }
  bool TextureCacheMemory(MemoryUsage* usage) override
  {
    if (!g_active_texture_cache || !g_active_gs_device)
      return false;
    usage->targets = g_active_texture_cache->target_memory_usage;
    usage->sources = g_active_texture_cache->source_memory_usage;
    usage->hash_cache = g_active_texture_cache->hash_cache_memory_usage;
    usage->pool = g_active_gs_device->GetPoolMemoryUsage();
    return true;
  }
};

GSEntryHotkeyLinks s_entry_hotkey_links;

} // namespace

void GSInstallEntryHotkeyLinksUnlessInstalled()
{
  if (!GSHotkeys::InstalledLinks())
    GSHotkeys::SetLinks(&s_entry_hotkey_links);
}

void GSUninstallEntryHotkeyLinks()
{
  if (GSHotkeys::InstalledLinks() == &s_entry_hotkey_links)
    GSHotkeys::SetLinks(nullptr);
}
