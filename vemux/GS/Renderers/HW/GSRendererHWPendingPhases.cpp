// The draw phases whose work comes later: each answers that there is nothing to do, so that every
// draw goes the plain way through the draw path. Still to come here: per-game skipping.
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"

bool GSRendererHW::ShouldSkipDraw()
{
  return false;
}

