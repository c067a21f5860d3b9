#include "vemux-gsrunner/BridgeHudValues.h"

uint8_t g_hud_sprite_filter_even = 0;
uint64_t g_hud_unstretch_aligned = 0;
uint64_t g_hud_unstretch_filter_not_seen = 0;
