#pragma once

#include "vemux/GS/Renderers/HW/GSRendererHW.h"

#include <cstdint>

// The per-game fix functions by the index their name has in its table (GSRendererHWFixes.h).
// Null for an index out of range and for fixes this renderer does not carry.
namespace GSGameFixes {

GSRendererHW::SkipCountFn SkipCountFix(uint16_t index);
GSRendererHW::BeforeDrawFn BeforeDrawFix(uint16_t index);
GSRendererHW::FixFn MoveHandlerFix(uint16_t index);

// The buffer (base block, width, format) as a TEX0-form key.
GIFRegTEX0 BufferKey(uint32_t bp, uint32_t bw, uint32_t psm);
// The cache's render or depth target of buffer `key` for a draw of `size` at `scale` writing under
// `fbmsk`, preloaded from local memory as the options say; null when there is none.
GSTextureCache::Target* LookupTarget(GSRendererHW& r, const GIFRegTEX0& key, int32_t type, GSSize size, float scale,
                                     uint32_t fbmsk = 0);

// The getSkipCount fixes defined outside the table's own file.
bool IRem(GSRendererHW& r, int32_t* skip);
bool DTGames(GSRendererHW& r, int32_t* skip);
bool PolyphonyDigitalGames(GSRendererHW& r, int32_t* skip);
bool SandGrainGames(GSRendererHW& r, int32_t* skip);
bool SacredBlaze(GSRendererHW& r, int32_t* skip);
bool GuitarHero(GSRendererHW& r, int32_t* skip);
bool BlackAndBurnoutSky(GSRendererHW& r, int32_t* skip);
bool BlueTongueGames(GSRendererHW& r, int32_t* skip);
bool MetalGearSolid3(GSRendererHW& r, int32_t* skip);
bool Turok(GSRendererHW& r, int32_t* skip);
bool NamcoGames(GSRendererHW& r, int32_t* skip);
bool BurnoutGames(GSRendererHW& r, int32_t* skip);

// The beforeDraw fixes.
bool PointListPalette(GSRendererHW& r, GSTexture* rt, GSTexture* ds, GSTextureCache::Source* src);
bool DBZBTGames(GSRendererHW& r, GSTexture* rt, GSTexture* ds, GSTextureCache::Source* src);
bool RozenMaidenGebetGarden(GSRendererHW& r, GSTexture* rt, GSTexture* ds, GSTextureCache::Source* src);
bool SonicUnleashed(GSRendererHW& r, GSTexture* rt, GSTexture* ds, GSTextureCache::Source* src);
bool ArTonelico2(GSRendererHW& r, GSTexture* rt, GSTexture* ds, GSTextureCache::Source* src);
bool BurnoutGamesBeforeDraw(GSRendererHW& r, GSTexture* rt, GSTexture* ds, GSTextureCache::Source* src);

// The moveHandler fixes.
bool Growlanser(GSRendererHW& r);
bool Ico(GSRendererHW& r);

} // namespace GSGameFixes
