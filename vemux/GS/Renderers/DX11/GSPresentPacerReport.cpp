#include "vemux/GS/Renderers/DX11/GSPresentPacer.h"

#include <algorithm>
#include <cstdio>

GSPresentPacerStatistics GSPresentPacer::Statistics() const
{
  GSPresentPacerStatistics s;
  s.presents = m_present_count;
  s.late = m_late_count;
  s.reanchors = m_reanchor_count;
  s.gpu_wait_total = m_gpu_wait_total;
  s.target_wait_total = m_target_wait_total;
  s.threaded = m_threaded_count;
  s.immediate = m_immediate_count;
  s.vrr_found = m_vrr_found_count;
  s.vrr_lost = m_vrr_lost_count;
  s.hurried = m_hurried_count;
  s.join_wait_total = m_join_wait_total;
  s.vblank_locked = m_vblank_locked_count;
  s.last_sync_interval = m_last_sync_interval;
  s.fixed_interval_presents = m_fixed_interval_present_count;
  s.fixed = m_fixed_count;
  s.variable = m_variable_count;
  s.refresh_period = m_refresh_period;
  s.refresh_state = m_refresh_state;
  s.sample_count = m_sample_count;
  s.vrr_detected = m_vrr_detected;
  s.vrr_score = m_vrr_score;
  return s;
}

void GSPresentPacer::ReportAtExit()
{
  const GSPresentPacerStatistics s = Statistics();
  // Averages per present; with none the totals are printed as they are.
  const double per_present_ms = 1000.0 / static_cast<double>(std::max<uint64_t>(s.presents, 1));
  std::fprintf(stderr,
               "[vemux-gs-bridge] present pacing presents=%llu late=%llu reanchors=%llu gpu_wait_ms=%.3f "
               "slot_wait_ms=%.3f threaded=%llu immediate=%llu (vrr found %llu lost %llu) hurried=%llu "
               "join_wait_ms=%.3f vblank_locked=%llu sync_interval=%u for %llu presents; display fixed=%llu "
               "variable=%llu last_refresh_hz=%.3f\n",
               static_cast<unsigned long long>(s.presents), static_cast<unsigned long long>(s.late),
               static_cast<unsigned long long>(s.reanchors), s.gpu_wait_total * per_present_ms,
               s.target_wait_total * per_present_ms, static_cast<unsigned long long>(s.threaded),
               static_cast<unsigned long long>(s.immediate), static_cast<unsigned long long>(s.vrr_found),
               static_cast<unsigned long long>(s.vrr_lost), static_cast<unsigned long long>(s.hurried),
               s.join_wait_total * per_present_ms, static_cast<unsigned long long>(s.vblank_locked),
               s.last_sync_interval, static_cast<unsigned long long>(s.fixed_interval_presents),
               static_cast<unsigned long long>(s.fixed), static_cast<unsigned long long>(s.variable),
               s.refresh_period > 0 ? 1.0 / s.refresh_period : 0.0);
  WriteTraceFile();
}

void GSPresentPacer::WriteTraceFile() const
{
  if (!m_trace)
    return;
  std::FILE* file = std::fopen(m_options.trace_path.c_str(), "w");
  if (!file)
    return;
  const uint64_t count = std::min(m_present_count, kTraceRecords);
  for (uint64_t i = 0; i < count; i++)
  {
    const GSPresentTraceRecord& r = m_trace[i];
    std::fprintf(file, "%.6f %.6f %.6f %.6f %.6f %u %u %u %.6f\n", r.request_time, r.pacing_start, r.target,
                 r.wait_end, r.present_end, r.present_count, r.present_refresh_count, r.sync_refresh_count,
                 r.sync_time);
  }
  std::fclose(file);
}
