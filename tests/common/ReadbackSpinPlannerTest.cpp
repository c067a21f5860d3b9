#include "common/ReadbackSpinPlanner.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int64_t kSync = ReadbackSpinPlanner::kSyncSize;

// One event of a scripted frame: a readback of `size` (or a sync point) with the GPU times to
// record for it (none when begin equals end).
struct Step
{
  int64_t size;
  uint32_t begin = 0;
  uint32_t end = 0;
};

// Plays one frame into the planner, records its times, ends it, and returns the spin amounts.
std::vector<uint32_t> PlayFrame(ReadbackSpinPlanner& planner, const std::vector<Step>& steps)
{
  std::vector<uint32_t> spins;
  std::vector<std::pair<uint32_t, Step>> recorded;
  for (const Step& step : steps)
  {
    if (step.size == kSync)
    {
      planner.MarkSync();
      continue;
    }
    const ReadbackSpinPlanner::Prediction prediction = planner.BeginEvent(static_cast<uint64_t>(step.size));
    spins.push_back(prediction.spin_amount);
    recorded.emplace_back(prediction.event_id, step);
  }
  for (const auto& [id, step] : recorded)
    planner.RecordEventTimes(id, step.begin, step.end);
  planner.EndFrame();
  return spins;
}

// A planner whose spin rate is exactly `work / time`.
ReadbackSpinPlanner PlannerWithRate(uint32_t work, uint32_t time)
{
  ReadbackSpinPlanner planner;
  planner.UpdateSpinRate(work, 1000, 1000 + time);
  return planner;
}

} // namespace

TEST(ReadbackSpinPlanner, UnmeasuredRatePredictsTheFixedAmount)
{
  ReadbackSpinPlanner planner;
  const std::vector<Step> frame = {{1000, 100, 180}, {kSync}, {1000, 300, 400}};
  for (int i = 0; i < 4; i++)
  {
    for (uint32_t spin : PlayFrame(planner, frame))
      EXPECT_EQ(spin, 128u);
  }
}

TEST(ReadbackSpinPlanner, EventIdentifiersNameFrameAndPosition)
{
  ReadbackSpinPlanner planner;
  EXPECT_EQ(planner.BeginEvent(1).event_id, 0x00000000u);
  planner.MarkSync();
  EXPECT_EQ(planner.BeginEvent(1).event_id, 0x00000002u);
  planner.EndFrame();
  EXPECT_EQ(planner.BeginEvent(1).event_id, 0x10000000u);
  planner.EndFrame();
  EXPECT_EQ(planner.BeginEvent(1).event_id, 0x20000000u);
  planner.EndFrame();
  EXPECT_EQ(planner.CurrentFrame(), 0u);
  EXPECT_EQ(planner.BeginEvent(1).event_id, 0x00000000u) << "the recycled slot starts empty";
}

// The gap is the follower's begin minus the matched end widened by an eighth of the matched
// duration, in wrapping 32-bit arithmetic; the amount is rate × gap truncated.
TEST(ReadbackSpinPlanner, PredictsRateTimesGapAfterTheMatchedReadback)
{
  struct Case
  {
    const char* name;
    uint32_t work, time; // rate = work / time
    uint32_t matched_begin, matched_end, follower_begin;
    uint32_t expected;
  };
  const Case cases[] = {
    {"plain", 1, 1, 100, 180, 300, 300 - (180 + 10)},
    {"fractional rate truncates", 5, 2, 100, 180, 193, 7}, // 2.5 × 3
    {"zero gap", 1, 1, 100, 180, 190, 0},
    {"negative gap", 1, 1, 100, 180, 150, 0},
    {"timer wraps inside the readback", 1, 1, 0xFFFFFF00u, 0x40, 0x100, 0x100 - (0x40 + 0x28)},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ReadbackSpinPlanner planner = PlannerWithRate(c.work, c.time);
    const std::vector<Step> frame = {
      {1000, c.matched_begin, c.matched_end}, {1000, c.follower_begin, c.follower_begin + 50}};
    PlayFrame(planner, frame);
    PlayFrame(planner, frame);
    EXPECT_EQ(planner.BeginEvent(1000).spin_amount, c.expected);
    EXPECT_EQ(planner.ReferencePosition(), 1u);
  }
}

TEST(ReadbackSpinPlanner, PredictsOnlyForSizesWithinAFactorOfTwo)
{
  // The halves are integer halves, so 2001 still counts as within a factor of two of 1000.
  struct Case { uint64_t size; bool predicts; };
  const Case cases[] = {
    {1000, true}, {2000, true}, {2001, true}, {2002, false}, {500, true}, {499, false}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.size);
    ReadbackSpinPlanner planner = PlannerWithRate(1, 1);
    const std::vector<Step> frame = {{1000, 100, 180}, {1000, 300, 350}};
    PlayFrame(planner, frame);
    PlayFrame(planner, frame);
    EXPECT_EQ(planner.BeginEvent(c.size).spin_amount, c.predicts ? 110u : 0u);
    EXPECT_EQ(planner.ReferencePosition(), 1u) << "the position moves with or without a prediction";
  }
}

TEST(ReadbackSpinPlanner, RepeatingFramesPredictFromTheFrameJustFinished)
{
  ReadbackSpinPlanner planner = PlannerWithRate(1, 1);
  // Same shape twice with different times: the prediction must come from the second frame.
  PlayFrame(planner, {{1000, 100, 180}, {kSync}, {4000, 240, 300}});
  PlayFrame(planner, {{1000, 100, 180}, {kSync}, {4000, 400, 500}});
  EXPECT_EQ(planner.ReferenceFrame(), 1u);
  EXPECT_EQ(planner.ReferencePosition(), 0u);
  EXPECT_EQ(planner.BeginEvent(1000).spin_amount, 400u - 190u);
}

TEST(ReadbackSpinPlanner, AlternatingFramesPredictFromTheFrameBeforeTheLast)
{
  ReadbackSpinPlanner planner = PlannerWithRate(1, 1);
  const std::vector<Step> odd = {{1000, 100, 180}, {1000, 300, 350}, {kSync}};
  const std::vector<Step> even = {{64}, {kSync}, {kSync}, {64}, {64}, {kSync}, {64}};
  PlayFrame(planner, odd);
  PlayFrame(planner, even);
  PlayFrame(planner, odd);
  EXPECT_EQ(planner.ReferenceFrame(), 1u) << "the even frame, before the odd one just finished";
  PlayFrame(planner, even);
  EXPECT_EQ(planner.ReferenceFrame(), 2u);
  // The next frame is odd again and is predicted from the odd frame in slot 2.
  EXPECT_EQ(planner.CurrentFrame(), 1u);
}

TEST(ReadbackSpinPlanner, FrameJustFinishedWithoutTimesFallsBackToTheFrameBefore)
{
  ReadbackSpinPlanner planner = PlannerWithRate(1, 1);
  PlayFrame(planner, {{1000, 100, 180}, {1000, 300, 350}});
  PlayFrame(planner, {{1000}, {1000}}); // its completions have not arrived yet
  EXPECT_EQ(planner.ReferenceFrame(), 1u);
  EXPECT_EQ(planner.BeginEvent(1000).spin_amount, 110u);
}

TEST(ReadbackSpinPlanner, SyncMovesTheReferencePastTheNextSyncPoint)
{
  ReadbackSpinPlanner planner = PlannerWithRate(1, 1);
  const std::vector<Step> frame = {
    {1000, 100, 180}, {1000, 200, 210}, {kSync}, {1000, 500, 580}, {1000, 700, 710}};
  PlayFrame(planner, frame);
  PlayFrame(planner, frame);
  planner.MarkSync();
  EXPECT_EQ(planner.ReferencePosition(), 3u);
  EXPECT_EQ(planner.BeginEvent(1000).spin_amount, 700u - 590u);

  // No sync point is left after the position: the position runs to the frame's end and the rest
  // of this frame gets no prediction.
  planner.MarkSync();
  EXPECT_EQ(planner.ReferencePosition(), 5u);
  EXPECT_EQ(planner.BeginEvent(1000).spin_amount, 0u);
  EXPECT_EQ(planner.ReferencePosition(), 5u);
}

TEST(ReadbackSpinPlanner, TimesForUnknownEventsChangeNothing)
{
  ReadbackSpinPlanner planner;
  planner.BeginEvent(10);
  for (uint32_t id : {0x30000000u, 0x00000001u, 0x10000000u, 0xFFFFFFFFu})
  {
    SCOPED_TRACE(id);
    planner.RecordEventTimes(id, 5, 9);
    ASSERT_EQ(planner.Frame(0).size(), 1u);
    EXPECT_EQ(planner.Frame(0)[0].begin, 0u);
    EXPECT_TRUE(planner.Frame(1).empty());
  }
  planner.RecordEventTimes(0, 5, 9);
  EXPECT_EQ(planner.Frame(0)[0].begin, 5u);
  EXPECT_EQ(planner.Frame(0)[0].end, 9u);
}

TEST(ReadbackSpinPlanner, SpinRateIsTheRatioOfDecayedSums)
{
  ReadbackSpinPlanner planner;
  planner.UpdateSpinRate(300, 0, 100);
  EXPECT_DOUBLE_EQ(planner.SpinRate(), 3.0);
  planner.UpdateSpinRate(100, 50, 150);
  EXPECT_DOUBLE_EQ(planner.SpinRate(), (300 * 0.9375 + 100) / (100 * 0.9375 + 100));
  // A zero duration with no work leaves no usable rate: the prediction must not convert it.
  ReadbackSpinPlanner empty;
  empty.UpdateSpinRate(0, 7, 7);
  const std::vector<Step> frame = {{1000, 100, 180}, {1000, 300, 350}};
  PlayFrame(empty, frame);
  PlayFrame(empty, frame);
  EXPECT_EQ(empty.BeginEvent(1000).spin_amount, 0u);
}
