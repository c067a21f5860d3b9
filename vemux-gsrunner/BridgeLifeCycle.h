// Creating and destroying a bridge once the caller's records have passed their checks.
#pragma once

#include <cstdint>

#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"

struct BridgeRendererChoice;

// The rest of create, with the renderer resolved and the capabilities written: the process set-up,
// the GS options, direct presentation, opening the GS and what it instantiated. Null on failure,
// with the GS closed and the surface unregistered again.
GSBridge* OpenBridge(const GSBridgeConfig* config, GSBridgeCaps* caps, const BridgeRendererChoice& renderer,
                     char* err, uint32_t err_size);

// Destroy of a live bridge, which the registry has already forgotten: the full-frame counters,
// closing the GS, unregistering the surface and freeing the object.
void CloseBridge(GSBridge* bridge);

// With presentation vsync on: when mailbox was asked for and the device fell back to FIFO,
// presents without display sync instead. GS owner thread, GS open.
void CheckMailboxPresentation(const GSBridge& bridge);
