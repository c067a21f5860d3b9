// The bridges this library has created and not yet destroyed. A handle the library did not hand
// out is refused instead of being read or freed.
#pragma once

struct GSBridge;

// Adds a bridge that create is about to return.
void RememberBridge(GSBridge* bridge);

// Removes a bridge before it is freed; false when the handle is not a live bridge.
bool ForgetBridge(GSBridge* bridge);

// True for a live bridge whose `open` flag is set; false for null and unknown handles.
bool IsOpenBridge(const GSBridge* bridge);

// True while any bridge is live: the process has one GS, which a live bridge holds.
bool AnyBridgeLive();
