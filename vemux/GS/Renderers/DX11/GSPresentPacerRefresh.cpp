#include "vemux/GS/Renderers/DX11/GSPresentPacer.h"

#include <algorithm>
#include <cmath>

namespace {

// A gap of more refreshes than this between two samples breaks the series.
constexpr uint32_t kMaxRefreshStep = 16;
constexpr size_t kRingSize = 32;
constexpr int kMedianIndex = 16;
// A fixed display: at least this many of the 32 intervals within 2 % of the median.
constexpr int kFixedAgreement = 29;
constexpr int32_t kVrrScoreMax = 240;
constexpr int32_t kVrrScoreToDetect = 120;
constexpr int kVrrScatteredToDetect = 8;
// Above about 66.6 Hz a fixed display cannot be showing the fields at their own rate.
constexpr double kVrrLossPeriod = 0.015015000000000002;

// The ring's median and how many intervals lie nearer to it, or farther from it, than a fraction
// of it. The ring is sorted on a copy, on the stack.
struct RingSpread
{
  double median;
  int within;
  int beyond;
};

RingSpread MeasureRing(const std::array<double, kRingSize>& ring, double fraction)
{
  std::array<double, kRingSize> sorted = ring;
  std::sort(sorted.begin(), sorted.end());
  RingSpread spread = {sorted[kMedianIndex], 0, 0};
  for (const double interval : sorted)
  {
    const double distance = std::abs(interval - spread.median);
    spread.within += distance < fraction * spread.median;
    spread.beyond += distance > fraction * spread.median;
  }
  return spread;
}

} // namespace

void GSPresentPacer::AddRefreshSample(uint32_t sync_refresh_count, int64_t sync_ticks)
{
  // Statistics the swap chain could not give are all zero.
  if (sync_refresh_count == 0 || sync_ticks <= 0)
    return;

  const uint32_t n = sync_refresh_count, previous = m_last_refresh_count;
  const double t = static_cast<double>(sync_ticks) * m_tick_period;
  if (previous != 0 && n > previous && n - previous <= kMaxRefreshStep && t > m_last_vblank_time)
  {
    const double interval = (t - m_last_vblank_time) / static_cast<double>(n - previous);
    m_interval_ring[m_sample_count % kRingSize] = interval;
    m_sample_count++;
    ClassifyRefresh();
    UpdateVrrDetection(std::abs(interval - kFieldPeriod) < kFieldPeriod / 4 && n - previous == 1);
  }
  else if (n < previous || n - previous > kMaxRefreshStep || t < m_last_vblank_time)
  {
    m_sample_count = 0;
    m_refresh_state = 0;
  }
  m_last_refresh_count = n;
  m_last_vblank_time = t;
}

void GSPresentPacer::ClassifyRefresh()
{
  if (m_sample_count < kRingSize)
    return;
  const RingSpread spread = MeasureRing(m_interval_ring, 0.02);
  if (spread.within >= kFixedAgreement && spread.median > 0.002 && spread.median < 0.05)
  {
    m_refresh_period = spread.median;
    m_refresh_state = 1;
    m_fixed_count++;
  }
  else
  {
    m_refresh_state = 2;
    m_variable_count++;
  }
}

void GSPresentPacer::UpdateVrrDetection(bool good)
{
  m_vrr_score = good ? std::min(m_vrr_score + 1, kVrrScoreMax) : std::max(m_vrr_score - 4, 0);
  if (m_vrr_detected)
  {
    if (m_vrr_score == 0 && m_refresh_state == 1 && m_refresh_period < kVrrLossPeriod)
    {
      m_vrr_detected = false;
      m_vrr_lost_count++;
    }
    return;
  }
  // Fields arriving on their own cadence while the intervals scatter: the display follows the
  // presents rather than a fixed refresh.
  if (m_vrr_score < kVrrScoreToDetect || m_sample_count < kRingSize)
    return;
  if (MeasureRing(m_interval_ring, 0.01).beyond >= kVrrScatteredToDetect)
  {
    m_vrr_detected = true;
    m_vrr_found_count++;
  }
}
