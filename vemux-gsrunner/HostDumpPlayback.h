// The GS dump player's position as last handed to the GS thread, after which the present-frame
// work names dump screenshots. Written and read on the GS thread only.
#pragma once

#include <cstdint>

extern uint32_t g_host_dump_frame_number;  // frame within the current loop
extern uint32_t g_host_dump_loops_left;
