// The handler family's members for points, lines and line strips.
#include "vemux/GS/GSVertexKick.h"

void GSVertexKick::FillPointAndLineRows(GSState& gs, bool auto_flush)
{
  // Points always run the auto-flush test.
  FillRow<GSPrimType::Point, true>(gs);
  FillRow<GSPrimType::Line>(gs, auto_flush);
  FillRow<GSPrimType::LineStrip>(gs, auto_flush);
}
