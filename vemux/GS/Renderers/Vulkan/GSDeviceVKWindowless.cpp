#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

#include "common/Assertions.h"

// The operations of a device without hardware-draw pipelines and without GPU timing: a hardware
// draw is reported as not available.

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
