#include "vemux/GS/Renderers/Vulkan/GSDeviceVK.h"

// The operations of a device without a swap chain: nothing is presented.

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
