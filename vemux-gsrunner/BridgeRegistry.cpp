#include "vemux-gsrunner/BridgeRegistry.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "vemux-gsrunner/GSBridge.h"

namespace {

std::mutex g_bridges_mutex;
std::vector<const GSBridge*> g_bridges;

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
}

bool ForgetBridge(GSBridge* bridge)
{
  std::lock_guard lock(g_bridges_mutex);
  const auto it = std::find(g_bridges.begin(), g_bridges.end(), bridge);
  if (it == g_bridges.end())
    return false;
  g_bridges.erase(it);
  return true;
}

bool IsOpenBridge(const GSBridge* bridge)
{
  if (!bridge)
    return false;
  std::lock_guard lock(g_bridges_mutex);
  return IsKnownLocked(bridge) && bridge->open;
}

bool AnyBridgeLive()
{
  std::lock_guard lock(g_bridges_mutex);
  return !g_bridges.empty();
}
