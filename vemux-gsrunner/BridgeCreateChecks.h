// The checks create makes on the caller's records, each filling the error buffer on failure.
#pragma once

#include <cstdint>

#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"

struct BridgeRendererChoice;

// The checks before process set-up, in create's order: the capabilities record, the
// configuration size, the renderer (written into the capabilities as soon as it is resolved),
// the presentation mode with its surface, and the render mode against the renderer.
bool CheckCreateRequest(const GSBridgeConfig* config, GSBridgeCaps* caps, BridgeRendererChoice* renderer,
                        char* err, uint32_t err_size);

// The extra software rasterizer threads must fit the GS options' 16-bit field.
bool CheckSoftwareThreads(const GSBridgeConfig& config, char* err, uint32_t err_size);

// For direct presentation: a surface marked prepared must match its preparation, which this
// consumes; then the surface is validated.
bool CheckDirectSurface(const GSBridgeSurface& surface, char* err, uint32_t err_size);
