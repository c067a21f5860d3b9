#include "vemux-gsrunner/BridgeRegistry.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "vemux-gsrunner/GSBridge.h"

std::atomic<const GSBridge*> g_only_bridge{nullptr};

namespace {

std::mutex g_bridges_mutex;
std::vector<const GSBridge*> g_bridges;

void UpdateOnlyBridgeLocked()
{
  g_only_bridge.store(g_bridges.size() == 1 ? g_bridges.front() : nullptr, std::memory_order_release);
}

bool IsKnownLocked(const GSBridge* bridge)
{
  return std::find(g_bridges.begin(), g_bridges.end(), bridge) != g_bridges.end();
}

}  // namespace

void RememberBridge(GSBridge* bridge)
{
  std::lock_guard lock(g_bridges_mutex);
  if (!IsKnownLocked(bridge))
    g_bridges.push_back(bridge);
  UpdateOnlyBridgeLocked();
}

bool ForgetBridge(GSBridge* bridge)
{
  std::lock_guard lock(g_bridges_mutex);
  const auto it = std::find(g_bridges.begin(), g_bridges.end(), bridge);
  if (it == g_bridges.end())
    return false;
  g_bridges.erase(it);
  UpdateOnlyBridgeLocked();
  return true;
}

bool IsOpenBridgeLocked(const GSBridge* bridge)
{
  std::lock_guard lock(g_bridges_mutex);
  return IsKnownLocked(bridge) && bridge->open;
}

bool AnyBridgeLive()
{
  std::lock_guard lock(g_bridges_mutex);
  return !g_bridges.empty();
}
