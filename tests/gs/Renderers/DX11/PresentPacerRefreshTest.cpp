// The refresh estimator and the variable-refresh detection, fed frame statistics on simulated time.
#include "gs/Renderers/DX11/ScriptedPresentClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double P = GSPresentPacer::kFieldPeriod;

// Feeds one sample at refresh 1, 1.0 s, then one sample per interval, each one refresh later.
// Returns the time of the last sample.
double FeedIntervals(GSPresentPacer& pacer, const std::vector<double>& intervals)
{
  double time = 1.0;
  uint32_t count = 1;
  pacer.AddRefreshSample(count, std::llround(time * 1e9));
  for (const double interval : intervals)
  {
    time += interval;
    pacer.AddRefreshSample(++count, std::llround(time * 1e9));
  }
  return time;
}

// `count` intervals of 0.016667 s, every eighth of the first `outliers` * 8 made 3 % longer.
std::vector<double> SteadyWithOutliers(int count, int outliers, double interval = 0.016667)
{
  std::vector<double> intervals(static_cast<size_t>(count), interval);
  for (int i = 0; i < outliers; i++)
    intervals[static_cast<size_t>(i * 8 + 3)] *= 1.03;
  return intervals;
}

} // namespace

TEST(PresentPacerRefresh, ThirtyTwoIntervalsClassifyTheDisplayAsFixedOrVariable)
{
  struct Case
  {
    const char* what;
    std::vector<double> intervals;
    int state;
  };
  const Case cases[] = {
      {"32 steady intervals", SteadyWithOutliers(32, 0), 1},
      {"3 outliers", SteadyWithOutliers(32, 3), 1},
      {"4 outliers beyond 2 %", SteadyWithOutliers(32, 4), 2},
      {"31 intervals are too few", SteadyWithOutliers(31, 0), 0},
      {"a median above 50 ms", SteadyWithOutliers(32, 0, 0.06), 2},
      {"a median below 2 ms", SteadyWithOutliers(32, 0, 0.0015), 2},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    SimulatedPacer s;
    FeedIntervals(*s.pacer, c.intervals);
    const GSPresentPacerStatistics stats = s.pacer->Statistics();
    EXPECT_EQ(stats.refresh_state, c.state);
    EXPECT_EQ(stats.fixed, c.state == 1 ? 1u : 0u);
    EXPECT_EQ(stats.variable, c.state == 2 ? 1u : 0u);
    if (c.state == 1)
      EXPECT_NEAR(stats.refresh_period, 0.016667, 1e-8);
    else
      EXPECT_EQ(stats.refresh_period, 0.0);
  }
}

TEST(PresentPacerRefresh, ABreakInTheStatisticsResetsTheEstimateAndEmptySamplesAreIgnored)
{
  // After 32 steady intervals the last sample is refresh 33 at about 1.533 s.
  const int64_t last = std::llround((1.0 + 32 * 0.016667) * 1e9);
  const int64_t d = std::llround(0.016667 * 1e9);
  struct Case
  {
    const char* what;
    uint32_t count;
    int64_t ticks;
    int state;
    uint64_t samples;
  };
  const Case cases[] = {
      {"the count going back", 20, last + d, 0, 0},
      {"a jump of 17 refreshes", 33 + 17, last + 17 * d, 0, 0},
      {"the time going back", 34, last - d, 0, 0},
      {"a jump of 16 refreshes is one interval", 33 + 16, last + 16 * d, 1, 33},
      {"a zero count", 0, last + d, 1, 32},
      {"a zero time", 34, 0, 1, 32},
      {"a negative time", 34, -d, 1, 32},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    SimulatedPacer s;
    FeedIntervals(*s.pacer, SteadyWithOutliers(32, 0));
    ASSERT_EQ(s.pacer->Statistics().refresh_state, 1);
    s.pacer->AddRefreshSample(c.count, c.ticks);
    EXPECT_EQ(s.pacer->Statistics().refresh_state, c.state);
    EXPECT_EQ(s.pacer->Statistics().sample_count, c.samples);
    EXPECT_GT(s.pacer->Statistics().refresh_period, 0.0) << "the last accepted period stays";
  }

  // An ignored sample leaves the previous one as the reference for the next.
  SimulatedPacer s;
  FeedIntervals(*s.pacer, SteadyWithOutliers(32, 0));
  s.pacer->AddRefreshSample(0, last + d);
  s.pacer->AddRefreshSample(34, last + d);
  EXPECT_EQ(s.pacer->Statistics().sample_count, 33u);
  EXPECT_EQ(s.pacer->Statistics().fixed, 2u);
}

TEST(PresentPacerRefresh, FieldsOnTheirOwnCadenceWithScatteredIntervalsFindAVariableRefreshDisplay)
{
  SimulatedPacer s;
  s.pacer->AddRefreshSample(1, 1000000000);
  double time = 1.0;
  for (uint32_t k = 1; k <= 128; k++)
  {
    // Every interval is near the field period; eight of the last 32 scatter by 10 %.
    time += k > 96 && k % 4 == 0 ? 1.1 * P : P;
    s.pacer->AddRefreshSample(k + 1, std::llround(time * 1e9));
    ASSERT_EQ(s.pacer->Statistics().vrr_detected, k == 128) << k;
  }
  EXPECT_EQ(s.pacer->Statistics().vrr_found, 1u);
  EXPECT_EQ(s.pacer->Statistics().vrr_score, 128);
}

TEST(PresentPacerRefresh, AFastFixedHostLosesTheVariableRefreshDisplayOnceTheScoreIsSpent)
{
  struct Case
  {
    const char* what;
    double host_period;
    bool lost;
  };
  const Case cases[] = {
      {"144 Hz", 1.0 / 144.0, true},
      {"30 Hz is too slow to show that the display is fixed", 1.0 / 30.0, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    SimulatedPacer s;
    std::vector<double> intervals(128, P);
    for (size_t k = 99; k < 128; k += 4)
      intervals[k] = 1.1 * P;
    const double last = FeedIntervals(*s.pacer, intervals);
    ASSERT_TRUE(s.pacer->Statistics().vrr_detected);

    // Intervals far from the field period take 4 points each: 32 of them spend the 128.
    FeedRefreshes(*s.pacer, 130, last + c.host_period, c.host_period, 40);
    const GSPresentPacerStatistics stats = s.pacer->Statistics();
    EXPECT_EQ(stats.vrr_score, 0);
    EXPECT_EQ(stats.refresh_state, 1);
    EXPECT_EQ(stats.vrr_detected, !c.lost);
    EXPECT_EQ(stats.vrr_lost, c.lost ? 1u : 0u);
  }
}
