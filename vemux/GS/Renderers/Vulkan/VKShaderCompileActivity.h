#pragma once

#include <atomic>
#include <cstdint>

// The shader compile activity the on-screen overlay shows: compiles of the current burst and
// their summed duration. A compile that starts at least the window after the previous recorded
// compile ended begins a new burst. Updated from any thread that compiles.
extern std::atomic<uint32_t> g_shader_compile_count;
extern std::atomic<uint64_t> g_shader_compile_time_ns;
// Performance-counter ticks when the last recorded compile ended; 0 before the first.
extern std::atomic<uint64_t> g_last_shader_compile_ticks;

// The burst window of 1.5 seconds in performance-counter ticks, computed once.
uint64_t ShaderCompileActivityWindowTicks();

// Records one compile of `duration_ns` nanoseconds that started at tick `start_ticks`.
void RecordShaderCompileActivity(uint64_t duration_ns, uint64_t start_ticks);
