// The handler family's members for sprites and for the PRIM type that names no primitive.
#include "vemux/GS/GSVertexKick.h"

void GSVertexKick::FillSpriteAndInvalidRows(GSState& gs, bool auto_flush)
{
  FillRow<GSPrimType::Sprite>(gs, auto_flush);
  // Positions under the invalid type only close a changed draw and keep nothing.
  FillRow<GSPrimType::Invalid, false>(gs);
}
