#pragma once

#include "vemux/GS/Renderers/Common/GSRenderer.h"

#include <cstdint>
#include <vector>

struct GSPrivilegedRegs;

// A renderer that shows the displayed frame buffer as local memory holds it (32-bit pixels), as
// a renderer without a GPU copy of it does.
class FrameBufferRenderer final : public GSRenderer
{
public:
  ~FrameBufferRenderer() override;
  bool IsCoverageAlphaSupported() override { return false; }
  void Draw() override {}
  GSTexture* GetDisplayTexture(int circuit, float* scale, int32_t* y_offset) override;

  // A 640 x 448 picture (32-bit pixels) sent as host-to-local IMAGE data into page 0 of a
  // 640-pixel buffer.
  void UploadPicture(const std::vector<uint32_t>& picture);
  // The end of a field as the entry layer's vsync runs it.
  void EndField(uint32_t field);

private:
  GSTexture* m_texture = nullptr;
};
