// The renderer's side of video capture and of GS dumps.
#include "vemux/GS/Renderers/Common/GSRenderer.h"

bool GSRenderer::IsCapturingVideo()
{
  return false;
}

void GSRenderer::StopVideoCaptureOfRenderer()
{
}

void GSRenderer::DeliverCaptureFrame()
{
}

bool GSRenderer::StartVideoCapture(std::string /*file_name*/, GSSize /*size*/)
{
  return false;
}

bool GSRenderer::HasActiveGSDump() const
{
  return false;
}

void GSRenderer::StartGSDump()
{
}

void GSRenderer::AdvanceGSDump(uint32_t /*field*/)
{
}

void GSRenderer::PresentDumpReplayerOverlay()
{
}
