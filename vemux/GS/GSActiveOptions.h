#pragma once

#include <cstdint>

// What the GS entry layer sets for the GS code: its working copy of the graphics options, the
// type of the active renderer and the full-frame hook values. All of it is read on the GS owner
// thread only (the hook counter excepted, which is counted atomically).
//
// Stand-in: the configuration record's graphics options and the entry layer that owns these
// values do not exist yet; this record holds exactly the options the state machine reads, under
// their setting names, so that it can become that record's view without touching the readers.
struct GSGraphicsOptions
{
  bool autoflush_sw = true;
  bool mipmap = true;
  bool UserHacks_ForceEvenSpritePosition = false;
  bool UserHacks_DrawBuffering = false;
  uint8_t UserHacks_AutoFlushLevel = 0;
  uint8_t UserHacks_Limit24BitDepth = 0;
  float upscale_multiplier = 1.0f;
  uint8_t deinterlace_mode = 0;
  bool pcrtc_antiblur = true;
  bool pcrtc_offsets = false;
  bool pcrtc_overscan = false;
};

extern GSGraphicsOptions g_gs_active_options;

// Renderer type bytes: 3 Direct3D 11, 11 null, 13 software, 14 Vulkan, 15 Direct3D 12.
constexpr uint8_t kGSRendererSoftware = 13;
extern uint8_t g_gs_renderer_type;

// True unless the active renderer is the software one.
bool GSRendererIsHardware();

// The bridge's full-frame hook: an XYOFFSET write whose OFY equals ofy_from (and not ofy_to) is
// stored with ofy_to and counted. With from equal to to nothing is ever rewritten.
struct GSFullFrameHooks
{
  uint32_t ofy_from = 0;
  uint32_t ofy_to = 0;
  uint64_t ofy_rewrites = 0;
};

extern GSFullFrameHooks g_full_frame_hooks;
