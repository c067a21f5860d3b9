// A renderer whose circuit 1 shows one texture at an upscale factor: fields are composed and
// presented without drawing.
#pragma once

#include "vemux/GS/Renderers/Common/GSRenderer.h"

class OneTextureRenderer final : public GSRenderer
{
public:
  bool IsCoverageAlphaSupported() override { return false; }
  void Draw() override {}
  GSTexture* GetDisplayTexture(int, float* scale, int32_t* y_offset) override
  {
    *scale = upscale;
    *y_offset = 0;
    return texture;
  }
  GSTexture* GetFeedbackDisplayTexture(float*) override { return nullptr; }
  float GetUpscaleFactor() override { return upscale; }

  GSTexture* texture = nullptr;
  float upscale = 1.0f;
};
