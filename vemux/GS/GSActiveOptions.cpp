#include "vemux/GS/GSActiveOptions.h"

VemuxConfig::GraphicsOptions g_gs_active_options;
GSRendererType g_gs_renderer_type = GSRendererType::Software;

bool GSRendererIsHardware()
{
  return g_gs_renderer_type != GSRendererType::Software;
}

GSRendererType GSCurrentRendererType()
{
  return g_gs_renderer_type;
}
