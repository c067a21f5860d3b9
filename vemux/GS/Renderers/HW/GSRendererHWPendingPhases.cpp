// The draw phases whose work comes later: each answers that there is nothing to do, so that every
// draw goes the plain way through the draw path. Still to come here: per-game skipping, channel
// shuffle runs, CPU draws, palette draws, page shuffles, scaled copies, and the source refinement
// once targets are known (wrap conversion, mip levels, hazards).
#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include "vemux/GS/Renderers/HW/GSRendererHWDrawState.h"

bool GSRendererHW::ShouldSkipDraw()
{
  return false;
}

bool GSRendererHW::ContinueChannelShuffleRun()
{
  return false;
}

bool GSRendererHW::PreferCpuSpriteDraw(bool, bool, bool)
{
  return false;
}

bool GSRendererHW::DrawOnCpu()
{
  return false;
}

int32_t GSRendererHW::ClassifyPaletteDraw()
{
  return 0;
}

bool GSRendererHW::IsT8SpriteShuffle()
{
  return false;
}

void GSRendererHW::MergePageShuffle() {}

bool GSRendererHW::GatherPageShuffle(const GIFRegTEX0&, const GSRect&)
{
  return false;
}

int32_t GSRendererHW::DetectScaledCopyDraw(const GSTextureCache::Source*, bool)
{
  return -1;
}

bool GSRendererHW::RefineSource(GSHWDrawState&)
{
  return true;
}
