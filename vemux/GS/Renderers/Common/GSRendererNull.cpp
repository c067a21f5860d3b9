#include "vemux/GS/Renderers/Common/GSRendererNull.h"

GSRendererNull::GSRendererNull() = default;

GSRendererNull::~GSRendererNull() = default;

bool GSRendererNull::IsCoverageAlphaSupported()
{
  return false;
}

void GSRendererNull::Draw()
{
}

GSTexture* GSRendererNull::GetDisplayTexture(int /*circuit*/, float* /*scale*/, int32_t* /*y_offset*/)
{
  return nullptr;
}

void GSRendererNull::OnVSync(uint32_t field, bool registers_written, bool idle)
{
  GSRenderer::OnVSync(field, registers_written, idle);
  // Nothing reads the local-memory write records of a renderer that never draws.
  draw_transfers.clear();
}
