#pragma once

#include "vemux/Config.h"

#include <cstdint>

// What the GS entry layer sets for the GS code: its working copy of the graphics options, the
// type of the active renderer and the full-frame hook values. Read on the GS owner thread only
// (the hook counter excepted, which is counted atomically). They live here, with the GS code
// that reads them, until the entry layer that writes them exists.
extern VemuxConfig::GraphicsOptions g_gs_active_options;
extern GSRendererType g_gs_renderer_type;

// True unless the active renderer is the software one.
bool GSRendererIsHardware();

// The bridge's full-frame hook: an XYOFFSET write whose OFY equals ofy_from (and not ofy_to) is
// stored with ofy_to and counted. With from equal to to nothing is ever rewritten. With
// large_st_mode set, the large-ST rewrite collapses a triangle whose coordinates it clamped and
// counts it in large_st_drops.
struct GSFullFrameHooks
{
  uint32_t ofy_from = 0;
  uint32_t ofy_to = 0;
  uint64_t ofy_rewrites = 0;
  uint8_t large_st_mode = 0;
  uint64_t large_st_drops = 0;
};

extern GSFullFrameHooks g_full_frame_hooks;

// The presents the GS device made: a device counts each submission that presented, the bridge
// resets the count when it is created and reads it per field. Counted atomically.
extern uint64_t g_gs_present_count;
void GSResetPresentCount();
// Adds one and returns the count before.
uint64_t GSCountPresent();
uint64_t GSPresentCount();
