#pragma once

#include "vemux/Config/Config.h"

#include <cstdint>

// What the GS entry layer holds for all GS code: its working copy of the graphics options and
// the type of the active renderer. The entry layer writes them between GIF packets (open,
// option updates, renderer switches); everything else reads them on the GS owner thread.
extern VemuxConfig::GraphicsOptions g_gs_active_options;
extern GSRendererType g_gs_renderer_type;

// True unless the active renderer is the software one.
bool GSRendererIsHardware();
GSRendererType GSCurrentRendererType();
