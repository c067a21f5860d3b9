// The render-mode block of full-frame mode: the GS options and full-frame hooks for whole
// progressive frames, taken from the environment in a fixed order.
#pragma once

#include <cstdint>

#include "vemux/Config/Config.h"

struct GSBridge;

// The first refused value fails with its message, and no later variable is read.
bool ApplyFullFrameOptions(VemuxConfig::GraphicsOptions* options, GSBridge& bridge, char* err, uint32_t err_size);
