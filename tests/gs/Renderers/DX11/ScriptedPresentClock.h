#pragma once

#include "vemux/GS/Renderers/DX11/GSPresentClock.h"
#include "vemux/GS/Renderers/DX11/GSPresentPacer.h"

#include <cmath>
#include <memory>
#include <vector>

// Simulated time for the pacer: a counter of 1-ns ticks that moves only when the test sets it or
// the pacer sleeps (by the due time) or pauses (by `pause_ns`). It records every sleep.
class ScriptedPresentClock final : public GSPresentClock
{
public:
  uint64_t TicksPerSecond() override { return 1000000000u; }
  int64_t Ticks() override { return ticks; }
  bool CreateTimer() override { return has_timer; }
  bool SleepOnTimer(int64_t units) override
  {
    if (!timer_sets)
      return false;
    sleeps.push_back(units);
    ticks += units * 100;
    return true;
  }
  void Pause() override
  {
    pauses++;
    ticks += pause_ns;
  }

  void SetSeconds(double seconds) { ticks = std::llround(seconds * 1e9); }

  int64_t ticks = 0;
  bool has_timer = true;
  bool timer_sets = true;
  int64_t pause_ns = 20;
  std::vector<int64_t> sleeps;
  uint64_t pauses = 0;
};

// Options with a trace, so that every present's target can be read back.
inline GSPresentPacerOptions TracedOptions()
{
  GSPresentPacerOptions options;
  options.trace_path = "never-written";
  return options;
}

// A pacer on simulated time, configured with `options`, and its clock.
struct SimulatedPacer
{
  explicit SimulatedPacer(const GSPresentPacerOptions& options = TracedOptions(), bool has_timer = true,
                          bool timer_sets = true)
  {
    auto owned = std::make_unique<ScriptedPresentClock>();
    clock = owned.get();
    clock->has_timer = has_timer;
    clock->timer_sets = timer_sets;
    pacer = std::make_unique<GSPresentPacer>(std::move(owned));
    pacer->Configure(options);
  }

  // A paced present requested at `seconds`; returns its trace record.
  const GSPresentTraceRecord& PacedPresentAt(double seconds)
  {
    clock->SetSeconds(seconds);
    return *pacer->TraceRecord(pacer->WaitForTarget(true, pacer->Now()));
  }

  ScriptedPresentClock* clock;
  std::unique_ptr<GSPresentPacer> pacer;
};

// Feeds the pacer statistics of a display refreshing every `period` seconds: `count` refreshes
// from refresh number `first` at `first_time`.
inline void FeedRefreshes(GSPresentPacer& pacer, uint32_t first, double first_time, double period, int count)
{
  for (int i = 0; i < count; i++)
    pacer.AddRefreshSample(first + static_cast<uint32_t>(i),
                           std::llround((first_time + period * static_cast<double>(i)) * 1e9));
}
