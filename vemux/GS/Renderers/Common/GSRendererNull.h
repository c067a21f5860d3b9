#pragma once

#include "vemux/GS/Renderers/Common/GSRenderer.h"

// The renderer that draws nothing (renderer type 11). The state machine keeps running
// (registers, transfers, local memory, local-to-local moves, dumps) and every field still
// presents the UI, without a picture.
class GSRendererNull final : public GSRenderer
{
public:
  GSRendererNull();
  ~GSRendererNull() override;

  // Edge antialiasing has no coverage to draw with: AA1 primitives take the fallback.
  bool IsCoverageAlphaSupported() override;
  void Draw() override;
  GSTexture* GetDisplayTexture(int circuit, float* scale, int32_t* y_offset) override;
  void OnVSync(uint32_t field, bool registers_written, bool idle) override;
};
