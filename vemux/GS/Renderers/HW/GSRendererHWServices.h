#pragma once

#include "vemux/GS/GSGeometry.h"
#include "vemux/GS/Renderers/HW/TextureCache/GSTextureCache.h"

#include <cstdint>
#include <vector>

class GSTexture;
struct GSHWDrawDesc;
struct GSTransferRecord;

// Where the draw in progress takes its palette from when a target holds it on the GPU: the
// texture the draw renders to, the newest `last_draw` of a target a palette was taken from and
// whether that palette came from the draw's own target.
struct GSPaletteSourceState
{
  GSTexture* draw_texture = nullptr;
  uint64_t last_draw = 0;
  bool from_current_target = false;
};

// The destination buffer of a recorded transfer.
struct GSTransferDestination
{
  uint32_t bp, bw, psm;
  static GSTransferDestination Of(const GSTransferRecord& record);
};

// What the texture cache asks of the hardware renderer about the draw in progress. The hardware
// renderer implements it and hands itself to the cache it creates; all calls come on the GS owner
// thread while that renderer draws.
class GSRendererHWServices
{
public:
  // The configured upscale multiplier.
  virtual float GetUpscaleFactor() = 0;
  // The pixel offset the half-pixel fix adds at that multiplier.
  virtual float GetScaledPixelOffset() = 0;

  // The draw renders into block base `bp` (as its frame buffer, or as its depth buffer unless
  // `frame_only`) in channels the texture's format holds.
  virtual bool IsDrawTargetBase(uint32_t bp, bool frame_only) = 0;
  // The draw writes frame channels that the texture's format holds.
  virtual bool DrawWritesFrame() = 0;
  // The draw reads `target` as a channel shuffle; answered once per draw.
  virtual bool CheckChannelShuffleSource(GSTextureCache::Target* target) = 0;
  // Moves the draw's FRAME and ZBUF bases by whole pages and its vertices and rectangles by
  // (dx, dy), so that it renders into the target that holds its frame; returns dy.
  virtual int32_t RebaseDraw(int32_t frame_pages, int32_t depth_pages, int32_t dx, int32_t dy) = 0;
  // The renderer's draw description, cleared and filled for a draw of the whole rectangle from
  // `source` (or untextured) into the render or depth target; the caller then changes what it
  // needs and submits it with EndHLEHardwareDraw.
  virtual GSHWDrawDesc* PrepareHLEHardwareDraw(GSTexture* render_target, GSTexture* depth_target, float scale,
                                               GSTexture* source, float source_scale, const GSRect& rect) = 0;
  // Performs the prepared draw; with `force_copy` a source that is also a target is copied first.
  virtual void EndHLEHardwareDraw(bool force_copy) = 0;

  // The 256 entries of the GS palette expanded to 32 bits.
  virtual const uint32_t* CurrentClut() = 0;
  // The GPU palette texture of the draw, or null.
  virtual GSTexture* CurrentPaletteTexture() = 0;
  // FRAME and ZBUF of the draw's context.
  virtual GIFRegFRAME CurrentFrame() = 0;
  virtual GIFRegZBUF CurrentDepthBuffer() = 0;
  // TEX0 of mip level 1-6 of the draw's texture, TW and TH reduced by the level.
  virtual GIFRegTEX0 MipLevelTex0(int level) = 0;
  // The recent local-memory transfers, newest last; target creation consumes the clears it uses.
  virtual std::vector<GSTransferRecord>& RecentTransfers() = 0;
  virtual GSPaletteSourceState& PaletteSource() = 0;

protected:
  ~GSRendererHWServices() = default;
};
