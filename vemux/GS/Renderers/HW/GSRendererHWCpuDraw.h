#pragma once

#include "common/VectorIsa.h"

#include <cstdint>

class GSRendererHW;

// What the CPU draws of the hardware renderer keep from draw to draw (software vertices,
// textures, the rasterizer); each vector level's build defines its own.
class GSCpuDrawResources
{
public:
  virtual ~GSCpuDrawResources() = default;
};

VEMUX_DECLARE_PER_ISA(
  // Renders the renderer's current draw into local memory on the calling thread; false when the
  // draw was refused (a 24-bit frame with the destination alpha test, or nothing written).
  bool DrawOnCpu(GSRendererHW& renderer, bool invalidate_texture_cache, bool record_written_area);
  // Stores this level's DrawOnCpu as the renderer's CPU draw entry.
  void InstallDrawOnCpu(GSRendererHW& renderer);)

// Installs the CPU draw entry of the vector level in use.
void InstallDrawOnCpuForProcessor(GSRendererHW& renderer);

// Time spent in CPU draws and their number, over the process's life.
struct GSCpuDrawStats
{
  uint64_t nanoseconds = 0;
  uint64_t calls = 0;
};
extern GSCpuDrawStats g_gs_cpu_draw_stats;
