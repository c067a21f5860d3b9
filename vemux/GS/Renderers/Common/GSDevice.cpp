#include "vemux/GS/Renderers/Common/GSDevice.h"

#include "common/Assertions.h"
#include "common/HostPlatform.h"
#include "common/Logger.h"
#include "common/Threading.h"
#include "vemux/Host/HostServices.h"
#include "vemux/Config/HostSettings.h"
#include "vemux/GS/Renderers/Common/GSDownloadTexture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

GSDevice* g_active_gs_device = nullptr;

namespace {

// A device still active when the process ends is deleted on the way out.
struct ActiveDeviceExitHook
{
  ~ActiveDeviceExitHook()
  {
    delete g_active_gs_device;
    g_active_gs_device = nullptr;
  }
} s_active_device_exit_hook;

} // namespace

GSDevice::GSDevice() : m_name("Unknown"), m_features{}
{
}

GSDevice::~GSDevice() = default;

void GSDevice::DoStretchRect(GSTexture* /*source*/, const GSRectF& /*src_rect*/, GSTexture* /*destination*/,
                             const GSRectF& /*dst_rect*/, DisplayShader /*shader*/, bool /*linear*/)
{
  ReportAssertionFailure(__FILE__, __LINE__, "GSDevice::DoStretchRect", "Not implemented");
}

bool GSDevice::OpenDevice(GSVSyncMode vsync_mode, bool allow_present_throttle)
{
  m_vsync_mode = vsync_mode;
  m_allow_present_throttle = allow_present_throttle;
  return true;
}

void GSDevice::CloseDevice()
{
  ReleaseDisplayTextures();
  ReleaseDepthColorTexture();
  ClearTexturePools();
}

void GSDevice::ReleaseDisplayTextures()
{
  for (GSTexture** slot : {&m_merge, &m_interlace[0], &m_interlace[1], &m_interlace[2], &m_post_process, &m_cas})
  {
    delete *slot;
    *slot = nullptr;
  }
  m_current = nullptr;
}

bool GSDevice::ObtainRenderWindow()
{
  std::optional<WindowInfo> window = Host::ProvideRenderWindow();
  if (!window.has_value())
  {
    Logger::FormatAndWrite(1, 12, "Failed to acquire render window.");
    Host::ReportErrorAsync("Error", "Failed to acquire render window. The log may have more information.");
    return false;
  }
  m_window_info = *window;
  return true;
}

bool GSDevice::UsesLowerLeftOrigin() const
{
  return QueryRenderAPI() == RenderAPI::OpenGL;
}

uint64_t GSDevice::PresentPeriodTicks() const
{
  const double refresh = m_window_info.surface_refresh_rate > 0.0f ? m_window_info.surface_refresh_rate : 60.0;
  return static_cast<uint64_t>(static_cast<double>(HostPlatform::TicksPerSecond()) / refresh);
}

bool GSDevice::ShouldSkipPresent()
{
  if (!m_allow_present_throttle || m_vsync_mode != GSVSyncMode::FIFO)
    return false;
  const uint64_t now = HostPlatform::CurrentTicks();
  if (now - m_last_present_ticks >= PresentPeriodTicks())
  {
    m_last_present_ticks = now;
    return false;
  }
  return true;
}

void GSDevice::PacePresentToRefresh()
{
  const uint64_t period = PresentPeriodTicks();
  const uint64_t now = HostPlatform::CurrentTicks();
  const uint64_t distance = now > m_last_present_ticks ? now - m_last_present_ticks : m_last_present_ticks - now;
  // After a long pause (or a clock that was never set) the pace starts again from now.
  const uint64_t next = distance > 2 * period ? now + period : m_last_present_ticks + period;
  m_last_present_ticks = next;
  Threading::SleepUntilTicks(next);
}

bool GSDevice::ParseFullscreenMode(uint32_t* width, uint32_t* height, float* refresh_rate)
{
  return ParseFullscreenModeText(Host::ReadBaseStringSetting("EmuCore/GS", "FullscreenMode", ""), width, height,
                                 refresh_rate);
}

bool GSDevice::ParseFullscreenModeText(const std::string& text, uint32_t* width, uint32_t* height,
                                       float* refresh_rate)
{
  *width = 0;
  *height = 0;
  *refresh_rate = 0.0f;

  size_t pos = 0;
  auto skip_spaces = [&] {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
      pos++;
  };
  // At least one digit, and the value must fit 32 bits.
  auto read_number = [&](uint32_t* value) {
    uint64_t v = 0;
    const size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
    {
      v = v * 10 + static_cast<uint32_t>(text[pos++] - '0');
      if (v > std::numeric_limits<uint32_t>::max())
        return false;
    }
    *value = static_cast<uint32_t>(v);
    return pos > start;
  };

  // Moves past the next `separator` and the blanks after it.
  auto skip_past = [&](char separator) {
    pos = text.find(separator, pos);
    if (pos == std::string::npos)
      return false;
    pos++;
    skip_spaces();
    return true;
  };

  uint32_t w, h;
  if (!read_number(&w) || !skip_past('x') || !read_number(&h) || !skip_past('@'))
    return false;
  const char* start = text.c_str() + pos;
  char* end = nullptr;
  errno = 0;
  const float refresh = std::strtof(start, &end);
  if (end == start || errno == ERANGE)
    return false;

  *width = w;
  *height = h;
  *refresh_rate = refresh;
  return true;
}

std::string GSDevice::FormatFullscreenMode(uint32_t width, uint32_t height, float refresh_rate)
{
  char text[96];
  std::snprintf(text, sizeof(text), "%u x %u @ %f Hz", width, height, static_cast<double>(refresh_rate));
  return text;
}

void GSTextureRecycler::operator()(GSTexture* texture) const
{
  if (g_active_gs_device)
    g_active_gs_device->ReturnToPool(texture);
}
