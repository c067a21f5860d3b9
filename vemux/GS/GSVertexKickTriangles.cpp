// The handler family's members for triangle lists, strips and fans.
#include "vemux/GS/GSVertexKick.h"

void GSVertexKick::FillTriangleRows(GSState& gs, bool auto_flush)
{
  FillRow<GSPrimType::Triangle>(gs, auto_flush);
  FillRow<GSPrimType::TriangleStrip>(gs, auto_flush);
  FillRow<GSPrimType::TriangleFan>(gs, auto_flush);
}
