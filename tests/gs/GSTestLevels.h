#pragma once

#include "vemux/GS/GSLocalMemoryFunctions.h"

#include <vector>

using GSBlockRowWriterFn = void (*)(GSLocalMemory& mem, int x0, int x1, int y, int rows, const uint8_t* src,
                                    int pitch, const GIFRegBITBLTBUF& blit);

// One vector build of the local-memory functions, called directly.
struct GSTestLevel
{
  const char* name;
  int build;
  void (*install_format_functions)();
  GSBlockRowWriterFn write_block_rows[8];  // 32, 32Z, 16, 16S, 16Z, 16SZ, 8, 4
  GSReadTextureFn read_texture_p8[2];     // with gathers (where the level has them), without
  GSReadTextureFn read_texture_p8h[2];
};

// The builds this processor can run, SSE4.1 first.
std::vector<GSTestLevel> RunnableTestLevels();

// Whether this processor can run a build (0 SSE4.1, 1 AVX, 2 AVX2).
bool ProcessorRunsBuild(int build);
