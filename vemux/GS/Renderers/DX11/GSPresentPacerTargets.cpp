#include "vemux/GS/Renderers/DX11/GSPresentPacer.h"

#include "vemux/GS/Renderers/DX11/GSPresentClock.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoFields = 2.0 * GSPresentPacer::kFieldPeriod;
// A late present moves the anchor by at most this much, so one slow frame does not shift the
// cadence.
constexpr double kLateAnchorPull = 0.0005;
constexpr uint32_t kSlackWindow = 60;
// A queued present whose GPU work is not done after this long goes anyway.
constexpr double kReadyCheckLimit = 0.05;
// 299.9 microseconds between ready checks, in the timer's 100-ns units.
constexpr int64_t kReadyCheckSleepUnits = 2999;

} // namespace

double GSPresentPacer::Now()
{
  return static_cast<double>(m_clock->Ticks()) * m_tick_period;
}

void GSPresentPacer::AdvanceSlackWindow()
{
  if (++m_slack_window_counter < kSlackWindow)
    return;
  m_last_window_slack = m_slack_minimum;
  m_slack_minimum = 1.0;
  m_slack_window_counter = 0;
}

double GSPresentPacer::PredictTarget(double now)
{
  const double t = now + m_options.margin;
  if (!m_predictor_started)
  {
    m_last_target = t;
    m_predictor_started = true;
    return t;
  }

  // Far off the cadence either way (a pause, a stall): start a new one from here.
  const double expected = m_last_target + kFieldPeriod;
  if (expected > t + kTwoFields || t > expected + kTwoFields)
  {
    m_reanchor_count++;
    m_last_target = t;
    return t;
  }

  if (t > expected)
  {
    m_late_count++;
    m_last_target = expected + std::min(kLateAnchorPull, t - expected);
    m_slack_minimum = std::min(0.0, m_slack_minimum);
    AdvanceSlackWindow();
    return t;
  }

  // Early: pull the target in a little each field, faster while the last window had slack to
  // spare, so that presents settle just ahead of the request.
  const double slack = std::min(m_last_window_slack, m_slack_minimum);
  const double step = slack > 0.002 ? std::min(0.001, 0.1 * slack) : m_options.creep;
  const double target = std::max(expected - step, t);
  m_last_target = target;
  m_slack_minimum = std::min(target - t, m_slack_minimum);
  AdvanceSlackWindow();
  return target;
}

double GSPresentPacer::ApplyVblankLock(double target, double pacing_start)
{
  const double d = m_refresh_period;
  // A host already within 5 % of the field rate needs no lock.
  if (!m_options.vblank_lock || m_refresh_state != 1 || d <= 0 || std::abs(pacing_start - m_last_vblank_time) > 1.0 ||
      std::abs(kFieldPeriod / d - 1.0) < 0.05)
    return target;
  const double offset = m_last_vblank_time + m_options.phase * d;
  m_vblank_locked_count++;
  return std::ceil((target - offset) / d) * d + offset;
}

void GSPresentPacer::SleepOrPause(int64_t units)
{
  if (!m_has_timer || !m_clock->SleepOnTimer(units))
    m_clock->Pause();
}

bool GSPresentPacer::WaitUntil(double target)
{
  // Sleep in slices of at most 1 ms up to 1 ms before the target, then spin the rest.
  for (double remaining; m_has_timer && (remaining = target - Now()) > 0.001;)
  {
    if (m_hurry.load())
      return false;
    const double seconds = std::min(0.001, remaining - 0.001);
    SleepOrPause(std::max<int64_t>(static_cast<int64_t>(seconds * 1e7), 1));
  }
  while (target > Now())
  {
    if (m_hurry.load())
      return false;
    m_clock->Pause();
  }
  return true;
}

uint64_t GSPresentPacer::RunPacedPresent(bool pace, double request_time, const ReadyCheck* ready_check)
{
  double start = request_time;
  double target = 0;
  if (pace && m_options.pacing)
  {
    if (ready_check && *ready_check)
    {
      while (!(*ready_check)() && Now() < request_time + kReadyCheckLimit && !m_hurry.load())
        SleepOrPause(kReadyCheckSleepUnits);
    }
    start = Now();
    m_gpu_wait_total += start - request_time;
    target = ApplyVblankLock(PredictTarget(start), start);
    if (target > start)
    {
      if (!WaitUntil(target))
        m_hurried_count++;
      m_target_wait_total += Now() - start;
    }
  }

  const uint64_t index = m_present_count++;
  if (m_trace && index < kTraceRecords)
    m_trace[index] = GSPresentTraceRecord{request_time, start, target, Now(), 0, 0, 0, 0, 0, 0};
  return index;
}

uint64_t GSPresentPacer::WaitForTarget(bool pace, double request_time)
{
  return RunPacedPresent(pace, request_time, nullptr);
}

void GSPresentPacer::RecordPresent(uint64_t index, const GSPresentFrameStatistics& frame)
{
  if (!m_trace || index >= kTraceRecords)
    return;
  GSPresentTraceRecord& record = m_trace[index];
  record.present_end = Now();
  record.sync_time = static_cast<double>(frame.sync_ticks) * m_tick_period;
  record.present_count = frame.present_count;
  record.present_refresh_count = frame.present_refresh_count;
  record.sync_refresh_count = frame.sync_refresh_count;
}

const GSPresentTraceRecord* GSPresentPacer::TraceRecord(uint64_t index) const
{
  return m_trace && index < kTraceRecords ? &m_trace[index] : nullptr;
}
