#pragma once

#include <cstdint>

// The GS options that the local memory reads. The GS entry layer copies them from its working
// copy of the graphics options whenever that changes; until then they hold the defaults.
struct GSLocalMemoryOptions
{
  // "UserHacks_GPUTargetCLUTMode": 0 off; otherwise the CLUT also keeps a palette texture.
  uint8_t gpu_target_clut_mode = 0;
  // "SaveAlpha": region dumps write the alpha channel as an image of its own.
  bool save_alpha = false;
  // "png_compression_level": the zlib level of PNG dumps.
  uint8_t png_compression_level = 1;
};

extern GSLocalMemoryOptions g_gs_local_memory_options;
