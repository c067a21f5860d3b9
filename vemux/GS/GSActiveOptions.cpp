#include "vemux/GS/GSActiveOptions.h"

#include <atomic>

VemuxConfig::GraphicsOptions g_gs_active_options;
GSRendererType g_gs_renderer_type = GSRendererType::Software;
GSFullFrameHooks g_full_frame_hooks;
uint64_t g_gs_present_count = 0;

bool GSRendererIsHardware()
{
  return g_gs_renderer_type != GSRendererType::Software;
}

void GSResetPresentCount()
{
  std::atomic_ref<uint64_t>(g_gs_present_count).store(0, std::memory_order_relaxed);
}

uint64_t GSCountPresent()
{
  return std::atomic_ref<uint64_t>(g_gs_present_count).fetch_add(1, std::memory_order_relaxed);
}

uint64_t GSPresentCount()
{
  return std::atomic_ref<uint64_t>(g_gs_present_count).load(std::memory_order_relaxed);
}
