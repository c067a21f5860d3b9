// The host's overlay callback: one process-wide registration that outlives bridges.
#pragma once

#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"

// Stores the callback and its user pointer (null when the callback is null). Any thread.
void SetHostOverlay(GSBridgeOverlayCallback callback, void* user);

// True while a callback is registered; cheap enough to ask on every field.
bool HostOverlayRegistered();

// Calls `visit` with the stored callback and user pointer while holding the registration lock,
// so a registration from another thread waits until the host's callback has returned.
void VisitHostOverlay(void (*visit)(GSBridgeOverlayCallback callback, void* user, void* context), void* context);

// The overlay step of vsync: with a registered callback and a current ImGui frame, hands the host
// a freshly filled overlay function table, then pops the menu font if the host left it pushed.
// Holds the registration lock throughout. GS owner thread.
void RunHostOverlay();
