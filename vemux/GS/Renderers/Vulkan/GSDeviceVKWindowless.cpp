#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/Assertions.h"

// The operations of a device without a swap chain, without hardware-draw pipelines and without GPU
// timing: nothing is presented, and a hardware draw is reported as not available.

bool GSDeviceVK::HasSwapChainSurface() const
{
  return false;
}

void GSDeviceVK::ReleaseSwapChainSurface()
{
}

bool GSDeviceVK::RecreateSurfaceForWindow()
{
  return false;
}

void GSDeviceVK::ResizeWindow(int32_t /*width*/, int32_t /*height*/, float /*scale*/)
{
}

GSDevice::PresentResult GSDeviceVK::BeginPresent(bool /*frame_skip*/)
{
  return PresentResult::FrameSkipped;
}

void GSDeviceVK::EndPresent()
{
}

void GSDeviceVK::SetVSyncMode(GSVSyncMode mode, bool allow_present_throttle)
{
  m_vsync_mode = mode;
  m_allow_present_throttle = allow_present_throttle;
}

std::string GSDeviceVK::DescribeDriver() const
{
  return m_name;
}

bool GSDeviceVK::EnableGPUTiming(bool /*enabled*/)
{
  return false;
}

float GSDeviceVK::TakeAccumulatedGPUTime()
{
  const float time = m_accumulated_gpu_time;
  m_accumulated_gpu_time = 0.0f;
  return time;
}

bool GSDeviceVK::EnableShaderStats(bool /*enabled*/)
{
  return false;
}

GSDevice::ShaderStats GSDeviceVK::TakeShaderStats()
{
  return {};
}

void GSDeviceVK::BeginDebugScope(const char* /*name*/)
{
}

void GSDeviceVK::EndDebugScope()
{
}

void GSDeviceVK::AddDebugMarker(const char* /*text*/)
{
}

void GSDeviceVK::ExecuteHWDraw(GSHWDrawDesc& /*desc*/)
{
  ReportAssertionFailure(__FILE__, __LINE__, "GSDeviceVK::ExecuteHWDraw", "Not implemented");
}
