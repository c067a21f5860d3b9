#pragma once

#include "vemux/GS/GSState.h"
#include "vemux/GS/Renderers/HW/GSRendererHWServices.h"

#include <cstdint>
#include <vector>

// The hardware renderer as the texture cache sees it, answering with what a test sets.
class StubRendererHW final : public GSRendererHWServices
{
public:
  float GetUpscaleFactor() override { return upscale; }
  float GetScaledPixelOffset() override { return pixel_offset; }
  // The draw renders into its frame base when it writes colour, and into its depth base when it
  // writes depth (unless only the frame is asked about).
  bool IsDrawTargetBase(uint32_t bp, bool frame_only) override
  {
    return (writes_frame && bp == frame.FBP * 32u) || (!frame_only && writes_depth && bp == zbuf.ZBP * 32u);
  }
  bool DrawWritesFrame() override { return writes_frame; }
  bool CheckChannelShuffleSource(GSTextureCache::Target*) override { return channel_shuffle; }
  int32_t RebaseDraw(int32_t, int32_t, int32_t, int32_t dy) override { return dy; }
  GSHWDrawDesc* PrepareHLEHardwareDraw(GSTexture*, GSTexture*, float, GSTexture*, float, const GSRect&) override
  {
    return nullptr;
  }
  void EndHLEHardwareDraw(bool) override {}
  const uint32_t* CurrentClut() override { return clut; }
  GSTexture* CurrentPaletteTexture() override { return nullptr; }
  GIFRegFRAME CurrentFrame() override { return frame; }
  GIFRegZBUF CurrentDepthBuffer() override { return zbuf; }
  GIFRegTEX0 MipLevelTex0(int level) override { return mip_tex0[level]; }
  std::vector<GSTransferRecord>& RecentTransfers() override { return transfers; }
  GSPaletteSourceState& PaletteSource() override { return palette_source; }

  float upscale = 1.0f;
  float pixel_offset = 0.0f;
  bool writes_frame = false;
  bool writes_depth = false;
  bool channel_shuffle = false;
  uint32_t clut[256] = {};
  // Frame and depth buffers far from the blocks tests use.
  GIFRegFRAME frame{.U64 = 0x1FF};
  GIFRegZBUF zbuf{.U64 = 0x1FE};
  GIFRegTEX0 mip_tex0[7] = {};
  std::vector<GSTransferRecord> transfers;
  GSPaletteSourceState palette_source;
};
