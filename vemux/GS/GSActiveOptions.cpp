#include "vemux/GS/GSActiveOptions.h"

GSGraphicsOptions g_gs_active_options;
uint8_t g_gs_renderer_type = kGSRendererSoftware;
GSFullFrameHooks g_full_frame_hooks;

bool GSRendererIsHardware()
{
  return g_gs_renderer_type != kGSRendererSoftware;
}
