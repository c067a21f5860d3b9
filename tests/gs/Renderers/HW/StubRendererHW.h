#pragma once

#include "vemux/GS/Renderers/HW/GSRendererHWServices.h"

#include <cstdint>

// The hardware renderer as the texture cache sees it, answering with what a test sets.
class StubRendererHW final : public GSRendererHWServices
{
public:
  float GetUpscaleFactor() override { return upscale; }
  bool IsDrawTargetBase(uint32_t, bool) override { return false; }
  bool DrawWritesFrame() override { return false; }
  bool CheckChannelShuffleSource(GSTextureCache::Target*) override { return false; }
  int32_t RebaseDraw(int32_t, int32_t, int32_t, int32_t dy) override { return dy; }
  GSHWDrawDesc* PrepareHLEHardwareDraw(GSTexture*, GSTexture*, float, GSTexture*, float, const GSRect&) override
  {
    return nullptr;
  }
  void EndHLEHardwareDraw(bool) override {}
  const uint32_t* CurrentClut() override { return clut; }
  GSTexture* CurrentPaletteTexture() override { return nullptr; }
  uint32_t CurrentFrameBase() override { return 0; }
  GSPaletteSourceState& PaletteSource() override { return palette_source; }

  float upscale = 1.0f;
  uint32_t clut[256] = {};
  GSPaletteSourceState palette_source;
};
