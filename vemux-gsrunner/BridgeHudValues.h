// The values bridge creation hands the HUD un-stretch pass: whether the full-frame sprite filter
// is "even", and the pass's two counters, which bridge destroy reports. GS owner thread.
#pragma once

#include <cstdint>

extern uint8_t g_hud_sprite_filter_even;
// Sprites whose texels the pass aligned.
extern uint64_t g_hud_unstretch_aligned;
// Sprites skipped because their context's magnification filter was never seen.
extern uint64_t g_hud_unstretch_filter_not_seen;
