// The draw phases whose work comes later: each answers that there is nothing to do, so that every
// draw goes the plain way through the draw path. Still to come here: per-game skipping, channel
// shuffle runs and classification, CPU draws, constant fills and the clear path, palette draws,
// strip clears, page shuffles, scaled copies and full-target device clears.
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

void GSRendererHW::ClassifyChannelShuffle()
{
  m_shuffle_kind = 0;
  m_shuffle_channels = 0;
  m_shuffle_extra = 0;
}

bool GSRendererHW::PreferCpuSpriteDraw(bool, bool, bool)
{
  return false;
}

bool GSRendererHW::DrawOnCpu()
{
  return false;
}

int32_t GSRendererHW::ClassifyConstantFill()
{
  return 0;
}

int32_t GSRendererHW::ClassifyPaletteDraw()
{
  return 0;
}

bool GSRendererHW::IsT8SpriteShuffle()
{
  return false;
}

bool GSRendererHW::ExtendStripClear()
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

bool GSRendererHW::QueueFullTargetClears(GSTextureCache::Target*, GSTextureCache::Target*, bool, bool)
{
  return false;
}

bool GSRendererHW::RunClearPath(GSHWDrawState&, bool*)
{
  return false;
}

void GSRendererHW::MergeClears(GSHWDrawState&) {}

void GSRendererHW::ClearInLocalMemory(GSHWDrawState&) {}
