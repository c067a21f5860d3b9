#include "vemux/GS/Renderers/Common/GSDumpReplayer.h"

// Nothing plays a GS dump yet: the player stands before its first frame with no loop left.

uint32_t GSDumpReplayer::GetFrameNumber()
{
  return 0;
}

uint32_t GSDumpReplayer::RemainingLoops()
{
  return 0;
}
