// The pacer's targets and waits on simulated time: the predictor's cadence, re-anchoring and late
// presents, the slack window, the vertical-blank lock and how a wait sleeps and spins.
#include "gs/Renderers/DX11/ScriptedPresentClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr double kPeriod = GSPresentPacer::kFieldPeriod;
constexpr double kMargin = 0.0005;
constexpr double kCreep = 0.000015;
// Seconds read through 1-ns ticks are exact to well within this.
constexpr double kNear = 1e-8;

} // namespace

TEST(PresentPacerTargets, TheFirstTargetLeadsByTheMarginAndTheNextCreepsInOnTheFieldCadence)
{
  struct Case
  {
    double second_request;
    double second_target;
  };
  // The next target is the cadence pulled in by the creep, unless the request itself plus the
  // margin is later.
  const Case cases[] = {
      {10.0166, 10.0005 + kPeriod - kCreep},
      {10.01668, 10.01668 + kMargin},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.second_request);
    SimulatedPacer s;
    EXPECT_NEAR(s.PacedPresentAt(10.0).target, 10.0005, kNear);
    EXPECT_NEAR(s.PacedPresentAt(c.second_request).target, c.second_target, kNear);
    const GSPresentPacerStatistics stats = s.pacer->Statistics();
    EXPECT_EQ(stats.presents, 2u);
    EXPECT_EQ(stats.late, 0u);
    EXPECT_EQ(stats.reanchors, 0u);
  }
}

TEST(PresentPacerTargets, ARequestMoreThanTwoFieldsOffTheCadenceReanchorsInsteadOfCountingLate)
{
  SimulatedPacer s;
  const double first = s.PacedPresentAt(10.0).target;
  EXPECT_NEAR(s.PacedPresentAt(first + 0.1).target, first + 0.1 + kMargin, kNear);
  EXPECT_EQ(s.pacer->Statistics().reanchors, 1u);
  EXPECT_EQ(s.pacer->Statistics().late, 0u);

  // The new anchor sets the cadence of the next present.
  const double anchor = first + 0.1 + kMargin;
  EXPECT_NEAR(s.PacedPresentAt(anchor + 0.005).target, anchor + kPeriod - kCreep, kNear);
}

TEST(PresentPacerTargets, ALatePresentGoesAtOnceAndPullsTheAnchorByAtMostHalfAMillisecond)
{
  struct Case
  {
    double lateness;
    double anchor_pull;
  };
  const Case cases[] = {{0.003, 0.0005}, {0.0002, 0.0002}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.lateness);
    SimulatedPacer s;
    const double expected = s.PacedPresentAt(10.0).target + kPeriod;
    const double late_request = expected + c.lateness - kMargin;
    EXPECT_NEAR(s.PacedPresentAt(late_request).target, late_request + kMargin, kNear);
    EXPECT_EQ(s.pacer->Statistics().late, 1u);
    // An early request after it shows where the anchor went.
    EXPECT_NEAR(s.PacedPresentAt(expected + 0.002).target, expected + c.anchor_pull + kPeriod - kCreep, kNear);
  }
}

TEST(PresentPacerTargets, AfterAWindowOfSixtyPresentsWithSlackToSpareTheTargetsPullInFaster)
{
  SimulatedPacer s;
  double previous = s.PacedPresentAt(10.0).target;
  for (int present = 2; present <= 70; present++)
  {
    SCOPED_TRACE(present);
    // Each request comes 6 ms after the last target, some 10 ms ahead of the cadence.
    const double target = s.PacedPresentAt(previous + 0.006).target;
    // The first window steps by the creep. Its slack, above 2 ms, makes the next step a tenth of
    // it, at most 1 ms; from then on the smaller slack of that step counts.
    const double after_first_window = kPeriod - 0.1 * (kPeriod - 0.001 - 0.006 - kMargin);
    EXPECT_NEAR(target - previous, present <= 61 ? kPeriod - kCreep : present == 62 ? kPeriod - 0.001 : after_first_window, kNear);
    previous = target;
  }
}

TEST(PresentPacerTargets, SeededRequestsWithJitterNeverMoveATargetBackOrAheadOfTheMargin)
{
  SimulatedPacer s;
  std::mt19937 rng(3122);
  std::uniform_real_distribution<double> gap(0.0, 1.6 * kPeriod);
  double now = 100.0, previous_target = 0;
  for (int i = 0; i < 10000; i++)
  {
    // Mostly about a field apart, now and then a stall.
    now += rng() % 50 == 0 ? 0.2 : gap(rng);
    const GSPresentTraceRecord r = s.PacedPresentAt(now);
    ASSERT_GE(r.target, r.pacing_start + kMargin) << i;
    ASSERT_GE(r.target, previous_target) << i;
    ASSERT_GE(r.wait_end, r.target) << i;
    previous_target = r.target;
    now = r.wait_end;
  }
  const GSPresentPacerStatistics stats = s.pacer->Statistics();
  EXPECT_GT(stats.late, 0u);
  EXPECT_GT(stats.reanchors, 0u);
}

TEST(PresentPacerTargets, UnpacedPresentsAreNumberedWithoutATargetAndTheTraceStopsAtItsEnd)
{
  GSPresentPacerOptions pacing_off = TracedOptions();
  pacing_off.pacing = false;
  SimulatedPacer s(pacing_off);
  s.clock->SetSeconds(5.0);
  // Paced presents are not paced with pacing off either.
  EXPECT_EQ(s.pacer->WaitForTarget(true, 4.5), 0u);
  EXPECT_EQ(s.pacer->WaitForTarget(false, 4.75), 1u);
  for (uint64_t i = 0; i < 2; i++)
  {
    const GSPresentTraceRecord& r = *s.pacer->TraceRecord(i);
    EXPECT_DOUBLE_EQ(r.request_time, 4.5 + 0.25 * static_cast<double>(i));
    EXPECT_DOUBLE_EQ(r.pacing_start, r.request_time);
    EXPECT_EQ(r.target, 0.0);
    EXPECT_NEAR(r.wait_end, 5.0, kNear);
  }
  EXPECT_EQ(s.pacer->Statistics().gpu_wait_total, 0.0);

  s.pacer->RecordPresent(1, GSPresentFrameStatistics{7, 8, 9, 6000000000});
  const GSPresentTraceRecord& r = *s.pacer->TraceRecord(1);
  EXPECT_NEAR(r.present_end, 5.0, kNear);
  EXPECT_NEAR(r.sync_time, 6.0, kNear);
  EXPECT_EQ(r.present_count, 7u);
  EXPECT_EQ(r.present_refresh_count, 8u);
  EXPECT_EQ(r.sync_refresh_count, 9u);

  for (uint64_t i = 2; i < GSPresentPacer::kTraceRecords + 2; i++)
    s.pacer->WaitForTarget(false, 5.0);
  EXPECT_EQ(s.pacer->TraceRecord(GSPresentPacer::kTraceRecords), nullptr);
  s.pacer->RecordPresent(GSPresentPacer::kTraceRecords, GSPresentFrameStatistics{1, 1, 1, 1});
  EXPECT_EQ(s.pacer->WaitForTarget(false, 5.0), GSPresentPacer::kTraceRecords + 2) << "counted on past the trace";
}

TEST(PresentPacerWaits, SleepInMillisecondSlicesUpToAMillisecondBeforeTheTargetThenSpin)
{
  struct Case
  {
    const char* what;
    bool has_timer;
    bool timer_sets;
  };
  const Case cases[] = {
      {"timer", true, true},
      {"no timer", false, true},
      {"a timer that cannot be set", true, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    GSPresentPacerOptions far = TracedOptions();
    far.margin = 0.0105;
    SimulatedPacer s(far, c.has_timer, c.timer_sets);
    EXPECT_EQ(s.pacer->HasTimer(), c.has_timer);
    const GSPresentTraceRecord& r = s.PacedPresentAt(20.0);
    EXPECT_NEAR(r.target, 20.0105, kNear);
    EXPECT_GE(r.wait_end, r.target);
    EXPECT_LT(r.wait_end, r.target + 1e-7) << "spun up to the target, not slept past it";

    int64_t slept = 0;
    for (const int64_t units : s.clock->sleeps)
    {
      EXPECT_GE(units, 1);
      EXPECT_LE(units, 10000) << "at most 1 ms";
      slept += units;
    }
    if (c.has_timer && c.timer_sets)
    {
      EXPECT_GE(static_cast<double>(slept) * 1e-7, 0.0105 - 0.001 - kNear) << "slept until 1 ms before";
      EXPECT_LE(static_cast<double>(slept) * 1e-7, 0.0105 - 0.001 + 1e-7);
    }
    else
    {
      EXPECT_TRUE(s.clock->sleeps.empty());
    }
    EXPECT_GT(s.clock->pauses, 0u);
  }
}

TEST(PresentPacerTargets, TheVerticalBlankLockMovesTargetsToAPhaseOfAFastHostsRefresh)
{
  struct Case
  {
    const char* what;
    double host_period;
    bool vblank_lock;
    double request_after_last_vblank;
    bool locked;
  };
  const Case cases[] = {
      {"144 Hz", 1.0 / 144.0, true, 0.002, true},
      {"60.0 Hz, within 5 % of the field rate", 1.0 / 60.0, true, 0.002, false},
      {"144 Hz with the lock off", 1.0 / 144.0, false, 0.002, false},
      {"144 Hz with the last vertical blank over a second old", 1.0 / 144.0, true, 1.5, false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    GSPresentPacerOptions options = TracedOptions();
    options.vblank_lock = c.vblank_lock;
    SimulatedPacer s(options);
    FeedRefreshes(*s.pacer, 100, 50.0, c.host_period, 33);
    const GSPresentPacerStatistics refresh = s.pacer->Statistics();
    ASSERT_EQ(refresh.refresh_state, 1);
    const double last_vblank = std::llround((50.0 + c.host_period * 32) * 1e9) * 1e-9;

    const double request = last_vblank + c.request_after_last_vblank;
    const double target = s.PacedPresentAt(request).target;
    EXPECT_EQ(s.pacer->Statistics().vblank_locked, c.locked ? 1u : 0u);
    if (!c.locked)
    {
      EXPECT_NEAR(target, request + kMargin, kNear);
      continue;
    }
    // The first phase point of a refresh at or after the predicted target.
    const double d = refresh.refresh_period;
    const double phase_point = last_vblank + 0.25 * d;
    const double refreshes = (target - phase_point) / d;
    EXPECT_NEAR(refreshes, std::round(refreshes), 1e-6);
    EXPECT_GE(target, request + kMargin - kNear);
    EXPECT_LT(target, request + kMargin + d);
  }
}
