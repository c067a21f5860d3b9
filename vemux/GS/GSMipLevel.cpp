// The TEX0 of a mip level of the current context, and whether a draw antialiases its edges.
#include "common/Logger.h"
#include "vemux/GS/GSState.h"

GIFRegTEX0 GSState::MipLevelTex0(int level) const
{
  GIFRegTEX0 tex0 = context->TEX0;
  if (level == 0)
    return tex0;
  // Each MIPTBP register holds three levels' base and width, 20 bits apiece.
  if (level >= 1 && level <= 3)
    tex0.U64 = (tex0.U64 & ~uint64_t{0xFFFFF}) | ((context->MIPTBP1.U64 >> (20 * (level - 1))) & 0xFFFFF);
  else if (level >= 4 && level <= 6)
    tex0.U64 = (tex0.U64 & ~uint64_t{0xFFFFF}) | ((context->MIPTBP2.U64 >> (20 * (level - 4))) & 0xFFFFF);
  else
    LogError("GS: Invalid guest lod setting. Please report: ");
  const uint32_t l = static_cast<uint32_t>(level);
  tex0.TW = tex0.TW > l ? tex0.TW - l : 0;
  tex0.TH = tex0.TH > l ? tex0.TH - l : 0;
  return tex0;
}

bool GSState::EdgeAntialiasActive() const
{
  return (vertex_trace.prim_class == 1 || vertex_trace.prim_class == 2) && prim->AA1;
}
