#include "vemux-gsrunner/HostOverlay.h"

#include "vemux-gsrunner/HostOverlayMenu.h"

#include <imgui.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_overlay_mutex;
GSBridgeOverlayCallback g_overlay_fn = nullptr;
void* g_overlay_user = nullptr;
std::atomic<bool> g_overlay_registered{false};

}  // namespace

void SetHostOverlay(GSBridgeOverlayCallback callback, void* user)
{
  std::lock_guard lock(g_overlay_mutex);
  g_overlay_fn = callback;
  g_overlay_user = callback ? user : nullptr;
  g_overlay_registered.store(callback != nullptr, std::memory_order_release);
  std::fprintf(stderr, "[vemux-gs-bridge] host overlay %s\n", callback ? "registered" : "cleared");
}

bool HostOverlayRegistered()
{
  return g_overlay_registered.load(std::memory_order_acquire);
}

void VisitHostOverlay(void (*visit)(GSBridgeOverlayCallback callback, void* user, void* context), void* context)
{
  std::lock_guard lock(g_overlay_mutex);
  visit(g_overlay_fn, g_overlay_user, context);
}

void RunHostOverlay()
{
  std::lock_guard lock(g_overlay_mutex);
  if (!g_overlay_fn || !ImGui::GetCurrentContext())
    return;
  GSBridgeOverlayApi api;
  FillHostOverlayApi(&api);
  g_overlay_fn(g_overlay_user, &api);
  FinishHostOverlayCallback();
}
