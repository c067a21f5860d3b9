// The bridges this library has created and not yet destroyed. A handle the library did not hand
// out is refused instead of being read or freed.
#pragma once

#include <atomic>

#include "vemux-gsrunner/GSBridge.h"

// Adds a bridge that create is about to return.
void RememberBridge(GSBridge* bridge);

// Removes a bridge before it is freed; false when the handle is not a live bridge.
bool ForgetBridge(GSBridge* bridge);

// The bridge while it is the only one remembered, else null: the per-packet calls check their
// handle against it without taking the registry's lock.
extern std::atomic<const GSBridge*> g_only_bridge;

// The lookup under the registry's lock, for handles other than the only bridge.
bool IsOpenBridgeLocked(const GSBridge* bridge);

// True for a live bridge whose `open` flag is set; false for null and unknown handles.
inline bool IsOpenBridge(const GSBridge* bridge)
{
  if (bridge && bridge == g_only_bridge.load(std::memory_order_acquire))
    return bridge->open;
  return bridge && IsOpenBridgeLocked(bridge);
}

// True while any bridge is live: the process has one GS, which a live bridge holds.
bool AnyBridgeLive();
