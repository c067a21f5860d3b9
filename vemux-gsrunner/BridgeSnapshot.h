// Pictures of the last completed field, for snapshot and capture. The callers have checked
// their arguments and that the bridge is open.
#pragma once

#include <cstdint>

#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"

bool TakeSnapshot(GSBridge& bridge, GSBridgeFrame* frame, char* err, uint32_t err_size);

bool TakeCapture(GSBridge& bridge, const GSBridgeCaptureRequest& request, GSBridgeCaptureResult* result, char* err,
                 uint32_t err_size);
