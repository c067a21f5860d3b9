#pragma once

#include "RecordingDevice.h"

#include "vemux/GS/GSActiveOptions.h"

#include <gtest/gtest.h>

// A recording device that is the active device for the test; the GS options are restored after.
class DeviceTest : public testing::Test
{
protected:
  DeviceTest() : m_saved_options(g_gs_active_options) { g_active_gs_device = &device; }
  ~DeviceTest() override
  {
    g_active_gs_device = nullptr;
    g_gs_active_options = m_saved_options;
  }

  CpuTexture* Cpu(GSTexture* texture) { return static_cast<CpuTexture*>(texture); }

  RecordingDevice device;

private:
  VemuxConfig::GraphicsOptions m_saved_options;
};

inline bool operator==(const GSRectF& a, const GSRectF& b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline bool operator==(const GSRect& a, const GSRect& b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::ostream& operator<<(std::ostream& out, const GSRectF& r)
{
  return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

inline std::ostream& operator<<(std::ostream& out, const GSRect& r)
{
  return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
