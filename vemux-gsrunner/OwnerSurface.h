// The host's presentation surface: validation and the one preparation slot that create consumes.
#pragma once

#include <cstdint>

#include "vemux-gsrunner/zelt_vemux_gs_bridge.h"

// Checks a surface for direct presentation; the first failing check fills the error buffer.
bool ValidateOwnerSurface(const GSBridgeSurface* surface, char* err, uint32_t err_size);

// Validates the surface, marks it prepared in the caller's record and keeps a copy, replacing
// any earlier preparation. Safe from any thread.
bool PrepareOwnerSurface(GSBridgeSurface* surface, char* err, uint32_t err_size);

// Succeeds when a preparation is pending and names the same window, extent and scale; the
// preparation is then consumed.
bool MatchPreparedSurface(const GSBridgeSurface& surface, char* err, uint32_t err_size);
