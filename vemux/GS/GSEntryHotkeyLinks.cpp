// The graphics hotkeys' links the entry layer installs with its renderer links.
#include "vemux/GS/GSEntryLinks.h"

#include "vemux/GS/Renderers/Common/GSDevice.h"
#include "vemux/GS/Renderers/Common/GSRenderer.h"
#include "vemux/GS/Renderers/Common/MTGS.h"
#include "vemux/GS/Renderers/Common/MTGSLinks.h"
#include "vemux/GS/Renderers/HW/Replacements/GSTextureReplacements.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <string>
#include <utility>

bool GSEntryHotkeyLinks::HasRenderer()
{
  return g_active_gs_renderer != nullptr;
}

// No field comes to carry out a request while no game runs (the landing window) or it is paused,
// so a screenshot is taken at once; a host that drives the fields itself installs no GS thread links.
void GSEntryHotkeyLinks::RequestScreenshot(std::string_view path, int32_t gs_dump_frames)
{
  g_active_gs_renderer->RequestScreenshot(path, gs_dump_frames);
  MTGSLinks* thread_links = MTGS::InstalledLinks();
  if (thread_links && !thread_links->IsVMRunning())
    g_active_gs_renderer->TakeScreenshotWithoutField();
}

void GSEntryHotkeyLinks::CancelScreenshot()
{
  g_active_gs_renderer->CancelScreenshot();
}

// In the videos folder (or the game's folder in it), as every capture is.
std::string GSEntryHotkeyLinks::MakeCaptureFileName()
{
  return GSRenderer::MakeVideoCaptureBasePath();
}

bool GSEntryHotkeyLinks::StartVideoCapture(std::string file_name)
{
  return g_active_gs_renderer->StartVideoCapture(std::move(file_name), GSSize{0, 0});
}

void GSEntryHotkeyLinks::PurgeRendererCaches(bool sources, bool targets, bool hash_cache)
{
  g_active_gs_renderer->PurgeRendererCaches(sources, targets, hash_cache);
}

void GSEntryHotkeyLinks::RescanReplacementDirectory()
{
  GSTextureReplacements::RescanReplacementDirectory();
}

bool GSEntryHotkeyLinks::OutputResolution(uint32_t* width, uint32_t* height)
{
  if (!g_active_gs_renderer)
    return GSHotkeyLinks::OutputResolution(width, height);
  const GSDisplaySize size = g_active_gs_renderer->display.OutputResolution();
  *width = static_cast<uint32_t>(size.width);
  *height = static_cast<uint32_t>(size.height);
  return true;
}

bool GSEntryHotkeyLinks::TextureCacheMemory(MemoryUsage* usage)
{
  if (!g_active_texture_cache || !g_active_gs_device)
    return false;
  usage->targets = g_active_texture_cache->target_memory_usage;
  usage->sources = g_active_texture_cache->source_memory_usage;
  usage->hash_cache = g_active_texture_cache->hash_cache_memory_usage;
  usage->pool = g_active_gs_device->GetPoolMemoryUsage();
  return true;
}

namespace {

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
