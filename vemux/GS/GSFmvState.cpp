#include "vemux/GS/GSFmvState.h"

std::atomic<bool> g_fmv_playing{false};
