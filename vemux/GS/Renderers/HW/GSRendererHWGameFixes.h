#pragma once

#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include <cstdint>

// The per-game fix functions by the index their name has in its table (GSRendererHWFixes.h).
// Null for an index out of range and for fixes this renderer does not carry.
namespace GSGameFixes {

GSRendererHW::SkipCountFn SkipCountFix(uint16_t index);
GSRendererHW::FixFn BeforeDrawFix(uint16_t index);
GSRendererHW::FixFn MoveHandlerFix(uint16_t index);

} // namespace GSGameFixes
