#include "vemux/GS/Renderers/DX11/GSPresentPacer.h"

#include "vemux/GS/Renderers/DX11/GSPresentClock.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The variable's text; null when it is unset or empty.
const char* EnvText(const char* name)
{
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// On unless the text starts with '0'.
bool FlagDefaultOn(const char* name)
{
  const char* value = EnvText(name);
  return !value || value[0] != '0';
}

// A text that reads whole as a finite number. Anything else, "nan" and "inf" included, keeps the
// default, with a line that names the variable and its text: a NaN target would never be reached,
// and a wait for it would never end.
bool ReadFiniteNumber(const char* name, double* value)
{
  const char* text = EnvText(name);
  if (!text)
    return false;
  const char* end = text + std::strlen(text);
  double parsed = 0;
  const fast_float::from_chars_result result = fast_float::from_chars(text, end, parsed);
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed))
  {
    std::fprintf(stderr,
                 "[vemux-gs-bridge] present pacing: %s=\"%s\" is not a finite number; the default is kept\n", name,
                 text);
    return false;
  }
  *value = parsed;
  return true;
}

GSPresentPacerOptions ReadOptionsFromEnvironment()
{
  GSPresentPacerOptions options;
  options.pacing = FlagDefaultOn("ZELT_VEMUX_GS_PRESENT_PACING");
  options.threaded = FlagDefaultOn("ZELT_VEMUX_GS_PRESENT_THREAD");
  options.vblank_lock = FlagDefaultOn("ZELT_VEMUX_GS_PRESENT_VBLANK_LOCK");

  if (const char* text = EnvText("ZELT_VEMUX_GS_PRESENT_INTERVAL");
      text && text[1] == '\0' && text[0] >= '0' && text[0] <= '4')
    options.interval = text[0] - '0';
  if (const char* text = EnvText("ZELT_VEMUX_GS_VRR"); text && text[1] == '\0' && (text[0] == '0' || text[0] == '1'))
    options.vrr = text[0] - '0';
  if (const char* text = EnvText("ZELT_DISPLAY_LOCK"))
    options.display_lock = std::strcmp(text, "1") == 0;

  double microseconds;
  if (ReadFiniteNumber("ZELT_VEMUX_GS_PRESENT_MARGIN_US", &microseconds))
    options.margin = microseconds * 1e-6;
  if (ReadFiniteNumber("ZELT_VEMUX_GS_PRESENT_CREEP_US", &microseconds))
    options.creep = microseconds * 1e-6;
  if (double phase; ReadFiniteNumber("ZELT_VEMUX_GS_PRESENT_VBLANK_PHASE", &phase))
    options.phase = std::clamp(phase, 0.0, 0.95);

  if (const char* path = EnvText("ZELT_VEMUX_GS_PRESENT_TRACE"))
    options.trace_path = path;
  return options;
}

GSPresentPacer* s_reported_pacer = nullptr;

void ReportAtProcessExit()
{
  s_reported_pacer->ReportAtExit();
}

} // namespace

void GSPresentPacer::Configure(const GSPresentPacerOptions& options)
{
  m_options = options;
  m_tick_period = 1.0 / static_cast<double>(m_clock->TicksPerSecond());
  m_has_timer = m_clock->CreateTimer();
  if (!m_options.trace_path.empty() && !m_trace)
    m_trace.reset(static_cast<GSPresentTraceRecord*>(std::calloc(kTraceRecords, sizeof(GSPresentTraceRecord))));
  m_configured = true;
}

void GSPresentPacer::ConfigureOnce()
{
  if (m_configured)
    return;
  Configure(ReadOptionsFromEnvironment());

  const GSPresentPacerOptions& o = m_options;
  std::fprintf(stderr,
               "[vemux-gs-bridge] present pacing=%d interval=%d vrr=%d thread=%d margin_us=%.0f vblank_lock=%d "
               "phase=%.2f timer=%s trace=%s\n",
               o.pacing, o.interval, o.vrr, o.threaded, o.margin * 1e6, o.vblank_lock, o.phase,
               m_has_timer ? "high-resolution" : "spin", o.trace_path.empty() ? "off" : o.trace_path.c_str());

  if (!s_reported_pacer)
  {
    s_reported_pacer = this;
    std::atexit(ReportAtProcessExit);
  }
}
