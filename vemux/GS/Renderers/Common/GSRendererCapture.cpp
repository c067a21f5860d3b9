// The renderer's side of video capture and of GS dumps.
#include "vemux/GS/Renderers/Common/GSRenderer.h"

bool GSRenderer::IsCaptureActive()
{
  return false;
}

bool GSRenderer::IsCapturingVideo()
{
  return false;
}

void GSRenderer::StopVideoCapture()
{
}

void GSRenderer::FlushCaptureAudio()
{
}

GSRenderer::CaptureRestart GSRenderer::StopCaptureForRestart()
{
  return {};
}

void GSRenderer::RestartCapture(const CaptureRestart& restart)
{
  if (restart.restart)
    StartVideoCapture(restart.file_name, restart.size);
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
