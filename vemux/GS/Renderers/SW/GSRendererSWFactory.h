#pragma once

#include "common/VectorIsa.h"

#include <cstdint>

class GSRenderer;

// A new software renderer of one vector build with thread_count extra worker threads, its static
// tables filled first.
VEMUX_DECLARE_PER_ISA(GSRenderer* CreateSoftwareRenderer(int32_t thread_count);)

// The same for the vector build this processor runs.
GSRenderer* CreateSoftwareRendererForProcessor(int32_t thread_count);
