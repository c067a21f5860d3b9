// Fills the per-PRIM handler tables with the members of the vertex handler family.
#include "vemux/GS/GSVertexKick.h"

void GSState::InstallVertexHandlers(bool auto_flush)
{
  GSVertexKick::FillPointAndLineRows(*this, auto_flush);
  GSVertexKick::FillTriangleRows(*this, auto_flush);
  GSVertexKick::FillSpriteAndInvalidRows(*this, auto_flush);
}
